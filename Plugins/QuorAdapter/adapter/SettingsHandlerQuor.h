// The framework's settings handler for a Ulx book's content view. It keeps the view
// settings of each orientation, turns them into the renderer's settings record and hands
// that to the renderer through the render adapter. A change is posted on the view's event
// bus and applied when the bus delivers it back to the handler; a change for the orientation
// that the view does not show is only kept for that orientation.
//
// A record that the renderer refuses changes nothing: the handler keeps its settings and
// tells no listener. The handler holds the render adapter weakly; once it is gone, changes
// are refused and capabilities are not made.
//
// Threads: applySettings, getSettings and the listener registration may come from any
// thread; changes are applied one at a time on the bus thread. The stored settings are
// guarded by a mutex that is never held across a call out of the handler, so listeners and
// renderer threads may read the settings at any time.
#ifndef QUORADAPTER_SETTINGSHANDLERQUOR_H
#define QUORADAPTER_SETTINGSHANDLERQUOR_H

#include <map>
#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/thread.hpp>
#include <boost/weak_ptr.hpp>

#include <Vesk/Core/ContentViewer.h>
#include <Vesk/Core/Event.h>
#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/SettingsHandler.h>
#include <Vesk/Core/ViewSettings.h>

#include "interface/Settings.h"

namespace Vesk {
namespace Plugin {

class QuorDocumentRenderAdapter;

// The data of a settings-change event: the settings to apply and their orientation. It
// travels in the event as a boost::shared_ptr to the payload.
class SettingsChangePayload {
public:
    SettingsChangePayload(boost::shared_ptr<Core::ViewSettings const> settings, Core::Orientation orientation)
        : m_settings(settings), m_orientation(orientation)
    {
    }
    boost::shared_ptr<Core::ViewSettings const> const& getSettings() const { return m_settings; }
    Core::Orientation getOrientation() const { return m_orientation; }

private:
    boost::shared_ptr<Core::ViewSettings const> m_settings;
    Core::Orientation m_orientation;
};

class SettingsHandlerQuor : public Core::SettingsHandler, public Core::EventObserver {
public:
    // Empty when there is no render adapter.
    static boost::shared_ptr<SettingsHandlerQuor> create(boost::weak_ptr<Core::RenderingHandler> rendering,
                                                         boost::shared_ptr<QuorDocumentRenderAdapter> const& adapter,
                                                         Core::ViewSettings const& settings);
    // The settings fill both orientations and count as applied; the renderer record is a
    // default one until setQuorSettings.
    SettingsHandlerQuor(boost::weak_ptr<Core::RenderingHandler> rendering,
                        boost::shared_ptr<QuorDocumentRenderAdapter> const& adapter, Core::ViewSettings const& settings);
    SettingsHandlerQuor(SettingsHandlerQuor const& other);
    SettingsHandlerQuor& operator=(SettingsHandlerQuor const& other);
    ~SettingsHandlerQuor() override;

    // The bus on which applySettings posts; the handler must be registered there for
    // settings-change events to take effect.
    void setEventHandler(boost::weak_ptr<Core::EventHandler> bus);
    // The record the renderer view was made with; nothing is sent to the renderer.
    void setQuorSettings(quor::Settings settings);
    // A copy of the record applied last.
    quor::Settings getQuorSettings() const;

    // The settings kept for the orientation; 2 and 3 ask the rendering handler which one the
    // view shows (portrait once it is gone). The answer is this thread's own copy, valid
    // until the thread asks this handler again for the same orientation.
    Core::ViewSettings const& getSettings(Core::Orientation orientation) const override;
    // Posts the change on the bus and returns once the bus has delivered it; nothing happens
    // without a bus.
    void applySettings(Core::ViewSettings const& settings, Core::Orientation orientation) override;
    // Made on the first call for the adapter's book and kept; empty without an adapter.
    boost::shared_ptr<Core::Capabilities> getCapabilities() override;
    // Listeners are called in registration order, once per registration; null is ignored.
    void addSettingsChangedListener(boost::shared_ptr<Core::SettingsChangedListener> listener) override;
    // Adds the colours and widths as the highlight style of the style's id and hands the
    // record to the renderer; "ERROR:  Cannot modify the decoration style\n" when there is no
    // style or the record is refused, and the handler keeps its old record.
    void changeHighlightStyle(boost::shared_ptr<Core::DecorationStyle> style, Types::Color const& text,
                              Types::Color const& background, Types::Color const& border, float borderWeight,
                              float borderRadius) override;
    // True when the renderer took the zoom.
    bool setPageZoom(float zoom) override;

    // Applies settings-change events (boost::bad_any_cast for another payload); ignores the
    // other event types.
    void notifyEvent(Core::Event const& event) override;

    // Writes the view settings into the renderer record: sizes in device pixels (a backing
    // scale not above 0 counts as 1, sizes are held to 0..INT_MAX), type, margins, colours
    // (alpha 0 becomes opaque), alignment, zooms and layout. A null view leaves the record.
    static void convertViewSettingsToQuorSettings(Core::ViewSettings const* view, quor::Settings& settings);

private:
    struct Answers {
        Core::ViewSettings slots[2];
    };

    // 1 when wider than high, else 0.
    static Core::Orientation getOrientation(Core::ViewSettings const& settings);
    // Converts, hands the record to the renderer and, when it takes it, keeps the record and
    // the settings and tells the listeners. False, after a message, when refused.
    bool changeSettings(Core::ViewSettings const& settings);

    boost::weak_ptr<Core::RenderingHandler> m_rendering;
    boost::weak_ptr<QuorDocumentRenderAdapter> m_adapter;
    boost::weak_ptr<Core::EventHandler> m_bus;

    // Serialises the changes of the renderer record; held across the renderer and listener
    // calls of one change.
    mutable boost::recursive_mutex m_changeMutex;
    quor::Settings m_quorSettings;

    // Guards the members below; held only to copy them.
    mutable boost::mutex m_mutex;
    Core::ViewSettings m_slots[2];
    Core::ViewSettings m_current;
    std::vector<boost::shared_ptr<Core::SettingsChangedListener>> m_listeners;
    boost::shared_ptr<Core::Capabilities> m_capabilities;
    mutable std::map<boost::thread::id, std::unique_ptr<Answers>> m_answers;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
