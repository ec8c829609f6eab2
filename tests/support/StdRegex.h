// <regex> for tests. GCC 12 reports "may be used uninitialized" inside libstdc++'s own regex
// automaton (a moved std::function in _State) wherever a pattern is compiled; silenced for
// that header only.
#ifndef FOLIMOR_TEST_STDREGEX_H
#define FOLIMOR_TEST_STDREGEX_H

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif

#endif
