// Descriptive metadata of a section (title, kicker, author, tags, flags), read from the
// section's section_metadata entity.
#ifndef QUORSDK_SECTIONMETADATA_H
#define QUORSDK_SECTIONMETADATA_H

#include <cstdint>

#include "PropertyValue.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "StringTable.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IAuxiliaryData;
class IDigitalBook;
class __PropertyList;

// Every getter: 0 with out set; 7 when the value is not present; 8 when it has a type that
// cannot be answered. Out is untouched unless 0.
class QUORSDK_API ISectionMetadata {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~ISectionMetadata() {}
    virtual int getSectionTitle(ImmutableString &out) = 0;
    virtual int getMime(ImmutableString &out) = 0;
    virtual int getSectionKicker(ImmutableString &out) = 0;
    virtual int getSectionDescription(ImmutableString &out) = 0;
    virtual int getSectionAuthor(ImmutableString &out) = 0;
    virtual int getSectionDateCreated(ImmutableString &out) = 0;
    virtual int getSectionTags(ImmutableString &out) = 0;
    virtual int isAdvertisement(bool &out) = 0;
    virtual int getSmoothScrolling(ImmutableString &out) = 0;
    virtual int isHiddenFromToc(bool &out) = 0;
    virtual int getSectionLayout(ImmutableString &out) = 0;
    virtual int hasAudio(bool &out) = 0;
    virtual int hasVideo(bool &out) = 0;
    virtual int hasSlideshow(bool &out) = 0;
    virtual int32_t getVersionInfoResult() = 0;
    virtual int getSectionId(SymbolID &out) = 0;
    // 1 without a property list; 13 when the property of that name is unset; else 0.
    virtual int getValueByName(const char *name, PropertyValue &out) = 0;
    // The value of the key in the section's auxiliary data; 0 with out unchanged when
    // there is none.
    virtual int getAuxiliaryValue(const char *key, PropertyValue &out) = 0;
};

class QUORSDK_API SectionMetadata : public ISectionMetadata {
public:
    // The book is not owned.
    SectionMetadata(IDigitalBook *book, SymbolID sectionId);
    ~SectionMetadata() override;
    SectionMetadata(const SectionMetadata &) = delete;
    SectionMetadata &operator=(const SectionMetadata &) = delete;

    int getSectionTitle(ImmutableString &out) override;
    int getMime(ImmutableString &out) override;
    int getSectionKicker(ImmutableString &out) override;
    int getSectionDescription(ImmutableString &out) override;
    int getSectionAuthor(ImmutableString &out) override;
    int getSectionDateCreated(ImmutableString &out) override;
    int getSectionTags(ImmutableString &out) override;
    int isAdvertisement(bool &out) override;
    int getSmoothScrolling(ImmutableString &out) override;
    int isHiddenFromToc(bool &out) override;
    int getSectionLayout(ImmutableString &out) override;
    int hasAudio(bool &out) override;
    int hasVideo(bool &out) override;
    int hasSlideshow(bool &out) override;
    int32_t getVersionInfoResult() override { return m_versionInfoResult; }
    int getSectionId(SymbolID &out) override;
    int getValueByName(const char *name, PropertyValue &out) override;
    int getAuxiliaryValue(const char *key, PropertyValue &out) override;

    // Stores one value (nothing without a list).
    void setProperty(SymbolID id, const PropertyValue &value);
    void setVersionInfoResult(int32_t result) { m_versionInfoResult = result; }

private:
    int getText(SymbolID id, const char *key, ImmutableString &out, bool askAuxiliary);
    int getFlag(SymbolID id, const char *key, bool &out);

    IDigitalBook *m_book;
    SharedPtr<__PropertyList> m_properties;
    // The section's auxiliary data, loaded on the first fallback.
    SharedPtr<IAuxiliaryData> m_auxiliaryData;
    SymbolID m_sectionId;
    int32_t m_versionInfoResult;
};

}  // namespace quorsdk

#endif
