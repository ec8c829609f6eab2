// Input transactions of the adapter plug-in: which reader events reach the renderer.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include "PluginHostFakes.h"
#include "QuorAdapter.h"
#include "QuorDocumentRenderAdapter.h"

using Vesk::Core::UIData;
using Vesk::Core::UIHandle;
using Vesk::Plugin::QuorAdapter;
using Vesk::Plugin::QuorDocumentRenderAdapter;
using Vesk::Plugin::UIHandleQuor;
using quor_adapter_test::RecordingRenderView;
using quor_adapter_test::SentEvent;

namespace {

// A datum of a kind at (x, y) with a delta and two scale values.
UIData datum(int32_t kind, float x = 0, float y = 0, float dx = 0, float dy = 0, float scale = 1, float second = 1)
{
    // Fixes the type to Touch. The omitted arguments leave a zero delta and both scales at 1:
    // datum(9, 5, 6, 300, -20) is kind 9 at (5, 6) with delta (300, -20).
    return UIData(UIData::Touch, kind, x, y, 0, dx, dy, scale, second);
}

// Each test gets a new plug-in whose render adapter draws into a recording view, so what the
// plug-in forwards can be read back from m_view->sent().
class InputTransactionTest : public ::testing::Test {
protected:
    InputTransactionTest()
    {
        std::unique_ptr<RecordingRenderView> view(new RecordingRenderView);
        // The raw pointer has to be taken before the move below, which leaves view empty.
        m_view = view.get();
        m_plugin = boost::make_shared<QuorAdapter>();
        // The document is null, as these tests exercise only the input path.
        m_plugin->initializeAdapter(std::shared_ptr<quor::IDocument>(), new QuorDocumentRenderAdapter(std::move(view)));
    }
    std::vector<int32_t> types()
    {
        std::vector<int32_t> out;
        for (const SentEvent &e : m_view->sent()) out.push_back(e.type);
        return out;
    }
    // Runs one transaction at (3, 4) with the data; the answers of UISendEvent.
    std::vector<bool> run(const std::vector<UIData> &data)
    {
        // The start itself sends the touch to the renderer, so a recorded sequence begins with
        // type 1 before any datum.
        boost::shared_ptr<UIHandle> handle = m_plugin->UIStartTransaction(3, 4, UIData::Touch);
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // this method returns a vector.
        EXPECT_TRUE(handle);
        std::vector<bool> answers;
        // One answer per datum, in order; the start and the end add none.
        for (const UIData &d : data) answers.push_back(m_plugin->UISendEvent(handle, d));
        m_plugin->UIEndTransaction(handle);
        return answers;
    }

    // Not owned: the view was moved into the render adapter, so this pointer is usable only while
    // that adapter lives.
    RecordingRenderView *m_view = nullptr;
    boost::shared_ptr<QuorAdapter> m_plugin;
};

TEST_F(InputTransactionTest, OnlyTouchTransactionsAreTaken)
{
    // A refused start gives a null handle and sends no touch.
    EXPECT_FALSE(m_plugin->UIStartTransaction(3, 4, static_cast<UIData::TransactionType>(2)));
    EXPECT_FALSE(m_plugin->UIStartTransaction(3, 4, static_cast<UIData::TransactionType>(0)));
    EXPECT_TRUE(m_view->sent().empty());

    m_view->eventResult = false;  // taken even when the renderer ignores the touch
    boost::shared_ptr<UIHandle> handle = m_plugin->UIStartTransaction(3, 4, UIData::Touch);
    ASSERT_TRUE(boost::dynamic_pointer_cast<UIHandleQuor>(handle));
    // No datum has been sent yet, so the last kind is still 0.
    EXPECT_EQ(boost::dynamic_pointer_cast<UIHandleQuor>(handle)->lastKind(), 0);
}

TEST_F(InputTransactionTest, EachSequenceReachesTheRendererAsTheseEvents)
{
    // Data kinds and renderer event types are numbered differently: a drag is kind 1 but type 7, a
    // click kind 5 but type 3. The closing 6 is the release sent by the end of the transaction,
    // and it depends on the last known kind: it follows a bare touch, a drag or a hold, but not a
    // click, swipe or pinch. So drag then click gives 1, 7, 3, while click then drag gives 1, 3,
    // 7, 6.
    const struct {
        const char *name;
        std::vector<UIData> data;
        std::vector<int32_t> types;
    } cases[] = {
        {"touch, end", {}, {1, 6}},
        {"touch, drag, drag, end", {datum(1, 5, 6, 1, 2), datum(1, 7, 8, 2, 2)}, {1, 7, 7, 6}},
        {"touch, click, end", {datum(5, 5, 6)}, {1, 3}},
        {"touch, unconfirmed click, end", {datum(6, 5, 6)}, {1, 2}},
        {"touch, double click, end", {datum(7, 5, 6)}, {1, 4}},
        {"touch, hold, end", {datum(8, 5, 6)}, {1, 5, 6}},
        {"touch, swipe, end", {datum(9, 5, 6, 300, -20)}, {1, 8}},
        {"touch, pinch, end", {datum(3, 5, 6, 0, 0, 1.5f)}, {1, 9}},
        {"touch, pinch-swipe, end", {datum(4, 5, 6, 0, 0, 1.5f, 0.25f)}, {1, 10}},
        {"touch, drag, click, end", {datum(1, 5, 6), datum(5, 5, 6)}, {1, 7, 3}},
        {"touch, click, drag, end", {datum(5, 5, 6), datum(1, 5, 6)}, {1, 3, 7, 6}},
        {"touch, kind 2, end", {datum(2, 5, 6)}, {1, 6}},
        {"touch, kinds 0, 10, -1, end", {datum(0), datum(10), datum(-1)}, {1, 6}},
        {"touch, hold, kind 2, end", {datum(8, 5, 6), datum(2, 5, 6)}, {1, 5, 6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one recorder, so each must start from an empty list.
        m_view->clear();
        run(c.data);
        EXPECT_EQ(types(), c.types);
    }
}

TEST_F(InputTransactionTest, EventsCarryThePointDeltaCountAndScales)
{
    // Five data and the opening touch make six events; the swipe comes last, so no release
    // follows.
    run({datum(1, 5, 6, 1.25f, -2.5f), datum(7, 9, 10), datum(3, 11, 12, 0, 0, 1.5f),
         datum(4, 13, 14, 0, 0, 0.75f, 0.25f), datum(9, 15, 16, 300, -20)});
    std::vector<SentEvent> sent = m_view->sent();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].x, 3);
    EXPECT_EQ(sent[0].y, 4);
    EXPECT_EQ(sent[1].x, 5);
    EXPECT_EQ(sent[1].dx, 1.25f);
    EXPECT_EQ(sent[1].dy, -2.5f);
    EXPECT_EQ(sent[2].type, 4);
    EXPECT_EQ(sent[2].clicks, 2);
    EXPECT_EQ(sent[2].x, 9);
    // The fractions used here are exact in binary, so comparing with EXPECT_EQ is sound even
    // between float and double.
    EXPECT_EQ(sent[3].scale, 1.5);
    EXPECT_EQ(sent[3].y, 12);
    EXPECT_EQ(sent[4].scale, 0.75);
    EXPECT_EQ(sent[4].scale2, 0.25);
    EXPECT_EQ(sent[5].dx, 300);
    EXPECT_EQ(sent[5].dy, -20);
}

TEST_F(InputTransactionTest, ASingleClickCountsOnceAndTheReleaseIsAtTheOrigin)
{
    run({datum(5, 5, 6)});
    ASSERT_EQ(m_view->sent().size(), 2u);
    EXPECT_EQ(m_view->sent()[1].clicks, 1);
    EXPECT_EQ(m_view->sent()[1].type, 3);

    m_view->clear();
    // A hold is followed by a release, which lands at (0, 0) rather than at the hold's (5, 6):
    // ending a transaction passes only the handle, no point.
    run({datum(8, 5, 6)});
    ASSERT_EQ(m_view->sent().size(), 3u);
    EXPECT_EQ(m_view->sent()[2].x, 0);
    EXPECT_EQ(m_view->sent()[2].y, 0);
}

TEST_F(InputTransactionTest, TheAnswerIsTheRenderersAndUnknownKindsAreDeclined)
{
    m_view->eventResult = true;
    // Kinds 2 and 42 are answered false although the renderer would say true, since nothing is
    // sent for them.
    EXPECT_EQ(run({datum(1), datum(2), datum(42)}), std::vector<bool>({true, false, false}));
    m_view->eventResult = false;
    EXPECT_EQ(run({datum(1), datum(5)}), std::vector<bool>({false, false}));
}

TEST_F(InputTransactionTest, UnknownKindsLeaveTheLastKindAlone)
{
    // Driven by hand instead of through run(), so that the handle can be inspected between data.
    boost::shared_ptr<UIHandle> handle = m_plugin->UIStartTransaction(3, 4, UIData::Touch);
    boost::shared_ptr<UIHandleQuor> own = boost::dynamic_pointer_cast<UIHandleQuor>(handle);
    m_plugin->UISendEvent(handle, datum(9));
    EXPECT_EQ(own->lastKind(), 9);
    // If an unknown kind replaced the 9, the end of the transaction would no longer see a swipe
    // and would choose its release wrongly.
    m_plugin->UISendEvent(handle, datum(2));
    m_plugin->UISendEvent(handle, datum(77));
    EXPECT_EQ(own->lastKind(), 9);
}

TEST_F(InputTransactionTest, HandlesOfAnotherKindSendNothing)
{
    // A plain UIHandle is not the plug-in's own handle type; it and the null handle below must be
    // turned away by both calls.
    boost::shared_ptr<UIHandle> foreign = boost::make_shared<UIHandle>();
    EXPECT_FALSE(m_plugin->UISendEvent(foreign, datum(5)));
    m_plugin->UIEndTransaction(foreign);
    EXPECT_FALSE(m_plugin->UISendEvent(boost::shared_ptr<UIHandle>(), datum(1)));
    m_plugin->UIEndTransaction(boost::shared_ptr<UIHandle>());
    EXPECT_TRUE(m_view->sent().empty());
}

TEST_F(InputTransactionTest, WithoutARenderAdapterNothingIsConsumed)
{
    // initializeAdapter is not called here. A transaction can still be started and ended, but its
    // data are answered false.
    QuorAdapter bare;
    boost::shared_ptr<UIHandle> handle = bare.UIStartTransaction(1, 1, UIData::Touch);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(bare.UISendEvent(handle, datum(5)));
    bare.UIEndTransaction(handle);
}

TEST_F(InputTransactionTest, ABusyRendererDeclinesTheDatumAndTheTransactionGoesOn)
{
    std::promise<void> held, release;
    QuorDocumentRenderAdapter &adapter = *m_plugin->getRenderAdapter();
    // The lock is recursive, so holding it on the test's own thread would not make the adapter
    // busy; another thread must own it.
    std::thread holder([&]() {
        boost::lock_guard<boost::recursive_mutex> hold(adapter.lock());
        held.set_value();
        release.get_future().wait();
    });
    // Without this wait the transaction could start before the lock is taken.
    held.get_future().wait();
    ::testing::internal::CaptureStdout();
    // Start, send and end must all return while the lock is held: it is released only after them,
    // so a call that waited for it would hang the test.
    boost::shared_ptr<UIHandle> handle = m_plugin->UIStartTransaction(3, 4, UIData::Touch);
    const bool consumed = m_plugin->UISendEvent(handle, datum(5));
    m_plugin->UIEndTransaction(handle);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // Must precede the join, as the holder waits for it. Both come before the checks, so the
    // thread is finished whatever they find.
    release.set_value();
    holder.join();
    EXPECT_TRUE(handle);
    EXPECT_FALSE(consumed);
    // The touch and the release are dropped as well as the click, yet the handle was given out.
    EXPECT_TRUE(m_view->sent().empty());
    EXPECT_NE(printed.find("handleEvent QUORR Locked"), std::string::npos) << printed;
}

}  // namespace
