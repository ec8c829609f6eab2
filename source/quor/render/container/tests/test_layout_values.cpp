// Layout results and run height lists, the pan and zoom state, and the colour theme presets.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <limits>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "render/container/ColorThemes.h"
#include "render/container/Container.h"
#include "render/container/LayoutResult.h"
#include "render/container/PanZoomHandler.h"

using quor::LayoutResult;
using quor::RunHeightInfo;
using quor::RunHeightList;

namespace {

// Goes through all 64 * 64 pairs of the six flag bits. Bits 1 and 4 are taken from the other
// result even when clear there, bits 2, 16 and 32 accumulate, and bit 8 stays as it was on our
// side. With old = 5 and other = 10 the result is 2: our 1 and 4 are overwritten with zeros, the
// other's 2 is added and its 8 is ignored.
TEST(LayoutResultTest, MergeTakesAndAccumulatesFlags)
{
    for (int old = 0; old < 64; ++old) {
        for (int other = 0; other < 64; ++other) {
            LayoutResult a, b;
            a.flags = static_cast<uint8_t>(old);
            b.flags = static_cast<uint8_t>(other);
            b.value = 9;
            // Copied before the first merge, so that both forms of merge start from the same
            // flags.
            LayoutResult moved = a;
            a.merge(b);
            EXPECT_EQ(a.flags, (old & ~5) | (other & 5) | (other & 0x32)) << old << " " << other;
            EXPECT_EQ(a.value, 9);
            // The moving merge has to come second, since it may empty b.
            moved.merge(std::move(b));
            EXPECT_EQ(moved.flags, a.flags) << old << " " << other;
            EXPECT_EQ(moved.value, 9);
        }
    }
    // An item flag must outlast merges with results that carry no flags, so it cannot be one of
    // the two bits that a merge overwrites.
    LayoutResult kept;
    kept.flags = LayoutResult::kIgnoredItem;
    kept.merge(LayoutResult());
    kept.merge(LayoutResult());
    EXPECT_TRUE(kept.hasFlag(LayoutResult::kIgnoredItem));
}

TEST(LayoutResultTest, PropertiesAndSizes)
{
    LayoutResult r;
    EXPECT_TRUE(r.isEmpty());
    EXPECT_TRUE(quor::isNothingFitted(r));
    r.setProperty(10, 7);
    // With false as the last argument the value is dropped, so id 11 adds nothing to the byte size
    // below.
    r.setProperty(11, 8, false);
    r.setWideProperty(12, 1LL << 40);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    r.setBytesProperty(13, bytes, sizeof bytes);
    ASSERT_NE(r.getIntProperty(10), nullptr);
    EXPECT_EQ(*r.getIntProperty(10), 7);
    // Ids without an entry, zero and negative ones included, give null and do not fail.
    EXPECT_EQ(r.getIntProperty(0), nullptr);
    EXPECT_EQ(r.getIntProperty(static_cast<quorsdk::SymbolID>(-3)), nullptr);
    EXPECT_EQ(r.getIntProperty(11), nullptr);  // not stored
    EXPECT_EQ(r.getIntProperty(12), nullptr);  // not a word
    EXPECT_EQ(r.getIntProperty(13), nullptr);
    // A word counts 4 bytes, a wide value 8 and a byte value its length. The ids passed in are
    // left out of the sum: without 12 it is 4 + 5, and the unknown 99 changes nothing.
    EXPECT_EQ(r.getByteSize({}), 4u + 8u + 5u);
    EXPECT_EQ(r.getByteSize({12, 99}), 4u + 5u);
    EXPECT_FALSE(quor::isNothingFitted(r));

    LayoutResult other;
    other.setProperty(10, 70);
    r.merge(other);
    EXPECT_EQ(*r.getIntProperty(10), 70);
    // clear drops the entries and the first two flags but keeps the forced break, so a cleared
    // result is not the same as a new one.
    r.flags = LayoutResult::kIncomplete | LayoutResult::kNothingPlaced | LayoutResult::kForcedBreak;
    r.clear();
    EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(r.flags, LayoutResult::kForcedBreak);
}

// A merge that moves the other's entries leaves the same map as one that copies them.
TEST(LayoutResultTest, AMovingMergeGivesTheCopyingOnesEntries)
{
    // Id 2 is held by both sides, 1 only by ours, 3 and 4 only by theirs, and the three kinds of
    // value all occur. The merged map therefore has 4 entries, with 200 for id 2.
    const uint8_t bytes[3] = {7, 8, 9};
    LayoutResult ours;
    ours.setProperty(1, 10);
    ours.setProperty(2, 20);
    LayoutResult theirs;
    theirs.setProperty(2, 200);
    theirs.setWideProperty(3, 1LL << 35);
    theirs.setBytesProperty(4, bytes, sizeof bytes);
    LayoutResult copied = ours;
    // The copying merge runs first, while theirs still has its entries.
    copied.merge(theirs);
    LayoutResult moved = ours;
    moved.merge(std::move(theirs));
    EXPECT_TRUE(theirs.isEmpty());
    ASSERT_EQ(moved.properties.size(), 4u);
    for (const auto &entry : copied.properties) {
        auto found = moved.properties.find(entry.first);
        ASSERT_NE(found, moved.properties.end()) << entry.first;
        // All fields are compared whatever the kind is, so those that a kind does not use have to
        // match as well.
        EXPECT_EQ(found->second.kind, entry.second.kind) << entry.first;
        EXPECT_EQ(found->second.word, entry.second.word) << entry.first;
        EXPECT_EQ(found->second.wide, entry.second.wide) << entry.first;
        EXPECT_EQ(found->second.bytes, entry.second.bytes) << entry.first;
    }
    EXPECT_EQ(*moved.getIntProperty(2), 200);
}

// Results are stored in id order whatever the order of the writes; a merge keeps the ids of
// both and the other's value for an id both hold, also into itself and with either side empty.
TEST(LayoutResultTest, MergesKeepIdOrderAndTakeTheOthersValue)
{
    struct Case {
        std::vector<std::pair<int, int>> ours, theirs, expected;
    };
    // The cases cover an empty side, interleaved ids, writes in falling order, ranges that only
    // touch, and a longer list on the other side. In the last one 4 and 6 entries share ids 4 and
    // 8, which leaves 8.
    const Case cases[] = {
        {{}, {{5, 1}, {2, 2}}, {{2, 2}, {5, 1}}},
        {{{5, 1}, {2, 2}}, {}, {{2, 2}, {5, 1}}},
        {{{1, 1}, {4, 4}, {9, 9}}, {{4, 40}, {2, 20}, {12, 120}}, {{1, 1}, {2, 20}, {4, 40}, {9, 9}, {12, 120}}},
        {{{30, 3}, {10, 1}}, {{20, 2}, {30, 33}, {10, 11}}, {{10, 11}, {20, 2}, {30, 33}}},
        {{{1, 1}, {2, 2}}, {{3, 3}, {4, 4}}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {{{2, 2}, {4, 4}, {6, 6}, {8, 8}},
         {{1, 10}, {4, 40}, {5, 50}, {8, 80}, {9, 90}, {3, 30}},
         {{1, 10}, {2, 2}, {3, 30}, {4, 40}, {5, 50}, {6, 6}, {8, 80}, {9, 90}}},
    };
    for (const Case &c : cases) {
        LayoutResult a, b;
        for (const auto &entry : c.ours) a.setProperty(entry.first, entry.second);
        for (const auto &entry : c.theirs) b.setProperty(entry.first, entry.second);
        a.merge(b);
        std::vector<std::pair<int, int>> got;
        for (const auto &entry : a.properties) got.emplace_back(entry.first, entry.second.word);
        EXPECT_EQ(got, c.expected);
        // Both sides are the same object here, so a merge that changed its target while still
        // reading the source could lose or double entries.
        a.merge(a);
        EXPECT_EQ(a.properties.size(), c.expected.size());
        for (const auto &entry : c.expected) {
            ASSERT_NE(a.getIntProperty(entry.first), nullptr) << entry.first;
            EXPECT_EQ(*a.getIntProperty(entry.first), entry.second);
        }
        EXPECT_EQ(a.properties.count(77), 0u);
        // No expected list is empty, so front() is valid in every case. erase returns the number
        // of entries removed.
        EXPECT_EQ(a.properties.erase(c.expected.front().first), 1u);
        EXPECT_EQ(a.getIntProperty(c.expected.front().first), nullptr);
    }
}

// Results of every size around the entries a result holds in itself copy, move and erase
// alike: the copies and the moved results hold the source's entries in id order, the moved
// source is empty and takes new entries again.
TEST(LayoutResultTest, CopiesMovesAndErasesAtEverySize)
{
    const uint8_t bytes[4] = {1, 2, 3, 4};
    for (int size = 0; size <= 7; ++size) {
        LayoutResult source;
        std::vector<int> ids;
        // The ids go in from high to low, so each new entry has to be placed before all those
        // already stored. Multiples of 3 leave gaps between the ids.
        for (int i = size; i >= 1; --i) {
            ids.insert(ids.begin(), i * 3);
            // Mixes byte values among the words: i = 3 stores 4 bytes and i = 6 stores 3, so
            // entries that own memory are copied, moved and erased too.
            if (i % 3 == 0)
                source.setBytesProperty(i * 3, bytes, static_cast<size_t>(i % 4 + 1));
            else
                source.setProperty(i * 3, i * 10);
        }
        // Flattens a result into comparable pairs. A word becomes a single byte, which loses
        // nothing because the largest is 70, and it cannot be mistaken for a byte value, as those
        // have 3 or 4 bytes here.
        auto entriesOf = [](const LayoutResult &r) {
            std::vector<std::pair<int, std::vector<uint8_t>>> out;
            for (const auto &entry : r.properties)
                out.emplace_back(entry.first, entry.second.kind == LayoutResult::Value::kBytes
                                                  ? entry.second.bytes
                                                  : std::vector<uint8_t>(1, static_cast<uint8_t>(entry.second.word)));
            return out;
        };
        const auto expected = entriesOf(source);
        ASSERT_EQ(expected.size(), ids.size());
        for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(expected[i].first, ids[i]) << size;

        LayoutResult copy = source;
        LayoutResult assigned;
        // The target holds an entry beforehand, so the assignment must replace the old contents
        // and not add to them.
        assigned.setProperty(1000, 1);
        assigned = copy;
        EXPECT_EQ(entriesOf(copy), expected) << size;
        EXPECT_EQ(entriesOf(assigned), expected) << size;

        LayoutResult moved = std::move(copy);
        EXPECT_EQ(entriesOf(moved), expected) << size;
        // Reading the source after the move is intended: a moved result promises to be empty, not
        // merely valid, and must accept new entries.
        EXPECT_TRUE(copy.isEmpty()) << size;
        copy.setProperty(5, 5);
        ASSERT_NE(copy.getIntProperty(5), nullptr);
        EXPECT_EQ(copy.properties.size(), 1u);

        LayoutResult target;
        target.setProperty(1, 1);
        target = std::move(moved);
        EXPECT_EQ(entriesOf(target), expected) << size;
        EXPECT_TRUE(moved.isEmpty()) << size;

        // Erasing from the front, the back and the middle keeps the rest in order.
        std::vector<int> left = ids;
        while (!left.empty()) {
            // The place depends on how many are left. From 7 entries the last goes, from 6 the
            // first, from 5 the one at index 2, then last, first, last and the only one. At size 0
            // the loop does not run.
            const size_t at = left.size() % 3 == 0 ? 0 : left.size() % 3 == 1 ? left.size() - 1 : left.size() / 2;
            EXPECT_EQ(target.properties.erase(left[at]), 1u);
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
            std::vector<int> got;
            for (const auto &entry : target.properties) got.push_back(entry.first);
            EXPECT_EQ(got, left) << size;
        }
        EXPECT_TRUE(target.isEmpty());
    }
}

// Builds metrics with a line height of their own: with fitsFont off, the given number counts and
// is not worked out from ascent and descent. Descents are negative, as they lie below the
// baseline.
RunHeightInfo metrics(float ascent, float descent, int32_t lineHeight)
{
    RunHeightInfo m;
    m.ascent = ascent;
    m.descent = descent;
    m.lineHeight = lineHeight;
    m.fitsFont = false;
    return m;
}

// Records are stored only where the metrics differ from the default, and equal ones are joined
// when the next range starts right after the last. The default must be set first, or the range 10
// to 12 could not be recognised as needing no record.
TEST(RunHeightListTest, AppendMergesEqualNeighbours)
{
    RunHeightList list;
    list.setDefault(metrics(10, -3, 14));
    list.appendRange(0, 4, metrics(12, -4, 16));
    list.appendRange(5, 9, metrics(12, -4, 16));
    ASSERT_EQ(list.records().size(), 1u);
    EXPECT_EQ(list.records()[0].lastChar, 9);
    list.appendRange(10, 12, metrics(10, -3, 14));  // the default: nothing added
    EXPECT_EQ(list.records().size(), 1u);
    // Characters 10 to 19 lie between the two and have the default metrics; joining the ranges
    // would give them the wrong height.
    list.appendRange(20, 22, metrics(12, -4, 16));  // same metrics across a gap: a record of its own
    EXPECT_EQ(list.records().size(), 2u);
}

// Adding 1 to the largest int32_t is undefined behaviour, so the test for neighbours, the returned
// next character and the split must all manage without it at this index.
TEST(RunHeightListTest, TheLastCharacterIndexDoesNotOverflow)
{
    const int32_t last = std::numeric_limits<int32_t>::max();
    RunHeightList list;
    list.setDefault(metrics(10, -3, 14));
    list.appendRange(last - 1, last, metrics(12, -4, 16));
    // This range lies wholly inside the record before it and has the same metrics, so no second
    // record appears.
    list.appendRange(last, last, metrics(12, -4, 16));
    ASSERT_EQ(list.records().size(), 1u);
    RunHeightInfo out;
    // Elsewhere the character after the covered stretch comes back; here there is none, so the
    // last index itself does.
    EXPECT_EQ(list.collectRange(out, 0, last, false), last);
    EXPECT_FLOAT_EQ(out.ascent, 12);
    // Cuts the two-character record in two, with the height on the last character alone.
    list.setInlineHeight(last, quorsdk::kSym_center, 8, false);
    ASSERT_EQ(list.records().size(), 2u);
    EXPECT_EQ(list.records()[1].firstChar, last);
    EXPECT_EQ(list.records()[1].auxHeight, 8);
}

TEST(RunHeightListTest, CollectMergesRecordsAndTheDefault)
{
    RunHeightList list;
    RunHeightInfo d = metrics(10, -3, 14);
    d.xHeight = 5;
    list.setDefault(d);
    RunHeightInfo out;
    // Without records the default covers the whole range, and the result is the character after
    // it.
    EXPECT_EQ(list.collectRange(out, 0, 9, false), 10);
    EXPECT_EQ(out.ascent, 10);
    EXPECT_EQ(out.descent, -3);
    EXPECT_EQ(out.xHeight, 5);
    EXPECT_EQ(out.lineHeight, 14);
    EXPECT_FALSE(out.fitsFont);

    list.appendRange(3, 5, metrics(20, -2, 22));
    list.appendRange(6, 15, metrics(8, -6, 12));
    // The result takes the largest ascent, the lowest descent and the largest line height: 20, -6
    // and 22. The line height is not 20 + 6 because neither record fits the font. The same out is
    // passed again, and its xHeight falls from 5 to 0, so earlier contents do not leak in.
    EXPECT_EQ(list.collectRange(out, 4, 8, false), 16);  // the last record runs to 15
    EXPECT_EQ(out.ascent, 20);
    EXPECT_EQ(out.descent, -6);
    EXPECT_EQ(out.lineHeight, 22);
    EXPECT_EQ(out.xHeight, 0);  // no gap: the default took no part
    // Characters 0 to 2 have no record, so the default joins in with its xHeight.
    list.collectRange(out, 0, 4, false);
    EXPECT_EQ(out.xHeight, 5);  // the gap before the first record

    // fitsFont keeps its initial value here, and the line height comes from 10.4 + 4.0 = 14.4 as a
    // whole number, not from the 3 that was set.
    RunHeightInfo fit;
    fit.ascent = 10.4f;
    fit.descent = -4.0f;
    fit.lineHeight = 3;
    RunHeightInfo merged;
    merged.merge(fit);
    EXPECT_EQ(merged.lineHeight, 14);
}

TEST(RunHeightListTest, ReplacingARangeCutsTheRecordsItOverlaps)
{
    RunHeightList list;
    // The three differ only in line height, which is enough to tell in the checks which range a
    // record came from.
    RunHeightInfo a, b, c;
    a.lineHeight = 10;
    b.lineHeight = 20;
    c.lineHeight = 30;
    list.replaceRange(0, 9, a);
    list.replaceRange(12, 15, a);
    list.replaceRange(3, 5, b);
    std::vector<std::array<int32_t, 3>> expected = {{0, 2, 10}, {3, 5, 20}, {6, 9, 10}, {12, 15, 10}};
    // Reads expected by reference, so the list has to be updated before each call. A failed ASSERT
    // leaves only this lambda, and the later steps still run.
    auto check = [&](const char *step) {
        ASSERT_EQ(list.records().size(), expected.size()) << step;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(list.records()[i].firstChar, expected[i][0]) << step << " " << i;
            EXPECT_EQ(list.records()[i].lastChar, expected[i][1]) << step << " " << i;
            EXPECT_EQ(list.records()[i].lineHeight, expected[i][2]) << step << " " << i;
        }
    };
    check("inside");
    // Shortens 6 to 9 at its end and 12 to 15 at its start, and also fills the gap at 10 and 11,
    // which had no record.
    list.replaceRange(8, 13, c);
    expected = {{0, 2, 10}, {3, 5, 20}, {6, 7, 10}, {8, 13, 30}, {14, 15, 10}};
    check("across two");
    list.replaceRange(20, 21, b);
    expected.push_back({20, 21, 20});
    check("after all");
    // A range over everything removes all the old records and leaves one. It may start below zero.
    list.replaceRange(-5, 30, a);
    expected = {{-5, 30, 10}};
    check("over all");
    // The last character comes before the first, so nothing changes and expected stays as it was.
    list.replaceRange(4, 3, c);
    check("empty range");
}

TEST(RunHeightListTest, InlineHeights)
{
    RunHeightList list;
    list.setDefault(metrics(10, -3, 14));
    list.setTop(0);
    list.setBottom(0);
    // The height is rounded to 20 and centred between top and bottom, both 0 here, which gives 10
    // above and 10 below.
    list.setInlineHeight(4, quorsdk::kSym_center, 19.6f, false);
    ASSERT_EQ(list.records().size(), 1u);
    const RunHeightInfo &r = list.records()[0];
    EXPECT_EQ(r.firstChar, 4);
    EXPECT_EQ(r.lastChar, 4);
    EXPECT_EQ(r.auxHeight, 20);
    EXPECT_FLOAT_EQ(r.ascent, 10);
    EXPECT_FLOAT_EQ(r.descent, -10);
    EXPECT_TRUE(r.inlineObject);

    // A record over the character is split around it.
    RunHeightList split;
    split.setDefault(metrics(10, -3, 14));
    split.setTop(12);
    split.setBottom(-4);
    split.appendRange(0, 9, metrics(12, -4, 16));
    // The object hangs from the text top: its ascent is 12 and its descent 12 - 30 = -18. The
    // record from 0 to 9 becomes 0 to 4, 5 alone, and 6 to 9, and the outer parts keep their
    // metrics.
    split.setInlineHeight(5, quorsdk::kSym_text_top, 30, false);
    ASSERT_EQ(split.records().size(), 3u);
    EXPECT_EQ(split.records()[0].lastChar, 4);
    EXPECT_EQ(split.records()[1].firstChar, 5);
    EXPECT_EQ(split.records()[1].lastChar, 5);
    EXPECT_FLOAT_EQ(split.records()[1].ascent, 12);
    EXPECT_FLOAT_EQ(split.records()[1].descent, -18);
    EXPECT_EQ(split.records()[2].firstChar, 6);
    split.setInlineHeight(5, quorsdk::kSym_text_bottom, 30, false);  // already that height
    EXPECT_EQ(split.records().size(), 3u);
    // With the last argument true the object keeps its height of 8 in auxHeight but counts as 1 in
    // the metrics. It stands on the bottom at -4, so its ascent is -4 + 1 = -3.
    split.setInlineHeight(0, quorsdk::kSym_text_bottom, 8, true);
    EXPECT_EQ(split.records()[0].auxHeight, 8);
    EXPECT_FLOAT_EQ(split.records()[0].descent, -4);
    EXPECT_FLOAT_EQ(split.records()[0].ascent, -3);  // height 1 in the metrics

    RunHeightInfo out;
    // Of the three characters only 5 is an inline object. The default stands in for its own
    // metrics, so its descent of -18 does not show and the text around it decides with 12 and -4.
    split.collectRange(out, 4, 6, true);  // the inline object adds the default
    EXPECT_FLOAT_EQ(out.descent, -4);
    EXPECT_FLOAT_EQ(out.ascent, 12);
}

TEST(PanZoomHandlerTest, NewStateAndLimits)
{
    quor::PanZoomHandler handler;
    // Target and current start out equal, so a new handler answers the same whichever of them
    // getState reads.
    for (bool useCurrent : {false, true}) {
        handler.setUseCurrent(useCurrent);
        quor::PanZoomState s = handler.getState();
        EXPECT_EQ(s.zoom, 1.0);
        EXPECT_EQ(s.x, 0);
        EXPECT_EQ(s.y, 0);
    }
    EXPECT_EQ(handler.getMinZoom(), 1.0);
    EXPECT_EQ(handler.getFitZoom(), 2.0);
    EXPECT_EQ(handler.getMaxZoom(), 4.0);
    EXPECT_FALSE(handler.isZoomedOrPanned());
    EXPECT_FALSE(handler.isZoomAnimating());

    bool clamped = false;
    handler.setTargetZoom(9, &clamped);
    EXPECT_TRUE(clamped);
    EXPECT_EQ(handler.getTarget().zoom, 4.0);
    // The flag is written on every call, so a true left by an earlier one is cleared.
    handler.setTargetZoom(3, &clamped);
    EXPECT_FALSE(clamped);
    // Unlike setTargetZoom this also moves the current zoom, and it obeys the same limit of 4.
    handler.zoomTo(10);
    EXPECT_EQ(handler.getZoom(), 4.0);
    EXPECT_EQ(handler.getCurrent().zoom, 4.0);
    EXPECT_TRUE(handler.isZoomedOrPanned());
    // True only looks at the change mark, while false also clears it; that is why the second call
    // still sees the change and the third does not.
    EXPECT_TRUE(handler.takeChanged(true));
    EXPECT_TRUE(handler.takeChanged(false));
    EXPECT_FALSE(handler.takeChanged(false));
    // Every comparison with NaN is false, so clamping alone might let it through. The zoom has to
    // stay at its last value.
    handler.zoomTo(std::nan(""));
    EXPECT_EQ(handler.getZoom(), 4.0);
    handler.setMaxZoom(5);
    handler.zoomTo(10);
    EXPECT_EQ(handler.getZoom(), 5.0);

    // The fraction is held between 0 and 1, so 1.5 ends at 6 and -1 at 2, while 0.25 gives 2 + 4 *
    // 0.25 = 3. NaN counts as the start.
    EXPECT_EQ(quor::PanZoomHandler::interpolate(2, 6, 1.5), 6);
    EXPECT_EQ(quor::PanZoomHandler::interpolate(2, 6, -1), 2);
    EXPECT_EQ(quor::PanZoomHandler::interpolate(2, 6, 0.25), 3);
    EXPECT_EQ(quor::PanZoomHandler::interpolate(2, 6, std::nan("")), 2);
    EXPECT_EQ(quor::PanZoomHandler::clampRange(5, 1, 3), 5);  // the low bound wins
}

TEST(PanZoomHandlerTest, MaxOffsetMeasuresTheContentWhenAsked)
{
    // Declared before the handler that takes its address, so it is destroyed after it.
    quor::Container owner;
    owner.setContentSize(150, 80);
    // Without an owner there is no margin box to measure against.
    quor::PanZoomHandler alone;
    alone.setViewSize(100, 100, true);
    alone.setTargetZoom(2);
    // Measuring was asked for, but the view has to serve as the content: 100 * 2 - 100 = 100.
    EXPECT_EQ(alone.getMaxOffsetX(), 100);
    // A view wider than the owner's edges is measured (the view size resets the zoom).
    quor::PanZoomHandler handler(&owner);
    handler.setViewSize(100, 100, false);
    EXPECT_TRUE(handler.measuresContent());
    handler.setTargetZoom(2);
    // The zoomed view less the content: 200 - 150 = 50 across and 200 - 80 = 120 down.
    EXPECT_EQ(handler.getMaxOffsetX(), 50);
    EXPECT_EQ(handler.getMaxOffsetY(), 120);
}

// One thread changes the state while the other reads it and takes the change mark. The test adds
// no lock of its own, so the handler has to do the locking itself.
TEST(PanZoomHandlerTest, LayoutAndDrawingThreadsShareIt)
{
    quor::PanZoomHandler handler;
    std::atomic<bool> stop{false};
    std::thread drawer([&] {
        while (!stop.load()) {
            quor::PanZoomState s = handler.getState();
            // The writer asks for zooms up to 4.9, so a value above 4 would mean that an unclamped
            // zoom was visible for a moment.
            EXPECT_TRUE(s.zoom >= 1.0 && s.zoom <= 4.0);
            handler.takeChanged(false);
        }
    });
    for (int i = 0; i < 20000; ++i) {
        handler.zoomTo(1.0 + (i % 40) / 10.0);
        handler.setTargetOffset(i, -i);
        // Makes the target current. Without it the offset set just before would not reach
        // getCurrent.
        handler.commitTarget();
    }
    // Must come before join, or the drawer would loop for ever. After join the last offset, from i
    // = 19999, can be checked without a race.
    stop = true;
    drawer.join();
    EXPECT_EQ(handler.getCurrent().x, 19999);
}

TEST(ColorThemeTest, Presets)
{
    auto zero = quor::createColorTheme(0);
    auto one = quor::createColorTheme(1);
    ASSERT_TRUE(zero && one);
    // typeid gives the type of the object itself only for an expression of polymorphic class type,
    // so references are used and not the pointers.
    const quor::IColorTheme &zeroTheme = *zero, &oneTheme = *one;
    EXPECT_EQ(typeid(zeroTheme), typeid(quor::DefaultColorTheme));
    EXPECT_EQ(typeid(oneTheme), typeid(quor::CustomContrastColorTheme));
    for (int role = 0; role < quor::IColorTheme::kColorCount; ++role)
        EXPECT_EQ(zero->getColorWord(role), one->getColorWord(role)) << role;
    // Index 6 is the one checked here that has no theme, so callers must be ready for null. Other
    // unknown indexes, negative ones included, fall back to the default theme.
    EXPECT_EQ(quor::createColorTheme(6), nullptr);
    for (int index : {5, 7, 100, -1}) {
        auto theme = quor::createColorTheme(index);
        ASSERT_TRUE(theme) << index;
        const quor::IColorTheme &made = *theme;
        EXPECT_EQ(typeid(made), typeid(quor::DefaultColorTheme)) << index;
    }
    uint32_t word = 0;
    // A stored alpha of 0 is read as opaque, while any other alpha, such as CC for the viewer bar,
    // is kept.
    EXPECT_EQ(zero->getBackgroundColor(word), 0xFFFFFFFFu);  // stored 00ffffff
    EXPECT_EQ(zero->getViewerBarColor(word), 0xCCFFFFFFu);   // stored ccffffff
    EXPECT_EQ(quor::createColorTheme(2)->getTextColor(word), 0xFFACACACu);
    EXPECT_EQ(one->getThemeId(), 1);
    EXPECT_EQ(zero->getThemeId(), 0);
}

TEST(ColorThemeTest, IdsWordsAndAdjustments)
{
    auto a = quor::createColorTheme(2);
    auto b = quor::createColorTheme(2);
    auto c = quor::createColorTheme(3);
    // Changes one colour of b only. The themes still count as the same, so isSameTheme does not
    // compare the colours.
    b->setTextColor(0x12345678);
    uint32_t word = 0;
    EXPECT_EQ(b->getTextColor(word), 0x12345678u);
    EXPECT_TRUE(a->isSameTheme(b));
    EXPECT_FALSE(a->isSameTheme(c));
    EXPECT_FALSE(a->isSameTheme(nullptr));
    // A bare theme answers as the default one.
    quor::IColorTheme bare;
    auto fresh = quor::createColorTheme(0);
    for (int role = 0; role < quor::IColorTheme::kColorCount; ++role)
        EXPECT_EQ(bare.getColorWord(role), fresh->getColorWord(role)) << role;
    EXPECT_TRUE(bare.isSameTheme(fresh));
    // The setter returns the word it was given, but a bare theme does not store it, and the getter
    // still answers with the default link colour.
    EXPECT_EQ(bare.setLinkColor(5), 5u);
    EXPECT_EQ(bare.getLinkColor(word), 0xFF0000FFu);
    // The default theme adjusts nothing, and applies no alpha rule either.
    EXPECT_EQ(fresh->adjustForegroundColor(0x00FF0000, 0xFFFFFFFF, word), 0x00FF0000u);
    EXPECT_EQ(fresh->adjustBackgroundColor(0x00102030, 0xFFFFFFFF, word), 0x00102030u);
    quor::CustomColorTheme custom(9, quor::colorThemePreset(4));
    // An alpha of 1 is not zero, so the word comes back unchanged even though it is almost
    // transparent.
    custom.setColorWord(quor::IColorTheme::kTextColor, 0x01000000);
    EXPECT_EQ(custom.getColorWord(quor::IColorTheme::kTextColor), 0x01000000u);
    // A role outside the known ones reads as 0.
    EXPECT_EQ(custom.getColorWord(42), 0u);
}

TEST(ColorThemeTest, ContrastAdjustments)
{
    auto theme = quor::createColorTheme(2);
    uint32_t word = 0;
    // Pushed until the ratio against black reaches 4 (4.37 at the first step that does).
    EXPECT_EQ(theme->adjustForegroundColor(0xFF101010, 0xFF000000, word), 0xFF727272u);
    // The alpha takes no part in the contrast and is carried over: the channels match those of the
    // opaque colour above.
    EXPECT_EQ(theme->adjustForegroundColor(0x80101010, 0xFF000000, word), 0x80727272u);
    // Blended to (195, 199, 203), opaque; its ratio against white is 1.70 and one step of
    // 0.2 never crosses the missing 0.204, so the blend stays within 1 per channel.
    uint32_t background = theme->adjustBackgroundColor(0x00102030, 0xFFFFFFFF, word);
    EXPECT_EQ(background >> 24, 0xFFu);
    const int expected[3] = {195, 199, 203};
    for (int channel = 0; channel < 3; ++channel) {
        // Shifts by 16, 8 and 0 pick red, green and blue, in the order of expected.
        int got = (background >> (16 - 8 * channel)) & 0xFF;
        EXPECT_NEAR(got, expected[channel], 1) << channel;
    }
    // An already readable colour stays as it is.
    EXPECT_EQ(theme->adjustForegroundColor(0xFFFFFFFF, 0xFF000000, word), 0xFFFFFFFFu);
}

}  // namespace
