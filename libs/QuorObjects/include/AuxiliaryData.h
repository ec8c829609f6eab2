// Free key/value data attached to a book object (most often a section), kept as its own
// auxiliary_data entity. Keys are texts of the book's string table.
#ifndef QUORSDK_AUXILIARYDATA_H
#define QUORSDK_AUXILIARYDATA_H

#include <cstdint>
#include <string>
#include <unordered_map>

#include "PropertyValue.h"
#include "SharedPtr.h"
#include "UlxObject.h"

namespace quorsdk {

class QUORSDK_API IAuxiliaryData : public virtual IUlxObject {
public:
    ~IAuxiliaryData() override {}
    // 0 with a copy of the key's value; without it and with fallBack, the owning section's
    // metadata answers (its code, or the book content's); otherwise 13, out untouched.
    virtual int getValueWithFallback(const std::string &key, PropertyValue &out, bool fallBack) = 0;
    virtual int getValue(const std::string &key, PropertyValue &out) = 0;
    // Stores a copy; an unset value removes the key. 0.
    virtual int setValue(const std::string &key, PropertyValue value) = 0;
};

class QUORSDK_API AuxiliaryData : public IAuxiliaryData, public UlxObject {
public:
    // The book is not owned; the owner is the section whose metadata answers missing keys
    // (0 for none). The id is given later with setId.
    AuxiliaryData(IDigitalBook *book, SymbolID ownerId);
    ~AuxiliaryData() override;

    int getValueWithFallback(const std::string &key, PropertyValue &out, bool fallBack) override;
    int getValue(const std::string &key, PropertyValue &out) override;
    int setValue(const std::string &key, PropertyValue value) override;
    // The key is the id of its text in the book's string table. 0.
    int setValueById(int32_t keyId, const PropertyValue &value);

    SymbolID getOwnerId() const { return m_ownerId; }
    std::size_t size() const { return m_values.size(); }

    SymbolID getObjectType() override { return kSym_auxiliary_data; }
    int getReferences(UlxObjectInfoList &) override { return 0; }
    // One struct annotated auxiliary_data with ulx_id and a metadata list of key/value
    // structs; nothing at all when empty.
    int serialize(const SharedPtr<IIonWriter> &writer, bool flag) override;
    int setProperty(SymbolID, const PropertyValue &) override { return 0; }
    int getProperty(SymbolID, PropertyValue &) override { return 0; }

private:
    int32_t keyId(const std::string &key);

    std::unordered_map<int32_t, PropertyValue> m_values;
    SymbolID m_ownerId;
};

}  // namespace quorsdk

#endif
