// What page state sets and the section page cache need of the view that owns them: its
// settings, canvas, preloader and document, the intake of the preloader's finished work,
// the layout of further pages, its reading order of sections and the section on screen.
// The document view implements it; tests use a gmock double.
#ifndef QUOR_RENDER_STRUCTURE_PAGESETOWNER_H
#define QUOR_RENDER_STRUCTURE_PAGESETOWNER_H

#include <cstdint>
#include <memory>

namespace quor {

class __AbstractCanvas;
class Document;
class PageStateSet;
class ScrollReports;
class SectionPageCache;
class Settings;

namespace Preloader {
class AsyncLoader;
}

class PageSetOwner {
public:
    virtual ~PageSetOwner() {}

    // The settings new pages are laid out with; empty when there are none.
    virtual std::shared_ptr<Settings> getSharedSettings() = 0;
    // The canvas the view draws on; null when it has none.
    virtual __AbstractCanvas *getCanvas() = 0;
    // The kind of the canvas's graphics context (4: OpenGL); 0 without a canvas.
    virtual int32_t getGraphicsContextKind() = 0;
    // The view's loader thread; null when it has none.
    virtual Preloader::AsyncLoader *getPreloader() = 0;
    // The document the view shows; null when it has none.
    virtual Document *getDocument() = 0;
    // The view's table of laid-out sections; empty while it has none.
    virtual std::shared_ptr<SectionPageCache> getPageCache() = 0;

    // Takes in the loader's finished layouts (they insert their sections into the cache and
    // link their sets).
    virtual void collectResults() = 0;
    // Adds the zoomed pages the loader has finished to their sets, unless a set holds the
    // key already.
    virtual void collectZoomStates() = 0;
    // Has the loader lay out the pages that follow the set and waits until it is done; the
    // caller takes the results in afterwards. Not called on the loader thread.
    virtual void requestLayoutPages(const std::shared_ptr<PageStateSet> &set) = 0;
    // Zoomed navigation (reading zoom targets one by one) is switched on.
    virtual bool isZoomedNavigation() = 0;

    // The view's reading order of sections: the index of the first occurrence of the id (-1
    // when absent), the id after or before the first occurrence (0 at either end or when
    // absent), and the number of ids in the order.
    virtual int32_t getSectionIndex(int32_t sectionId) = 0;
    virtual int32_t getAdjacentSectionId(int32_t sectionId, bool forward) = 0;
    virtual int32_t getSectionCount() = 0;
    // The section id of the page on screen, 0 without one. Read without the view's page
    // lock: the view keeps it in an atomic beside its current page.
    virtual int32_t getCurrentSectionId() = 0;
    // The view's scroll listener and the markers it reported; null when it takes none.
    virtual ScrollReports *getScrollReports() { return nullptr; }
};

}  // namespace quor

#endif
