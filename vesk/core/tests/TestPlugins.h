#pragma once

// Small plug-ins and a recording host for the tests of the plug-in classes and routing.
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/VeskPlugin.h>

#include <boost/make_shared.hpp>

#include <string>
#include <utility>
#include <vector>

namespace testplugins {

using Vesk::Core::OrientationLockingPlugin;
using Vesk::Core::PluginVisibilityLifeCycleEvent;
using Vesk::Types::Rect25D;

// A host that records what plug-ins tell it, with a window size of its own. Its render
// thread, which calls its functions, ends before it goes.
class RecordingHost : public Vesk::Core::PluginHost {
public:
    ~RecordingHost() override { stop(); }
    void onPluginVisibilityLifeCycleChanged(PluginVisibilityLifeCycleEvent const& event) override
    {
        events.emplace_back(event.getPluginName(), event.getKind());
        PluginHost::onPluginVisibilityLifeCycleChanged(event);
    }
    void requestOrientationLock(OrientationLockingPlugin::Orientation orientation,
                                boost::shared_ptr<OrientationLockingPlugin> plugin) override
    {
        requests.emplace_back(orientation, plugin);
    }
    Rect25D getRect() const override { return window; }
    bool isSafeToCallGL() override { return safeGL; }

    std::vector<std::pair<std::string, int>> events;
    std::vector<std::pair<int, boost::shared_ptr<OrientationLockingPlugin>>> requests;
    Rect25D window;
    bool safeGL = false;
};

// A GLES plug-in that records its graphics calls and accepts every transaction.
class Plug : public Vesk::Core::GLESPlugin {
public:
    explicit Plug(std::string name = "plug") : m_name(std::move(name)) {}

    std::string const getName() const override { return m_name; }
    boost::any const execute(boost::any const& argument) override { return argument; }
    void drawFrame(TimePoint const&) override { ++draws; }
    boost::shared_ptr<Vesk::Core::UIHandle> UIStartTransaction(float x, float y,
                                                               Vesk::Core::UIData::TransactionType) override
    {
        starts.emplace_back(x, y);
        return accept ? boost::make_shared<Vesk::Core::UIHandle>() : boost::shared_ptr<Vesk::Core::UIHandle>();
    }
    bool UISendEvent(boost::shared_ptr<Vesk::Core::UIHandle>, Vesk::Core::UIData const&) override
    {
        ++sent;
        return consume;
    }
    void UIEndTransaction(boost::shared_ptr<Vesk::Core::UIHandle>) override { ++ended; }
    bool usesLogicalCoordinates() override { return logical; }
    bool redrawFlag() const { return needsRedrawFlag; }

    int draws = 0, inits = 0, finals = 0, sent = 0, ended = 0;
    bool accept = true, consume = true, logical = false, throwOnAttach = false;
    std::vector<std::pair<float, float>> starts;

protected:
    void doInitGC() override { ++inits; }
    void doFinalizeGC() override { ++finals; }
    void attached() override
    {
        if (throwOnAttach)
            throw std::runtime_error("attach refused");
    }

private:
    std::string m_name;
};

} // namespace testplugins
