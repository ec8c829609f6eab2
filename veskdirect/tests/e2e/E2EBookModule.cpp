// The harness module: a book parser for veskdirect_e2e::Document handles, registered while
// the module is loaded. See E2EBook.h.
#include "E2EBook.h"

#include <Vesk/Core/Book.h>
#include <Vesk/Core/BookFactory.h>
#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/BookParser.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/PageElement.h>
#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Core/ThumbnailRenderer.h>
#include <Vesk/Core/VeskPlugin.h>
#include <Vesk/Feature/NativeGraphicsContext.h>

#include <GLES2/gl2.h>

#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <list>

using namespace Vesk::Core;
using Vesk::Types::Dimension2D;
using Vesk::Types::Position;
using veskdirect_e2e::Document;
using veskdirect_e2e::DocumentHandle;
using veskdirect_e2e::number;

namespace {

Dimension2D pageSize(Document const& document, unsigned int page)
{
    return page < document.sizes.size() ? document.sizes[page] : Dimension2D(600, 800);
}

// The page shown by one viewer, shared by its navigation and its GL plug-in.
struct ViewState {
    // Atomic because a goto writes it while the render thread reads it to choose the colour.
    std::atomic<unsigned int> page{0};
};

// Every move ends in go() or refuse(), and both write the journal entry before deciding, so a test
// sees refused calls as well as successful ones.
class Navigation : public NavigationHandler {
public:
    Navigation(DocumentHandle document, boost::shared_ptr<ViewState> state)
        : m_document(document), m_state(state)
    {
    }

    bool gotoFirstPage() override { return go("gotoFirstPage", 0); }
    // With no pages the unsigned subtraction wraps to 4294967295, which go() then refuses as past
    // the end.
    bool gotoLastPage() override { return go("gotoLastPage", m_document->pages - 1); }
    bool gotoStartReadingLocation() override { return go("gotoStartReadingLocation", 0); }
    bool gotoCoverPage() override { return refuse("gotoCoverPage"); }
    bool gotoTableOfContentsPage() override { return refuse("gotoTableOfContentsPage"); }
    bool gotoLocation(int64_t location) override { return refuse("gotoLocation " + number(double(location))); }
    bool gotoPosition(Position const& position) override
    {
        // The short position is taken directly as the page index; a negative one reaches go()
        // unchanged and is refused there.
        int64_t const page = position.getShortPosition();
        return go("gotoPosition " + number(double(page)), page);
    }
    // Widened to 64 signed bits before the step, here and in the three moves below. From page 0 a
    // step back gives -1, which go() refuses, where unsigned arithmetic would wrap to a huge page.
    bool gotoNextPage() override { return go("gotoNextPage", int64_t(m_state->page) + 1); }
    bool gotoPreviousPage() override { return go("gotoPreviousPage", int64_t(m_state->page) - 1); }
    // A section holds one page, so section moves have the same targets as page moves and differ
    // only in their journal entry.
    bool gotoNextSection() override { return go("gotoNextSection", int64_t(m_state->page) + 1); }
    bool gotoPreviousSection() override { return go("gotoPreviousSection", int64_t(m_state->page) - 1); }
    bool gotoSection(unsigned int index) override { return go("gotoSection " + number(index), index); }
    void refresh() override { record("refresh"); }
    void setEditMode(bool editing) override { record(std::string("setEditMode ") + (editing ? "1" : "0")); }
    bool gotoLeftPage(bool, unsigned int) override { return refuse("gotoLeftPage"); }
    bool gotoRightPage(bool, unsigned int) override { return refuse("gotoRightPage"); }
    bool canGotoNextPage() const override
    {
        record("canGotoNextPage");
        // Adding on the left keeps an empty document right: 0 + 1 < 0 is false, while pages - 1
        // would wrap and make it true.
        return m_state->page + 1 < m_document->pages;
    }
    bool canGotoPreviousPage() const override
    {
        record("canGotoPreviousPage");
        return m_state->page > 0;
    }
    bool canGotoTOCPage() const override { return false; }
    bool canGotoCoverPage() const override { return false; }
    bool contains(Position const& position) const override { return position.getShortPosition() == m_state->page; }
    void addNavigationListener(boost::shared_ptr<NavigationListener> listener) override
    {
        record("addNavigationListener");
        m_listeners.push_back(listener);
    }
    void removeNavigationListener(boost::shared_ptr<NavigationListener> listener) override
    {
        // Removes every entry equal to this pointer, so a listener added twice is gone after one
        // call.
        m_listeners.remove(listener);
    }
    Position getFirstVisiblePosition() const override { return Position(m_state->page, {}, 0.0, 0.0); }
    Position getLastVisiblePosition() const override { return Position(m_state->page, {}, 0.0, 0.0); }
    BookInfo::eReadingDirection getReadingDirection() override { return BookInfo::eReadingDirection(); }
    bool openComponentViewer(Position const&, Position const&) override { return false; }

private:
    void record(std::string const& call) const { m_document->journal->add("nav." + call); }
    bool refuse(std::string const& call)
    {
        record(call);
        return false;
    }
    // Moves to the page when it exists and gotos are not refused, then tells the listeners.
    bool go(std::string const& call, int64_t page)
    {
        record(call);
        // In a 12-page document 11 is the last page accepted and 12 is refused. A refused goto
        // leaves the page alone and tells no listener. Going to the page already shown is accepted
        // and does notify.
        if (m_document->refuseGoto || page < 0 || page >= int64_t(m_document->pages))
            return false;
        // The exchange stores the new page and yields the old one in a single step, so the range
        // reported as left is the page this call replaced.
        unsigned int const left = m_state->page.exchange(static_cast<unsigned int>(page));
        NavigationTransitionEndEventArgs const args(
            boost::make_shared<Vesk::Types::PositionRange>(Position(left, {}, 0, 0), Position(left, {}, 0, 0)),
            boost::make_shared<Vesk::Types::PositionRange>(Position(page, {}, 0, 0), Position(page, {}, 0, 0)), false);
        // Iterates over a copy, because a listener may add or remove listeners from its callback,
        // which could invalidate an iterator into the member list. The copied pointers also keep
        // each listener alive until the loop ends.
        std::list<boost::shared_ptr<NavigationListener>> const listeners = m_listeners;
        for (auto const& listener : listeners)
            listener->onGotoTransitionEnd(args);
        return true;
    }

    DocumentHandle m_document;
    boost::shared_ptr<ViewState> m_state;
    std::list<boost::shared_ptr<NavigationListener>> m_listeners;
};

class Settings : public SettingsHandler {
public:
    Settings(DocumentHandle document, boost::shared_ptr<ViewSettings> settings)
        : m_document(document), m_settings(settings)
    {
    }
    // One settings object serves both orientations. It is the one the viewer was created with, so
    // changes made through other holders show here.
    ViewSettings const& getSettings(Orientation) const override { return *m_settings; }
    void applySettings(ViewSettings const& settings, Orientation orientation) override
    {
        // Only journals the values. The settings passed in are not copied, so getSettings() goes
        // on returning the viewer's own object.
        m_document->journal->add("settings.apply maxPageZoom=" + number(settings.getMaxPageZoom()) +
                                 " orientation=" + number(orientation));
    }
    boost::shared_ptr<Capabilities> getCapabilities() override { return {}; }
    void addSettingsChangedListener(boost::shared_ptr<SettingsChangedListener>) override {}
    void changeHighlightStyle(boost::shared_ptr<DecorationStyle>, Vesk::Types::Color const&, Vesk::Types::Color const&,
                              Vesk::Types::Color const&, float, float) override
    {
    }
    bool setPageZoom(float zoom) override
    {
        // Reports success but stores no zoom; the journal entry is the only trace of the call.
        m_document->journal->add("settings.setPageZoom " + number(zoom));
        return true;
    }

private:
    DocumentHandle m_document;
    boost::shared_ptr<ViewSettings> m_settings;
};

// Records each request, then hands it to the host's own render thread control.
class Rendering : public RenderingHandler {
public:
    Rendering(DocumentHandle document, boost::weak_ptr<PluginHost> host, boost::shared_ptr<ViewSettings> settings)
        : m_document(document), m_host(host), m_settings(settings)
    {
    }
    void stop() override
    {
        record("stop");
        // The lock fails once the viewer is being destroyed or is gone. The request is then still
        // journalled but forwarded to nobody, as in the other methods here.
        if (auto host = m_host.lock())
            host->stop();
    }
    void start() override
    {
        record("start");
        if (auto host = m_host.lock())
            host->start();
    }
    void pause(bool clear) override
    {
        record(std::string("pause ") + (clear ? "1" : "0"));
        if (auto host = m_host.lock())
            host->pause(clear);
    }
    void redraw(bool force) override
    {
        record(std::string("redraw ") + (force ? "1" : "0"));
        if (auto host = m_host.lock())
            host->redraw(force);
    }
    // With what the settings hold at that moment.
    void updateGraphicsContext(HWND window) override
    {
        // Written before forwarding, so the entry shows what the caller had put into the settings
        // by then; QuorDocView::setDocViewSize stores width and height first for that reason. The
        // window goes through number(), which keeps six significant digits: 12345678 appears as
        // 1.23457e+07, so large handles cannot be compared exactly.
        record("updateGraphicsContext " + number(double(reinterpret_cast<uintptr_t>(window))) + " size=" +
               number(m_settings->getWidth()) + "x" + number(m_settings->getHeight()) +
               " scale=" + number(m_settings->getBackingScaleFactor()) + " dpi=" + number(m_settings->getDPI()));
        if (auto host = m_host.lock())
            host->updateGraphicsContext(window);
    }
    void resume(bool resendContext) override
    {
        record(std::string("resume ") + (resendContext ? "1" : "0"));
        if (auto host = m_host.lock())
            host->resume(resendContext);
    }
    void notifyMemoryLow(VeskPlugin::eMemoryWarningLevel level) override
    {
        // Forwarded without a journal entry, as are the two getters below.
        if (auto host = m_host.lock())
            host->notifyMemoryLow(level);
    }
    void setGLContext(boost::shared_ptr<GLWorks::GLContextInterface> context) override
    {
        record(std::string("setGLContext ") + (context ? "1" : "0"));
        if (auto host = m_host.lock())
            host->setGLContext(context);
    }
    boost::shared_ptr<GLWorks::GLContextInterface> getRenderLoopContext() override
    {
        auto host = m_host.lock();
        return host ? host->getRenderLoopContext() : boost::shared_ptr<GLWorks::GLContextInterface>();
    }
    Orientation getOrientation() override
    {
        auto host = m_host.lock();
        return host ? host->getOrientation() : eOrientationPortrait;
    }

private:
    void record(std::string const& call) { m_document->journal->add("render." + call); }

    DocumentHandle m_document;
    // Weak because the viewer holds this handler; a shared pointer back would form a cycle and
    // neither would be released.
    boost::weak_ptr<PluginHost> m_host;
    boost::shared_ptr<ViewSettings> m_settings;
};

// Covers the whole window, clears it to the shown page's colour and takes every input.
class PagePlugin : public GLESPlugin {
public:
    PagePlugin(DocumentHandle document, boost::shared_ptr<ViewState> state) : m_document(document), m_state(state)
    {
        // Bounds are percentages of the container, so the page still covers the window after a
        // resize without being set again.
        setPercentBounds(boost::make_shared<Vesk::Types::Rect2D<float>>(0.0f, 0.0f, 100.0f, 100.0f));
        // Input stops here: nothing behind the page takes part.
        setEventFlags(eBubbleStop);
    }
    std::string const getName() const override { return veskdirect_e2e::pluginId(); }
    boost::any const execute(boost::any const& argument) override { return argument; }
    // A frame is due only while the page drawn last differs from the page shown. The -1 set at the
    // start and in doInitGC() matches no page, so the first frame is always asked for.
    bool needsRedraw(TimePoint const&) override { return m_drawn.load() != int(m_state->page.load()); }
    void drawFrame(TimePoint const&) override
    {
        // Read once, so the colour and the page number reported below belong together even if a
        // goto lands during the frame. The next needsRedraw() then sees the difference and asks
        // for another frame.
        unsigned int const page = m_state->page.load();
        uint32_t const colour = veskdirect_e2e::pageColor(page);
        // The shift binds tighter than the mask, so each term isolates one channel. Page 0 is
        // 0x28e646, giving red 40, green 230 and blue 70 out of 255.
        glClearColor(float(colour >> 16 & 0xff) / 255.0f, float(colour >> 8 & 0xff) / 255.0f,
                     float(colour & 0xff) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        m_drawn = int(page);
        // Stored before the frame count rises: a test that sees the count go up then reads the
        // page of that frame or of a later one, not an earlier one.
        m_document->drawnPage = int(page);
        ++m_document->frames;
    }
    boost::shared_ptr<UIHandle> UIStartTransaction(float x, float y, UIData::TransactionType type) override
    {
        // One gesture sent by the view's sendTransaction leaves a start, a send and an end entry
        // when it reaches this plug-in. The handle made here is new and non-null each time but
        // carries no state; the two calls that receive it ignore it.
        m_document->journal->add("ui.start " + number(x) + " " + number(y) + " " + number(type));
        return boost::make_shared<UIHandle>();
    }
    bool UISendEvent(boost::shared_ptr<UIHandle>, UIData const& data) override
    {
        m_document->journal->add("ui.send " + veskdirect_e2e::describe(data));
        // The record is journalled whatever the answer, so a test can turn consumption off and
        // still check that the input arrived.
        return m_document->consumeInput;
    }
    void UIEndTransaction(boost::shared_ptr<UIHandle>) override { m_document->journal->add("ui.end"); }

protected:
    // A new graphics context holds nothing drawn earlier, so the page counts as undrawn and
    // needsRedraw() answers true even though the page has not changed.
    void doInitGC() override { m_drawn = -1; }
    void doFinalizeGC() override {}

private:
    DocumentHandle m_document;
    boost::shared_ptr<ViewState> m_state;
    std::atomic<int> m_drawn{-1};
};

// One element a page: its text is the page number.
class Elements : public PageElementProvider {
public:
    explicit Elements(boost::shared_ptr<ViewState> state) : m_state(state) {}
    ElementList getPageElements() override
    {
        // Read once so that both positions and the text name the same page. The list is built anew
        // on each call and therefore follows the navigation.
        int64_t const page = m_state->page.load();
        TextPageElement::RectList const rects(1, Vesk::Types::Rect2D<float>(0, 0, 10, 10));
        ElementList elements;
        elements.push_back(boost::make_shared<WordPageElement>(Position(page, {}, 0, 0), Position(page, {}, 0, 0),
                                                               rects, number(double(page)), true));
        return elements;
    }

private:
    boost::shared_ptr<ViewState> m_state;
};

// The viewer: a real host that records its release and leaves out the handlers the
// document asks it to. Its render thread, which calls its functions, ends before it goes;
// a release while it still ran is recorded too ("viewer.running.at.release").
class Viewer : public PluginHost {
public:
    explicit Viewer(DocumentHandle document) : m_document(document) {}
    ~Viewer() override
    {
        // Has to be read before the stop() below, which sets the flag. The flag starts false and
        // start() clears it, so a viewer released without a stop since then gets this entry.
        if (!m_stopped.load())
            m_document->journal->add("viewer.running.at.release");
        // The thread must end in this destructor. Once the base class's destructor runs, the
        // overrides and members of this class no longer exist for a running thread to use.
        stop();
        m_document->journal->add("viewer.released");
    }
    void stop() override
    {
        // The base call comes first, so "viewer.stopped" is journalled only after it has returned.
        // The exchange lets the first of several stops write the entry; the destructor's own stop
        // adds none after an explicit one.
        PluginHost::stop();
        if (!m_stopped.exchange(true))
            m_document->journal->add("viewer.stopped");
    }
    void start() override
    {
        // Cleared before the host starts, so that the stop following a restart is journalled
        // again.
        m_stopped = false;
        PluginHost::start();
    }
    boost::shared_ptr<RenderingHandler> getRenderingHandler() override
    {
        // createContentViewer() sets the handler in either case; the option only hides it from
        // those who ask the viewer for it.
        return m_document->makeRenderingHandler ? PluginHost::getRenderingHandler()
                                                : boost::shared_ptr<RenderingHandler>();
    }
    boost::shared_ptr<UIEventHandler> getUIEventHandler() override
    {
        return m_document->makeUIEventHandler ? PluginHost::getUIEventHandler() : boost::shared_ptr<UIEventHandler>();
    }

private:
    DocumentHandle m_document;
    std::atomic<bool> m_stopped{false};
};

class Pages : public PageInfoProvider {
public:
    Pages(DocumentHandle document, Book const& book) : m_document(document), m_book(book)
    {
        // The sizes are worked out once and kept because getPageDimension() returns a reference:
        // it needs an element that outlives the call, and pageSize() yields a temporary.
        for (unsigned int page = 0; page < document->pages; ++page)
            m_sizes.push_back(pageSize(*document, page));
    }
    Book const& getBook() const override { return m_book; }
    boost::shared_ptr<PageInfo> getPageInfo(unsigned int page) const override
    {
        if (page >= m_document->pages)
            return {};
        // The index counts from 0 and the label from 1, so page 0 is labelled "1".
        return boost::make_shared<PageInfo>(Position(page, {}, 0, 0), page, number(page + 1));
    }
    boost::shared_ptr<PageInfo> getPageInfoForPosition(Position const& position) const override
    {
        return position.getShortPosition() < 0 ? boost::shared_ptr<PageInfo>()
                                               : getPageInfo(unsigned(position.getShortPosition()));
    }
    PageInfoList getPageInfosForLabel(std::string const&) const override { return {}; }
    Dimension2D const& getPageDimension(unsigned int page) const override
    {
        // Static because the result is a reference, which must stay valid after the call for a
        // page past the end too.
        static Dimension2D const none;
        return page < m_sizes.size() ? m_sizes[page] : none;
    }
    unsigned int getPageCount() const override { return m_document->pages; }

private:
    DocumentHandle m_document;
    // A plain reference that does not keep the book alive, so getBook() may be used only while the
    // book exists. Thumbnails holds its book in the same way.
    Book const& m_book;
    std::vector<Dimension2D> m_sizes;
};

class Thumbnails : public ThumbnailRenderer {
public:
    Thumbnails(DocumentHandle document, Book const& book, boost::shared_ptr<ViewSettings> settings)
        : m_document(document), m_book(book), m_settings(settings)
    {
    }
    Book const& getBook() const override { return m_book; }
    ViewSettings const& getSettings() const override { return *m_settings; }
    bool applySettings(ViewSettings const&) override { return false; }
    bool wrapsContent() const override { return false; }
    void setWrapsContent(bool) override {}
    unsigned int getPageCount() const override { return m_document->pages; }
    bool getPageDimension(unsigned int page, Dimension2D& dimension) override
    {
        // The dimension is left untouched on failure, so callers must go by the return value.
        if (page >= m_document->pages)
            return false;
        dimension = pageSize(*m_document, page);
        return true;
    }
    bool renderImageAtPage(unsigned int page, Dimension2D const& size, BitmapProvider& provider) override
    {
        // Page and section indexes are interchangeable here because each section has one page; the
        // journal entry is the same for both calls.
        return renderFirstPageOfSection(page, size, provider);
    }
    bool renderFirstPageOfSection(unsigned int section, Dimension2D const& size, BitmapProvider& provider) override
    {
        m_document->journal->add("thumb.render " + number(section) + " " + number(size.width) + "x" +
                                 number(size.height));
        // fetch_add returns the count before this call. A lone caller gets 0; a second thread
        // entering meanwhile gets 1 and journals the overlap. Callers are expected to take turns,
        // as the view library's ThumbnailRenderer does with its mutex.
        if (m_busy.fetch_add(1) != 0)
            m_document->journal->add("thumb.overlap");
        bool const drawn = draw(section, size, provider);
        // Sleeps while still counted as busy, which widens the time in which a second thread would
        // be noticed. The count must therefore drop after the sleep, on every path, which is why
        // draw() is a separate function with its own early returns.
        if (m_document->renderMilliseconds)
            boost::this_thread::sleep_for(boost::chrono::milliseconds(m_document->renderMilliseconds));
        --m_busy;
        return drawn;
    }
    bool renderImageBetweenPositions(Position const&, Position const&, Dimension2D const&, BitmapProvider&) override
    {
        return false;
    }

private:
    bool draw(unsigned int section, Dimension2D const& size, BitmapProvider& provider)
    {
        if (section >= m_document->pages)
            return false;
        // Success with no bitmap leaves the provider's context null, a case thumbnailImageOfSize()
        // checks for separately after a successful render.
        if (m_document->renderWithoutBitmap)
            return true;
        // The bitmap is larger than the size asked for when the backing scale is above 1: 150 x
        // 200 at scale 2 becomes 300 x 400. Fractions are cut off, so 75 at 1.5 gives 112.
        float const scale = m_settings->getBackingScaleFactor();
        unsigned int const width = static_cast<unsigned int>(float(size.width) * scale);
        unsigned int const height = static_cast<unsigned int>(float(size.height) * scale);
        // Multiplied in 64 bits, since 65536 x 65536 would be 0 in 32 bits and pass the limit. A
        // bitmap of exactly the limit is allowed: by default 4096 x 4096 is drawn.
        if (uint64_t(width) * height > m_document->maxThumbnailPixels)
            return false;
        // The provider owns the context and deletes it, so it is not freed here. It is null when a
        // side is 0, for instance after a small scale has cut it down.
        Vesk::Feature::NativeGraphicsContext* const context = provider.createBitmapContext(width, height);
        if (!context)
            return false;
        m_document->journal->add("thumb.bitmap " + number(context->getWidth()) + "x" + number(context->getHeight()));
        unsigned char* const pixels = context->getPixels();
        bool const quadrants = int(section) == m_document->quadrantPage;
        // Rows are written top to bottom with no padding, so pixel (x, y) starts at byte (y *
        // width + x) * 4. The loops use the computed width and height, so the context must have
        // exactly that size.
        for (unsigned int y = 0; y < height; ++y)
            for (unsigned int x = 0; x < width; ++x) {
                // The index is 2 for the lower half plus 1 for the right half. Doubling the
                // coordinate avoids halving an odd side: with height 5, rows 0 to 2 are upper and
                // rows 3 and 4 lower.
                uint32_t const colour =
                    quadrants ? veskdirect_e2e::quadrantColor((y * 2 >= height ? 2u : 0u) + (x * 2 >= width ? 1u : 0u))
                              : veskdirect_e2e::pageColor(section);
                // Premultiplied BGRA, opaque.
                unsigned char* const pixel = pixels + (size_t(y) * width + x) * 4;
                // Page 0, 0x28e646, is stored as the bytes 46 e6 28 ff. With full alpha,
                // premultiplying leaves the colour channels unchanged.
                pixel[0] = colour & 0xff;
                pixel[1] = colour >> 8 & 0xff;
                pixel[2] = colour >> 16 & 0xff;
                pixel[3] = 0xff;
            }
        return true;
    }

    DocumentHandle m_document;
    Book const& m_book;
    boost::shared_ptr<ViewSettings> m_settings;
    std::atomic<int> m_busy{0};
};

// Creates the viewer, the page information and the thumbnail renderer, handing each the same
// Document, so one set of options steers them and one journal collects their calls in order. Its
// construction and release are journalled to let tests check lifetimes against those of the
// viewer.
class E2EBook : public Book {
public:
    explicit E2EBook(DocumentHandle document) : m_document(document) { m_document->journal->add("book.opened"); }
    ~E2EBook() override { m_document->journal->add("book.released"); }

    boost::shared_ptr<ContainerHandler> getContainerHandler() const override { return {}; }
    boost::shared_ptr<BookInfo> getBookInfo() const override { return {}; }
    using Book::createWordIterator;
    boost::shared_ptr<Vesk::Types::WordIterator> createWordIterator(boost::shared_ptr<Position>) const override
    {
        return {};
    }
    using Book::createContentViewer;
    boost::shared_ptr<ContentViewer> createContentViewer(boost::shared_ptr<ViewSettings> settings) const override
    {
        m_document->journal->add("book.createContentViewer");
        if (!m_document->makeViewer)
            return {};
        // One state per viewer, shared by navigation, page elements and the GL plug-in: a goto
        // changes the page here and the others pick it up on their next read. Two viewers of one
        // book move independently.
        boost::shared_ptr<ViewState> const state = boost::make_shared<ViewState>();
        boost::shared_ptr<Viewer> const viewer = boost::make_shared<Viewer>(m_document);
        if (m_document->makeNavigationHandler)
            viewer->setNavigationHandler(boost::make_shared<Navigation>(m_document, state));
        if (m_document->makeSettingsHandler)
            viewer->setSettingsHandler(boost::make_shared<Settings>(m_document, settings));
        if (m_document->makePageElementProvider)
            viewer->setPageElementProvider(boost::make_shared<Elements>(state));
        // Set whatever makeRenderingHandler says, since Viewer::getRenderingHandler() applies that
        // option. It gets the same settings object as the caller, which is how it can report sizes
        // changed later.
        viewer->setRenderingHandler(boost::make_shared<Rendering>(m_document, viewer, settings));
        viewer->getRootContainer(0)->addPlugin(boost::make_shared<PagePlugin>(m_document, state));
        // The document keeps only weak pointers. The viewer holds the document, so a shared
        // pointer here would keep both alive, and a test could not see the viewer go.
        m_document->viewer = viewer;
        m_document->viewerSettings = settings;
        return viewer;
    }
    boost::shared_ptr<ThumbnailRenderer> createThumbnailRenderer(boost::shared_ptr<ViewSettings> settings,
                                                                 boost::shared_ptr<PageInfoProvider const>) const override
    {
        // The provider passed in is ignored; the renderer takes its page sizes from the document,
        // so thumbnails work even when makePageInfoProvider is off.
        m_document->journal->add("book.createThumbnailRenderer");
        return boost::make_shared<Thumbnails>(m_document, *this, settings);
    }
    boost::shared_ptr<PageInfoProvider> createPageInfoProvider() const override
    {
        m_document->journal->add("book.createPageInfoProvider");
        if (!m_document->makePageInfoProvider)
            return {};
        return boost::make_shared<Pages>(m_document, *this);
    }
    boost::shared_ptr<NavigationControl> getNavigationControl() override { return {}; }
    void setResourceRequestListener(boost::shared_ptr<ResourceRequestListener>) override {}
    Position const createPositionFromLongPosition(boost::shared_ptr<std::string>) override { return Position(); }
    Position const createPositionFromShortPosition(int64_t position) override { return Position(position, {}, 0, 0); }
    Position const createPositionFromPoint(PageInfoProvider const&, unsigned int page, double x, double y) const override
    {
        // The page and the point go into the position as they are, with no check that the page
        // exists.
        return Position(page, {}, x, y);
    }
    bool extractPointFromPosition(Position const&, double&, double&) const override { return false; }
    void setDecorationDataProvider(boost::shared_ptr<DecorationDataProvider>) override {}
    boost::shared_ptr<DecorationStyle> createGraphicalHighlightStyle(Vesk::Types::Color const&, float, float) override
    {
        return {};
    }
    boost::shared_ptr<DecorationStyle> createDecorationStyle(Vesk::Types::Color const&, Vesk::Types::Color const&,
                                                             Vesk::Types::Color const&, float, float) override
    {
        return {};
    }
    boost::shared_ptr<DecorationStyle> createDefaultDecorationStyle(eDefaultDecorationStyle) override { return {}; }
    void modifyDecorationStyle(boost::shared_ptr<DecorationStyle>, Vesk::Types::Color const&,
                               Vesk::Types::Color const&, Vesk::Types::Color const&, float, float) override
    {
    }

private:
    DocumentHandle m_document;
};

class Parser : public BookParser {
public:
    boost::shared_ptr<Book> openBook(boost::any& document) override
    {
        // The pointer form of any_cast gives null for an empty value or another type instead of
        // throwing. The type must match exactly: the caller has to store a
        // boost::shared_ptr<Document>, not a raw pointer or a shared pointer to const.
        DocumentHandle const* const handle = boost::any_cast<DocumentHandle>(&document);
        if (!handle || !*handle)
            return {};
        // The book takes its own share of the document, so the caller may drop the handle once the
        // book is open.
        return boost::make_shared<E2EBook>(*handle);
    }
};

// The factory is given this object's address, so it must exist from initializeModule() until
// destroyModule() has removed it. Static storage in the module ensures that.
Parser s_parser;

class Definition : public VeskPluginDefinition {
public:
    // No plug-in is offered through the definition; the page plug-in is added directly to each
    // viewer in createContentViewer().
    boost::shared_ptr<VeskPlugin> createPlugin() override { return {}; }
    std::string getID() override { return veskdirect_e2e::pluginId(); }
    void initializeModule() override { BookFactory::getInstance().addParser(&s_parser); }
    // Must run before the library is unloaded, or the factory would keep a pointer into unmapped
    // memory and follow it at the next openBook().
    void destroyModule() override { BookFactory::getInstance().removeParser(&s_parser); }
};

} // namespace

// C linkage and default visibility keep the plain name exported, so it can be looked up in the
// loaded library. Each call returns a newly allocated definition, and the module keeps no pointer
// to it.
extern "C" __attribute__((visibility("default"))) VeskPluginDefinition* getDefinition() { return new Definition(); }
