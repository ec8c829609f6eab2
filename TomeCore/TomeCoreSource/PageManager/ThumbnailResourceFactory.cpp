/*
 * Turns a section id into a rendered picture: create asks getPageIndex for the page's present
 * position, has the renderer draw it and wraps the result. The position is looked up on each call,
 * so a page that has moved is still found by its id.
 */
#include "ThumbnailResourceFactory.h"

#include <quordoc/ThumbnailRenderer.h>
#include "QtImageData.h"
#include "SilqInterfaces.h"

namespace tomecore {

ThumbnailResourceFactory::ThumbnailResourceFactory(const boost::shared_ptr<quordoc::ThumbnailRenderer> &aRenderer,
                                                   const quorsdk::SharedPtr<silq::ISilqDigitalBook> &aBook)
    : fRenderer(aRenderer), fBook(aBook)
{
}

ThumbnailResourceFactory::~ThumbnailResourceFactory() {}

int ThumbnailResourceFactory::getPageIndex(int aKey)
{
    if (!fBook)
        return -1;
    quorsdk::SharedPtr<silq::ISilqReadingOrder> order;
    if (fBook->getReadingOrder(order, 0) != silq::kError_Success || !order)
        return -1;
    quorsdk::SharedPtr<silq::ISilqSection> section = order->getSection(static_cast<uint32_t>(aKey));
    if (!section)
        return -1;
    return order->indexOf(section);
}

boost::shared_ptr<IImageData> ThumbnailResourceFactory::create(const int &aKey)
{
    QPixmap picture;
    const int index = getPageIndex(aKey);
    // The index is tested before the cast, since -1 as unsigned would ask for a huge page number;
    // the picture then stays null.
    if (fRenderer && index >= 0)
        picture = fRenderer->thumbnailImageOfSize(kThumbnailSize, kThumbnailSize, static_cast<unsigned>(index));
    return boost::shared_ptr<IImageData>(new tomeqt::QtImageData(picture));
}

void ThumbnailResourceFactory::refresh()
{
    if (fRenderer)
        fRenderer->refresh();
}

} // namespace tomecore
