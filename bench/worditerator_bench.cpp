// Words of a book of 1000 text structures of about 100 words each, walked forward and
// backward by the document word iterator, beside a plain ICU word-break loop over the same
// paragraphs (segments that ICU counts as words). Each reports words per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "BookContent.h"
#include "BookFactory.h"
#include "ContentIterator.h"
#include "DocumentWordIterator.h"
#include "IDigitalBook.h"
#include "IReadingOrder.h"
#include "Paragraph.h"
#include "TestTempDir.h"

namespace {

using namespace quorsdk;

const int kStructures = 1000;
const int kWordsPerStructure = 100;

std::string structureText(std::mt19937 &random)
{
    // The soft hyphen word is split into two literals because a hex escape takes in all hex digits
    // that follow, and the e of "enated" would join the AD.
    static const char *const vocabulary[] = {"the", "reading", "order", "of", "a", "book", "walks", "every",
                                             "structure", "in", "turn,", "and", "words", "(sometimes)", "end.",
                                             "hyph\xC2\xAD" "enated", "caf\xC3\xA9", "well-known", "text;", "page"};
    // Both ends are included, so 0 to 19 covers the 20 vocabulary entries; the upper bound must
    // follow a change to the list.
    std::uniform_int_distribution<int> pick(0, 19);
    std::string out;
    for (int w = 0; w < kWordsPerStructure; ++w) {
        // No separator goes before word 0. Before word 50 come two characters, a backslash and an
        // r, an escape inside the book text, which puts words 0 to 49 and 50 to 99 in separate
        // paragraphs.
        if (w)
            out += w == kWordsPerStructure / 2 ? "\\r" : " ";  // two paragraphs
        out += vocabulary[pick(random)];
    }
    return out;
}

struct Book {
    Book()
    {
        BookFactory::initialize();
        // A fixed seed gives the same text on each run, so timings can be compared.
        std::mt19937 random(7);
        std::string entities = "ZunaroDigitalBook\nsection::{section_name:s1, page_templates:[{ulx_id:t1, content_list:[";
        for (int i = 0; i < kStructures; ++i)
            entities += "{ulx_id:p" + std::to_string(i) + ", type:text, content_list:[\"" + structureText(random) + "\"]}, ";
        entities += "]}]}\ndocument_data::{reading_orders:[{reading_order_name:default, sections:[s1]}]}\n";
        std::string path = dir.file("book.ion");
        folimor_test::TempDir::write(path, entities);
        // A failed open leaves content null and paragraphs empty, which the benchmarks test before
        // their loops and then skip.
        if (BookFactory::openTextBook(path.c_str(), book) != 0)
            return;
        SharedPtr<IBookContent> c;
        book->getBookContent(c);
        content = c;
        static_cast<BookContent *>(c.get())->getDefaultReadingOrder(order);
        // The same paragraphs for the plain loop.
        SharedPtr<IContentIterator> structures;
        // The paragraph bytes are copied out here, so that the plain loop's timing holds no book
        // access.
        ContentIterator::createForReadingOrder(book.get(), order, structures);
        for (SharedPtr<IStructure> s = structures->current(); s; s = structures->next())
            for (const SharedPtr<__Paragraph> &p : s->getParagraphs())
                paragraphs.emplace_back(reinterpret_cast<const char *>(p->data()), p->getLength());
    }
    folimor_test::TempDir dir{"folimor-wordbench"};
    SharedPtr<IDigitalBook> book;
    SharedPtr<IBookContent> content;
    SharedPtr<IReadingOrder> order;
    std::vector<std::string> paragraphs;
};

Book &book()
{
    // Built on the first call and shared by the benchmarks; each calls book() before its timed
    // loop, which keeps parsing out of the measurement.
    static Book b;
    return b;
}

void BM_DocumentWordsForward(benchmark::State &state)
{
    SharedPtr<IWordIterator> it;
    if (!book().content || book().content->createWordIterator(book().order, it, 2) != 0) {
        state.SkipWithError("no book");
        return;
    }
    int64_t words = 0;
    for (auto _ : state) {
        // The pass before ran the iterator to its end, so each pass has to go back to the start to
        // find the words again.
        it->moveToFirst();
        SharedPtr<IWord> w;
        while (it->next(w) == 0) ++words;
    }
    // The count adds up over all passes, so it is divided by them here: 3 passes totalling 300
    // give 100. The rate below takes the undivided total, which the library divides by time.
    state.counters["words"] = benchmark::Counter(static_cast<double>(words) / state.iterations());
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DocumentWordsForward)->Unit(benchmark::kMillisecond);

void BM_DocumentWordsBackward(benchmark::State &state)
{
    SharedPtr<IWordIterator> it;
    if (!book().content || book().content->createWordIterator(book().order, it, 2) != 0) {
        state.SkipWithError("no book");
        return;
    }
    int64_t words = 0;
    for (auto _ : state) {
        it->moveToLast();
        SharedPtr<IWord> w;
        while (it->previous(w) == 0) ++words;
    }
    state.counters["words"] = benchmark::Counter(static_cast<double>(words) / state.iterations());
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DocumentWordsBackward)->Unit(benchmark::kMillisecond);

void BM_PlainICUWordBreak(benchmark::State &state)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createWordInstance(icu::Locale("en"), status));
    if (U_FAILURE(status) || book().paragraphs.empty()) {
        state.SkipWithError("no break iterator or no paragraphs");
        return;
    }
    int64_t words = 0;
    for (auto _ : state) {
        for (const std::string &p : book().paragraphs) {
            // The string has to outlive the inner loop, as the break iterator refers to it rather
            // than copying it.
            icu::UnicodeString text = icu::UnicodeString::fromUTF8(p);
            breaks->setText(text);
            breaks->first();
            // Each next() ends one segment and the rule status describes it; spaces and
            // punctuation have UBRK_WORD_NONE. "turn, page" has four segments, two of them words,
            // and adds 2.
            while (breaks->next() != icu::BreakIterator::DONE)
                if (breaks->getRuleStatus() != UBRK_WORD_NONE)
                    ++words;
        }
    }
    state.counters["words"] = benchmark::Counter(static_cast<double>(words) / state.iterations());
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainICUWordBreak)->Unit(benchmark::kMillisecond);

}  // namespace
