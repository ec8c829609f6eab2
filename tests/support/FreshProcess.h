// Runs part of a test in a new process of the same test program.
//
// For cases about state a process sets only once (the first call of a setting, a table
// that is only ever added to): the program is started again for just the current case,
// which runs BODY there. The child's failures are printed (as "[  DEATH   ]" lines) and
// fail the case here; so does anything the sanitizers report when the child exits.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace folimor_test {

// In the new process: runs BODY, prints its failures and exits, 1 after a failure.
template <class Body>
[[noreturn]] void runBodyAndExit(Body &body)
{
    int failures = 0;
    {
        ::testing::TestPartResultArray results;
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        try {
            body();
        } catch (const std::exception &e) {
            ADD_FAILURE() << "exception: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "unknown exception";
        }
        for (int i = 0; i < results.size(); ++i) {
            const ::testing::TestPartResult &r = results.GetTestPartResult(i);
            if (!r.failed()) continue;
            ++failures;
            std::fprintf(stderr, "%s:%d: Failure\n%s\n", r.file_name() ? r.file_name() : "?", r.line_number(),
                         r.message());
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(failures ? 1 : 0);
}

template <class Body>
void runInFreshProcess(Body body)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // a new exec of the program, not a fork of this process with its state
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runBodyAndExit(body), ::testing::ExitedWithCode(0), "")
        << "the case failed in its own process (its output is above)";
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace folimor_test
