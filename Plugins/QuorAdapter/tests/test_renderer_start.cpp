// The adapter's start of the renderer: the four calls, the family record, queued bundles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "RendererStart.h"
#include "services/testing/FakeServices.h"

using ::testing::_;
using ::testing::InSequence;
using ::testing::Return;
using ::testing::StrEq;
using Vesk::Plugin::QuorRendererLibrary;

namespace {

class RendererStartTest : public ::testing::Test {
protected:
    void TearDown() override { QuorRendererLibrary::stop(); }
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
};

TEST_F(RendererStartTest, StartsWithGeorgiaAndLoadsQueuedBundlesAfterwards)
{
    QuorRendererLibrary::addBundle("early.dat");
    {
        InSequence order;
        EXPECT_CALL(fakes.resources, setCacheLimits(64 << 20, 64 << 20));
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
    QuorRendererLibrary::addBundle("late.dat");
}

TEST_F(RendererStartTest, AFailedFontCallLeavesItUnstartedAndBundlesQueued)
{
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
    ON_CALL(fakes.fonts, addGlobalFonts(_, _)).WillByDefault(Return(1001));
    ON_CALL(fakes.fonts, setDefaultFont(_)).WillByDefault(Return(1001));
    ON_CALL(fakes.fonts, setFallbackFonts(_, _, _, _)).WillByDefault(Return(1001));
    EXPECT_CALL(fakes.content, openResourceBundle(StrEq("queued.dat"))).WillOnce(Return(true));
    EXPECT_TRUE(QuorRendererLibrary::start());
    EXPECT_TRUE(QuorRendererLibrary::isStarted());
}

}  // namespace
