/*
 * Draws pages, section openings and page regions of a fixed-layout book into bitmaps from the
 * caller's provider. init makes the view and settles the page and section counts; until it has a
 * view, the render calls answer false. A page render works out its pixel sizes, moves the view to
 * the page and goes through renderWith, which binds the bitmap, draws and unbinds it.
 * m_currentPage links one call to the next: it lets a neighbouring page be reached by a single
 * step, and holds kNoPage when the next render has to jump.
 */
#include "ThumbnailRendererQuor.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <Vesk/Core/BookInfo.h>
#include <Vesk/Core/PageElement.h>
#include <Vesk/Feature/NativeGraphicsContext.h>

#include "BookQuor.h"
#include "DocumentRenderView.h"
#include "IBookContent.h"
#include "IReadingOrder.h"
#include "PositionQuor.h"
#include "RenderView.h"
#include "RendererStart.h"
#include "SettingsHandlerQuor.h"
#include "SkiaGCQuor.h"
#include "graphics/AbstractGraphics.h"
#include "interface/Document.h"
#include "interface/Quor.h"
#include "interface/Settings.h"

namespace Vesk {
namespace Plugin {
namespace {

constexpr int32_t kCacheMiB = 64;
// A full-quality draw that waits for a page image not made yet.
constexpr int32_t kRenderFull = 1;

// The book's sections in its default reading order; 0 when it has none.
unsigned int sectionCountOf(quorsdk::IDigitalBook *book)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> order;
    // These SDK calls answer 0 for success. The out pointers are tested as well, so a call that
    // succeeds but leaves its pointer empty also counts as no sections.
    if (!book || book->getBookContent(content) != 0 || !content || content->getDefaultReadingOrder(order) != 0 ||
        !order)
        return 0;
    // A negative count must not reach the cast: -1 would become 4294967295 and let nearly any
    // index pass the section checks.
    int32_t const count = order->getSectionCount();
    return count > 0 ? static_cast<unsigned int>(count) : 0u;
}

// The view's record for thumbnails: no preloading, no selection, and a landscape viewport
// turned upright, since a converted book's landscape template fits its pages to the width and
// leaves the rest of a page below the view, where a thumbnail would not show it.
quor::Settings thumbnailRecord(Core::ViewSettings const &settings)
{
    quor::Settings record;
    SettingsHandlerQuor::convertViewSettingsToQuorSettings(&settings, record);
    record.setPreloading(false);
    record.setSelectionMode(0);
    // Both sides are read before either is written, so the swap loses neither. A 1024 x 768 record
    // becomes 768 x 1024; an upright or square one stays as it is.
    int32_t const width = record.width().value, height = record.height().value;
    if (width > height) {
        record.setWidth(height);
        record.setHeight(width);
    }
    return record;
}

bool isFixedLayout(BookQuor const &book)
{
    // Missing book information and a thrown std::exception both count as not fixed-layout, so init
    // refuses the book instead of passing the exception on.
    try {
        boost::shared_ptr<Core::BookInfo> info = book.getBookInfo();
        return info && info->isFixedLayout();
    } catch (const std::exception &) {
        return false;
    }
}

}  // namespace

std::unique_ptr<RenderView> ThumbnailRendererQuor::makeDocumentView(
    quorsdk::SharedPtr<quorsdk::IDigitalBook> const &book, quor::Settings const &settings)
{
    try {
        quor::IDocument *made = nullptr;
        quor::ResultCode const created = quor::createDocument(book, &made);
        // The document is owned before the result is checked, so the early returns below close it
        // too. The deleter also runs for a null pointer, hence its test.
        std::shared_ptr<quor::IDocument> document(made, [](quor::IDocument *d) {
            if (d) d->close();
        });
        if (created != quor::kResultSuccess || !document) return nullptr;
        quor::DocumentRender *view = nullptr;
        if (document->createRender(settings, &view) != quor::kResultSuccess || !view) return nullptr;
        return std::unique_ptr<RenderView>(new DocumentRenderView(view, document));
    } catch (const std::exception &) {
        return nullptr;
    }
}

ThumbnailRendererQuor::ThumbnailRendererQuor(boost::shared_ptr<BookQuor const> book,
                                             Core::ViewSettings const &settings,
                                             boost::shared_ptr<Core::PageInfoProvider const> pages)
    : ThumbnailRendererQuor(book, settings, pages, &ThumbnailRendererQuor::makeDocumentView)
{
}

// The shorter constructor delegates here with makeDocumentView; another maker can supply a
// different kind of view. No view is made until init.
ThumbnailRendererQuor::ThumbnailRendererQuor(boost::shared_ptr<BookQuor const> book,
                                             Core::ViewSettings const &settings,
                                             boost::shared_ptr<Core::PageInfoProvider const> pages, ViewMaker makeView)
    : m_book(book), m_makeView(std::move(makeView)), m_settings(settings), m_pages(pages)
{
    QuorRendererLibrary::start(kCacheMiB);
}

ThumbnailRendererQuor::~ThumbnailRendererQuor()
{
    // The face destroys the view through its document, then lets the document go.
    m_view.reset();
}

bool ThumbnailRendererQuor::init()
{
    // Once a view is held, a further call answers false, even when the first call got its view but
    // found no pages.
    if (!m_book || m_view || !m_makeView || !isFixedLayout(*m_book)) return false;
    // The view maker takes a handle to a non-const SDK book, so const is cast away from the one
    // handed out here.
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book =
        boost::const_pointer_cast<quorsdk::IDigitalBook>(m_book->getSDKBook());
    if (!book) return false;

    m_view = m_makeView(book, thumbnailRecord(m_settings));
    if (!m_view) return false;

    // Positions are later converted against the book the view itself reports, not against the
    // handle passed to the maker.
    m_sdkBook = m_view->getBook();
    // Books are compared by address, so a provider for a separate object of the same title is
    // dropped too. hasPage then answers false for every index and pages are reached as sections.
    if (m_pages && &m_pages->getBook() != static_cast<Core::Book const *>(m_book.get())) m_pages.reset();
    if (m_pages) m_pageCount = m_pages->getPageCount();
    m_sectionCount = sectionCountOf(m_sdkBook.get());
    // Without a provider, a book of 12 sections counts 12 pages.
    if (m_pageCount == 0) m_pageCount = m_sectionCount;
    return m_pageCount != 0;
}

Core::Book const &ThumbnailRendererQuor::getBook() const { return *m_book; }
Core::ViewSettings const &ThumbnailRendererQuor::getSettings() const { return m_settings; }
bool ThumbnailRendererQuor::wrapsContent() const { return m_wrapsContent; }
void ThumbnailRendererQuor::setWrapsContent(bool wraps) { m_wrapsContent = wraps; }
unsigned int ThumbnailRendererQuor::getPageCount() const { return m_pageCount; }

bool ThumbnailRendererQuor::applySettings(Core::ViewSettings const &settings)
{
    // The settings are kept before the view is tested, so a call made ahead of init still shapes
    // the view that init makes. A false answer does not undo them: later sizes use the new backing
    // scale.
    m_settings = settings;
    if (!m_view) return false;
    return m_view->setSettings(thumbnailRecord(m_settings)) == quor::kResultSuccess;
}

// Asks the provider and not m_pageCount, which may be counting sections that have no page
// information.
bool ThumbnailRendererQuor::hasPage(unsigned int index) const { return m_pages && index < m_pages->getPageCount(); }

bool ThumbnailRendererQuor::getPageDimension(unsigned int pageIndex, Types::Dimension2D &dimension)
{
    if (pageIndex >= m_sectionCount || !hasPage(pageIndex)) return false;
    dimension = m_pages->getPageDimension(pageIndex);
    return true;
}

Types::Dimension2D ThumbnailRendererQuor::scaledSize(Types::Dimension2D const &page, Types::Dimension2D const &target)
{
    // The smaller ratio keeps the whole page inside the target: a 600 x 800 page in 300 x 300 has
    // the ratios 0.5 and 0.375, giving 225 x 300. Rounding up keeps a thin side from vanishing, so
    // 1000 x 1 in 100 x 100 gives 100 x 1. The page sides must not be 0; bitmapSize checks that
    // first.
    float const s = std::min(static_cast<float>(target.width) / static_cast<float>(page.width),
                             static_cast<float>(target.height) / static_cast<float>(page.height));
    return Types::Dimension2D(static_cast<uint32_t>(std::ceil(static_cast<float>(page.width) * s)),
                              static_cast<uint32_t>(std::ceil(static_cast<float>(page.height) * s)));
}

bool ThumbnailRendererQuor::targetSize(Types::Dimension2D const &size, Types::Dimension2D &out) const
{
    // 101 x 150 points at a backing scale of 1.5 make 151.5 x 225, truncated to 151 x 225 pixels.
    // A side under one pixel is refused, so the cast never yields 0.
    float const scale = m_settings.getBackingScaleFactor();
    float const width = static_cast<float>(size.width) * scale;
    float const height = static_cast<float>(size.height) * scale;
    // Also refuses a scale that is negative, not a number or too large for the bitmap.
    if (!(width >= 1.0f && width < 4294967296.0f && height >= 1.0f && height < 4294967296.0f)) return false;
    out = Types::Dimension2D(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    return true;
}

bool ThumbnailRendererQuor::bitmapSize(Types::Dimension2D const &content, Types::Dimension2D const &target,
                                       Types::Dimension2D &out) const
{
    // Without wrapping the content's size plays no part, so even a content with a side of 0 gets
    // the full target.
    if (!m_wrapsContent) {
        out = target;
        return true;
    }
    if (content.width == 0 || content.height == 0) return false;
    out = scaledSize(content, target);
    return out.width != 0 && out.height != 0;
}

bool ThumbnailRendererQuor::renderWith(Types::Dimension2D const &size, BitmapProvider &provider,
                                       quor::Rectangle const &source, std::function<bool()> const &step) const
{
    Feature::NativeGraphicsContext *bitmap = provider.createBitmapContext(size.width, size.height);
    // A missing bitmap or canvas ends the call before the view is touched, so there is nothing to
    // unbind.
    if (!bitmap || !bitmap->getPlatformGCRef()) return false;
    std::shared_ptr<quor::AbstractGC> const gc(newSkiaGC(bitmap));
    if (!gc) return false;
    // The view takes signed sizes, so a side above INT32_MAX is held at that value instead of
    // turning negative.
    int32_t const width = static_cast<int32_t>(std::min<uint32_t>(size.width, INT32_MAX));
    int32_t const height = static_cast<int32_t>(std::min<uint32_t>(size.height, INT32_MAX));
    bool drawn = false;
    // The step runs only once the bitmap is bound. A failed bind or step skips the drawing but
    // still reaches the unbinding below, which is why neither returns early. The local gc lives
    // until after that unbinding.
    if (m_view->setGraphicsContext(gc, width, height) && (!step || step())) {
        quor::Rectangle destination(0, 0, static_cast<float>(width), static_cast<float>(height));
        // A fixed page stays laid out in the settings' viewport; its own box is put over the bitmap.
        quor::Rectangle content;
        // Only a whole-page draw, marked by a source width of 0, is shifted and scaled by the
        // content box. A region is drawn over the full bitmap, as is a page whose settings or
        // content bounds cannot be had.
        std::shared_ptr<quor::Settings> const settings = m_view->getSettings();
        if (source.width == 0 && settings && m_view->getContentBounds(content))
            destination = pageTarget(content, settings->width().value, settings->height().value, width, height);
        drawn = m_view->renderRect(kRenderFull, destination, source) == quor::kResultSuccess;
    }
    // The view keeps no context over the provider's bitmap.
    m_view->setRenderTarget(nullptr);
    return drawn;
}

bool ThumbnailRendererQuor::renderPage(quor::Rectangle const &source, Types::Dimension2D const &size,
                                       BitmapProvider &provider) const
{
    return renderWith(size, provider, source, std::function<bool()>());
}

bool ThumbnailRendererQuor::goToPageIndex(unsigned int index)
{
    boost::shared_ptr<Core::PageInfo> info = m_pages && hasPage(index) ? m_pages->getPageInfo(index) : nullptr;
    // With a provider, an index it has no information for fails here and is not tried as a section
    // number.
    if (m_pages && !info) return false;
    // Without a page list the pages are the sections, whose pages carry no position.
    if (!info || !info->getPosition())
        return index <= INT32_MAX && m_view->goToSectionIndex(static_cast<int32_t>(index));
    if (!m_sdkBook) return false;
    return m_view->goToPosition(PositionQuor::createQuorPositionFromVeskPosition(info->getPosition(), *m_sdkBook));
}

bool ThumbnailRendererQuor::navigateToPageIndex(unsigned int index)
{
    // The 64-bit type keeps kNoPage negative in the comparisons, where unsigned arithmetic would
    // make it a huge index, and keeps the additions of 1 from overflowing. With page 4 current,
    // index 4 does nothing, 5 and 3 take one step, and 9 jumps.
    long long const current = m_currentPage;
    if (current == static_cast<long long>(index)) return true;
    bool moved;
    if (current >= 0 && static_cast<long long>(index) == current + 1)
        moved = m_view->nextPage(1, true);
    else if (current >= 0 && static_cast<long long>(index) + 1 == current)
        moved = m_view->previousPage(1, true);
    else
        moved = goToPageIndex(index);
    // After a failed step the view's page is not known: the next render jumps.
    m_currentPage = moved && index <= INT32_MAX ? static_cast<int>(index) : kNoPage;
    return moved;
}

bool ThumbnailRendererQuor::renderImageAtPage(unsigned int pageIndex, Types::Dimension2D const &size,
                                              BitmapProvider &provider)
{
    Types::Dimension2D target, bitmap;
    if (!m_view || !targetSize(size, target) || pageIndex >= m_pageCount) return false;
    // When the page's size is unknown the target stands in for it; scaledSize then works with a
    // scale of 1 and gives the target back.
    Types::Dimension2D const page =
        m_wrapsContent && hasPage(pageIndex) ? m_pages->getPageDimension(pageIndex) : target;
    // The bitmap size is settled before the view moves, so a refused size leaves the view and
    // m_currentPage as they were.
    if (!bitmapSize(page, target, bitmap) || !navigateToPageIndex(pageIndex)) return false;
    return renderPage(quor::Rectangle(), bitmap, provider);
}

bool ThumbnailRendererQuor::renderFirstPageOfSection(unsigned int sectionIndex, Types::Dimension2D const &size,
                                                     BitmapProvider &provider)
{
    Types::Dimension2D target, bitmap;
    if (!m_view || sectionIndex >= m_sectionCount || sectionIndex > INT32_MAX || !targetSize(size, target))
        return false;
    Types::Dimension2D const page =
        m_wrapsContent && hasPage(sectionIndex) ? m_pages->getPageDimension(sectionIndex) : target;
    if (!bitmapSize(page, target, bitmap)) return false;
    // The view leaves the page that the index tracks.
    m_currentPage = kNoPage;
    // The jump is handed over as the step, so it runs with the bitmap already bound, whereas
    // renderImageAtPage moves first and binds afterwards. The lambda may capture by reference
    // because it is called before renderWith returns.
    return renderWith(bitmap, provider, quor::Rectangle(),
                      [&] { return m_view->goToSectionIndex(static_cast<int32_t>(sectionIndex)); });
}

quor::Rectangle ThumbnailRendererQuor::regionBetween(double x1, double y1, double x2, double y2,
                                                     Types::Dimension2D const &page)
{
    // On a 600 x 800 page the points (0.75, 0.5) and (0.25, 0.125) give the corner 150, 100 and
    // the size 300 x 300. Taking the smaller coordinate and the absolute difference makes the
    // order of the points irrelevant.
    auto pixels = [](double fraction, uint32_t side) {
        return static_cast<float>(static_cast<long long>(fraction * static_cast<double>(side)));
    };
    return quor::Rectangle(pixels(std::min(x1, x2), page.width), pixels(std::min(y1, y2), page.height),
                           pixels(std::fabs(x2 - x1), page.width), pixels(std::fabs(y2 - y1), page.height));
}

quor::Rectangle ThumbnailRendererQuor::pageTarget(quor::Rectangle const &content, int32_t viewWidth,
                                                  int32_t viewHeight, int32_t width, int32_t height)
{
    float const w = static_cast<float>(width), h = static_cast<float>(height);
    quor::Rectangle const whole(0, 0, w, h);
    // The negated comparisons also catch a content side that is not a number, which would pass a
    // plain test for zero or less.
    if (!(content.width > 0) || !(content.height > 0) || viewWidth <= 0 || viewHeight <= 0) return whole;
    // Content of 1000 x 333 on a 100 x 34 bitmap fits at 0.1, giving 100 x 33.3. That is within a
    // pixel on both sides, so the larger scale, about 0.102, is used and no blank strip is left.
    // Content of 600 x 800 on 300 x 300 fits at 225 x 300, far from the full width, and keeps the
    // smaller scale.
    float const fit = std::min(w / content.width, h / content.height);
    float const cover = std::max(w / content.width, h / content.height);
    // A bitmap sized from the page's shape misses it by under a pixel a side.
    float const scale = content.width * fit > w - 1 && content.height * fit > h - 1 ? cover : fit;
    if (!std::isfinite(scale) || !(scale > 0)) return whole;
    // The negative offset moves the content's corner to the bitmap's origin. A view of 800 x 1000
    // with content 600 x 1000 at x 100, on a 300 x 500 bitmap, has the scale 0.5 and the target
    // -50, 0, 400 x 500, so the content spans 0 to 300.
    return quor::Rectangle(-content.x * scale, -content.y * scale, static_cast<float>(viewWidth) * scale,
                           static_cast<float>(viewHeight) * scale);
}

bool ThumbnailRendererQuor::renderImageBetweenPositions(Types::Position const &start, Types::Position const &end,
                                                        Types::Dimension2D const &size, BitmapProvider &provider)
{
    if (!m_view || !m_sdkBook || !m_pages) return false;
    // Cleared before the jump, since any early return from here on would otherwise leave a page
    // number the view may no longer show.
    m_currentPage = kNoPage;
    if (!m_view->goToPosition(PositionQuor::createQuorPositionFromVeskPosition(start, *m_sdkBook))) return false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!m_book->extractPointFromPosition(start, x1, y1) || !m_book->extractPointFromPosition(end, x2, y2))
        return false;
    // Only the start decides the page; the end's point is measured against that same page's size.
    boost::shared_ptr<Core::PageInfo> info = m_pages->getPageInfoForPosition(start);
    if (!info || !hasPage(info->getPageIndex())) return false;
    Types::Dimension2D const page = m_pages->getPageDimension(info->getPageIndex());
    // The view already stands on this page, so it is recorded before the remaining checks: a
    // refused size still lets the next render step from here.
    if (info->getPageIndex() <= INT32_MAX) m_currentPage = static_cast<int>(info->getPageIndex());
    quor::Rectangle const source = regionBetween(x1, y1, x2, y2, page);
    // An empty region would stand for the whole page.
    Types::Dimension2D target, bitmap;
    if (!(source.width >= 1 && source.height >= 1) || !targetSize(size, target)) return false;
    // With wrapping the bitmap takes the shape of the region, not of the page.
    Types::Dimension2D const region(static_cast<uint32_t>(source.width), static_cast<uint32_t>(source.height));
    if (!bitmapSize(region, target, bitmap)) return false;
    return renderPage(source, bitmap, provider);
}

}  // namespace Plugin
}  // namespace Vesk
