// The adapter's start of the renderer: the four calls, the family record, queued bundles,
// and the answers and failures that leave it unstarted or count as started.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "RendererStart.h"
#include "services/testing/FakeServices.h"

using ::testing::_;
using ::testing::InSequence;
using ::testing::Return;
using ::testing::StrEq;
using Vesk::Plugin::QuorRendererLibrary;

namespace {

// Each test drives the renderer through these fakes. QuorRendererLibrary is reached by static
// calls, so whether it is started outlives a single test.
class RendererStartTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the renderer is stopped while the fakes
    // still exist and the next test begins unstarted.
    void TearDown() override { QuorRendererLibrary::stop(); }
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
};

// Follows one whole start: cache limits, font record, default font, fallback fonts, then the
// bundle that was waiting.
TEST_F(RendererStartTest, StartsWithGeorgiaAndLoadsQueuedBundlesAfterwards)
{
    QuorRendererLibrary::addBundle("early.dat");
    {
        // Orders the calls across three different fakes. Opening early.dat before the fallback
        // fonts are set would break the sequence and fail the test.
        InSequence order;
        EXPECT_CALL(fakes.resources, setCacheLimits(64 << 20, 64 << 20));
        // The record is checked inside the call, while the pointer handed to addGlobalFonts is
        // certain to be valid.
        EXPECT_CALL(fakes.fonts, addGlobalFonts(_, 1)).WillOnce([](const quor::FontFamilyRecord *r, int32_t) {
            EXPECT_EQ(r->familyName(), "Georgia");
            EXPECT_EQ(r->attributes[0], 350);
            EXPECT_EQ(r->attributes[1], 350);
            EXPECT_EQ(r->attributes[2], 350);
            EXPECT_EQ(r->aliasCount(), 1);
            EXPECT_STREQ(r->aliases[0], "Georgia");
            EXPECT_EQ(r->flag, 1);
            return 1001;
        });
        EXPECT_CALL(fakes.fonts, setDefaultFont(StrEq("Georgia"))).WillOnce(Return(1001));
        EXPECT_CALL(fakes.fonts, setFallbackFonts(5, 34, _, 1)).WillOnce(Return(1001));
        EXPECT_CALL(fakes.content, openResourceBundle(StrEq("early.dat"))).WillOnce(Return(true));
        EXPECT_CALL(fakes.content, openResourceBundle(StrEq("late.dat"))).WillOnce(Return(true));
    }
    EXPECT_TRUE(QuorRendererLibrary::start());
    EXPECT_TRUE(QuorRendererLibrary::isStarted());
    // No second start follows, so this bundle has to be opened without one, and after early.dat.
    QuorRendererLibrary::addBundle("late.dat");
}

TEST_F(RendererStartTest, AFailedFontCallLeavesItUnstartedAndBundlesQueued)
{
    // The earlier font calls answer 1001 so that the start gets as far as setFallbackFonts, whose
    // 1017 is the refusal under test.
    ON_CALL(fakes.fonts, addGlobalFonts(_, _)).WillByDefault(Return(1001));
    ON_CALL(fakes.fonts, setDefaultFont(_)).WillByDefault(Return(1001));
    EXPECT_CALL(fakes.fonts, setFallbackFonts(_, _, _, _)).WillOnce(Return(1017));
    EXPECT_CALL(fakes.content, openResourceBundle(_)).Times(0);
    QuorRendererLibrary::addBundle("queued.dat");
    EXPECT_FALSE(QuorRendererLibrary::start());
    EXPECT_FALSE(QuorRendererLibrary::isStarted());

    // the next start begins again and loads the queued bundle
    ::testing::Mock::VerifyAndClearExpectations(&fakes.fonts);
    ::testing::Mock::VerifyAndClearExpectations(&fakes.content);
    // Clearing the expectations keeps the ON_CALL defaults. The one that matters here is
    // setFallbackFonts, which so far had only its single refusal and now answers 1001.
    ON_CALL(fakes.fonts, addGlobalFonts(_, _)).WillByDefault(Return(1001));
    ON_CALL(fakes.fonts, setDefaultFont(_)).WillByDefault(Return(1001));
    ON_CALL(fakes.fonts, setFallbackFonts(_, _, _, _)).WillByDefault(Return(1001));
    EXPECT_CALL(fakes.content, openResourceBundle(StrEq("queued.dat"))).WillOnce(Return(true));
    EXPECT_TRUE(QuorRendererLibrary::start());
    EXPECT_TRUE(QuorRendererLibrary::isStarted());
}

}  // namespace

namespace {

// Tests call answerSuccess first and then override single answers with EXPECT_CALL, whose action
// takes precedence over an ON_CALL default.
class RendererStartAnswersTest : public RendererStartTest {
protected:
    void answerSuccess()
    {
        ON_CALL(fakes.fonts, addGlobalFonts(_, _)).WillByDefault(Return(1001));
        ON_CALL(fakes.fonts, setDefaultFont(_)).WillByDefault(Return(1001));
        ON_CALL(fakes.fonts, setFallbackFonts(_, _, _, _)).WillByDefault(Return(1001));
    }
    // A and B queued, then loaded in that order by the start.
    void expectQueuedLoadedInOrder()
    {
        // The sequence object has to live only while the expectations are set; they stay ordered
        // after it is gone.
        InSequence order;
        EXPECT_CALL(fakes.content, openResourceBundle(StrEq("A"))).WillOnce(Return(true));
        EXPECT_CALL(fakes.content, openResourceBundle(StrEq("B"))).WillOnce(Return(true));
    }
};

TEST_F(RendererStartAnswersTest, ARendererAlreadyUpCountsAsStarted)
{
    answerSuccess();
    quor::LibraryConfig config{};
    // Brings the renderer up directly, so that start meets one it did not bring up itself.
    ASSERT_EQ(quor::initialize(&config), 1001);
    QuorRendererLibrary::addBundle("A");
    QuorRendererLibrary::addBundle("B");
    expectQueuedLoadedInOrder();
    EXPECT_CALL(fakes.resources, setCacheLimits(_, _)).Times(0);  // initialize answered 1011
    EXPECT_TRUE(QuorRendererLibrary::start());
    EXPECT_TRUE(QuorRendererLibrary::isStarted());
}

TEST_F(RendererStartAnswersTest, GeorgiaAlreadyTheDefaultCountsAsSuccess)
{
    answerSuccess();
    // 1011 differs from the usual 1001, yet the start must go on: A and B are still opened and
    // start returns true.
    EXPECT_CALL(fakes.fonts, setDefaultFont(StrEq("Georgia"))).WillOnce(Return(1011));
    QuorRendererLibrary::addBundle("A");
    QuorRendererLibrary::addBundle("B");
    expectQueuedLoadedInOrder();
    EXPECT_TRUE(QuorRendererLibrary::start());
}

TEST_F(RendererStartAnswersTest, EachRefusedStepKeepsTheBundlesForTheNextStart)
{
    enum Step { kRegister, kDefault, kFallback };
    // Each row refuses one font step with one code. The default font step appears twice, with 1013
    // and 1005, because unlike 1011 these must fail the start.
    const struct {
        Step step;
        quor::ResultCode answer;
    } cases[] = {{kRegister, 1014}, {kDefault, 1013}, {kDefault, 1005}, {kFallback, 1017}};
    // Queued once for all rows: after four refused starts both must still be waiting, in order,
    // and be opened a single time.
    QuorRendererLibrary::addBundle("A");
    QuorRendererLibrary::addBundle("B");
    for (const auto &c : cases) {
        // Adds the row's code to a failure message, which otherwise would not tell which pass of
        // the loop failed.
        SCOPED_TRACE(c.answer);
        answerSuccess();
        if (c.step == kRegister) EXPECT_CALL(fakes.fonts, addGlobalFonts(_, _)).WillOnce(Return(c.answer));
        if (c.step == kDefault) EXPECT_CALL(fakes.fonts, setDefaultFont(_)).WillOnce(Return(c.answer));
        if (c.step == kFallback) EXPECT_CALL(fakes.fonts, setFallbackFonts(_, _, _, _)).WillOnce(Return(c.answer));
        EXPECT_CALL(fakes.content, openResourceBundle(_)).Times(0);
        EXPECT_FALSE(QuorRendererLibrary::start());
        EXPECT_FALSE(QuorRendererLibrary::isStarted());
        ::testing::Mock::VerifyAndClearExpectations(&fakes.fonts);
        ::testing::Mock::VerifyAndClearExpectations(&fakes.content);
    }
    answerSuccess();
    expectQueuedLoadedInOrder();
    // Shows that the refused starts did not leave the renderer up: in
    // ARendererAlreadyUpCountsAsStarted, one that is up gets no such call.
    EXPECT_CALL(fakes.resources, setCacheLimits(64 << 20, 64 << 20));  // begun afresh
    EXPECT_TRUE(QuorRendererLibrary::start());
}

TEST_F(RendererStartAnswersTest, ARefusalWhileAlreadyUpLeavesTheRendererUpAndRetries)
{
    answerSuccess();
    quor::LibraryConfig config{};
    ASSERT_EQ(quor::initialize(&config), 1001);
    EXPECT_CALL(fakes.fonts, setFallbackFonts(_, _, _, _)).WillOnce(Return(1017));
    // A failed start must not take down a renderer that it found already up. The expectation is
    // cleared right after this start, so it does not cover the stop in TearDown.
    EXPECT_CALL(fakes.resources, destroyCacheManager()).Times(0);
    EXPECT_FALSE(QuorRendererLibrary::start());
    ::testing::Mock::VerifyAndClearExpectations(&fakes.fonts);
    ::testing::Mock::VerifyAndClearExpectations(&fakes.resources);
    answerSuccess();
    EXPECT_TRUE(QuorRendererLibrary::start());
}

TEST_F(RendererStartAnswersTest, AThrowingStartIsReportedUndoneAndRetried)
{
    answerSuccess();
    // The return type is spelled out because a lambda that only throws would be deduced as void,
    // which does not fit a mock returning int32_t.
    EXPECT_CALL(fakes.fonts, initialize()).WillOnce([]() -> int32_t { throw std::runtime_error("no fonts"); });
    EXPECT_CALL(fakes.resources, destroyCacheManager()).Times(1);  // what began is shut down
    QuorRendererLibrary::addBundle("A");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(QuorRendererLibrary::start());
    // Compared as a whole, so the exception's text must appear in the message and nothing else may
    // be printed.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR:  Renderer start-up failed: no fonts\n");
    EXPECT_FALSE(QuorRendererLibrary::isStarted());
    ::testing::Mock::VerifyAndClearExpectations(&fakes.fonts);
    ::testing::Mock::VerifyAndClearExpectations(&fakes.resources);

    // the lock was given back and the next start begins afresh
    EXPECT_CALL(fakes.content, openResourceBundle(StrEq("A"))).WillOnce(Return(true));
    // The throwing expectation on initialize was cleared above, while the 1001 answers from
    // answerSuccess still hold, so this start can succeed.
    EXPECT_TRUE(QuorRendererLibrary::start());
}

// The failure of one bundle has to be contained: B is opened after A has thrown, and start still
// returns true.
TEST_F(RendererStartAnswersTest, AThrowingBundleLeavesTheOthersLoading)
{
    answerSuccess();
    QuorRendererLibrary::addBundle("A");
    QuorRendererLibrary::addBundle("B");
    {
        InSequence order;
        EXPECT_CALL(fakes.content, openResourceBundle(StrEq("A")))
            .WillOnce([](const char *) -> bool { throw std::runtime_error("torn"); });
        EXPECT_CALL(fakes.content, openResourceBundle(StrEq("B"))).WillOnce(Return(true));
    }
    EXPECT_TRUE(QuorRendererLibrary::start());
}

}  // namespace
