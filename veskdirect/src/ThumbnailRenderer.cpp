#include <quordoc/QuorDocView.h>
#include <quordoc/ThumbnailRenderer.h>

#include "BitmapProvider.h"

#include <Vesk/Core/Book.h>
#include <Vesk/Core/BookFactory.h>
#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/BookInfo.h>
#include <Vesk/Core/ThumbnailRenderer.h>
#include <Vesk/Core/ViewSettings.h>
#include <Vesk/Feature/Image.h>
#include <Vesk/Feature/NativeGraphicsContext.h>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <QImage>

#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

BitmapProvider::BitmapProvider() : context(nullptr) {}

BitmapProvider::~BitmapProvider() { delete context; }

Vesk::Feature::NativeGraphicsContext* BitmapProvider::createBitmapContext(unsigned int width, unsigned int height)
{
    delete context;
    context = nullptr;
    if (width == 0 || height == 0)
        return nullptr;
    context = Vesk::Feature::NativeGraphicsContext::createBitmapGraphicsContext(width, height);
    return context;
}

namespace quordoc {

ThumbnailRenderer::ThumbnailRenderer() {}

ThumbnailRenderer::~ThumbnailRenderer() {}

void ThumbnailRenderer::cleanUp()
{
    book.reset();
    bookInfo.reset();
    pageRenderer.reset();
    settings.reset();
}

void ThumbnailRenderer::initBook(boost::shared_ptr<Vesk::Core::Book> const& newBook,
                                 boost::shared_ptr<Vesk::Core::ViewSettings> newSettings)
{
    if (book)
        cleanUp();
    if (!newBook)
        return;
    book = newBook;
    bookInfo = book->getBookInfo();
    settings = newSettings ? newSettings : boost::make_shared<Vesk::Core::ViewSettings>();
    // The page-info provider is held by the book's renderer alone.
    boost::shared_ptr<Vesk::Core::PageInfoProvider const> const pages = book->createPageInfoProvider();
    pageRenderer = book->createThumbnailRenderer(settings, pages);
}

void ThumbnailRenderer::initBook(std::string const& pluginFolder, std::string const& bundlePath, boost::any& document,
                                 boost::shared_ptr<Vesk::Core::ViewSettings> newSettings)
{
    InitializePlatform::initialize(pluginFolder, bundlePath);
    boost::shared_ptr<Vesk::Core::Book> const opened = Vesk::Core::BookFactory::getInstance().openBook(document);
    initBook(opened, newSettings);
}

unsigned int ThumbnailRenderer::pageCount()
{
    boost::lock_guard<boost::mutex> lock(rendererMutex);
    return pageRenderer ? pageRenderer->getPageCount() : 0u;
}

void ThumbnailRenderer::refresh()
{
    boost::lock_guard<boost::mutex> lock(rendererMutex);
    if (!book)
        return;
    boost::shared_ptr<Vesk::Core::PageInfoProvider const> const pages = book->createPageInfoProvider();
    pageRenderer = book->createThumbnailRenderer(settings, pages);
}

namespace {

// The side of the thumbnail that is not the box's: the page's other side scaled by the box
// side over the page side, rounded half up. The product is taken in 64 bits.
unsigned int scaledSide(uint32_t pageOther, uint32_t boxSide, uint32_t pageSide)
{
    float const q = static_cast<float>(static_cast<uint64_t>(pageOther) * boxSide) / static_cast<float>(pageSide);
    return static_cast<unsigned int>(std::floor(q + 0.5f));
}

// The cleanup of a QImage over a framework image's pixels.
void releaseImage(void* image) { delete static_cast<boost::shared_ptr<Vesk::Feature::Image>*>(image); }

} // namespace

QPixmap ThumbnailRenderer::thumbnailImageOfSize(unsigned int width, unsigned int height, unsigned int index)
{
    boost::lock_guard<boost::mutex> lock(rendererMutex);
    QPixmap result;
    if (!pageRenderer || width == 0 || height == 0)
        return result;
    Vesk::Types::Dimension2D page(0, 0);
    if (!pageRenderer->getPageDimension(index, page) || page.width == 0 || page.height == 0)
        return result;

    // Fit the page into the box: the relatively shorter side of the box decides.
    unsigned int thumbWidth = width;
    unsigned int thumbHeight = height;
    if (static_cast<float>(width) / static_cast<float>(page.width) <
        static_cast<float>(height) / static_cast<float>(page.height))
        thumbHeight = scaledSide(page.height, width, page.width);
    else
        thumbWidth = scaledSide(page.width, height, page.height);
    if (thumbWidth == 0 || thumbHeight == 0 || thumbWidth > INT_MAX || thumbHeight > INT_MAX)
        return result;

    BitmapProvider provider;
    if (!pageRenderer->renderFirstPageOfSection(index, Vesk::Types::Dimension2D(thumbWidth, thumbHeight), provider))
        return result;
    if (!provider.context)
        return result;
    boost::shared_ptr<Vesk::Feature::Image> const image(Vesk::Feature::Image::createImage(provider.context));
    if (!image || !image->getPixels())
        return result;
    // The bitmap is as large as the book's renderer made it (the settings' backing scale
    // times the size asked for): wrap it at its own size, then scale.
    unsigned int const bitmapWidth = image->getWidth();
    unsigned int const bitmapHeight = image->getHeight();
    if (bitmapWidth == 0 || bitmapHeight == 0 || bitmapWidth > INT_MAX / 4 || bitmapHeight > INT_MAX)
        return result;
    uchar* const pixels = image->getPixels();
    int const bytesPerLine = static_cast<int>(bitmapWidth * 4);
    // Premultiplied BGRA in memory is Qt's premultiplied ARGB32 on this byte order. The
    // pixmap is taken as it is (no pass over the pixels looking for transparent ones).
    if (bitmapWidth != thumbWidth || bitmapHeight != thumbHeight) {
        QImage const wrapped(pixels, static_cast<int>(bitmapWidth), static_cast<int>(bitmapHeight), bytesPerLine,
                             QImage::Format_ARGB32_Premultiplied);
        result = QPixmap::fromImage(wrapped.scaled(static_cast<int>(thumbWidth), static_cast<int>(thumbHeight),
                                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                    Qt::NoOpaqueDetection);
    } else {
        // The image keeps the bitmap's pixels alive for as long as Qt uses them: the
        // provider's context goes, the pixels stay, and nothing is copied.
        QImage shown(pixels, static_cast<int>(bitmapWidth), static_cast<int>(bitmapHeight), bytesPerLine,
                     QImage::Format_ARGB32_Premultiplied, releaseImage, new boost::shared_ptr<Vesk::Feature::Image>(image));
        result = QPixmap::fromImage(std::move(shown), Qt::NoOpaqueDetection);
    }
    return result;
}

} // namespace quordoc
