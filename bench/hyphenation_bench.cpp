// hyphenateWord over the layout's character records (lower-casing, UTF-8 and the marks)
// beside hnj_hyphen_hyphenate2 on the same words already lower-cased, with one dictionary.
// Then a German book's first paragraph: what it waits for when the book's dictionary was
// asked for ahead as the book opened (the time from the opening to the paragraph given as
// the argument, in ms, not counted), beside the plain load of that dictionary.
#include <benchmark/benchmark.h>

#include <hyphen.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "render/container/TextLayout.h"
#include "render/text/hyphen/HyphenationSystem.h"
#include "render/text/hyphen/Hyphenator.h"
#include "render/text/hyphen/tests/DictionaryFileLines.h"

namespace {

const char *const kWords[] = {"Hyphenation", "dictionary",  "extraordinary", "information", "representation",
                              "bibliography", "communication", "responsibility", "international", "mathematics",
                              "photograph",   "understanding", "development",    "environment",   "organization"};

HyphenDict *loadDictionaryFile(const char *name)
{
    quor_test::DictionaryFileLines lines(std::string(QUOR_HYPHEN_DICTIONARY_DIR) + "/" + name);
    return quor::parseHyphenDictionary(lines);
}

HyphenDict *loadEnglish() { return loadDictionaryFile("hyph_en"); }

const char *const kGermanWords[] = {"Silbentrennung", "Wörterbuch", "Rechtschreibung", "Bundesregierung",
                                    "Donaudampfschifffahrt", "Geschwindigkeit", "Verantwortung", "Entwicklung",
                                    "Mannschaft", "Übersetzung", "Zusammenarbeit", "Wissenschaft"};

// The paragraph's words as the line filler hands them over.
std::vector<std::vector<quor::CharRecord>> germanParagraph()
{
    std::vector<std::vector<quor::CharRecord>> words;
    for (const char *w : kGermanWords) {
        std::vector<quor::CharRecord> chars;
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(w); *p;) {
            quor::CharRecord c;
            if (*p < 0x80) {
                c.codePoint = *p++;
            } else {
                c.codePoint = ((p[0] & 0x1f) << 6) | (p[1] & 0x3f);
                p += 2;
            }
            chars.push_back(c);
        }
        words.push_back(chars);
    }
    return words;
}

int hyphenateParagraph(const quor::HyphenatorRef &ref, const std::vector<std::vector<quor::CharRecord>> &words)
{
    int marked = 0;
    for (const auto &w : words) {
        const quor::CharRecord *start = w.data();
        marked += ref.hyphenateWord(start, w.data() + w.size(), 1) ? 1 : 0;
    }
    return marked;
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

// Today's first German paragraph without a load ahead: the dictionary's load, then the words.
void BM_GermanDictionaryPlainLoad(benchmark::State &state)
{
    const auto words = germanParagraph();
    for (auto _ : state) {
        quor::HyphenatorRef ref;
        ref.hyphenator = std::make_shared<quor::PatternHyphenator>(loadDictionaryFile("hyph_de"));
        if (!ref.hyphenator->hasDictionary()) {
            state.SkipWithError("no dictionary");
            return;
        }
        benchmark::DoNotOptimize(hyphenateParagraph(ref, words));
    }
}
BENCHMARK(BM_GermanDictionaryPlainLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// The book opens (its language's dictionary asked for ahead), the time to its first layout
// passes uncounted, then the first paragraph asks for the dictionary and hyphenates.
void BM_GermanBookOpenThenFirstParagraph(benchmark::State &state)
{
    const auto words = germanParagraph();
    const auto untilLayout = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<quor::HyphenationSystem> system = std::make_shared<quor::HyphenationSystem>();
        system->setLoaderForTesting([](const char *name) {
            return std::make_shared<quor::PatternHyphenator>(loadDictionaryFile(name));
        });
        const char *de = quor::HyphenationSystem::getDictionaryForLanguage(9, nullptr);
        system->preload(de);
        std::this_thread::sleep_for(untilLayout);
        state.ResumeTiming();
        quor::HyphenatorRef ref = system->getHyphenator(de, nullptr);
        if (!ref || !ref.hyphenator->hasDictionary()) {
            state.SkipWithError("no dictionary");
            return;
        }
        benchmark::DoNotOptimize(hyphenateParagraph(ref, words));
        state.PauseTiming();
        ref = quor::HyphenatorRef();
        system.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GermanBookOpenThenFirstParagraph)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(0)
    ->Arg(300)
    ->Arg(1000);

}  // namespace
