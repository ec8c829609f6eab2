#pragma once

#include <Vesk/Core/Export.h>
#include <Vesk/Core/UIEventHandler.h>
#include <Vesk/Types/Rect25D.h>
#include <Vesk/Types/Rect2D.h>

#include <boost/any.hpp>
#include <boost/chrono.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <atomic>
#include <string>
#include <vector>

namespace Vesk {
namespace Core {

class PluginHost;
class RenderingStage;

// Every hosted plug-in. Always owned through a shared pointer; host and parent are weak.
class VESK_CORE_API VeskPlugin : public boost::enable_shared_from_this<VeskPlugin> {
public:
    enum eMemoryWarningLevel { eMemoryWarningLow = 0, eMemoryWarningMedium = 1, eMemoryWarningCritical = 2 };

    VeskPlugin();
    VeskPlugin(VeskPlugin const& other);
    VeskPlugin& operator=(VeskPlugin const& other);
    virtual ~VeskPlugin();

    virtual std::string const getName() const = 0;
    // A live host attaches (then `attached`), an empty or expired one detaches (`detaching`
    // first). A std::exception from either leaves the plug-in without a host and is
    // rethrown as a plain std::exception with the same text.
    virtual void setPluginHost(boost::weak_ptr<PluginHost> host);
    virtual boost::any const execute(boost::any const& argument) = 0;
    virtual bool isOnScreen() const;
    virtual bool isInteractive() const;
    virtual bool isGLES() const;
    virtual bool isPlatformSpecific() const;
    virtual bool isPluginContainer() const;
    virtual void lowMemoryWarning(eMemoryWarningLevel level);
    virtual void onPause();
    virtual void onResume();

    boost::weak_ptr<PluginHost> getPluginHost() const;

protected:
    virtual void attached();
    virtual void detaching();

private:
    boost::weak_ptr<PluginHost> m_host;
};

// A plug-in that may need the window in one orientation while it is shown.
class VESK_CORE_API OrientationLockingPlugin {
public:
    enum Orientation { eNoLock = 0, ePortrait = 1, eLandscape = 2 };
    virtual ~OrientationLockingPlugin();
    // The host confirms a lock request made for this plug-in.
    virtual void orientationLockRequestCompleted() = 0;
};

// A plug-in with a rectangle (relative to its parent's origin), a parent and a shown status.
class VESK_CORE_API OnScreenPlugin : public VeskPlugin, public OrientationLockingPlugin {
public:
    OnScreenPlugin();
    OnScreenPlugin(OnScreenPlugin const& other);
    OnScreenPlugin& operator=(OnScreenPlugin const& other);
    ~OnScreenPlugin() override;

    bool isOnScreen() const override;
    virtual void hostSizeChanged(Types::Rect25D const& hostRect);
    virtual void onParentVisibilityChanged(bool parentShown);
    virtual Types::Rect25D getRect() const;
    virtual void setRect(Types::Rect25D const& rect);
    // x, y, width and height in percent of the parent's size; null removes the bounds.
    virtual void setPercentBounds(boost::shared_ptr<Types::Rect2D<float>> bounds);
    virtual void setVisible(bool visible);
    // The plug-in's own wish, false while an orientation lock is pending.
    virtual bool isVisible() const;
    virtual bool isShown() const;
    virtual boost::weak_ptr<OnScreenPlugin> getParent() const;
    virtual void setParent(boost::weak_ptr<OnScreenPlugin> parent);
    virtual void setZoomLock(bool locked);

    void orientationLockRequestCompleted() override;

    std::string const& getID() const;
    void setID(std::string id);
    bool isZoomLocked();
    // The first call fixes the lock; later calls are ignored.
    void setImmutableOrientationLock(Orientation orientation);
    Orientation getOrientationLock();
    // The plug-in, its parent, the parent's parent ... up to the first without a parent.
    std::vector<boost::shared_ptr<OnScreenPlugin const>> getPathToRoot() const;
    Types::Rect25D getRectInScreenCoords() const;
    // The part of the plug-in not clipped by its ancestors; all zero when nothing shows.
    Types::Rect25D getVisibleRectInScreenCoord() const;
    // Whether (x, y) lies in the visible rectangle, which `visible` receives; an invisible
    // plug-in misses and leaves `visible` alone.
    bool screenHitTest(float x, float y, Types::Rect25D& visible) const;

    void updateShownStatus();
    bool calculateRectFromPercentBounds(Types::Rect25D& result) const;
    bool isCurrentlyShowing();
    void toggleIsShown();

protected:
    Types::Rect25D rect;
    boost::shared_ptr<Types::Rect2D<float>> percentBounds;
    boost::weak_ptr<OnScreenPlugin> parent;
    bool visible;
    bool shown;
    bool zoomLocked;
    Orientation orientationLock;
    bool orientationLockImmutable;
    bool orientationLockPending;
    std::string id;
};

// An on-screen plug-in that takes input.
class VESK_CORE_API OnScreenInteractivePlugin : public OnScreenPlugin, public UIEventHandler {
public:
    OnScreenInteractivePlugin();
    ~OnScreenInteractivePlugin() override;
    bool isInteractive() const override;
    Types::Rect25D getRect() const override;
};

// A plug-in drawn with OpenGL ES on the render thread.
class VESK_CORE_API GLESPlugin : public OnScreenInteractivePlugin {
public:
    typedef boost::chrono::steady_clock::time_point TimePoint;

    GLESPlugin();
    ~GLESPlugin() override;

    bool isGLES() const override;
    void setRect(Types::Rect25D const& rect) override;
    void setVisible(bool visible) override;

    virtual void drawFrame(TimePoint const& now) = 0;
    virtual bool needsRedraw(TimePoint const& now);
    virtual void preRenderLoopPass(RenderingStage* stage, TimePoint const& now);
    virtual void postRenderLoopPass(RenderingStage* stage);
    virtual bool isGCInitialized();

    void initGC()
    {
        doInitGC();
        gcInitialized = true;
    }
    void finalizeGC()
    {
        gcInitialized = false;
        doFinalizeGC();
    }

protected:
    virtual void doInitGC() = 0;
    virtual void doFinalizeGC() = 0;

    // Set from the render, input and resize threads.
    std::atomic<bool> needsRedrawFlag;
    bool gcInitialized;
};

// A plug-in that animates page turns.
class VESK_CORE_API PageTransitionPlugin : public GLESPlugin {
public:
    virtual bool gotoNextPage() = 0;
    virtual bool gotoPreviousPage() = 0;
    virtual void setSpinnerEnabled(bool enabled) = 0;
    virtual bool isSpinnerEnabled() const = 0;
    virtual bool isWithinTapTransitionRegion(float x, float y) const = 0;
};

} // namespace Core
} // namespace Vesk
