// The text iterator over the lines a text content laid out with the fixed font (letters 10
// wide, spaces 5, ascent 16, descent -4, lines 20 high): words both ways with their boxes,
// flags and places, their text, and the clusters with their glyph boxes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "interface/TextIterator.h"
#include "render/text/tests/ContentLinesFixture.h"

namespace {

using quor::TextWord;

// One row of the word table. It has no height field because expectWord requires the line height of
// 20 for every word, and flags holds just the low four bits, which is all that expectWord
// compares.
struct Expected {
    float x;
    float y;
    float width;
    int32_t positionId;
    int32_t offset;
    uint16_t length;
    uint8_t flags;
};

class TextIteratorTest : public quor_test::ContentLinesTest {
protected:
    std::shared_ptr<quor::TextIterator> words() { return quor::TextIterator::create(text.get()); }
    static void expectWord(const TextWord &w, const Expected &e)
    {
        EXPECT_FLOAT_EQ(w.x, e.x);
        EXPECT_FLOAT_EQ(w.y, e.y);
        EXPECT_FLOAT_EQ(w.width, e.width);
        EXPECT_FLOAT_EQ(w.height, 20);
        EXPECT_EQ(w.positionId, e.positionId);
        EXPECT_EQ(w.offset, e.offset);
        EXPECT_EQ(w.length, e.length);
        EXPECT_EQ(w.flags & 0x0F, e.flags);
    }
    static std::string textOf(quor::TextIterator &it, const TextWord &w, uint32_t maxChars)
    {
        // The extra entry is for the terminating zero. The buffer is filled with a non-zero value,
        // so if the iterator left out the zero, the loop below would append stray characters and
        // the comparison would fail; with a limit of 0 the single entry must still become zero.
        std::vector<uint32_t> buffer(maxChars + 1, 0xAAAA);
        if (!it.getWordText(&w, buffer.data(), maxChars)) return "<none>";
        std::string out;
        for (uint32_t c : buffer) {
            if (c == 0) break;
            out += static_cast<char>(c);
        }
        return out;
    }
};

// Both bits together mark a word that isn't split: it starts and ends in the same record. Each
// word in the table below has them, as no word is wider than the box of 100.
const uint8_t kWhole = TextWord::kStartsWord | TextWord::kEndsWord;

TEST_F(TextIteratorTest, WithoutLinesThereIsNoWordRunOrCluster)
{
    layOut(100, 400);
    ASSERT_TRUE(lines().empty());
    // The same answers are expected from a content that has no lines and from no content at all,
    // so create must return a usable iterator for null too.
    quor::Container *const contents[] = {text.get(), nullptr};
    for (quor::Container *content : contents) {
        std::shared_ptr<quor::TextIterator> it = quor::TextIterator::create(content);
        TextWord w;
        // Values other than 0 go in first, so the checks below prove that a failing call clears
        // the record and doesn't merely leave it alone.
        w.offset = 7;
        w.length = 3;
        EXPECT_FALSE(it->nextWord(&w));
        EXPECT_EQ(w.offset, 0);
        EXPECT_EQ(w.length, 0);
        w.offset = w.length = 5;
        EXPECT_FALSE(it->previousWord(&w));
        EXPECT_EQ(w.offset, 0);
        EXPECT_EQ(w.length, 0);
        EXPECT_FALSE(it->nextWord(nullptr));
        EXPECT_EQ(it->getCurrentRun(), nullptr);
        EXPECT_EQ(it->nextCluster(true, nullptr), nullptr);
        EXPECT_FALSE(it->getWordText(&w, nullptr, 4));
    }
}

TEST_F(TextIteratorTest, WordsComeInReadingOrderWithBoxesPlacesAndLineFlags)
{
    paragraph("abcd efgh ijkl");
    paragraph("mnop");
    layOut(100, 400);
    ASSERT_EQ(lines().size(), 3u);
    std::shared_ptr<quor::TextIterator> it = words();
    ASSERT_NE(it->getCurrentRun(), nullptr);
    EXPECT_FLOAT_EQ(it->getCurrentRun()->getAscent(), 16);
    // "abcd efgh" takes 40 + 5 + 40 = 85 of the 100; " ijkl" would make it 130, so that word
    // starts the second line. Offsets count within the paragraph and run on over its lines (0, 5,
    // 10), then restart at 0 in the paragraph with position id 2.
    const Expected expected[] = {
        {0, 0, 40, 1, 0, 4, kWhole | TextWord::kFirstOnLine},
        {45, 0, 40, 1, 5, 4, kWhole | TextWord::kLastOnLine},
        {0, 20, 40, 1, 10, 4, kWhole | TextWord::kFirstOnLine | TextWord::kLastOnLine},
        {0, 40, 40, 2, 0, 4, kWhole | TextWord::kFirstOnLine | TextWord::kLastOnLine},
    };
    for (const Expected &e : expected) {
        TextWord w;
        w.flags = 0xA0;  // the caller's bits stay
        ASSERT_TRUE(it->nextWord(&w));
        expectWord(w, e);
        EXPECT_EQ(w.flags & 0xF0, 0xA0);
    }
    // Running off the end clears the length and leaves the iterator without a current run.
    TextWord end;
    EXPECT_FALSE(it->nextWord(&end));
    EXPECT_EQ(end.length, 0);
    EXPECT_EQ(it->getCurrentRun(), nullptr);
}

TEST_F(TextIteratorTest, BoxesAreInPageCoordinatesOfTheContentAndItsAncestors)
{
    paragraph("abcd efgh");
    layOut(100, 400);
    // The offsets of the text and of its parent add up: 30 + 7 = 37 across and 50 + 11 = 61 down.
    // They are set after the layout, so the iterator has to add them itself to the line's own
    // places.
    text->setOffsets(30, 50);
    parent.setOffsets(7, 11);
    const float left = text->getContentLeft() + parent.getContentLeft();
    const float top = text->getContentTop() + parent.getContentTop();
    ASSERT_FLOAT_EQ(left, 37);
    ASSERT_FLOAT_EQ(top, 61);
    std::shared_ptr<quor::TextIterator> it = words();
    TextWord w;
    ASSERT_TRUE(it->nextWord(&w));
    EXPECT_FLOAT_EQ(w.x, left);
    EXPECT_FLOAT_EQ(w.y, top);
    ASSERT_TRUE(it->nextWord(&w));
    EXPECT_FLOAT_EQ(w.x, left + 45);
    // The first iterator already stands on the second word, so the clusters get a fresh one that
    // begins at the first letter.
    std::shared_ptr<quor::TextIterator> clusters = words();
    const quor::TextCluster *cluster = clusters->nextCluster(false, nullptr);
    ASSERT_NE(cluster, nullptr);
    EXPECT_FLOAT_EQ(cluster->glyphs[0].x, left);
    // A word's y is the top of its line, but a glyph's y is the bottom edge, hence the 20 more for
    // the same line.
    EXPECT_FLOAT_EQ(cluster->glyphs[0].y, top + 20);
}

TEST_F(TextIteratorTest, BackwardsTheSameWordsStandHigherByTheDescent)
{
    paragraph("abcd efgh ijkl");
    layOut(100, 400);
    std::shared_ptr<quor::TextIterator> it = words();
    std::vector<TextWord> forward;
    TextWord w;
    while (it->nextWord(&w)) forward.push_back(w);
    ASSERT_EQ(forward.size(), 3u);
    // Past the end and back: the last word again, then the others in reverse.
    for (size_t i = forward.size(); i-- > 0;) {
        // The iterator stands past the end here, so the first step back must answer the last word,
        // not the one before it.
        SCOPED_TRACE(i);
        TextWord back;
        ASSERT_TRUE(it->previousWord(&back));
        EXPECT_FLOAT_EQ(back.x, forward[i].x);
        EXPECT_FLOAT_EQ(back.width, forward[i].width);
        EXPECT_FLOAT_EQ(back.height, forward[i].height);
        EXPECT_EQ(back.offset, forward[i].offset);
        EXPECT_EQ(back.length, forward[i].length);
        EXPECT_EQ(back.flags, forward[i].flags);
        EXPECT_FLOAT_EQ(back.y, forward[i].y + 4);
    }
    EXPECT_FALSE(it->previousWord(&w));
    EXPECT_EQ(it->getCurrentRun(), nullptr);
    // Before the start and forward: the first word again.
    ASSERT_TRUE(it->nextWord(&w));
    EXPECT_EQ(w.offset, 0);
    EXPECT_FLOAT_EQ(w.y, forward[0].y);
}

TEST_F(TextIteratorTest, ALineOfWhiteSpaceYieldsNoWord)
{
    paragraph("abcd");
    paragraph("      ");
    paragraph("efgh");
    layOut(100, 400);
    // The six spaces are 30 wide and still get a line of their own with position id 2. That id
    // must be missing from both walks.
    ASSERT_EQ(lines().size(), 3u);
    std::shared_ptr<quor::TextIterator> it = words();
    std::vector<int32_t> ids;
    TextWord w;
    while (it->nextWord(&w)) ids.push_back(w.positionId);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 3}));
    ids.clear();
    while (it->previousWord(&w)) ids.push_back(w.positionId);
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 1}));
}

TEST_F(TextIteratorTest, WordTextIsCopiedUpToTheLimitAndOnlyFromTheCurrentParagraph)
{
    paragraph("abcd efgh ijkl");
    paragraph("mnop");
    layOut(100, 400);
    std::shared_ptr<quor::TextIterator> it = words();
    TextWord first, second;
    ASSERT_TRUE(it->nextWord(&first));
    EXPECT_EQ(textOf(*it, first, 10), "abcd");
    EXPECT_EQ(textOf(*it, first, 2), "ab");
    EXPECT_EQ(textOf(*it, first, 0), "");
    // A null buffer is accepted as long as the record is valid, so the answer depends on the
    // record; a null record is refused.
    EXPECT_TRUE(it->getWordText(&first, nullptr, 4));
    EXPECT_FALSE(it->getWordText(nullptr, nullptr, 4));
    ASSERT_TRUE(it->nextWord(&second));
    EXPECT_EQ(textOf(*it, second, 4), "efgh");

    // A record that does not lie in the paragraph reads nothing, not even past its end.
    struct Case {
        const char *name;
        int32_t positionId;
        int32_t offset;
        uint16_t length;
    };
    // The paragraph has 14 characters, at offsets 0 to 13. Offset 14 is thus the first one
    // outside, and 12 + 40 = 52 begins inside but runs over the end; such a record is refused
    // whole, not shortened.
    const Case refused[] = {
        {"another paragraph", 2, 0, 4},
        {"before the paragraph", 1, -3, 4},
        {"past its end", 1, 14, 2},
        {"running over its end", 1, 12, 40},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        TextWord forged = first;
        forged.positionId = c.positionId;
        forged.offset = c.offset;
        forged.length = c.length;
        // Eight entries for a limit of 7 leave room for the zero. The fill value must survive in
        // every entry, since a refused read may not write even a terminator.
        std::vector<uint32_t> buffer(8, 0xAAAA);
        EXPECT_FALSE(it->getWordText(&forged, buffer.data(), 7));
        EXPECT_EQ(buffer, std::vector<uint32_t>(8, 0xAAAA));
    }

    // On the next paragraph's line the first paragraph's words are refused.
    TextWord w;
    // Passes over "ijkl", the word left in the first paragraph, and stops with w on "mnop". The
    // iterator's current paragraph is then the second one, which decides what getWordText accepts.
    while (it->nextWord(&w) && w.positionId != 2) {
    }
    EXPECT_EQ(textOf(*it, w, 8), "mnop");
    EXPECT_EQ(textOf(*it, first, 8), "<none>");
}

TEST_F(TextIteratorTest, ClustersCarryTheirCodePointsAndGlyphBoxesOnThePage)
{
    paragraph("ab cd");
    paragraph("e");
    layOut(100, 400);
    std::shared_ptr<quor::TextIterator> it = words();
    // The x values follow the advances: after "ab" the pen is at 20, and the skipped space still
    // takes its 5, so 'c' stands at 25.
    struct Step {
        char32_t c;
        float x;
        float y;
        bool changed;
    };
    // Spaces skipped; the change of line reports as a change. Glyphs stand on the line's
    // bottom edge.
    const Step steps[] = {
        {'a', 0, 20, false}, {'b', 10, 20, false}, {'c', 25, 20, false}, {'d', 35, 20, false}, {'e', 0, 40, true}};
    for (const Step &s : steps) {
        // Starts as the opposite of the expected answer, so the call must write the flag in both
        // cases, not just when it is true.
        bool changed = !s.changed;
        const quor::TextCluster *cluster = it->nextCluster(true, &changed);
        ASSERT_NE(cluster, nullptr);
        ASSERT_EQ(cluster->codePointCount, 1);
        EXPECT_EQ(cluster->codePoints[0], static_cast<uint32_t>(s.c));
        ASSERT_EQ(cluster->glyphCount, 1);
        EXPECT_EQ(cluster->glyphs[0].glyphId, static_cast<int32_t>(s.c));
        EXPECT_FLOAT_EQ(cluster->glyphs[0].x, s.x);
        EXPECT_FLOAT_EQ(cluster->glyphs[0].y, s.y);
        EXPECT_FLOAT_EQ(cluster->glyphs[0].advance, 10);
        EXPECT_FLOAT_EQ(cluster->glyphs[0].boundsWidth, 10);
        EXPECT_FLOAT_EQ(cluster->glyphs[0].boundsHeight, 14);
        EXPECT_NE(cluster->run, nullptr);
        EXPECT_EQ(changed, s.changed);
    }
    EXPECT_EQ(it->nextCluster(true, nullptr), nullptr);

    // Without skipping, the space is a cluster of its own.
    std::shared_ptr<quor::TextIterator> all = words();
    std::u32string seen;
    // The change of line adds no code point: 'e' of the second paragraph follows 'd' directly.
    while (const quor::TextCluster *cluster = all->nextCluster(false, nullptr))
        for (uint16_t i = 0; i < cluster->codePointCount; ++i) seen += static_cast<char32_t>(cluster->codePoints[i]);
    EXPECT_EQ(seen, U"ab cde");
}

TEST_F(TextIteratorTest, ClusterBuffersGrowToTheCountNeeded)
{
    quor::TextCluster cluster;
    ASSERT_TRUE(cluster.reserve(3, 1));
    EXPECT_EQ(cluster.codePointCapacity, 3u);
    EXPECT_EQ(cluster.glyphCapacity, 1u);
    // Each capacity is handled on its own and doesn't shrink: asking for 2 code points keeps room
    // for 3, while the glyph room grows from 1 to 4.
    ASSERT_TRUE(cluster.reserve(2, 4));
    EXPECT_EQ(cluster.codePointCapacity, 3u);
    EXPECT_EQ(cluster.glyphCapacity, 4u);
    // Both blocks come from the C allocator, and the test doesn't free them; the cluster goes out
    // of scope still pointing at them.
    cluster.extension = static_cast<quor::TextCluster::Extension *>(calloc(1, sizeof(quor::TextCluster::Extension)));
    cluster.extension->first = malloc(8);
}

}  // namespace
