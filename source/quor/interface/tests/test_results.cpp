// Exceptions turned into result codes at interface operations, and the throwing helpers.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "interface/QuorException.h"

namespace {

// Fixes how exceptions and result codes turn into each other, and then how the log level decides
// which lines are printed. translateExceptions maps a thrown exception to a code, while the two
// throwing helpers go the other way and raise a QuorException from a bad code. The log level is
// shared by the whole process, so its tests run in a fixture that clears it.
TEST(ResultCodes, ExceptionsTranslateInHandlerOrder)
{
    // QuorException is itself a runtime_error, so it has to be handled first or its code 12 would
    // become 1005. In the same way invalid_argument has its own 1007, while out_of_range falls to
    // the general 1005.
    struct Case {
        std::function<void()> thrower;
        quor::ResultCode expected;
    } cases[] = {
        {[] { throw QuorException("interface\\Document:71", 12); }, 12},
        {[] { throw QuorException("interface\\Document:71", 1012); }, 1012},
        {[] { throw std::invalid_argument("x"); }, 1007},
        {[] { throw std::bad_alloc(); }, 1006},
        {[] { throw std::runtime_error("x"); }, 1005},
        {[] { throw std::out_of_range("x"); }, 1005},
        {[] {}, 1001},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(quor::translateExceptions([&] {
                      c.thrower();
                      return quor::kResultSuccess;
                  }),
                  c.expected);
    }
}

TEST(ResultCodes, OtherThrownValuesPassThrough)
{
    try {
        // An int is not a std::exception, and there is no catch-all that would turn it into a
        // code.
        quor::translateExceptions([]() -> quor::ResultCode { throw 42; });
        FAIL() << "nothing thrown";
    } catch (int value) {
        EXPECT_EQ(value, 42);
    }
}

TEST(ResultCodes, HelpersThrowWithTheLocationAndCode)
{
    EXPECT_NO_THROW(quor::throwOnError("interface\\Document:71", 0));
    // The helpers disagree on what is good: throwOnError accepts 0, throwUnlessSuccess accepts
    // 1001.
    EXPECT_NO_THROW(quor::throwUnlessSuccess("interface\\Document:71", 1001));
    try {
        quor::throwOnError("interface\\Document:71", 1);
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error &e) {
        // The text is the location alone; the code is reached only through the derived type.
        EXPECT_STREQ(e.what(), "interface\\Document:71");
        EXPECT_EQ(dynamic_cast<const QuorException &>(e).getCode(), 1);
    }
    try {
        quor::throwUnlessSuccess("render\\DocRenderImpl:12", 1003);
        FAIL() << "nothing thrown";
    } catch (const QuorException &e) {
        EXPECT_EQ(e.getCode(), 1003);
    }
}

}  // namespace

#include "interface/Log.h"

namespace {

// Puts the level back to unset when a test ends.
class Log : public ::testing::Test {
protected:
    // Clearing beforehand as well keeps out a level set by an earlier test.
    void SetUp() override { quor::resetLogLevel(); }
    void TearDown() override { quor::resetLogLevel(); }
};

TEST_F(Log, LinesCarryTheirPrefixUnderOneLevel)
{
    ::testing::internal::CaptureStdout();
    quor::setLogLevel(6);
    quor::logError("e %d\n", 1);
    quor::logVerbose("v\n");
    quor::logDebug("d\n");
    // Level 6 printed all three kinds. Level 5 drops verbose but keeps debug, and level 2 leaves
    // only errors.
    quor::setLogLevel(5);
    quor::logVerbose("hidden\n");
    quor::logDebug("d5\n");
    quor::setLogLevel(2);
    quor::logDebug("hidden\n");
    quor::logError("shown\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "QUOR-ERROR:   e 1\nQUOR-VERBOSE: v\nQUOR-DEBUG:   d\nQUOR-DEBUG:   d5\nQUOR-ERROR:   shown\n");
}

TEST_F(Log, UnsetCountsAsTwoAndOnlyZeroToSixAreTaken)
{
    EXPECT_EQ(quor::getLogLevel(), 2);
    ::testing::internal::CaptureStdout();
    quor::logError("error\n");
    quor::logDebug("debug\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "QUOR-ERROR:   error\n");

    quor::setLogLevel(4);
    // Values outside 0 to 6 are ignored and not clamped, so 4 stays.
    quor::setLogLevel(7);
    quor::setLogLevel(-3);
    EXPECT_EQ(quor::getLogLevel(), 4);
    // A level is enabled when the current one is at least as high: 4 fails for 5, while 5 and 6
    // pass.
    EXPECT_FALSE(quor::isLogLevelEnabled(5));
    quor::setLogLevel(5);
    EXPECT_TRUE(quor::isLogLevelEnabled(5));
    quor::setLogLevel(6);
    EXPECT_TRUE(quor::isLogLevelEnabled(5));

    // Zero is a valid level and silences even errors.
    quor::setLogLevel(0);
    ::testing::internal::CaptureStdout();
    quor::logError("silenced\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
