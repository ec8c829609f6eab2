// A resource of the book (an image, a font file, a media file, a plug-in package): its
// external_resource properties, and its bytes read through the book's storage.
#ifndef QUORSDK_RESOURCE_H
#define QUORSDK_RESOURCE_H

#include <cstdint>

#include "PropertyValue.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"
#include "StringTable.h"
#include "UlxObject.h"

namespace quorsdk {

class __PropertyList;

class QUORSDK_API IResource : public virtual IUlxObject {
public:
    ~IResource() override {}
    // The text of location, else of manifest, when that is a string; else null. The text
    // lives as long as the book.
    virtual const char *getLocation() = 0;
    // The resource_name symbol, 0 without one.
    virtual void getResourceName(SymbolID &out) = 0;
    virtual SharedPtr<__PropertyList> getPropertyList() = 0;
    // The whole data, read on first use (null and 0 when it cannot be read; a later call
    // tries again).
    virtual const unsigned char *getData() = 0;
    virtual int32_t getDataSize() = 0;
    // A stream over the data: 0 or the storage's code.
    virtual int getContentStream(SharedPtr<__ISimpleIStream> &out) = 0;
    // Takes the buffer, which must come from the SDK allocator.
    virtual void setData(unsigned char *data, int32_t size) = 0;
    virtual int setPropertyValue(SymbolID property, PropertyValue value) = 0;
    // Setting location or manifest forgets the resolved location (loaded data is kept). 0.
    virtual int setProperty(SymbolID property, const PropertyValue &value) = 0;
    virtual int32_t getVersionInfoResult() = 0;
    // The location as the storage resolves it, kept until the location changes: 0, 1
    // without a storage, or the storage's code.
    virtual int getResolvedLocation(ImmutableString &out) = 0;
    virtual void setResolvedLocation(const ImmutableString &location) = 0;
    virtual void emptyOperation() = 0;
};

class QUORSDK_API Resource : public IResource, public UlxObject {
public:
    // Without id (the creator gives one); the list may be empty. The book is not owned.
    Resource(const SharedPtr<__PropertyList> &properties, IDigitalBook *book);
    // With an id, which also becomes resource_name.
    Resource(SymbolID id, const SharedPtr<__PropertyList> &properties, IDigitalBook *book);
    ~Resource() override;
    Resource(const Resource &) = delete;
    Resource &operator=(const Resource &) = delete;

    const char *getLocation() override;
    void getResourceName(SymbolID &out) override;
    SharedPtr<__PropertyList> getPropertyList() override { return m_properties; }
    const unsigned char *getData() override;
    int32_t getDataSize() override;
    int getContentStream(SharedPtr<__ISimpleIStream> &out) override;
    void setData(unsigned char *data, int32_t size) override;
    int setPropertyValue(SymbolID property, PropertyValue value) override;
    int setProperty(SymbolID property, const PropertyValue &value) override;
    int32_t getVersionInfoResult() override { return m_versionInfoResult; }
    void setVersionInfoResult(int32_t result) { m_versionInfoResult = result; }
    int getResolvedLocation(ImmutableString &out) override;
    void setResolvedLocation(const ImmutableString &location) override { m_resolvedLocation = location; }
    void emptyOperation() override {}

    SymbolID getObjectType() override { return kSym_external_resource; }
    // Copies the property (inherited values count) when there is a list; 0.
    int getProperty(SymbolID property, PropertyValue &out) override;
    // One struct annotated external_resource with a field per property.
    int serialize(const SharedPtr<IIonWriter> &writer, bool flag) override;
    // referred_resources, the raw media of a relative location, then the auxiliary data.
    int getReferences(UlxObjectInfoList &out) override;

private:
    void loadData();
    // The location interned in the book's string table (empty without one).
    ImmutableString locationString();

    SharedPtr<__PropertyList> m_properties;
    ImmutableString m_resolvedLocation;
    int32_t m_versionInfoResult;
    unsigned char *m_data;
    uint32_t m_dataSize;
};

}  // namespace quorsdk

#endif
