// hyphenateWord over the layout's character records (lower-casing, UTF-8 and the marks)
// beside hnj_hyphen_hyphenate2 on the same words already lower-cased, with one dictionary.
#include <benchmark/benchmark.h>

#include <hyphen.h>

#include <memory>
#include <string>
#include <vector>

#include "render/container/TextLayout.h"
#include "render/text/hyphen/Hyphenator.h"
#include "render/text/hyphen/tests/DictionaryFileLines.h"

namespace {

const char *const kWords[] = {"Hyphenation", "dictionary",  "extraordinary", "information", "representation",
                              "bibliography", "communication", "responsibility", "international", "mathematics",
                              "photograph",   "understanding", "development",    "environment",   "organization"};

HyphenDict *loadEnglish()
{
    quor_test::DictionaryFileLines lines(std::string(QUOR_HYPHEN_DICTIONARY_DIR) + "/hyph_en");
    return quor::parseHyphenDictionary(lines);
}

void BM_HyphenateWord(benchmark::State &state)
{
    quor::PatternHyphenator en(loadEnglish());
    if (!en.hasDictionary()) {
        state.SkipWithError("no dictionary");
        return;
    }
    std::vector<std::vector<quor::CharRecord>> words;
    for (const char *w : kWords) {
        std::vector<quor::CharRecord> chars;
        for (const char *p = w; *p; ++p) {
            quor::CharRecord c;
            c.codePoint = *p;
            chars.push_back(c);
        }
        words.push_back(chars);
    }
    for (auto _ : state) {
        for (const auto &w : words) {
            const quor::CharRecord *start = w.data();
            auto marks = quor::PatternHyphenator::hyphenateWord(&en, nullptr, start, w.data() + w.size(), 1);
            benchmark::DoNotOptimize(marks);
        }
    }
}
BENCHMARK(BM_HyphenateWord);

void BM_LibhyphenHyphenate2(benchmark::State &state)
{
    HyphenDict *en = loadEnglish();
    if (!en) {
        state.SkipWithError("no dictionary");
        return;
    }
    std::vector<std::string> words;
    for (const char *w : kWords) {
        std::string lower(w);
        for (char &c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        words.push_back(lower);
    }
    std::vector<char> hyphens(64);
    for (auto _ : state) {
        for (const std::string &w : words) {
            char **rep = nullptr;
            int *pos = nullptr;
            int *cut = nullptr;
            hnj_hyphen_hyphenate2(en, w.data(), static_cast<int>(w.size()), hyphens.data(), nullptr, &rep, &pos, &cut);
            benchmark::DoNotOptimize(hyphens.data());
        }
    }
    hnj_hyphen_free(en);
}
BENCHMARK(BM_LibhyphenHyphenate2);

}  // namespace
