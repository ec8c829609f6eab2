/*
 * Checks the word iterators, over one structure and over a whole reading order, against small
 * books built as Ion text. Section and Piece lists go through entities() into a book file, open()
 * loads it and fills the shared book, content and reading order, and words() or structureWords()
 * then make the iterator under test. So open() has to run before those two and before sym(), which
 * use these members. Words are compared as plain strings or as Seen records, which add the element
 * and offset of both ends. Iterator calls answer integer codes: 0 for success, 9 when a forward
 * walk has run out, other values for refused arguments and seeks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "BookContent.h"
#include "BookFactory.h"
#include "BookFixtures.h"
#include "ContentIterator.h"
#include "DocumentWordIterator.h"
#include "ICUWordIterator.h"
#include "IDigitalBook.h"
#include "IReadingOrder.h"
#include "SymbolTable.h"

using namespace quorsdk;
using book_test::textBook;

namespace {

// One structure of a test book: its name, its text (empty: none) and further Ion fields.
struct Piece {
    Piece(std::string n, std::string t, std::string f = std::string())
        : name(std::move(n)), text(std::move(t)), fields(std::move(f))
    {
    }
    std::string name;
    std::string text;
    std::string fields;
};

struct Section {
    std::string name;
    std::vector<Piece> pieces;
};

// Quotes text as an Ion string. A carriage return, which parts paragraphs in these books, is
// written as an escape, and quotes and backslashes get a backslash; other bytes, UTF-8 sequences
// included, go through unchanged.
std::string ionString(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

// Counts the bytes that do not have the form 10xxxxxx, so each UTF-8 sequence counts once.
// "hy\xC2\xAD" has four bytes but gives 3, since 0xAD is a continuation byte. The text must be
// valid UTF-8.
int32_t codePointCount(const std::string &text)
{
    int32_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// A null buffer and an empty one both give an empty string, so a comparison cannot tell them
// apart. The length is passed along because the data is not taken to be null-terminated.
std::string textOf(const SharedPtr<SharedUnicodeBuf> &buf)
{
    return buf && !buf->isEmpty() ? std::string(reinterpret_cast<const char *>(buf->data()), buf->getLength())
                                  : std::string();
}

std::string textOf(const SharedPtr<IWord> &word)
{
    SharedPtr<SharedUnicodeBuf> buf;
    word->getText(buf);
    return textOf(buf);
}

// Makes a plain offset position, the kind that offsetOf() reads back and most seeks here use.
Position at(uint32_t element, uint32_t offset)
{
    Position p;
    p.elementId = element;
    p.value.kind = PositionValue::kOffset;
    p.value.tagged.setWord(offset);
    return p;
}

// A position without a word value fails the running test but does not stop it; the answer is then
// the 0 that v started with.
uint32_t offsetOf(const Position &p)
{
    uint32_t v = 0;
    EXPECT_TRUE(valueWord(p.value, v));
    return v;
}

// A word as "text@element:start-element:end".
struct Seen {
    std::string text;
    uint32_t startElement, start, endElement, end;
    // Compares the positions as well as the text, so two walks count as equal only when every word
    // also has the same ends. The forward and backward comparisons rest on this.
    bool operator==(const Seen &o) const
    {
        return text == o.text && startElement == o.startElement && start == o.start && endElement == o.endElement &&
               end == o.end;
    }
};

// Both offsets name characters of the word itself: the end is the last character, not the one
// after it. "hyphen" over p1 and p2 ends at offset 3, the "n" of "phen".
Seen seen(const SharedPtr<IWord> &word)
{
    Position s, e;
    word->getStartPosition(s);
    word->getEndPosition(e);
    return {textOf(word), s.elementId, offsetOf(s), e.elementId, offsetOf(e)};
}

// Content iterator that forwards to another and can refuse seeks to one structure.
class RefusingIterator : public IContentIterator {
public:
    explicit RefusingIterator(const SharedPtr<IContentIterator> &inner) : m_inner(inner) {}
    SharedPtr<IStructure> current() override { return m_inner->current(); }
    bool hasNext() override { return m_inner->hasNext(); }
    // A refused seek answers 13 without calling the inner iterator, which therefore keeps its
    // place. next() and previous() still forward, so the refused structure can be reached by
    // stepping.
    int seek(int32_t id) override { return id == refused ? 13 : m_inner->seek(id); }
    SharedPtr<IStructure> next() override { return m_inner->next(); }
    bool hasPrevious() override { return m_inner->hasPrevious(); }
    SharedPtr<IStructure> previous() override { return m_inner->previous(); }
    int moveToFirst() override { return m_inner->moveToFirst(); }
    int moveToLast() override { return m_inner->moveToLast(); }
    // Symbol id of the structure to refuse. It may be set in the middle of a walk, and the default
    // -1 lets the seeks to named structures through.
    int32_t refused = -1;

private:
    SharedPtr<IContentIterator> m_inner;
};

class WordIteratorTest : public testing::Test {
protected:
    void SetUp() override { BookFactory::initialize(); }
    void TearDown() override
    {
        // The objects opened through the factory are let go before terminate() runs, the book
        // last.
        m_order.reset();
        m_content.reset();
        m_book.reset();
        BookFactory::terminate();
    }

    // Writes each section with one page template, named "t_" plus the section name, that lists the
    // pieces as text structures. A piece with empty text gets no content_list at all; a test that
    // needs a list holding an empty string passes it through the piece's fields. documentFields is
    // pasted in front of reading_orders, so it must end with a comma when not empty.
    std::string entities(const std::vector<Section> &sections, const std::string &documentFields)
    {
        std::string out, names;
        for (const Section &s : sections) {
            out += "section::{section_name:" + s.name + ", page_templates:[{ulx_id:t_" + s.name + ", content_list:[";
            for (const Piece &p : s.pieces) {
                out += "{ulx_id:" + p.name + ", type:text";
                if (!p.text.empty())
                    out += ", content_list:[" + ionString(p.text) + "]";
                if (!p.fields.empty())
                    out += ", " + p.fields;
                out += "}, ";
            }
            out += "]}]}\n";
            names += s.name + ", ";
        }
        return out + "document_data::{" + documentFields + "reading_orders:[{reading_order_name:default, sections:[" +
               names + "]}]}\n";
    }

    // Opens the book; with maps, a second time with position maps whose elements are the
    // templates and structures in reading order, each as long as its text.
    void open(const std::vector<Section> &sections, bool maps = false, const std::string &documentFields = "")
    {
        std::string base = entities(sections, documentFields);
        ASSERT_EQ(BookFactory::openTextBook(textBook(m_dir, base).c_str(), m_book), 0);
        // The maps refer to elements by symbol id, and those ids are known only once a book is
        // open. The first opening supplies them, and the same content with the maps added is then
        // written to a second file and opened in its place.
        if (maps) {
            std::string positionMap = "position_map::[";
            std::vector<std::pair<std::string, int32_t>> elements;
            std::vector<uint32_t> ids;
            uint32_t last = 0;
            for (const Section &s : sections) {
                positionMap += "{section_name:" + s.name + ", contains:[";
                elements.push_back({"t_" + s.name, 0});
                for (const Piece &p : s.pieces) elements.push_back({p.name, codePointCount(p.text)});
                // Starts at ids.size(), so only the elements added for this section are looked up;
                // those of earlier sections already have their ids.
                for (std::size_t i = ids.size(); i < elements.size(); ++i) {
                    ids.push_back(sym(elements[i].first.c_str()));
                    ASSERT_NE(ids.back(), 0u) << elements[i].first;
                    positionMap += std::to_string(ids.back()) + ", ";
                    last = std::max(last, ids.back());
                }
                // Comparing addresses finds the last section. By then "last" is the highest id of
                // all the elements, so adding 1000 gives an id that none of them has.
                if (&s == &sections.back()) {
                    m_unlisted = last + 1000;  // mapped to the section, but not in its content
                    positionMap += std::to_string(m_unlisted);
                }
                positionMap += "]}, ";
            }
            // Lengths follow in the order of the elements: 0 for a template, else the code points
            // of the text. For splitBook() the row begins 0, 0, 7, 8: the template, img, "one hy"
            // with its soft hyphen, "phen two".
            std::string rows = "position_id_map::[{pid:0, eid:" + std::to_string(ids[0]) + "}";
            for (const auto &e : elements) rows += ", " + std::to_string(e.second);
            m_book.reset();
            std::string path = textBook(m_dir, base + positionMap + "]\n" + rows + "]\n", "mapped.ion");
            ASSERT_EQ(BookFactory::openTextBook(path.c_str(), m_book), 0);
            // The maps hold ids from the first opening, so they mean the same elements only if the
            // second opening gives each name the same id.
            for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(sym(elements[i].first.c_str()), ids[i]);
        }
        SharedPtr<IBookContent> content;
        ASSERT_EQ(m_book->getBookContent(content), 0);
        m_content = content;
        ASSERT_EQ(static_cast<BookContent *>(content.get())->getDefaultReadingOrder(m_order), 0);
    }

    // Looks the name up in the book open now; open() treats 0 as a name that was not found.
    uint32_t sym(const char *name) { return m_book->getSymbolTable()->findSymbol(name, -1); }

    SharedPtr<IWordIterator> words(int32_t flags = 2)
    {
        SharedPtr<IWordIterator> out;
        EXPECT_EQ(m_content->createWordIterator(m_order, out, flags), 0);
        return out;
    }

    // Finds the structure with a content iterator of its own, so no other walk is moved. The
    // result is null when the iterator made is not an ICUWordIterator, which is why callers test
    // it before use.
    SharedPtr<ICUWordIterator> structureWords(const char *name, int32_t flags = 2)
    {
        SharedPtr<IContentIterator> structures;
        EXPECT_EQ(ContentIterator::createForReadingOrder(m_book.get(), m_order, structures), 0);
        EXPECT_EQ(structures->seek(static_cast<int32_t>(sym(name))), 0) << name;
        SharedPtr<IStructure> s = structures->current();
        SharedPtr<IWordIterator> out;
        EXPECT_EQ(m_content->createStructureWordIterator(s, flags, out), 0);
        return boost::dynamic_pointer_cast<ICUWordIterator>(out);
    }

    // Collects from the iterator's present place, without rewinding, until next() answers anything
    // but 0. Afterwards the iterator stands at the end, ready for backward().
    static std::vector<std::string> forward(IWordIterator &it)
    {
        std::vector<std::string> out;
        SharedPtr<IWord> w;
        while (it.next(w) == 0) out.push_back(textOf(w));
        return out;
    }
    static std::vector<std::string> backward(IWordIterator &it)
    {
        std::vector<std::string> out;
        SharedPtr<IWord> w;
        while (it.previous(w) == 0) out.push_back(textOf(w));
        return out;
    }

    // As the first member it is destroyed last, after the pointers to what was opened from its
    // files.
    folimor_test::TempDir m_dir{"folimor-words"};
    SharedPtr<IDigitalBook> m_book;
    SharedPtr<IBookContent> m_content;
    SharedPtr<IReadingOrder> m_order;
    // Stays 0 unless open() was called with maps.
    uint32_t m_unlisted = 0;
};

typedef std::vector<std::string> Words;

TEST_F(WordIteratorTest, CreationFlagsAndLanguage)
{
    open({{"s1", {{"p1", "one"}}}});
    for (int32_t flags : {0, 1, 2, 4, 6}) {
        SharedPtr<ICUWordIterator> it;
        EXPECT_EQ(createICUWordIterator(m_book.get(), flags, it), 0) << flags;
        ASSERT_TRUE(it);
        EXPECT_EQ(it->getLanguage(), "en");
    }
    SharedPtr<ICUWordIterator> none;
    // 3 sets bits 1 and 2 together, which is refused although each is accepted alone. A null book
    // and a null reading order get the same 17, and the caller's pointer stays null.
    EXPECT_EQ(createICUWordIterator(m_book.get(), 3, none), 17);
    EXPECT_EQ(createICUWordIterator(nullptr, 2, none), 17);
    EXPECT_FALSE(none);
    SharedPtr<IWordIterator> doc;
    EXPECT_EQ(m_content->createWordIterator(m_order, doc, 3), 17);
    EXPECT_EQ(m_content->createWordIterator(SharedPtr<IReadingOrder>(), doc, 2), 17);
    EXPECT_FALSE(doc);

    // open() without maps does not clear these members, so the first book is let go here before
    // the second takes its place.
    m_content.reset();
    m_order.reset();
    m_book.reset();
    open({{"s1", {{"p1", "un deux"}}}}, false, "language:\"fr\", ");
    SharedPtr<ICUWordIterator> fr;
    ASSERT_EQ(createICUWordIterator(m_book.get(), 2, fr), 0);
    EXPECT_EQ(fr->getLanguage(), "fr");
}

TEST_F(WordIteratorTest, StructureWordsSkipSpaceAndBlankParagraphs)
{
    open({{"s1", {{"p1", "   \r\r first, second\rthird"}}}});
    SharedPtr<ICUWordIterator> it = structureWords("p1");
    ASSERT_TRUE(it);
    std::vector<Seen> all;
    SharedPtr<IWord> w;
    bool more = false;
    while (it->hasNext(more) == 0 && more && it->next(w) == 0) all.push_back(seen(w));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].text, "first,");
    EXPECT_EQ(all[1].text, "second");
    EXPECT_EQ(all[2].text, "third");
    EXPECT_EQ(all[0].start, 6u);  // after "   \r" and "\r" and a space
    // "first," fills 6 to 11 with its comma, a space is at 12, "second" fills 13 to 18 and the
    // carriage return is at 19, so "third" starts at 20.
    EXPECT_EQ(all[2].start, 20u);
    EXPECT_EQ(it->next(w), 9);
    // Preceded by a space inside a paragraph, never as a paragraph's first word.
    it->moveToFirst();
    std::vector<bool> spaces;
    while (it->next(w) == 0) spaces.push_back(w->isPrecededBySpace());
    // "first," follows the space at 5 and "second" the one at 12; "third" comes straight after a
    // carriage return, which does not count as a space.
    EXPECT_EQ(spaces, std::vector<bool>({true, true, false}));
    EXPECT_EQ(backward(*it), Words({"third", "second", "first,"}));

    IWordVector few;
    // A count of 0 is refused with 1. Asking for more words than remain still answers 0 with those
    // there are; only a call that finds none answers 9.
    EXPECT_EQ(it->nextWords(0, few), 1);
    EXPECT_EQ(it->nextWords(5, few), 0);
    EXPECT_EQ(few.size(), 3u);
    EXPECT_EQ(it->nextWords(1, few), 9);
    SharedPtr<SharedUnicodeBuf> text;
    // Text between positions is not offered by the iterator of a single structure, which answers
    // 15.
    EXPECT_EQ(it->getText(at(sym("p1"), 0), at(sym("p1"), 3), text), 15);
}

TEST_F(WordIteratorTest, StructureSeek)
{
    // Paragraphs at 0 ("alpha beta\r", 11 characters) and 11 ("gamma").
    open({{"s1", {{"p1", "alpha beta\rgamma"}, {"p2", "x"}}}});
    SharedPtr<ICUWordIterator> it = structureWords("p1");
    ASSERT_TRUE(it);
    const uint32_t p1 = sym("p1");
    struct Case {
        uint32_t offset;
        int rc;
        const char *next;
    } cases[] = {{7, 0, "beta"}, {5, 0, "beta"}, {0, 0, "alpha"}, {4, 0, "alpha"}, {11, 0, "gamma"},
                 {15, 0, "gamma"}, {16, 1, nullptr}, {100, 1, nullptr}};
    // Each case starts again from offset 0, so its result does not depend on the one before. An
    // offset inside a word goes to the start of that word (7 is the "e" of "beta"), one on a space
    // to the next word (5), and 16, just past the last character, is refused.
    for (const Case &c : cases) {
        ASSERT_EQ(it->seek(at(p1, 0)), 0);
        ASSERT_EQ(it->seek(at(p1, c.offset)), c.rc) << c.offset;
        if (c.next) {
            SharedPtr<IWord> w;
            ASSERT_EQ(it->next(w), 0) << c.offset;
            EXPECT_EQ(textOf(w), c.next) << c.offset;
        }
    }
    EXPECT_EQ(it->seek(at(sym("p2"), 0)), 1);  // another structure
    Position pair = at(p1, 0);
    pair.value.kind = PositionValue::kPair;
    EXPECT_EQ(it->seek(pair), 1);

    // A location taken and given back.
    ASSERT_EQ(it->seek(at(p1, 11)), 0);
    WordLocation location;
    ASSERT_EQ(it->getLocation(location), 0);
    // A location is the paragraph and then the word within it, both from 0: "gamma" is (1, 0) and
    // "beta" is (0, 1). Paragraph 0 has two words and there are two paragraphs, so (0, 3) and (3,
    // 0) below are refused.
    EXPECT_EQ(location, WordLocation(1, 0));
    SharedPtr<IContentIterator> structures;
    ASSERT_EQ(ContentIterator::createForReadingOrder(m_book.get(), m_order, structures), 0);
    ASSERT_EQ(structures->seek(static_cast<int32_t>(p1)), 0);
    SharedPtr<IStructure> s = structures->current();
    ASSERT_EQ(it->setStructureAt(s, WordLocation(0, 1), SharedPtr<Word>()), 0);
    SharedPtr<IWord> w;
    ASSERT_EQ(it->next(w), 0);
    EXPECT_EQ(textOf(w), "beta");
    EXPECT_EQ(it->setStructureAt(s, WordLocation(0, 3), SharedPtr<Word>()), 1);
    EXPECT_EQ(it->setStructureAt(s, WordLocation(3, 0), SharedPtr<Word>()), 1);
}

TEST_F(WordIteratorTest, AltTextAndMarkedWords)
{
    open({{"s1",
           {{"pic", "", "alt_text:\"a small picture\""},
            {"marked", "lookup table", "word_iteration_type:model, style_events:[{offset:0, length:3, model:word}, "
                                        "{offset:3, length:3, model:word}, {offset:7, length:2, font_size:3}, "
                                        "{offset:9, length:3, model:word}]"}}}});
    SharedPtr<ICUWordIterator> alt = structureWords("pic", 6);
    ASSERT_TRUE(alt);
    EXPECT_EQ(forward(*alt), Words({"a", "small", "picture"}));
    // Offset 8 would be the "p" of "picture", yet the walk starts again at "a".
    ASSERT_EQ(alt->seek(at(sym("pic"), 8)), 0);  // offsets do not count in alternative text
    SharedPtr<IWord> w;
    ASSERT_EQ(alt->next(w), 0);
    EXPECT_EQ(textOf(w), "a");
    // Without bit 4 the alternative text is not read, and the structure has no other words.
    EXPECT_TRUE(forward(*structureWords("pic", 2)).empty());

    SharedPtr<ICUWordIterator> marked = structureWords("marked", 2);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->getMode(), int(ICUWordIterator::kWordModelMode));
    marked->moveToFirst();
    std::vector<Seen> all;
    while (marked->next(w) == 0) all.push_back(seen(w));
    ASSERT_EQ(all.size(), 3u);
    // Only events marked model:word make words. "loo" and "kup" touch at offset 3 without a space
    // and remain two words, while "ta" at 7, which has just a font size, is left out.
    EXPECT_EQ(all[0].text, "loo");
    EXPECT_EQ(all[1].text, "kup");
    EXPECT_EQ(all[2].text, "ble");
    EXPECT_EQ(std::make_pair(all[1].start, all[1].end), std::make_pair(3u, 5u));
    EXPECT_FALSE(w->isPrecededBySpace());
}

// Leading structures without text, a word split by a soft hyphen over two structures and
// one running through three.
std::vector<Section> splitBook()
{
    return {{"s1",
             {{"img", ""},
              {"p1", "one hy\xC2\xAD"},
              {"p2", "phen two"},
              {"p3", "three sp\xC2\xAD"},
              {"p4", " lit"},
              {"p5", "lo\xC2\xAD"},
              {"p6", "ng\xC2\xAD"},
              {"p7", "er end"}}}};
}

TEST_F(WordIteratorTest, DocumentWordsJoinAcrossStructures)
{
    open(splitBook());
    SharedPtr<IWordIterator> it = words();
    ASSERT_TRUE(it);
    bool more = false;
    ASSERT_EQ(it->hasNext(more), 0);
    EXPECT_TRUE(more);
    std::vector<Seen> all;
    SharedPtr<IWord> w;
    while (it->next(w) == 0) all.push_back(seen(w));
    Words texts;
    for (const Seen &s : all) texts.push_back(s.text);
    // A soft hyphen at the end of a structure joins its last word to the next structure's first,
    // as in "hy" and "phen". "sp" and "lit" stay apart because p4 begins with a space, and
    // "longer" runs on through p6, which itself ends in a hyphen.
    EXPECT_EQ(texts, Words({"one", "hyphen", "two", "three", "sp", "lit", "longer", "end"}));
    EXPECT_EQ(all[1].startElement, sym("p1"));
    EXPECT_EQ(all[1].start, 4u);
    EXPECT_EQ(all[1].endElement, sym("p2"));
    EXPECT_EQ(all[1].end, 3u);
    EXPECT_EQ(all[6].startElement, sym("p5"));
    EXPECT_EQ(all[6].endElement, sym("p7"));

    std::vector<Seen> back;
    while (it->previous(w) == 0) back.push_back(seen(w));
    ASSERT_EQ(back.size(), all.size());
    EXPECT_TRUE(std::equal(all.rbegin(), all.rend(), back.begin()));

    // hasNext before next finds the same words as next alone.
    SharedPtr<IWordIterator> asked = words();
    Words withHasNext;
    while (asked->hasNext(more) == 0 && more && asked->next(w) == 0) withHasNext.push_back(textOf(w));
    EXPECT_EQ(withHasNext, texts);
}

TEST_F(WordIteratorTest, PiecesStayApartWithoutJoiningOrAfterAnEmptyStructure)
{
    std::vector<Section> book = splitBook();
    book[0].pieces.push_back({"q1", "cut\xC2\xAD"});
    // Unlike img, this structure does have a content list, holding an empty string. Standing
    // between "cut" and "next", it keeps them from joining in either direction.
    book[0].pieces.push_back({"q2", "", "content_list:[\"\"]"});
    book[0].pieces.push_back({"q3", "next"});
    open(book);
    // Flags 0 turn joining off, but the soft hyphens are still left out of the words.
    EXPECT_EQ(forward(*words(0)),
              Words({"one", "hy", "phen", "two", "three", "sp", "lit", "lo", "ng", "er", "end", "cut", "next"}));
    SharedPtr<IWordIterator> joined = words(2);
    Words all = forward(*joined);
    EXPECT_EQ(Words(all.end() - 2, all.end()), Words({"cut", "next"}));
    Words back = backward(*joined);
    EXPECT_EQ(Words(back.begin(), back.begin() + 2), Words({"next", "cut"}));
}

TEST_F(WordIteratorTest, WordBatches)
{
    open({{"s1", {{"p1", "a b"}, {"p2", "c d"}}}});
    SharedPtr<IWordIterator> it = words();
    IWordVector batch;
    EXPECT_EQ(it->nextWords(0, batch), 1);
    EXPECT_TRUE(batch.empty());
    ASSERT_EQ(it->nextWords(2, batch), 0);
    // The second call appends to the two words already in the batch and finds only two more, which
    // makes four.
    ASSERT_EQ(it->nextWords(5, batch), 0);
    ASSERT_EQ(batch.size(), 4u);
    EXPECT_EQ(textOf(batch[3]), "d");
    EXPECT_EQ(it->nextWords(5, batch), 9);
    IWordVector back;
    ASSERT_EQ(it->previousWords(3, back), 0);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(textOf(back[0]), "d");  // nearest first
    EXPECT_EQ(textOf(back[2]), "b");
    EXPECT_EQ(it->previousWords(0, back), 1);

    ASSERT_EQ(it->moveToLast(), 0);
    SharedPtr<IWord> w;
    ASSERT_EQ(it->previous(w), 0);
    EXPECT_EQ(textOf(w), "d");
    ASSERT_EQ(it->moveToFirst(), 0);
    ASSERT_EQ(it->next(w), 0);
    EXPECT_EQ(textOf(w), "a");
}

TEST_F(WordIteratorTest, DocumentSeek)
{
    std::vector<Section> book = splitBook();
    open(book, true);
    SharedPtr<IWordIterator> it = words();
    SharedPtr<IWord> w;
    // Offset 7 is the "p" of "sp", and the walk resumes with the whole word.
    ASSERT_EQ(it->seek(at(sym("p3"), 7)), 0);
    ASSERT_EQ(it->next(w), 0);
    EXPECT_EQ(textOf(w), "sp");

    // Unknown structures, and one the position map places in a section that does not list
    // it: 10, and the walk goes on where it was.
    for (uint32_t target : {99999u, m_unlisted}) {
        ASSERT_EQ(it->seek(at(sym("p2"), 0)), 0);
        EXPECT_EQ(it->seek(at(target, 0)), 10) << target;
        ASSERT_EQ(it->next(w), 0) << target;
        EXPECT_EQ(textOf(w), "hyphen") << target;  // the joined word holds p2's first offset
    }

    // An empty bytes value puts the iterator before the structure's first word.
    Position empty;
    empty.elementId = sym("p4");
    empty.value.tagged.assignBytes(nullptr, 0);
    ASSERT_EQ(empty.value.tagged.tag, int32_t(TaggedValue::kBytes));
    ASSERT_EQ(it->seek(empty), 0);
    ASSERT_EQ(it->next(w), 0);
    EXPECT_EQ(textOf(w), "lit");
    // p4 has only four characters. The refused seek leaves the walk after "lit", so "longer" is
    // next.
    EXPECT_EQ(it->seek(at(sym("p4"), 50)), 10);
    ASSERT_EQ(it->next(w), 0);
    EXPECT_EQ(textOf(w), "longer");
}

TEST_F(WordIteratorTest, SeekThroughPositionIdsWhenTheStructureAsksForIt)
{
    open({{"s1", {{"p1", "alpha beta"}, {"p2", "gamma delta", "render:inline"}, {"p3", "epsilon zeta"}}}}, true);
    SharedPtr<IWordIterator> it = words();
    SharedPtr<IWord> w;
    ASSERT_EQ(it->seek(at(sym("p2"), 7)), 0);
    ASSERT_EQ(it->next(w), 0);
    EXPECT_EQ(textOf(w), "delta");
    // From another structure, an offset without a position id: the conversion's code, and
    // the walk stays.
    ASSERT_EQ(it->seek(at(sym("p1"), 6)), 0);
    EXPECT_EQ(it->seek(at(sym("p2"), 40)), 13);
    ASSERT_EQ(it->next(w), 0);
    EXPECT_EQ(textOf(w), "beta");
    // Without the render mark the offset is the inner iterator's to refuse.
    EXPECT_EQ(it->seek(at(sym("p3"), 40)), 10);
    ASSERT_EQ(it->next(w), 0);
    EXPECT_EQ(textOf(w), "gamma");
}

TEST_F(WordIteratorTest, AnUnreachableNextStructureIsSearchedInstead)
{
    open({{"s1", {{"p1", "a b"}, {"p2", ""}, {"p3", "c"}, {"p4", "d"}}}});
    SharedPtr<IContentIterator> inner;
    ASSERT_EQ(ContentIterator::createForReadingOrder(m_book.get(), m_order, inner), 0);
    SharedPtr<RefusingIterator> refusing(new RefusingIterator(inner));
    SharedPtr<IWordIterator> it;
    ASSERT_EQ(DocumentWordIterator::create(m_book.get(), m_order, refusing, 2, it), 0);
    SharedPtr<IWord> w;
    ASSERT_EQ(it->next(w), 0);
    ASSERT_EQ(it->next(w), 0);
    bool more = false;
    ASSERT_EQ(it->hasNext(more), 0);  // remembers p3
    EXPECT_TRUE(more);
    // Set only after hasNext() has looked ahead, so the seek to the remembered structure is what
    // fails. "c" must still come, and only once, found by stepping through the structures.
    refusing->refused = static_cast<int32_t>(sym("p3"));
    EXPECT_EQ(forward(*it), Words({"c", "d"}));
}

TEST_F(WordIteratorTest, TextBetweenPositions)
{
    open({{"s1",
           {{"img", ""},
            {"p1", "ab\rcd ef"},
            {"p2", "gh\xC2\xADij kl"},
            {"p3", "mn\xC2\xAD"},
            {"p4", "op qr"}}}},
         true);
    SharedPtr<IWordIterator> it = words();
    const uint32_t p1 = sym("p1"), p2 = sym("p2"), p4 = sym("p4");
    SharedUnicodeBuf bar;
    bar.append("|", 1);
    struct Case {
        uint32_t startElement, start, endElement, end;
        bool separator;
        int rc;
        const char *text;
    } cases[] = {
        {p1, 0, p1, 1, false, 0, "ab"},
        {p1, 0, p1, 3, false, 0, "ab\rc"},  // the end at a paragraph's first character
        {p1, 2, p1, 2, false, 0, "\r"},
        {p1, 4, p2, 1, false, 0, "d ef gh"},  // from the second paragraph on
        {p1, 6, p2, 4, true, 0, "ef|ghij"},   // no soft hyphen
        {p2, 6, p4, 1, false, 0, "kl mnop"},  // a hyphen-ended structure joins without separator
        {p2, 6, p4, 1, true, 0, "kl|mnop"},
        {p1, 5, p1, 4, false, 1, nullptr},    // start after end
        {p1, 0, p1, 40, false, 1, nullptr},   // an end outside the structure
    };
    for (const Case &c : cases) {
        SharedPtr<SharedUnicodeBuf> out;
        int rc = c.separator ? it->getText(at(c.startElement, c.start), at(c.endElement, c.end), bar, out)
                             : it->getText(at(c.startElement, c.start), at(c.endElement, c.end), out);
        // A refused range is checked by its code alone; its text is null in the table.
        ASSERT_EQ(rc, c.rc) << c.start << "-" << c.end;
        if (c.text) {
            EXPECT_EQ(textOf(out), c.text) << c.start << "-" << c.end;
        }
    }
    // The walk is where it was.
    SharedPtr<IWord> w;
    ASSERT_EQ(it->next(w), 0);
    EXPECT_EQ(textOf(w), "ab");
}

TEST_F(WordIteratorTest, ForwardIsBackwardReversedOverABook)
{
    // 200 structures over two sections: plain text, blank and wordless structures, soft
    // hyphens inside words and across structures, a split before a space, several paragraphs
    // and characters outside the basic plane.
    const char *texts[] = {"plain words here", "", "   ", "split\xC2\xAD", "ted on, and", "hyph\xC2\xAD",
                           " apart", "two\rparagraphs (here)", "wide \xF0\x9D\x90\x80x chars", "in\xC2\xAD" "side"};
    std::vector<Section> book{{"s1", {}}, {"s2", {}}};
    // The texts repeat every ten structures and the sections part at 120, between two rounds, so
    // no split word crosses from one section to the other.
    for (int i = 0; i < 200; ++i)
        book[i < 120 ? 0 : 1].pieces.push_back({"w" + std::to_string(i), texts[i % 10]});
    open(book, true);
    SharedPtr<IWordIterator> it = words();
    std::vector<Seen> all;
    SharedPtr<IWord> w;
    while (it->next(w) == 0) all.push_back(seen(w));
    // One round gives 15 words: 3 from the plain text, 3 from "splitted on, and", 2 from "hyph"
    // and "apart", 3 from the two paragraphs, 3 from the wide characters and 1 for "inside". 200
    // structures make 20 rounds. A change to the texts changes this count.
    EXPECT_EQ(all.size(), 20u * 15u);
    for (const Seen &s : all) EXPECT_EQ(s.text.find("\xC2\xAD"), std::string::npos);
    std::vector<Seen> back;
    while (it->previous(w) == 0) back.push_back(seen(w));
    ASSERT_EQ(back.size(), all.size());
    EXPECT_TRUE(std::equal(all.rbegin(), all.rend(), back.begin()));
    EXPECT_EQ(all[3].text, "splitted");
    EXPECT_EQ(all[3].endElement, sym("w4"));
}

}  // namespace
