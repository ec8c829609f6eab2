/*
 * Keeps the host link, visibility, layout and redraw state of plugins arranged in a tree. An
 * on-screen plugin's rect is relative to its parent, so screen positions and clipping are worked
 * out by following the weak parent links. Visibility has two levels: visible is what was asked
 * for, shown is what has taken effect, given the parent and any orientation lock.
 * updateShownStatus compares the two and flips shown at once or, when showing needs a lock, leaves
 * the flip to orientationLockRequestCompleted.
 */
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/VeskPlugin.h>

#include <cmath>
#include <stdexcept>

namespace Vesk {
namespace Core {

using Types::Rect25D;

VeskPlugin::VeskPlugin() {}
// The copy takes over the host link without a call to attached(). It does not join the source's
// ownership: shared_from_this() works on it only once it has a shared_ptr of its own.
VeskPlugin::VeskPlugin(VeskPlugin const& other) : boost::enable_shared_from_this<VeskPlugin>(), m_host(other.m_host) {}
VeskPlugin& VeskPlugin::operator=(VeskPlugin const& other)
{
    m_host = other.m_host;
    return *this;
}
VeskPlugin::~VeskPlugin() {}

void VeskPlugin::setPluginHost(boost::weak_ptr<PluginHost> host)
{
    if (host.lock()) {
        // Stored before the hook runs, so attached() can already reach the host through
        // getPluginHost(). If the hook throws, the link is undone and the error passed on as a
        // runtime_error with the same text.
        m_host = host;
        try {
            attached();
        } catch (std::exception const& e) {
            m_host.reset();
            throw std::runtime_error(e.what());
        }
        return;
    }
    try {
        // An empty or expired host means detaching. The hook runs while the old link is still
        // stored, and the link is cleared afterwards even if the hook throws a standard exception.
        detaching();
    } catch (std::exception const& e) {
        m_host.reset();
        throw std::runtime_error(e.what());
    }
    m_host.reset();
}

bool VeskPlugin::isOnScreen() const { return false; }
bool VeskPlugin::isInteractive() const { return false; }
bool VeskPlugin::isGLES() const { return false; }
bool VeskPlugin::isPlatformSpecific() const { return false; }
bool VeskPlugin::isPluginContainer() const { return false; }
void VeskPlugin::lowMemoryWarning(eMemoryWarningLevel) {}
void VeskPlugin::onPause() {}
void VeskPlugin::onResume() {}
void VeskPlugin::attached() {}
void VeskPlugin::detaching() {}
boost::weak_ptr<PluginHost> VeskPlugin::getPluginHost() const { return m_host; }

OrientationLockingPlugin::~OrientationLockingPlugin() {}

// A new plugin already counts as shown, so the first flip in toggleIsShown reports eHidden.
OnScreenPlugin::OnScreenPlugin()
    : visible(true), shown(true), zoomLocked(false), orientationLock(eNoLock), orientationLockImmutable(false),
      orientationLockPending(false)
{
}

OnScreenPlugin::OnScreenPlugin(OnScreenPlugin const& other) = default;
OnScreenPlugin& OnScreenPlugin::operator=(OnScreenPlugin const& other) = default;
OnScreenPlugin::~OnScreenPlugin() {}

bool OnScreenPlugin::isOnScreen() const { return true; }

void OnScreenPlugin::hostSizeChanged(Rect25D const&)
{
    // The size passed in is not used: the rect is computed again from the parent's current rect,
    // and stays as it is without percent bounds or a parent.
    Rect25D result;
    if (calculateRectFromPercentBounds(result))
        setRect(result);
}

void OnScreenPlugin::onParentVisibilityChanged(bool parentShown)
{
    // The argument only filters out calls that change nothing. The new state is worked out from
    // the parent's isShown(), so the parent must have flipped its own flag before calling this.
    if (parentShown != shown)
        updateShownStatus();
}

Rect25D OnScreenPlugin::getRect() const { return rect; }
void OnScreenPlugin::setRect(Rect25D const& r) { rect = r; }

void OnScreenPlugin::setPercentBounds(boost::shared_ptr<Types::Rect2D<float>> bounds)
{
    percentBounds = bounds;
    Rect25D result;
    // The result can be ignored because the rect is filled in either way: without bounds or a
    // parent it is the current one, and setRect still runs.
    calculateRectFromPercentBounds(result);
    setRect(result);
}

void OnScreenPlugin::setVisible(bool v)
{
    if (v == visible)
        return;
    visible = v;
    updateShownStatus();
}

// While a lock request is pending the plugin counts as not visible, so it is neither hit by
// screenHitTest nor given a visible rect.
bool OnScreenPlugin::isVisible() const { return visible && !orientationLockPending; }
bool OnScreenPlugin::isShown() const { return shown; }
boost::weak_ptr<OnScreenPlugin> OnScreenPlugin::getParent() const { return parent; }
void OnScreenPlugin::setParent(boost::weak_ptr<OnScreenPlugin> p) { parent = p; }
void OnScreenPlugin::setZoomLock(bool locked) { zoomLocked = locked; }
std::string const& OnScreenPlugin::getID() const { return id; }
void OnScreenPlugin::setID(std::string newId) { id = std::move(newId); }
bool OnScreenPlugin::isZoomLocked() { return zoomLocked; }

void OnScreenPlugin::setImmutableOrientationLock(Orientation orientation)
{
    // The first call wins, even one with eNoLock. Nothing is requested here; updateShownStatus
    // sends the lock when the plugin next goes from hidden to showing.
    if (orientationLockImmutable)
        return;
    orientationLock = orientation;
    orientationLockImmutable = true;
}

OrientationLockingPlugin::Orientation OnScreenPlugin::getOrientationLock() { return orientationLock; }

// Lists this plugin first and the root last. The plugin must already be owned by a shared_ptr, or
// shared_from_this() throws, and the parent links must not form a loop, or the walk does not end.
std::vector<boost::shared_ptr<OnScreenPlugin const>> OnScreenPlugin::getPathToRoot() const
{
    std::vector<boost::shared_ptr<OnScreenPlugin const>> path;
    boost::shared_ptr<OnScreenPlugin const> self =
        boost::dynamic_pointer_cast<OnScreenPlugin const>(shared_from_this());
    path.push_back(self);
    boost::shared_ptr<OnScreenPlugin const> up = parent.lock();
    while (up) {
        path.push_back(up);
        up = up->parent.lock();
    }
    return path;
}

Rect25D OnScreenPlugin::getRectInScreenCoords() const
{
    // Adds up the offsets along the path: a plugin at (10, 20) in a root at (100, 50) lies at
    // (110, 70). Nothing is clipped here.
    int32_t x = 0, y = 0;
    for (auto const& element : getPathToRoot()) {
        Rect25D const r = element->getRect();
        x += r.getX();
        y += r.getY();
    }
    Rect25D const own = getRect();
    return Rect25D(x, y, own.getWidth(), own.getHeight(), own.getZ());
}

Rect25D OnScreenPlugin::getVisibleRectInScreenCoord() const
{
    if (!isVisible())
        return Rect25D();
    // Left and top start at 0, which cuts off what lies before the screen origin; right and bottom
    // are limited only by the rects on the path. The sums are 64-bit so that position plus width
    // cannot overflow.
    int64_t left = 0, top = 0, right = 2147483647, bottom = 2147483647;
    int64_t sx = 0, sy = 0;
    std::vector<boost::shared_ptr<OnScreenPlugin const>> const path = getPathToRoot();
    // Goes from the root inwards, since each offset builds on the one before. A root at (100, 50)
    // sized 200 by 100 with a child at (150, 20) sized 100 by 50 puts the child at (250, 70) and
    // cuts its right edge from 350 to 300, leaving 50 by 50.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        Rect25D const r = (*it)->getRect();
        sx += r.getX();
        sy += r.getY();
        left = std::max(left, sx);
        top = std::max(top, sy);
        right = std::min(right, sx + static_cast<int64_t>(r.getWidth()));
        bottom = std::min(bottom, sy + static_cast<int64_t>(r.getHeight()));
        if (right <= left || bottom <= top)
            return Rect25D();
    }
    return Rect25D(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<uint32_t>(right - left),
                   static_cast<uint32_t>(bottom - top), 0);
}

bool OnScreenPlugin::screenHitTest(float x, float y, Rect25D& visibleRect) const
{
    // On this early return visibleRect keeps whatever the caller had in it.
    if (!isVisible())
        return false;
    visibleRect = getVisibleRectInScreenCoord();
    return visibleRect.contains(x, y);
}

bool OnScreenPlugin::calculateRectFromPercentBounds(Rect25D& result) const
{
    result = rect;
    if (!percentBounds)
        return false;
    boost::shared_ptr<OnScreenPlugin> p = parent.lock();
    if (!p)
        return false;
    Rect25D const P = p->getRect();
    float const w = static_cast<float>(P.getWidth());
    float const h = static_cast<float>(P.getHeight());
    // Rounds to the nearest whole number with halves going up, also below zero: 12.5 percent of
    // 500 is 62.5 and gives 63, while -12.5 percent gives -62.
    auto share = [](float percent, float whole) { return std::floor(percent / 100.0f * whole + 0.5f); };
    result = Rect25D(static_cast<int32_t>(share(percentBounds->getX(), w)),
                     static_cast<int32_t>(share(percentBounds->getY(), h)),
                     static_cast<uint32_t>(share(percentBounds->getWidth(), w)),
                     static_cast<uint32_t>(share(percentBounds->getHeight(), h)), rect.getZ());
    return true;
}

bool OnScreenPlugin::isCurrentlyShowing()
{
    if (!isVisible())
        return false;
    boost::shared_ptr<OnScreenPlugin> p = parent.lock();
    // A plugin without a parent, or whose parent is gone, depends on its own visibility alone.
    return !p || p->isShown();
}

void OnScreenPlugin::toggleIsShown()
{
    shown = !shown;
    if (boost::shared_ptr<PluginHost> host = getPluginHost().lock())
        host->onPluginVisibilityLifeCycleChanged(PluginVisibilityLifeCycleEvent(
            PluginVisibilityLifeCycleEvent::now(),
            shown ? PluginVisibilityLifeCycleEvent::eShown : PluginVisibilityLifeCycleEvent::eHidden, getName()));
}

void OnScreenPlugin::updateShownStatus()
{
    bool const showing = isCurrentlyShowing();
    if (showing == shown)
        return;
    if (orientationLock == eNoLock) {
        toggleIsShown();
        return;
    }
    Orientation request;
    if (showing) {
        // Set before the request goes out, so that a host answering within the call already finds
        // it pending. shown stays false until then.
        orientationLockPending = true;
        request = orientationLock;
    } else {
        // Hiding does not wait: the flip comes first, then the lock is released by requesting
        // eNoLock.
        orientationLockPending = false;
        toggleIsShown();
        request = eNoLock;
    }
    if (boost::shared_ptr<PluginHost> host = getPluginHost().lock())
        host->requestOrientationLock(request,
                                     boost::dynamic_pointer_cast<OrientationLockingPlugin>(shared_from_this()));
}

void OnScreenPlugin::orientationLockRequestCompleted()
{
    if (!orientationLockPending)
        return;
    orientationLockPending = false;
    // Checked again because the plugin or its parent may have been hidden while the request was
    // pending; in that case shown stays false.
    if (isCurrentlyShowing() && !shown)
        toggleIsShown();
}

OnScreenInteractivePlugin::OnScreenInteractivePlugin() {}
OnScreenInteractivePlugin::~OnScreenInteractivePlugin() {}
bool OnScreenInteractivePlugin::isInteractive() const { return true; }
Rect25D OnScreenInteractivePlugin::getRect() const { return rect; }

GLESPlugin::GLESPlugin() : needsRedrawFlag(false), gcInitialized(false) {}
GLESPlugin::~GLESPlugin() {}
bool GLESPlugin::isGLES() const { return true; }

void GLESPlugin::setRect(Rect25D const& r)
{
    Rect25D const old = getRect();
    OnScreenPlugin::setRect(r);
    // A redraw already due is left alone; without that test, moving a hidden plugin would clear
    // the flag.
    if (!needsRedrawFlag && old != r)
        needsRedrawFlag = isVisible();
}

void GLESPlugin::setVisible(bool v)
{
    // Measured before the base call changes visibility: once the plugin is hidden its rect comes
    // back empty, and the area it covered would no longer raise the flag.
    Rect25D const screen = getVisibleRectInScreenCoord();
    if (screen.getWidth() != 0 && screen.getHeight() != 0 && v != isVisible())
        needsRedrawFlag = true;
    OnScreenPlugin::setVisible(v);
}

bool GLESPlugin::needsRedraw(TimePoint const&) { return needsRedrawFlag; }
void GLESPlugin::preRenderLoopPass(RenderingStage*, TimePoint const&) {}
void GLESPlugin::postRenderLoopPass(RenderingStage*) {}
bool GLESPlugin::isGCInitialized() { return gcInitialized; }

} // namespace Core
} // namespace Vesk
