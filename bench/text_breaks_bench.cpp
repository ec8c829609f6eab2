// Word and line-break passes over 100 KB of English held as the paragraph layout's
// character records: the pooled line-break helper, whose ICU iterators read the records in
// place, beside the same ICU iterators over a UTF-16 copy of the records made for each
// pass. Each reports characters per second.
#include <benchmark/benchmark.h>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>
#include <vector>

#include "render/container/TextLayout.h"
#include "render/text/LanguageOptions.h"
#include "render/text/LineBreakHelper.h"

namespace {

// Two benchmarks find word and line boundaries in equal arrays of records, generated before the
// timed loop from one fixed seed. The first binds its array to a helper taken once from the pool
// and analyzes it in each iteration. The second copies the characters into a string in each
// iteration and sets the flag bits itself, in a word pass and then a line pass.
const size_t kTextBytes = 100 * 1024;

// The size is tested only before a separator and a word are added, so the result may run over:
// from 102,399 records, a separator and "well-known" make 102,410.
std::vector<quor::CharRecord> englishRecords()
{
    static const char *const vocabulary[] = {"the", "paragraph", "breaks", "into", "lines", "where", "a", "word",
                                             "ends,", "and", "spaces", "(often)", "follow", "it.", "Hyphens", "well-known",
                                             "text;", "reader's", "page", "\"quoted\""};
    std::mt19937 random(7);
    // Both bounds are inclusive and match the twenty vocabulary entries, so a change to the list
    // needs a change here.
    std::uniform_int_distribution<int> pick(0, 19);
    std::vector<quor::CharRecord> out;
    size_t words = 0;
    while (out.size() < kTextBytes) {
        if (!out.empty()) {
            quor::CharRecord separator;
            // The count rises before the test, so the separator after every 120th word is a
            // newline and the others are spaces.
            separator.codePoint = ++words % 120 == 0 ? '\n' : ' ';
            out.push_back(separator);
        }
        for (const char *c = vocabulary[pick(random)]; *c; ++c) {
            quor::CharRecord record;
            record.codePoint = static_cast<unsigned char>(*c);
            out.push_back(record);
        }
    }
    return out;
}

void BM_BreakPasses_RecordsInPlace(benchmark::State &state)
{
    std::vector<quor::CharRecord> chars = englishRecords();
    quor::LineBreakHelper *helper = quor::LineBreakHelper::acquire(nullptr, quor::LanguageOptions::lookup("en"));
    for (auto _ : state) {
        helper->bind(chars.data(), static_cast<int32_t>(chars.size()));
        helper->analyze();
        benchmark::DoNotOptimize(chars.data());
    }
    quor::LineBreakHelper::release(helper);
    quor::LineBreakHelper::clearPool();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chars.size()));
}
BENCHMARK(BM_BreakPasses_RecordsInPlace)->Unit(benchmark::kMillisecond);

// The same marks, from the same iterators over a UTF-16 string copied from the records.
void BM_BreakPasses_UTF16Copy(benchmark::State &state)
{
    std::vector<quor::CharRecord> chars = englishRecords();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale english("eng");
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(english, status));
    std::unique_ptr<icu::BreakIterator> lines(icu::BreakIterator::createLineInstance(english, status));
    if (U_FAILURE(status)) {
        state.SkipWithError("no ICU break iterators");
        return;
    }
    const int32_t count = static_cast<int32_t>(chars.size());
    for (auto _ : state) {
        icu::UnicodeString text;
        // Asking for the buffer reserves room for count units, and releasing it with length 0
        // keeps that room, so the appends below need not grow the string.
        text.getBuffer(count);
        text.releaseBuffer(0);
        for (const quor::CharRecord &c : chars) text.append(static_cast<char16_t>(c.codePoint));
        words->setText(text);
        // Start of the open run of white space, or -1 when there is none.
        int32_t run = -1;
        int32_t a = words->first();
        for (int32_t b = words->next(); b != icu::BreakIterator::DONE; a = b, b = words->next()) {
            chars[a].flags |= 0x04;
            chars[b - 1].flags |= 0x08;
            if (u_isUWhiteSpace(chars[a].codePoint)) {
                if (run < 0) run = a, chars[a].flags = 0x87;
            } else if (run >= 0) {
                // The run ended at a - 1. A lone space at 3 before a word at 4 has 0x87 and
                // becomes 0x8f; the loop below touches only records strictly inside a longer run.
                chars[a - 1].flags |= 0x8b;
                for (int32_t i = run + 1; i < a - 1; ++i) chars[i].flags = 0x83;
                run = -1;
            }
        }
        // This pass must follow the word pass, whose plain assignments to flags would wipe the
        // bits set here.
        lines->setText(text);
        a = lines->first();
        for (int32_t c = lines->next(); c != icu::BreakIterator::DONE; a = c, c = lines->next()) {
            chars[a].flags |= 0x10;
            // A line ending in a soft hyphen (0xAD) does not get the 0x20 bit.
            if (chars[c - 1].codePoint != 0xAD) chars[c - 1].flags |= 0x20;
            if (chars[c - 1].codePoint >= 0x0A && chars[c - 1].codePoint <= 0x0D) chars[c - 1].flags |= 0x40;
        }
        benchmark::DoNotOptimize(chars.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_BreakPasses_UTF16Copy)->Unit(benchmark::kMillisecond);

}  // namespace
