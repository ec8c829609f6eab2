// Renders page thumbnails for the image caches: the key is the id of a page's section,
// the picture the page fitted into 190 x 190 pixels, keeping its aspect ratio.
#ifndef TOMECORE_THUMBNAILRESOURCEFACTORY_H
#define TOMECORE_THUMBNAILRESOURCEFACTORY_H

#include <boost/shared_ptr.hpp>

#include "IResourceManager.h"
#include "SharedPtr.h"

namespace quordoc {
class ThumbnailRenderer;
}
namespace silq {
class ISilqDigitalBook;
}

namespace tomecore {

class ThumbnailResourceFactory : public IResourceFactory<int, IImageData> {
public:
    static const unsigned kThumbnailSize = 190;

    ThumbnailResourceFactory(const boost::shared_ptr<quordoc::ThumbnailRenderer> &aRenderer,
                             const quorsdk::SharedPtr<silq::ISilqDigitalBook> &aBook);
    ~ThumbnailResourceFactory() override;

    // Any thread. Always an image; its picture is empty when the key is no section of the
    // book's reading order or the page cannot be drawn.
    boost::shared_ptr<IImageData> create(const int &aKey) override;
    // Thumbnails made from now on show the book's current pages.
    void refresh() override;

    // The position of the key's section in the book's first reading order; -1 when it is
    // not there.
    int getPageIndex(int aKey);

private:
    boost::shared_ptr<quordoc::ThumbnailRenderer> fRenderer;
    quorsdk::SharedPtr<silq::ISilqDigitalBook> fBook;
};

} // namespace tomecore

#endif
