/*
 * Gives the window side and a book's plug-ins one abstract object from which to reach the services
 * of an open view. Callers ask the viewer for a handler and then work with that handler directly;
 * drawing is steered through the rendering handler obtained the same way. Both classes are pure
 * interfaces without state, so the order and threading of calls are up to the implementation.
 */
#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Core/VeskPlugin.h>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

namespace GLWorks {
class GLContextInterface;
}

namespace Vesk {
namespace Core {

// Declarations suffice because these types appear here only inside smart pointers; code that calls
// into one must include its own header.
class AccessibilityHandler;
class Book;
class BookBoundaryListener;
class DecorationHandler;
class EventHandler;
class HistoryManager;
class MarginalHandler;
class NavigationHandler;
class OrientationLockRequestListener;
class PageElementProvider;
class PageTransitionPlugin;
class PluginContainer;
class PluginVisibilityLifeCycleListener;
class RenderingHandler;
class SelectionManager;
class UIEventHandler;

// The native window handle of the platform.
typedef void* HWND;

// What a book's viewer offers to the window side and to the book's plug-ins.
class VESK_CORE_API ContentViewer {
public:
    // A plain int, so the compiler accepts numbers that name no style.
    typedef int PageTransitionStyle;

    virtual boost::shared_ptr<AccessibilityHandler> getAccessibilityHandler() = 0;
    virtual boost::shared_ptr<PageElementProvider> getPageElementProvider() = 0;
    virtual boost::shared_ptr<MarginalHandler> getMarginalHandler() = 0;
    virtual boost::shared_ptr<NavigationHandler> getNavigationHandler() = 0;
    virtual boost::shared_ptr<DecorationHandler> getDecorationHandler() = 0;
    virtual boost::shared_ptr<PageTransitionPlugin> getPageTransitionPlugin() = 0;
    // Weak, unlike the other getters: lock it and test the result before each use, since the bus
    // may be gone. Keep the locked pointer only briefly, as the last owner runs the bus's
    // destructor, which delivers whatever is still queued.
    virtual boost::weak_ptr<EventHandler> getEventHandler() = 0;
    virtual boost::shared_ptr<UIEventHandler> getUIEventHandler() = 0;
    virtual boost::shared_ptr<SelectionManager> getSelectionManager() = 0;
    virtual boost::shared_ptr<SettingsHandler> getSettingsHandler() = 0;
    virtual boost::shared_ptr<Book const> getBook() = 0;
    virtual void setFallbackUIEventHandler(boost::shared_ptr<UIEventHandler> handler) = 0;
    virtual boost::shared_ptr<RenderingHandler> getRenderingHandler() = 0;
    virtual boost::shared_ptr<HistoryManager> getHistoryManager() = 0;
    // Reading the view takes a boost::any_cast to the exact stored type; a mismatch throws in the
    // value form and gives null in the pointer form.
    virtual boost::any const& getPlatformView() = 0;
    virtual void setPlatformView(boost::any const& view) = 0;
    virtual void setBackingScaleFactor(float scale) = 0;
    virtual boost::shared_ptr<PluginContainer> getRootContainer(int stage) = 0;
    virtual PageTransitionStyle getPageTransitionStyle() = 0;
    virtual void setPageTransitionStyle(PageTransitionStyle style) = 0;
    virtual void addBookBoundaryListener(boost::shared_ptr<BookBoundaryListener> listener) = 0;
    virtual void removeBookBoundaryListener(boost::shared_ptr<BookBoundaryListener> listener) = 0;
    virtual void setPluginVisibilityLifeCycleListener(boost::shared_ptr<PluginVisibilityLifeCycleListener> listener) = 0;
    virtual void resetPluginVisibilityLifeCycleListener() = 0;
    virtual void setOrientationLockRequestListener(boost::shared_ptr<OrientationLockRequestListener> listener) = 0;
    virtual bool isSafeToCallGL() = 0;
    virtual bool hasUnprocessedMessages() = 0;
    virtual ~ContentViewer();
};

// The window side's control of a viewer's drawing.
class VESK_CORE_API RenderingHandler {
public:
    virtual void stop() = 0;
    virtual void start() = 0;
    virtual void pause(bool clear) = 0;
    virtual void redraw(bool force) = 0;
    // HWND is void* here, so any object pointer converts silently and a wrong handle still
    // compiles.
    virtual void updateGraphicsContext(HWND window) = 0;
    virtual void resume(bool resendContext) = 0;
    // The level is an enum nested in VeskPlugin, which a forward declaration could not supply;
    // hence the include of its header.
    virtual void notifyMemoryLow(VeskPlugin::eMemoryWarningLevel level) = 0;
    virtual void setGLContext(boost::shared_ptr<GLWorks::GLContextInterface> context) = 0;
    virtual boost::shared_ptr<GLWorks::GLContextInterface> getRenderLoopContext() = 0;
    virtual Orientation getOrientation() = 0;
    virtual ~RenderingHandler();
};

} // namespace Core
} // namespace Vesk
