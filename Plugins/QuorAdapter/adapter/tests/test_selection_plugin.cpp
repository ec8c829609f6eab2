/*
 * Checks that the plugin takes no input and asks for no redraws, and that drawing a frame is what
 * makes the renderer draw its top elements. The fixture keeps a raw pointer to the scripted view
 * after the adapter takes ownership, so the view's call counter shows whether a frame got through.
 * The last test needs a second thread, because the adapter's lock is recursive and would let the
 * drawing thread in again.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include "QuorDocumentRenderAdapter.h"
#include "ScriptedRenderView.h"
#include "SelectionPluginQuor.h"

using Vesk::Core::GLESPlugin;
using Vesk::Core::UIData;
using Vesk::Plugin::QuorDocumentRenderAdapter;
using Vesk::Plugin::SelectionPluginQuor;
using Vesk::Types::Rect25D;
using quor_adapter_test::ScriptedRenderView;

namespace {

class SelectionPluginTest : public testing::Test {
protected:
    SelectionPluginTest()
    {
        std::unique_ptr<ScriptedRenderView> view(new ScriptedRenderView);
        m_view = view.get();
        m_adapter.reset(new QuorDocumentRenderAdapter(std::move(view)));
        m_plugin = boost::make_shared<SelectionPluginQuor>(m_adapter.get());
    }

    ScriptedRenderView *m_view;
    // Declared before m_plugin so that it is destroyed after it: the plugin was given a raw
    // pointer to the adapter.
    std::unique_ptr<QuorDocumentRenderAdapter> m_adapter;
    boost::shared_ptr<SelectionPluginQuor> m_plugin;
    const GLESPlugin::TimePoint m_now = boost::chrono::steady_clock::now();
};

TEST_F(SelectionPluginTest, NamedTakesNoInputAndNeverAsksForAFrame)
{
    EXPECT_EQ(m_plugin->getName(), "SelectionPluginQuor");
    EXPECT_TRUE(m_plugin->execute(boost::any(5)).empty());
    EXPECT_TRUE(m_plugin->isGLES());
    EXPECT_FALSE(m_plugin->UIStartTransaction(10, 10, UIData::Touch));
    EXPECT_FALSE(m_plugin->UISendEvent(boost::shared_ptr<Vesk::Core::UIHandle>(), UIData()));
    m_plugin->UIEndTransaction(boost::shared_ptr<Vesk::Core::UIHandle>());
    EXPECT_FALSE(m_plugin->needsRedraw(m_now));
    m_plugin->initGC();
    m_plugin->finalizeGC();
    EXPECT_EQ(m_view->topElementsCalls, 0);
}

TEST_F(SelectionPluginTest, CoversTheHostAfterEverySizeChange)
{
    const Rect25D sizes[] = {Rect25D(0, 0, 800, 600, 0), Rect25D(-5, 7, 1024, 768, 3)};
    for (const Rect25D &host : sizes) {
        m_plugin->hostSizeChanged(host);
        EXPECT_EQ(m_plugin->getRect(), host);
        EXPECT_FALSE(m_plugin->needsRedraw(m_now));
    }
}

TEST_F(SelectionPluginTest, EachFrameDrawsTheTopElementsOnce)
{
    m_view->topElementsResult = quor::kResultFailure;  // not looked at
    for (int frame = 1; frame <= 3; ++frame) {
        m_plugin->drawFrame(m_now);
        EXPECT_EQ(m_view->topElementsCalls, frame);
    }
}

TEST_F(SelectionPluginTest, InEditModeABusyLockSkipsTheTopLayerInsteadOfWaiting)
{
    m_adapter->setEditMode(true);
    std::promise<void> held, release;
    std::thread holder([&]() {
        boost::lock_guard<boost::recursive_mutex> hold(m_adapter->lock());
        held.set_value();
        release.get_future().wait();
    });
    // Without this wait drawFrame could run before the holder has the lock, and would then draw
    // normally.
    held.get_future().wait();
    testing::internal::CaptureStdout();
    // The lock is released after this call returns, so a drawFrame that waited for it would hang
    // here.
    m_plugin->drawFrame(m_now);
    std::string printed = testing::internal::GetCapturedStdout();
    release.set_value();
    holder.join();
    EXPECT_EQ(m_view->topElementsCalls, 0);
    EXPECT_NE(printed.find("renderTopElements QUORR Locked"), std::string::npos) << printed;

    // Edit mode is still on but the lock is free, so the count goes from 0 to 1.
    m_plugin->drawFrame(m_now);
    EXPECT_EQ(m_view->topElementsCalls, 1);
}

}  // namespace
