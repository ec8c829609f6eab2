#pragma once

#include <Vesk/Core/Export.h>

#include <boost/any.hpp>
#include <boost/unordered_map.hpp>
#include <boost/weak_ptr.hpp>

#include <string>
#include <vector>

namespace Vesk {
namespace Core {

class EventHandler;

// An action: key strings to values.
typedef boost::unordered_map<std::string, boost::any> ActionMap;

// Keys of navigation actions.
VESK_CORE_API extern std::string const kNATargetURL;               // std::string, the link target
VESK_CORE_API extern std::string const kNAOpenInApplication;       // bool
VESK_CORE_API extern std::string const kNARequireUserConfirmation; // bool
// Keys of plug-in actions; the name and the target (both std::string) are required.
VESK_CORE_API extern std::string const kActionName;
VESK_CORE_API extern std::string const kActionTarget;
VESK_CORE_API extern std::string const kActionTargetState;
VESK_CORE_API extern std::string const kActionTargetStopAtLastFrame;

// Posts navigation actions on a view's event bus (held weakly; nothing happens once it is gone).
class VESK_CORE_API NavigationActionDispatcher {
public:
    NavigationActionDispatcher();
    NavigationActionDispatcher(NavigationActionDispatcher const& other);
    NavigationActionDispatcher& operator=(NavigationActionDispatcher const& other);
    virtual ~NavigationActionDispatcher();

    void setEventHandler(boost::weak_ptr<EventHandler> handler);
    // Posts an eNavigationAction event carrying a copy of the map, which is not inspected.
    void navigateTo(ActionMap const& action);

private:
    boost::weak_ptr<EventHandler> m_eventHandler;
};

// Posts plug-in actions on a view's event bus, one ePluginAction event per well-formed action.
class VESK_CORE_API PluginActionDispatcher {
public:
    PluginActionDispatcher();
    PluginActionDispatcher(PluginActionDispatcher const& other);
    PluginActionDispatcher& operator=(PluginActionDispatcher const& other);
    ~PluginActionDispatcher();

    void setEventHandler(boost::weak_ptr<EventHandler> handler);
    // An action lacking a name or target, or holding them as other than strings, is reported
    // ("ERROR:  ...") and skipped; one with an empty name or target is skipped silently.
    void execute(std::vector<ActionMap> const& actions);

private:
    boost::weak_ptr<EventHandler> m_eventHandler;
};

} // namespace Core
} // namespace Vesk
