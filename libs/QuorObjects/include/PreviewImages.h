// The preview images of a section in one orientation: the image resources of its table of
// contents entry, its scrubber and its thumbnails.
#ifndef QUORSDK_PREVIEWIMAGES_H
#define QUORSDK_PREVIEWIMAGES_H

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IDigitalBook;
class __PropertyList;

typedef Vector<SymbolID> ResourceNameVector;

class QUORSDK_API IPreviewImages {
public:
    QUORSDK_DECLARE_ALLOCATION
    enum Kind { kToc = 0, kScrubbers = 1, kThumbnails = 2 };

    virtual ~IPreviewImages() {}
    // The section_name symbol, 0 without one: 0, or 1 without a property list.
    virtual int getSectionName(SymbolID &out) = 0;
    // The orientation symbol, portrait without one: 0, or 1 without a property list.
    virtual int getOrientation(SymbolID &out) = 0;
    // The resource names of the kind (toc, scrubbers, thumbnails): 0; 1 for another kind
    // or without a property list. The list lives as long as the object.
    virtual int getImages(int kind, const ResourceNameVector *&out) = 0;
};

class QUORSDK_API PreviewImages : public IPreviewImages {
public:
    // The book is not owned; its property list is made for it.
    explicit PreviewImages(IDigitalBook *book);
    ~PreviewImages() override;
    PreviewImages(const PreviewImages &) = delete;
    PreviewImages &operator=(const PreviewImages &) = delete;

    int getSectionName(SymbolID &out) override;
    int getOrientation(SymbolID &out) override;
    int getImages(int kind, const ResourceNameVector *&out) override;

    // What the creator fills.
    const SharedPtr<__PropertyList> &properties() const { return m_properties; }
    ResourceNameVector &toc() { return m_toc; }
    ResourceNameVector &scrubbers() { return m_scrubbers; }
    ResourceNameVector &thumbnails() { return m_thumbnails; }

private:
    SharedPtr<__PropertyList> m_properties;
    ResourceNameVector m_toc;
    ResourceNameVector m_thumbnails;
    ResourceNameVector m_scrubbers;
};

}  // namespace quorsdk

#endif
