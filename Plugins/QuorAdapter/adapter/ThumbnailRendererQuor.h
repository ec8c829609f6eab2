// Page images of a fixed-layout Ulx book drawn off screen into bitmaps that the caller's
// provider hands out. The renderer keeps a render view of its own over a renderer document
// of its own, separate from any content viewer's; the view keeps its page between calls, so
// consecutive pages are reached by one page step each and others by a jump to the page's
// position.
//
// Pages are counted by the page information provider given at construction (without one,
// or with one of another book, one page per section). Every failure answers false and
// draws nothing; nothing is printed.
//
// Threads: the renderer calls run on the caller's thread, outside any render adapter's lock;
// one caller at a time (the current page and the view are not guarded).
#ifndef QUORADAPTER_THUMBNAILRENDERERQUOR_H
#define QUORADAPTER_THUMBNAILRENDERERQUOR_H

#include <functional>
#include <memory>

#include <boost/core/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/ThumbnailRenderer.h>
#include <Vesk/Core/ViewSettings.h>

#include "IDigitalBook.h"
#include "SharedPtr.h"
#include "render/container/QuorTransform.h"

namespace quor {
class Settings;
}

namespace Vesk {
namespace Plugin {

class BookQuor;
class RenderView;

class ThumbnailRendererQuor : public Core::ThumbnailRenderer, private boost::noncopyable {
public:
    // Makes a render view over the SDK book with the settings record; null when the renderer
    // refuses the document or the view.
    typedef std::function<std::unique_ptr<RenderView>(quorsdk::SharedPtr<quorsdk::IDigitalBook> const &,
                                                      quor::Settings const &)>
        ViewMaker;

    // Views over a new renderer document, closed after its view is destroyed.
    static std::unique_ptr<RenderView> makeDocumentView(quorsdk::SharedPtr<quorsdk::IDigitalBook> const &book,
                                                        quor::Settings const &settings);

    // Starts the renderer (64 MiB cache) when it is not running. The book must not be empty.
    ThumbnailRendererQuor(boost::shared_ptr<BookQuor const> book, Core::ViewSettings const &settings,
                          boost::shared_ptr<Core::PageInfoProvider const> pages);
    ThumbnailRendererQuor(boost::shared_ptr<BookQuor const> book, Core::ViewSettings const &settings,
                          boost::shared_ptr<Core::PageInfoProvider const> pages, ViewMaker makeView);
    // Destroys the view, then closes its document.
    ~ThumbnailRendererQuor() override;

    // Makes the view for a fixed-layout book; false for any other book, a view the renderer
    // refuses or a book without pages. Call once; the renderer is usable only after true.
    bool init();

    Core::Book const &getBook() const override;
    Core::ViewSettings const &getSettings() const override;
    // Keeps the settings; true when the view takes their record.
    bool applySettings(Core::ViewSettings const &settings) override;
    bool wrapsContent() const override;
    void setWrapsContent(bool wraps) override;
    unsigned int getPageCount() const override;
    // False at or past the section count and the provider's page count.
    bool getPageDimension(unsigned int pageIndex, Types::Dimension2D &dimension) override;
    // Sizes are in points, scaled by the settings' backing scale; with wrapping the bitmap
    // takes the page's aspect ratio inside that size. The bitmap shows the view of the
    // settings' size scaled to fit it. False for a size or page side of 0.
    bool renderImageAtPage(unsigned int pageIndex, Types::Dimension2D const &size, BitmapProvider &provider) override;
    bool renderFirstPageOfSection(unsigned int sectionIndex, Types::Dimension2D const &size,
                                  BitmapProvider &provider) override;
    // The page region between the two positions, on the page of the start.
    bool renderImageBetweenPositions(Types::Position const &start, Types::Position const &end,
                                     Types::Dimension2D const &size, BitmapProvider &provider) override;

    // The region in page pixels between two points given as fractions of a page of the
    // size, whichever comes first; each side truncated to whole pixels.
    static quor::Rectangle regionBetween(double x1, double y1, double x2, double y2, Types::Dimension2D const &page);
    // The target, in bitmap pixels, that draws a view of viewWidth x viewHeight with the
    // page's content box over a bitmap of width x height: the page fills the bitmap, the
    // view's margins fall outside it. A content of the bitmap's shape but for rounding covers
    // it; one of another shape is fitted at the corner. The whole bitmap without a content box.
    static quor::Rectangle pageTarget(quor::Rectangle const &content, int32_t viewWidth, int32_t viewHeight,
                                      int32_t width, int32_t height);

private:
    // -2: the view shows no page that the index tracks.
    static int const kNoPage = -2;

    bool renderPage(quor::Rectangle const &source, Types::Dimension2D const &size, BitmapProvider &provider) const;
    // Binds a bitmap of the size to the view and runs the step and the render with it; the
    // bitmap is unbound again before returning.
    bool renderWith(Types::Dimension2D const &size, BitmapProvider &provider, quor::Rectangle const &source,
                    std::function<bool()> const &step) const;
    // The target size in pixels; false when a side is 0.
    bool targetSize(Types::Dimension2D const &size, Types::Dimension2D &out) const;
    // The bitmap size for a content of the size; false when a side is 0.
    bool bitmapSize(Types::Dimension2D const &content, Types::Dimension2D const &target,
                    Types::Dimension2D &out) const;
    static Types::Dimension2D scaledSize(Types::Dimension2D const &page, Types::Dimension2D const &target);
    bool goToPageIndex(unsigned int index);
    bool navigateToPageIndex(unsigned int index);
    bool hasPage(unsigned int index) const;

    boost::shared_ptr<BookQuor const> m_book;
    ViewMaker m_makeView;
    std::unique_ptr<RenderView> m_view;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_sdkBook;
    Core::ViewSettings m_settings;
    boost::shared_ptr<Core::PageInfoProvider const> m_pages;
    bool m_wrapsContent = false;
    int m_currentPage = kNoPage;
    unsigned int m_pageCount = 0;
    unsigned int m_sectionCount = 0;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
