// Book-wide reading settings of the document_data entity (language, hyphenation, page
// progression, orientation, target dimensions, hyphenation dictionaries). A setting the
// entity lacks is taken from the book metadata and kept.
#ifndef QUORSDK_DOCUMENTDATA_H
#define QUORSDK_DOCUMENTDATA_H

#include <cstdint>

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "PropertyValue.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"
#include "StringTable.h"
#include "UlxObject.h"

namespace quorsdk {

class __PropertyList;
class IMetadata;

// Each getter: 0 with out set; 1 (out untouched) when the setting is absent and the book
// has no metadata; otherwise the metadata's code, out untouched.
class QUORSDK_API IDocumentData : public virtual IUlxObject {
public:
    virtual ~IDocumentData() {}
    virtual int getHyphens(SymbolID &out) = 0;
    virtual int getLanguage(ImmutableString &out) = 0;
    // No fallback: 1 when absent.
    virtual int getHyphenDictionaries(PropertyVector &out) = 0;
    // Always sets out: rtl or ltr.
    virtual int getPageProgressionDirection(SymbolID &out) = 0;
    virtual int getOrientation(SymbolID &out) = 0;
    virtual int getTargetWideDimension(int32_t &out) = 0;
    virtual int getTargetNarrowDimension(int32_t &out) = 0;
    // The settings, the missing ones filled from the metadata on the first call; 0.
    virtual int getProperties(SharedPtr<__PropertyList> &out) = 0;
    virtual int32_t getVersionInfoResult() = 0;
};

class QUORSDK_API DocumentData : public IDocumentData, public UlxObject {
public:
    // The book is not owned.
    DocumentData(IDigitalBook *book, bool mostDerived = true);
    ~DocumentData() override;

    int getHyphens(SymbolID &out) override;
    int getLanguage(ImmutableString &out) override;
    int getHyphenDictionaries(PropertyVector &out) override;
    int getPageProgressionDirection(SymbolID &out) override;
    int getOrientation(SymbolID &out) override;
    int getTargetWideDimension(int32_t &out) override;
    int getTargetNarrowDimension(int32_t &out) override;
    int getProperties(SharedPtr<__PropertyList> &out) override;
    int32_t getVersionInfoResult() override { return m_versionInfoResult; }
    void setVersionInfoResult(int32_t result) { m_versionInfoResult = result; }

    SymbolID getObjectType() override { return kSym_document_data; }
    int getReferences(UlxObjectInfoList &) override { return 0; }
    // A struct annotated document_data of every setting, then the book's default reading
    // order in reading_orders.
    int serialize(const SharedPtr<IIonWriter> &writer, bool flag) override;
    int setProperty(SymbolID property, const PropertyValue &value) override;
    int getProperty(SymbolID property, PropertyValue &out) override;

private:
    int symbolSetting(SymbolID id, SymbolID &out, int (*fromMetadata)(IMetadata *, SymbolID &));
    int integerSetting(SymbolID id, int32_t &out, int (*fromMetadata)(IMetadata *, int32_t &));
    // 0 with the book's metadata; 1 without.
    int metadata(SharedPtr<IMetadata> &out);

    SharedPtr<__PropertyList> m_properties;
    bool m_defaultsFilled;
    int32_t m_versionInfoResult;
};

class QUORSDK_API DocumentDataCreator : public AbstractCreator {
public:
    explicit DocumentDataCreator(IDigitalBook *book) : AbstractCreator(book) {}
    ~DocumentDataCreator() override;
    // 0 with the new document data, or 4 with out untouched.
    int create(SharedPtr<IDocumentData> &out, const SharedPtr<__ISimpleIStream> &stream);
};

class QUORSDK_API DocDataParserHandler : public AbstractParserHandler {
public:
    DocDataParserHandler(IDigitalBook *book, DocumentData *data) : AbstractParserHandler(book), m_data(data) {}
    ~DocDataParserHandler() override;
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    int handleStruct(StreamParser *parser, SymbolID field) override;
    int handleList(StreamParser *parser, SymbolID field) override;
    int handleEnd(StreamParser *) override { return 0; }

private:
    DocumentData *m_data;
};

}  // namespace quorsdk

#endif
