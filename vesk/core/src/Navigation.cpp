/*
 * Keeps the back and forward history of jumps in the book, and turns action maps into events.
 * HistoryManager listens to a NavigationHandler, records a position when a jump starts, and
 * replays positions through goBack and goForward; its lists and skip flag are used under one
 * recursive lock. The two dispatchers hold their EventHandler weakly and post to it, so it has to
 * be set first, and actions are dropped once it is gone.
 */
#include <Vesk/Core/ActionDispatcher.h>
#include <Vesk/Core/HistoryManager.h>

#include <Vesk/Core/Event.h>
#include <Vesk/Core/EventHandler.h>

#include <boost/thread/lock_guard.hpp>

#include <cstdio>

namespace Vesk {
namespace Core {

std::string const kNATargetURL("url");
std::string const kNAOpenInApplication("openInApplication");
std::string const kNARequireUserConfirmation("requireUserConfirmation");
// PluginActionDispatcher looks up actionName and actionTarget in each map. The text of
// kActionTargetState is "actionState", without the Target of its identifier.
std::string const kActionName("actionName");
std::string const kActionTarget("actionTarget");
std::string const kActionTargetState("actionState");
std::string const kActionTargetStopAtLastFrame("actionStopAtLastFrame");

// With skipFirstJump set, the first jump reported leaves no history entry.
HistoryManager::HistoryManager(bool skipFirstJump) : m_skipNextJump(skipFirstJump) {}
HistoryManager::~HistoryManager() {}

// The manager must already be owned by a shared_ptr, because shared_from_this is used to register.
// The old handler is told to drop the manager first, so its jumps no longer reach these lists.
void HistoryManager::setNavigationHandler(boost::weak_ptr<NavigationHandler> handler)
{
    if (boost::shared_ptr<NavigationHandler> old = m_navigationHandler.lock())
        old->removeNavigationListener(shared_from_this());
    m_navigationHandler = handler;
    if (boost::shared_ptr<NavigationHandler> current = handler.lock())
        current->addNavigationListener(shared_from_this());
}

bool HistoryManager::canGoBack() const
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    return !m_back.empty();
}

bool HistoryManager::canGoForward() const
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    return !m_forward.empty();
}

bool HistoryManager::goBack()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    boost::shared_ptr<NavigationHandler> handler = m_navigationHandler.lock();
    if (!handler || m_back.empty())
        return false;
    // The newest entry is at the end of m_back and the nearest forward entry at the front of
    // m_forward. At C with back [A, B], this goes to B and leaves back [A] and forward [C];
    // goForward then returns to C and restores [A, B].
    Types::Position target = m_back.back();
    m_back.pop_back();
    // Set before gotoPosition, so the jump it starts is not recorded as a new one, which would
    // clear the forward list. The recursive lock allows that callback to arrive on this thread
    // while the lock is held.
    m_skipNextJump = true;
    m_forward.push_front(handler->getFirstVisiblePosition());
    return handler->gotoPosition(target);
}

bool HistoryManager::goForward()
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    boost::shared_ptr<NavigationHandler> handler = m_navigationHandler.lock();
    if (!handler || m_forward.empty())
        return false;
    Types::Position target = m_forward.front();
    m_forward.pop_front();
    m_skipNextJump = true;
    m_back.push_back(handler->getFirstVisiblePosition());
    return handler->gotoPosition(target);
}

std::list<Types::Position> HistoryManager::getBackList() const
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    // Returns a copy made under the lock, so the caller can walk it while the history goes on
    // changing.
    return m_back;
}

std::list<Types::Position> HistoryManager::getForwardList() const
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    return m_forward;
}

void HistoryManager::onGotoTransitionStart(NavigationTransitionEventArgs const& args)
{
    boost::lock_guard<boost::recursive_mutex> lock(m_lock);
    if (m_skipNextJump) {
        m_skipNextJump = false;
        return;
    }
    // A fresh jump starts a new branch, so the positions ahead no longer apply.
    m_forward.clear();
    m_back.push_back(args.getPositionRange().getStart());
}

// The remaining callbacks are empty on purpose of the interface: ordinary page turns, layout and
// viewport changes add nothing to the history.
void HistoryManager::onPageTransitionStart(NavigationTransitionEventArgs const&) {}
void HistoryManager::onPageTransitionAnimationEnd(bool) {}
void HistoryManager::onPageTransitionEnd(NavigationTransitionEndEventArgs const&) {}
void HistoryManager::onGotoTransitionEnd(NavigationTransitionEndEventArgs const&) {}
void HistoryManager::onNavigationLayoutEnd(NavigationTransitionEndEventArgs const&) {}
void HistoryManager::onPageChange(NavigationTransitionEndEventArgs const&) {}
void HistoryManager::onExternalFullscreenViewOpened() {}
void HistoryManager::onExternalFullscreenViewClosed() {}
void HistoryManager::onViewportChanged() {}
void HistoryManager::onExternalLinkClicked(char const*) {}

NavigationActionDispatcher::NavigationActionDispatcher() {}
NavigationActionDispatcher::NavigationActionDispatcher(NavigationActionDispatcher const& other)
    : m_eventHandler(other.m_eventHandler)
{
}
NavigationActionDispatcher& NavigationActionDispatcher::operator=(NavigationActionDispatcher const& other)
{
    m_eventHandler = other.m_eventHandler;
    return *this;
}
NavigationActionDispatcher::~NavigationActionDispatcher() {}

void NavigationActionDispatcher::setEventHandler(boost::weak_ptr<EventHandler> handler) { m_eventHandler = handler; }

void NavigationActionDispatcher::navigateTo(ActionMap const& action)
{
    if (boost::shared_ptr<EventHandler> bus = m_eventHandler.lock())
        bus->postEvent(Event(Event::eNavigationAction, action));
}

PluginActionDispatcher::PluginActionDispatcher() {}
PluginActionDispatcher::PluginActionDispatcher(PluginActionDispatcher const& other)
    : m_eventHandler(other.m_eventHandler)
{
}
PluginActionDispatcher& PluginActionDispatcher::operator=(PluginActionDispatcher const& other)
{
    m_eventHandler = other.m_eventHandler;
    return *this;
}
PluginActionDispatcher::~PluginActionDispatcher() {}

void PluginActionDispatcher::setEventHandler(boost::weak_ptr<EventHandler> handler) { m_eventHandler = handler; }

// Checks each action on its own: a bad one is reported and skipped, and the rest still go out. The
// handler is locked once, which keeps it alive for the whole loop.
void PluginActionDispatcher::execute(std::vector<ActionMap> const& actions)
{
    if (actions.empty())
        return;
    boost::shared_ptr<EventHandler> bus = m_eventHandler.lock();
    if (!bus)
        return;
    for (ActionMap const& action : actions) {
        ActionMap::const_iterator name = action.find(kActionName);
        ActionMap::const_iterator target = action.find(kActionTarget);
        if (name == action.end() || target == action.end()) {
            std::printf("ERROR:  PluginActionMap missing required properties : actionName=[%s], actionTarget=[%s]\n",
                        "", "");
            continue;
        }
        // The pointer form of any_cast gives null on a type mismatch instead of throwing. The
        // stored type must be exactly std::string; a char const* is refused.
        std::string const* nameText = boost::any_cast<std::string>(&name->second);
        std::string const* targetText = nameText ? boost::any_cast<std::string>(&target->second) : nullptr;
        if (!nameText || !targetText) {
            std::printf("ERROR:  PluginActionMap wrong properties types : actionName=[%s], actionTarget=[%s]\n",
                        nameText ? nameText->c_str() : "", "");
            continue;
        }
        // An empty name or target is skipped without a message.
        if (!nameText->empty() && !targetText->empty())
            bus->postEvent(Event(Event::ePluginAction, action));
    }
    std::fflush(stdout);
}

} // namespace Core
} // namespace Vesk
