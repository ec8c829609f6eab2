/*
 * Manages a tree of plug-ins: a group holds children, which may be groups themselves, and passes
 * host, size, visibility, input and drawing calls on to them. Additions and removals go into a
 * message queue that processMessages() works through, so a child may ask for changes while the
 * list is being walked. Messages that need OpenGL wait in that queue until the host allows GL
 * calls. Two recursive locks guard a group's queue and its list; where a group needs both, it
 * takes the message lock first. A child that throws while taking a new host, size, zoom lock or
 * visibility is queued for removal.
 */
#include <Vesk/Core/PluginContainer.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/PluginVisibilityLifeCycle.h>
#include <Vesk/Utils/GLESDrawingHelper.h>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include <GLES2/gl2.h>

#include <algorithm>
#include <vector>

namespace Vesk {
namespace Core {

using Types::Rect25D;

PlatformSpecificPlugin::~PlatformSpecificPlugin() {}
void PlatformSpecificPlugin::setScale(double) {}

PluginContainer::PluginContainer() {}
PluginContainer::~PluginContainer() {}
bool PluginContainer::isPluginContainer() const { return true; }

namespace {

// The result is null if the plug-in is empty or is not a T, so it has to be tested before use.
template <typename T>
boost::shared_ptr<T> as(boost::shared_ptr<VeskPlugin> const& plugin)
{
    return boost::dynamic_pointer_cast<T>(plugin);
}

// A container gets the view whether or not it is platform specific, because plug-ins inside it may
// need it. One that is both gets the call through each interface.
void handOverView(boost::shared_ptr<VeskPlugin> const& plugin, boost::any const& view)
{
    if (boost::shared_ptr<PluginContainer> container = as<PluginContainer>(plugin))
        container->setPlatformView(view);
    if (plugin->isPlatformSpecific())
        if (boost::shared_ptr<PlatformSpecificPlugin> specific = as<PlatformSpecificPlugin>(plugin))
            specific->setPlatformView(view);
}

// What a child without a host is handed as its platform view.
boost::any noView() { return boost::any(boost::weak_ptr<PluginHost>()); }

} // namespace

PluginGroup::PluginGroup() : m_pendingChanges(0), m_sortRequested(false) {}

PluginGroup::~PluginGroup()
{
    // Same order as in processMessages(): message lock first, then children lock.
    boost::lock_guard<boost::recursive_mutex> messages(m_messageLock);
    boost::lock_guard<boost::recursive_mutex> children(m_childrenLock);
    // The host is asked once, before the children are detached. Without a host, or while it does
    // not allow GL calls, the children's GL resources are not finalized here.
    boost::shared_ptr<PluginHost> const host = getPluginHost().lock();
    bool const safe = host && host->isSafeToCallGL();
    for (boost::shared_ptr<VeskPlugin> const& child : m_children) {
        // Each step has a try block of its own, so a child that throws in one still goes through
        // the others, and the remaining children are still detached.
        try {
            if (child->isPlatformSpecific())
                if (boost::shared_ptr<PlatformSpecificPlugin> specific = as<PlatformSpecificPlugin>(child))
                    specific->setPlatformView(noView());
        } catch (...) {
        }
        try {
            if (boost::shared_ptr<OnScreenPlugin> onScreen = as<OnScreenPlugin>(child))
                onScreen->setParent(boost::weak_ptr<OnScreenPlugin>());
        } catch (...) {
        }
        try {
            child->setPluginHost(boost::weak_ptr<PluginHost>());
        } catch (...) {
        }
        try {
            boost::shared_ptr<GLESPlugin> gles = as<GLESPlugin>(child);
            if (gles && gles->isGCInitialized() && safe)
                gles->finalizeGC();
        } catch (...) {
        }
    }
}

std::string const PluginGroup::getName() const { return "PluginGroup"; }
boost::any const PluginGroup::execute(boost::any const&) { return boost::any(); }

// Callers walk the copy after the lock is given up. The copied pointers keep the children alive
// for that time.
PluginGroup::Children PluginGroup::snapshot() const
{
    boost::lock_guard<boost::recursive_mutex> lock(m_childrenLock);
    return m_children;
}

// The plug-ins stay in the list until processMessages() reaches the queued removals.
void PluginGroup::removeAll(std::vector<boost::shared_ptr<VeskPlugin>> const& failed)
{
    for (boost::shared_ptr<VeskPlugin> const& plugin : failed)
        removePlugin(plugin);
}

// ---- queueing and applying -------------------------------------------------------------------

void PluginGroup::addPlugin(boost::shared_ptr<VeskPlugin> plugin)
{
    if (!plugin)
        return;
    // The counter goes up under the same lock as the message goes in, and comes down once
    // processMessages() has dealt with it.
    boost::lock_guard<boost::recursive_mutex> lock(m_messageLock);
    m_messages.push_back(Message{eAddPlugin, plugin});
    ++m_pendingChanges;
}

void PluginGroup::removePlugin(boost::shared_ptr<VeskPlugin> plugin)
{
    if (!plugin)
        return;
    boost::lock_guard<boost::recursive_mutex> lock(m_messageLock);
    // The GL release is queued ahead of the removal, so if the host allows GL calls it runs while
    // the plug-in is still a child. It is not counted in m_pendingChanges, so waiting for the
    // removal does not mean waiting for GL.
    if (plugin->isPluginContainer() || plugin->isGLES())
        m_messages.push_back(Message{eFinalizeGC, plugin});
    m_messages.push_back(Message{eRemovePlugin, plugin});
    ++m_pendingChanges;
}

bool PluginGroup::hasUnprocessedMessages() const
{
    // The atomic counter is read without the message lock, so this check does not block on a pass
    // that is running. GL messages left waiting do not count as unprocessed.
    if (m_pendingChanges.load() > 0)
        return true;
    for (boost::shared_ptr<VeskPlugin> const& child : snapshot())
        if (boost::shared_ptr<PluginContainer> container = as<PluginContainer>(child))
            if (container->hasUnprocessedMessages())
                return true;
    return false;
}

void PluginGroup::processMessages()
{
    // Held for the whole pass. The lock is recursive, so code called from here can queue messages
    // on the same thread, while other threads wait in addPlugin() and removePlugin().
    boost::lock_guard<boost::recursive_mutex> lock(m_messageLock);
    // Only this thread changes the list, so the walk needs no children lock.
    for (boost::shared_ptr<VeskPlugin> const& child : m_children)
        if (boost::shared_ptr<PluginContainer> container = as<PluginContainer>(child))
            container->processMessages();

    // One sort meets all requests made since the last pass. It runs before the queue, so a plug-in
    // added further down stays at the end of the list until another sort is requested.
    if (m_sortRequested.exchange(false)) {
        boost::lock_guard<boost::recursive_mutex> children(m_childrenLock);
        m_children.sort(&PluginGroup::zOrderComparator); // std::list::sort is stable
    }

    // Messages appended while the pass runs are applied in it too. Each one leaves the queue
    // before it is applied, so one that throws is not applied a second time; those that must
    // wait for the GL go back in front, in their order.
    std::list<Message> waiting;
    // The destructor runs on every way out, exceptions included. Example without GL: the queue is
    // init A, add B, init C, and B is a GLES plug-in. Adding B appends init B, and the three init
    // messages go back as init A, init C, init B.
    struct Requeue {
        std::list<Message>& waiting;
        std::list<Message>& messages;
        ~Requeue() { messages.splice(messages.begin(), waiting); }
    } requeue{waiting, m_messages};
    while (!m_messages.empty()) {
        Message const message = m_messages.front();
        m_messages.pop_front();
        // An addition or removal stays pending until it is applied (or has failed), so a
        // caller waiting on hasUnprocessedMessages sees the change once it is false.
        struct Settle {
            boost::atomic<int>* pending;
            ~Settle()
            {
                if (pending)
                    --*pending;
            }
        } settle{message.type == eAddPlugin || message.type == eRemovePlugin ? &m_pendingChanges : nullptr};
        // False means that the message needs GL calls and has to be tried again in a later pass.
        if (!apply(message))
            waiting.push_back(message);
    }
}

// Returns false only for GL messages that have to wait. Messages that were applied, failed or no
// longer matter return true and are not repeated.
bool PluginGroup::apply(Message const& message)
{
    boost::shared_ptr<VeskPlugin> const& plugin = message.plugin;
    switch (message.type) {
    case eAddPlugin:
        applyAdd(plugin);
        return true;
    case eInitGC: {
        boost::shared_ptr<PluginHost> const host = getPluginHost().lock();
        if (!host || !host->isSafeToCallGL())
            return false;
        // A plug-in removed in the meantime is not set up again: nobody would release it.
        if (!isChild(plugin))
            return true;
        boost::shared_ptr<GLESPlugin> gles = as<GLESPlugin>(plugin);
        // doInitGC() may already have set this child up, so the flag is tested to avoid doing it
        // twice.
        if (gles && !gles->isGCInitialized()) {
            try {
                gles->initGC();
            } catch (...) {
                // The removal must be counted, because Settle lowers the counter for it later. It
                // joins the running queue and is applied in the same pass, without a GL release
                // since the set-up failed.
                boost::lock_guard<boost::recursive_mutex> lock(m_messageLock);
                m_messages.push_back(Message{eRemovePlugin, plugin});
                ++m_pendingChanges;
            }
        }
        return true;
    }
    case eRemovePlugin:
        return applyRemove(plugin);
    case eFinalizeGC: {
        boost::shared_ptr<PluginHost> const host = getPluginHost().lock();
        if (!host || !host->isSafeToCallGL())
            return false;
        // The message keeps the plug-in alive, so the release can still run after the removal
        // itself was applied in an earlier pass that had no GL.
        boost::shared_ptr<GLESPlugin> gles = as<GLESPlugin>(plugin);
        if (gles && gles->isGCInitialized()) {
            try {
                gles->finalizeGC();
            } catch (...) {
            }
        }
        return true;
    }
    }
    return true;
}

void PluginGroup::report(boost::shared_ptr<PluginHost> const& host, boost::shared_ptr<VeskPlugin> const& plugin,
                         int32_t kind)
{
    if (host)
        host->onPluginVisibilityLifeCycleChanged(
            PluginVisibilityLifeCycleEvent(PluginVisibilityLifeCycleEvent::now(), kind, plugin->getName()));
}

bool PluginGroup::isSelfOrAncestor(boost::shared_ptr<VeskPlugin> const& plugin) const
{
    // shared_from_this() throws unless a shared_ptr owns this group. The walk climbs through the
    // parents and compares OnScreenPlugin pointers on both sides, since base class addresses
    // within one object can differ. A plug-in that is not an OnScreenPlugin gives null there and
    // matches nothing.
    boost::shared_ptr<OnScreenPlugin const> up = boost::dynamic_pointer_cast<OnScreenPlugin const>(shared_from_this());
    while (up) {
        if (up.get() == boost::dynamic_pointer_cast<OnScreenPlugin const>(plugin).get())
            return true;
        up = up->getParent().lock();
    }
    return false;
}

void PluginGroup::applyAdd(boost::shared_ptr<VeskPlugin> const& plugin)
{
    // A group inside itself would recurse without end in every walk.
    if (isSelfOrAncestor(plugin))
        return;
    // A plug-in that throws on getting the host is given up before it enters the list, so it never
    // becomes a child.
    try {
        plugin->setPluginHost(getPluginHost());
    } catch (...) {
        return;
    }
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_childrenLock);
        m_children.push_back(plugin);
    }
    boost::shared_ptr<PluginHost> const host = getPluginHost().lock();
    if (boost::shared_ptr<OnScreenPlugin> onScreen = as<OnScreenPlugin>(plugin)) {
        // The parent has to be set before the size is passed on: a nested group without a parent
        // takes the whole rectangle as a root would, see hostSizeChanged().
        onScreen->setParent(boost::dynamic_pointer_cast<OnScreenPlugin>(shared_from_this()));
        onScreen->hostSizeChanged(getRect());
        bool const parentShown = isShown();
        bool const before = onScreen->isShown();
        onScreen->onParentVisibilityChanged(parentShown);
        if (host) {
            report(host, plugin, PluginVisibilityLifeCycleEvent::eAdded);
            // The state is reported here only if the visibility call left it unchanged: shown
            // before and after gives eShown, hidden both times gives eHidden.
            if (onScreen->isShown() == before)
                report(host, plugin, before ? PluginVisibilityLifeCycleEvent::eShown : PluginVisibilityLifeCycleEvent::eHidden);
        }
        // Only a lock is handed down; if the group is not locked, the child's own setting stays as
        // it is.
        if (isZoomLocked())
            onScreen->setZoomLock(true);
    }
    if (host) {
        if (boost::shared_ptr<PluginContainer> container = as<PluginContainer>(plugin))
            container->setPlatformView(host->getPlatformView());
        if (plugin->isPlatformSpecific())
            if (boost::shared_ptr<PlatformSpecificPlugin> specific = as<PlatformSpecificPlugin>(plugin))
                specific->setPlatformView(host->getPlatformView());
    }
    if (plugin->isGLES()) {
        // Needs no locking of its own, as processMessages() holds the message lock. The message
        // lands at the end of the running queue, so GL set-up follows in the same pass if the host
        // allows it.
        m_messages.push_back(Message{eInitGC, plugin});
        boost::shared_ptr<OnScreenPlugin> onScreen = as<OnScreenPlugin>(plugin);
        if (!plugin->isPluginContainer() && onScreen && onScreen->isVisible())
            needsRedrawFlag = true;
    }
}

bool PluginGroup::isChild(boost::shared_ptr<VeskPlugin> const& plugin)
{
    return std::find(m_children.begin(), m_children.end(), plugin) != m_children.end();
}

bool PluginGroup::applyRemove(boost::shared_ptr<VeskPlugin> const& plugin)
{
    // The iterator stays valid across the calls below: a child that asks for changes meanwhile
    // only queues them, and the list is not touched before the erase.
    Children::iterator const at = std::find(m_children.begin(), m_children.end(), plugin);
    // A repeated removal finds nothing and counts as done.
    if (at == m_children.end())
        return true;
    if (plugin->isPlatformSpecific()) {
        try {
            if (boost::shared_ptr<PlatformSpecificPlugin> specific = as<PlatformSpecificPlugin>(plugin))
                specific->setPlatformView(noView());
        } catch (...) {
        }
    }
    if (boost::shared_ptr<OnScreenPlugin> onScreen = as<OnScreenPlugin>(plugin)) {
        report(getPluginHost().lock(), plugin, PluginVisibilityLifeCycleEvent::eRemoved);
        try {
            onScreen->setParent(boost::weak_ptr<OnScreenPlugin>());
        } catch (...) {
        }
    }
    try {
        plugin->setPluginHost(boost::weak_ptr<PluginHost>());
    } catch (...) {
    }
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_childrenLock);
        m_children.erase(at);
    }
    boost::shared_ptr<OnScreenPlugin> onScreen = as<OnScreenPlugin>(plugin);
    // Once erased, the child is no longer asked in needsRedraw(), so the group itself has to
    // request the frame that shows the screen without it.
    if (plugin->isGLES() && !plugin->isPluginContainer() && onScreen && onScreen->isVisible())
        needsRedrawFlag = true;
    return true;
}

// ---- order and input -----------------------------------------------------------------------

bool PluginGroup::zOrderComparator(boost::shared_ptr<VeskPlugin> const& a, boost::shared_ptr<VeskPlugin> const& b)
{
    boost::shared_ptr<OnScreenPlugin> const sa = as<OnScreenPlugin>(a);
    boost::shared_ptr<OnScreenPlugin> const sb = as<OnScreenPlugin>(b);
    bool const onA = a->isOnScreen() && sa;
    bool const onB = b->isOnScreen() && sb;
    // Lower z comes first and is therefore drawn first. Plug-ins that are not on screen go after
    // those that are and compare equal among themselves, so the stable sort keeps their order: z
    // 5, off screen, z 2 becomes z 2, z 5, off screen.
    if (onA && onB)
        return sa->getRect().getZ() < sb->getRect().getZ();
    return onA && !onB;
}

void PluginGroup::sortPluginsByZ() { m_sortRequested = true; }

std::vector<std::string> PluginGroup::getPluginOrder()
{
    std::vector<std::string> names;
    boost::lock_guard<boost::recursive_mutex> lock(m_childrenLock);
    for (boost::shared_ptr<VeskPlugin> const& child : m_children)
        names.push_back(child->getName());
    return names;
}

bool PluginGroup::buildEventHandlerChain(boost::shared_ptr<UIHandleDispatch> dispatch, float x, float y) const
{
    boost::lock_guard<boost::recursive_mutex> lock(m_childrenLock);
    bool complete = false;
    // Starts at the back of the list, because what is drawn last lies on top and has to be asked
    // first.
    for (Children::const_reverse_iterator it = m_children.rbegin(); it != m_children.rend(); ++it) {
        boost::shared_ptr<VeskPlugin> const& child = *it;
        if (!child->isOnScreen() || !child->isInteractive())
            continue;
        boost::shared_ptr<OnScreenInteractivePlugin> interactive = as<OnScreenInteractivePlugin>(child);
        if (!interactive)
            continue;
        Rect25D visible;
        if (!interactive->screenHitTest(x, y, visible))
            continue;
        // A container's children add their routes before the container does, so the chain runs
        // from the inside out. If they return true, the chain ends there, without the container
        // and whatever lies behind it.
        if (boost::shared_ptr<PluginContainer> container = as<PluginContainer>(child))
            if (container->buildEventHandlerChain(dispatch, x, y))
                return true;
        boost::shared_ptr<UIEventHandler> handler = interactive;
        dispatch->addRouteToBack(UIEventRoute(handler, boost::shared_ptr<UIHandle>(), static_cast<float>(visible.getX()),
                                              static_cast<float>(visible.getY())));
        UIEventHandler::EventFlags const flags = handler->getEventFlags();
        // ePassThroughStop keeps the input from siblings further back; without it the walk goes on
        // to the next child under the point.
        if (flags & UIEventHandler::ePassThroughStop)
            return true;
        complete = (flags & UIEventHandler::eBubbleStop) != 0;
    }
    return complete;
}

// The group handles no input of its own: it gives out an empty handle, consumes no event and has
// nothing to end. Its part is done in buildEventHandlerChain().
boost::shared_ptr<UIHandle> PluginGroup::UIStartTransaction(float, float, UIData::TransactionType)
{
    return boost::shared_ptr<UIHandle>();
}
bool PluginGroup::UISendEvent(boost::shared_ptr<UIHandle>, UIData const&) { return false; }
void PluginGroup::UIEndTransaction(boost::shared_ptr<UIHandle>) {}

// ---- forwarding ----------------------------------------------------------------------------

void PluginGroup::setPluginHost(boost::weak_ptr<PluginHost> host)
{
    VeskPlugin::setPluginHost(host);
    std::vector<boost::shared_ptr<VeskPlugin>> failed;
    for (boost::shared_ptr<VeskPlugin> const& child : snapshot()) {
        try {
            child->setPluginHost(host);
        } catch (...) {
            failed.push_back(child);
        }
    }
    removeAll(failed);
}

void PluginGroup::lowMemoryWarning(eMemoryWarningLevel level)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_childrenLock);
    for (boost::shared_ptr<VeskPlugin> const& child : m_children)
        child->lowMemoryWarning(level);
}

void PluginGroup::onPause()
{
    // Exceptions are swallowed child by child, so one that throws does not keep the rest from
    // being paused, and it stays in the group.
    for (boost::shared_ptr<VeskPlugin> const& child : m_children) {
        try {
            child->onPause();
        } catch (...) {
        }
    }
}

void PluginGroup::onResume()
{
    for (boost::shared_ptr<VeskPlugin> const& child : m_children) {
        try {
            child->onResume();
        } catch (...) {
        }
    }
}

void PluginGroup::hostSizeChanged(Rect25D const& hostRect)
{
    // If percent bounds give a rectangle, the group takes it. A group without a parent then takes
    // the full host rectangle, which replaces that share. A nested group without percent bounds
    // keeps its rectangle, and its children are not called.
    Rect25D share;
    if (calculateRectFromPercentBounds(share))
        setRect(share);
    if (!getParent().lock())
        setRect(hostRect);
}

void PluginGroup::setRect(Rect25D const& r)
{
    OnScreenPlugin::setRect(r);
    std::vector<boost::shared_ptr<VeskPlugin>> failed;
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_childrenLock);
        for (boost::shared_ptr<VeskPlugin> const& child : m_children) {
            if (boost::shared_ptr<OnScreenPlugin> onScreen = as<OnScreenPlugin>(child)) {
                try {
                    // To the children, this group's rectangle is the host size, so a change
                    // travels down through nested groups.
                    onScreen->hostSizeChanged(r);
                } catch (...) {
                    failed.push_back(child);
                }
            }
        }
    }
    // Queued once the children lock is given up: the message lock comes first.
    removeAll(failed);
}

void PluginGroup::setZoomLock(bool locked)
{
    OnScreenPlugin::setZoomLock(locked);
    std::vector<boost::shared_ptr<VeskPlugin>> failed;
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_childrenLock);
        for (boost::shared_ptr<VeskPlugin> const& child : m_children) {
            if (boost::shared_ptr<OnScreenPlugin> onScreen = as<OnScreenPlugin>(child)) {
                try {
                    onScreen->setZoomLock(locked);
                } catch (...) {
                    failed.push_back(child);
                }
            }
        }
    }
    removeAll(failed);
}

void PluginGroup::propagateParentVisibilityChange(bool parentShown)
{
    std::vector<boost::shared_ptr<VeskPlugin>> failed;
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_childrenLock);
        for (boost::shared_ptr<VeskPlugin> const& child : m_children) {
            if (boost::shared_ptr<OnScreenPlugin> onScreen = as<OnScreenPlugin>(child)) {
                try {
                    onScreen->onParentVisibilityChanged(parentShown);
                } catch (...) {
                    failed.push_back(child);
                }
            }
        }
    }
    removeAll(failed);
}

void PluginGroup::setVisible(bool v)
{
    GLESPlugin::setVisible(v);
    // The children are told isShown() and not v, because a group made visible under a hidden
    // parent may still not be shown. It is read after the base call so that it reflects the
    // change.
    propagateParentVisibilityChange(isShown());
}

void PluginGroup::onParentVisibilityChanged(bool parentShown)
{
    OnScreenPlugin::onParentVisibilityChanged(parentShown);
    propagateParentVisibilityChange(isShown());
}

void PluginGroup::setPlatformView(boost::any const& view)
{
    // Unlike in setRect(), a child that throws here is not queued for removal.
    boost::lock_guard<boost::recursive_mutex> lock(m_childrenLock);
    for (boost::shared_ptr<VeskPlugin> const& child : m_children) {
        try {
            handOverView(child, view);
        } catch (...) {
        }
    }
}

// ---- the frame -----------------------------------------------------------------------------

bool PluginGroup::needsRedraw(TimePoint const& now)
{
    // A hidden group asks for no frame. Its redraw flag is kept, since drawFrame() also returns
    // early before clearing it.
    if (!isVisible())
        return false;
    if (needsRedrawFlag)
        return true;
    for (boost::shared_ptr<VeskPlugin> const& child : m_children) {
        boost::shared_ptr<GLESPlugin> gles = as<GLESPlugin>(child);
        if (!gles)
            continue;
        // A child with no visible area is not asked, so an animation out of view does not cause
        // frames.
        Rect25D const visible = gles->getVisibleRectInScreenCoord();
        if (visible.getWidth() != 0 && visible.getHeight() != 0 && gles->needsRedraw(now))
            return true;
    }
    return false;
}

void PluginGroup::drawFrame(TimePoint const& now)
{
    if (!isVisible())
        return;
    // Cleared before the children are drawn, so a request raised on this group during drawing
    // still counts for the next frame.
    needsRedrawFlag = false;
    boost::shared_ptr<PluginHost> const host = getPluginHost().lock();
    if (!host)
        return;
    int64_t const H = host->getRect().getHeight();
    for (boost::shared_ptr<VeskPlugin> const &child : m_children) {
        boost::shared_ptr<GLESPlugin> gles = as<GLESPlugin>(child);
        if (!gles || !gles->isGCInitialized())
            continue;
        Rect25D const V = gles->getVisibleRectInScreenCoord();
        if (V.getWidth() == 0 || V.getHeight() == 0)
            continue;
        try {
            // A nested group sets scissor and viewport for its own children in its drawFrame(), so
            // none are set for a container here.
            if (!child->isPluginContainer()) {
                glEnable(GL_SCISSOR_TEST);
                // OpenGL measures y from the bottom while these rectangles measure it from the
                // top. With H 800, y 100 and height 200, the lower edge lies at 800 - 100 - 200 =
                // 500.
                glScissor(V.getX(), static_cast<GLint>(H - V.getY() - static_cast<int64_t>(V.getHeight())),
                          static_cast<GLsizei>(V.getWidth()), static_cast<GLsizei>(V.getHeight()));
                // The viewport takes the full rectangle and the scissor box only the visible part,
                // so a partly covered plug-in is cut off, not squeezed.
                Rect25D const R = gles->getRectInScreenCoords();
                glViewport(R.getX(), static_cast<GLint>(H - R.getY() - static_cast<int64_t>(R.getHeight())),
                           static_cast<GLsizei>(R.getWidth()), static_cast<GLsizei>(R.getHeight()));
            }
            gles->drawFrame(now);
        } catch (...) {
        }
    }
}

void PluginGroup::preRenderLoopPass(RenderingStage* stage, TimePoint const& now)
{
    for (boost::shared_ptr<VeskPlugin> const &child : m_children) {
        boost::shared_ptr<GLESPlugin> gles = as<GLESPlugin>(child);
        if (!gles || !gles->isGCInitialized())
            continue;
        try {
            gles->preRenderLoopPass(stage, now);
        } catch (...) {
        }
    }
}

void PluginGroup::postRenderLoopPass(RenderingStage* stage)
{
    // Runs opposite to preRenderLoopPass() so that the passes nest: children A and B get pre A,
    // pre B, post B, post A.
    for (Children::reverse_iterator it = m_children.rbegin(); it != m_children.rend(); ++it) {
        boost::shared_ptr<GLESPlugin> gles = as<GLESPlugin>(*it);
        if (!gles || !gles->isGCInitialized())
            continue;
        try {
            gles->postRenderLoopPass(stage);
        } catch (...) {
        }
    }
}

void PluginGroup::doInitGC()
{
    // The children are set up even if the helper cannot be created; m_drawingHelper then keeps
    // what it held before.
    try {
        m_drawingHelper = boost::make_shared<Utils::GLESDrawingHelper>();
    } catch (...) {
    }
    std::vector<boost::shared_ptr<VeskPlugin>> failed;
    for (boost::shared_ptr<VeskPlugin> const& child : m_children) {
        boost::shared_ptr<GLESPlugin> gles = as<GLESPlugin>(child);
        // Skips children that an eInitGC message has already set up.
        if (!gles || gles->isGCInitialized())
            continue;
        try {
            gles->initGC();
        } catch (...) {
            failed.push_back(child);
        }
    }
    removeAll(failed);
}

void PluginGroup::doFinalizeGC()
{
    std::vector<boost::shared_ptr<VeskPlugin>> failed;
    for (boost::shared_ptr<VeskPlugin> const& child : m_children) {
        boost::shared_ptr<GLESPlugin> gles = as<GLESPlugin>(child);
        if (!gles || !gles->isGCInitialized())
            continue;
        try {
            gles->finalizeGC();
        } catch (...) {
            failed.push_back(child);
        }
    }
    m_drawingHelper.reset();
    // For a GLES child the removal queues another eFinalizeGC, which acts only if the child still
    // reports itself as initialized.
    removeAll(failed);
}

} // namespace Core
} // namespace Vesk
