#pragma once

// The document view: a Qt widget that shows one book rendered by the framework. The widget
// draws nothing itself; the book's content viewer draws every frame on its own render thread
// through the widget's on-screen GL context, and the widget forwards requests (open,
// navigate, zoom, pause, redraw) and the user's mouse and keyboard input.
//
// Every operation, the constructor and the destructor belong to the GUI thread. No operation
// catches what the framework throws (Vesk::Core::UnknownFormat for a document that no book
// parser opens, among others).

#include <quordoc/Export.h>

#include <Vesk/Core/PageElement.h>
#include <Vesk/Core/ViewSettings.h>
#include <Vesk/Types/PositionRange.h>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <QPoint>
#include <QWidget>

#include <string>
#include <vector>

namespace GLWorks {
class GLContextInterface;
}

namespace Vesk {
namespace Core {
class Book;
class ContentViewer;
class NavigationHandler;
class NavigationListener;
class PageInfoProvider;
class RenderingHandler;
} // namespace Core
} // namespace Vesk

namespace quordoc {

class ThumbnailRenderer;

// The widget library's result codes; the numbers are part of its interface.
enum Result {
    kSuccess = 0,
    kFailed = 1,           // no book shown, a framework handler missing, or the request refused
    kGLContextFailed = 2,  // initializeGL made no on-screen GL context
    kNoViewSettings = 4,
    kBookNotOpened = 6     // no book from opening, or no content viewer, rendering handler or page-info provider
};

// The one-time start of the framework in this process: the plug-in libraries of one folder
// and one resource bundle. Serialised by `mutex`, since thumbnail renderers may start it from
// another thread.
class QUORDOC_API InitializePlatform {
public:
    static bool isInitialized;
    static boost::mutex mutex;

    // The first call that does not throw loads every plug-in library of the folder, then
    // announces the bundle; later calls do nothing. Relative paths (backslashes allowed) are
    // taken from the program's own folder, never from the current one. An exception from the
    // framework reaches the caller and leaves isInitialized false.
    static void initialize(std::string const& pluginFolder, std::string const& bundlePath);
};

class QUORDOC_API QuorDocView : public QWidget {
public:
    typedef std::vector<boost::shared_ptr<Vesk::Core::PageElement const>> ElementList;

    // InitializePlatform::initialize.
    static void initialize(std::string const& pluginFolder, std::string const& bundlePath);

    // Copies the settings and makes the on-screen GL context on the widget's native window.
    QuorDocView(Vesk::Core::ViewSettings const& settings, bool userActionEnabled, bool keyAndTapEnabled,
                QWidget* parent = nullptr);
    // Stops the rendering, then releases the viewer, the book, the GL context and the settings.
    ~QuorDocView() override;

    // Opens the document held by the handle (the book shown before is stopped and released
    // first) and shows it at the start section, or at the book's start reading location for
    // a negative one. kBookNotOpened when no book, viewer, rendering handler or page-info
    // provider results; a refused start section is no failure.
    virtual Result openBook(boost::any& document, int startSection);
    // The second to fourth values are not used. A zoom above the settings' maximum raises the
    // maximum and applies the settings first.
    virtual Result zoom(float pageZoom, float, float, float);
    // One drag transaction from the start to the end point (device pixels). The transaction
    // is always ended; kFailed when no book is shown or nothing consumed the drag.
    virtual Result pan(float startX, float startY, float endX, float endY);
    // The content viewer's handler; empty without a viewer.
    virtual boost::shared_ptr<Vesk::Core::NavigationHandler> getNavigationHandler() const;
    virtual Result nextPage() const;
    virtual Result previousPage() const;
    // kFailed for an index at or past the page count.
    virtual Result gotoPage(unsigned int pageIndex) const;
    // Does nothing without a navigation handler.
    virtual void addNavigationListener(boost::shared_ptr<Vesk::Core::NavigationListener> listener);
    virtual Result nextSection() const;
    virtual Result previousSection() const;
    virtual Result gotoSection(unsigned int sectionIndex) const;
    // Refreshes the navigation and makes a new page-info provider; a book that makes none is
    // no longer shown (kBookNotOpened).
    virtual Result refresh();
    // The elements of the shown page; empty without a viewer or provider.
    virtual ElementList getPageElements() const;
    // Empty without a viewer or selection manager.
    virtual Vesk::Types::PositionRange getClosestElementPositionRange(float x, float y, float distance) const;
    virtual boost::shared_ptr<Vesk::Core::Book> getBook() const;
    // Leaves the count alone unless it succeeds.
    virtual Result getPageCount(int& count) const;
    // A new renderer for the shown book; the out pointer is left alone on failure.
    virtual Result getThumbnailRenderer(boost::shared_ptr<ThumbnailRenderer>& renderer,
                                        boost::shared_ptr<Vesk::Core::ViewSettings> settings) const;
    virtual Result enableUserAction(bool enable);
    virtual bool isUserActionEnabled();
    // The setters only change the settings; applySettings hands them to the book.
    virtual Result setSectionLayout(Vesk::Core::ViewSettings::eSectionLayout mode);
    virtual Result getSectionLayout(Vesk::Core::ViewSettings::eSectionLayout& mode) const;
    virtual Result setContentZoom(float zoom);
    virtual Result getContentZoom(float& zoom) const;
    // Needs a content viewer with a settings handler, not a shown book.
    virtual Result applySettings();

    // Possibly empty; kept when an open fails before a new one was made.
    boost::shared_ptr<Vesk::Core::PageInfoProvider> getPageInfoProvider() const;
    // Forwarded to the rendering handler; nothing happens without one.
    void pause();
    void resume(bool resendContext);
    void redraw(bool force);

    // Window events. Drags pan, a click without movement taps (when taps are on), Right,
    // Left, N and P turn pages and sections (when keys are on), paint and change events ask
    // for a redraw, and a resize hands size, backing scale, DPI and the window to the viewer.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // None: Qt's backing store must not paint over the GL frames.
    QPaintEngine* paintEngine() const override;

protected:
    QPoint lastMousePoint;
    boost::shared_ptr<GLWorks::GLContextInterface> glContext;
    boost::shared_ptr<Vesk::Core::ViewSettings> viewSettings;
    boost::shared_ptr<Vesk::Core::Book> book;
    boost::shared_ptr<Vesk::Core::ContentViewer> contentViewer;
    boost::shared_ptr<Vesk::Core::RenderingHandler> renderingHandler;
    boost::shared_ptr<Vesk::Core::PageInfoProvider> pageInfoProvider;
    float devicePixelRatio;
    bool userActionEnabled;
    bool keyAndTapEnabled;
    bool mousePressed;
    bool mouseMoved;

private:
    virtual Result initializeGL();

    Result initView(boost::shared_ptr<Vesk::Core::Book> const& newBook, int startSection);
    void cleanUp();
    bool isValidBook() const;
    void clearMouseEventFlags();
    void setDocViewSize(int width, int height);
    void updateDPI();
    // The point of a mouse event in device pixels.
    QPoint devicePoint(QMouseEvent const* event) const;

    // Whether the widget has had its first resize.
    bool resizedBefore = false;
};

} // namespace quordoc
