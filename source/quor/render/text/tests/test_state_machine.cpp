/*
 * Builds a tree of integer sequences with values and checks what matching an input against it
 * returns. add takes a sequence as a begin and an end pointer and gives its last node the value;
 * match walks the tree from a position, moves that position past what it consumed and returns the
 * value of the node where it stopped. The fixture stores three ligatures and feeds match character
 * records instead of plain integers, while the last test uses integers directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/StateMachine.h"
#include "render/container/TextLayout.h"

namespace {

using quor::CharRecord;
using quor::StateMachine;

std::vector<CharRecord> recordsOf(const char32_t *text)
{
    std::vector<CharRecord> out;
    for (; *text; ++text) {
        CharRecord record;
        record.codePoint = static_cast<int32_t>(*text);
        record.flags = 0x7;  // only the first field is read
        out.push_back(record);
    }
    return out;
}

class LigatureMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        const int32_t fi[] = {'f', 'i'}, ff[] = {'f', 'f'}, ffi[] = {'f', 'f', 'i'};
        machine.add(fi, fi + 2, 0xFB01);
        machine.add(ff, ff + 2, 0xFB00);
        machine.add(ffi, ffi + 3, 0xFB03);
    }
    // The value and how many records were consumed.
    std::pair<int32_t, long> match(const char32_t *text)
    {
        std::vector<CharRecord> input = recordsOf(text);
        const CharRecord *position = input.data();
        // match takes the position by reference, so its distance from the start afterwards is the
        // number of records consumed.
        int32_t value = machine.match(position, input.data() + input.size());
        return {value, static_cast<long>(position - input.data())};
    }
    StateMachine machine{0};
};

TEST_F(LigatureMachine, MatchesTheDeepestStateGreedily)
{
    // For "fx" the walk stops on the f node, which has no value: one record is consumed and the
    // answer is still 0. For "x" it never leaves the root.
    struct Case {
        const char32_t *text;
        int32_t value;
        long consumed;
    } cases[] = {
        {U"ffi", 0xFB03, 3}, {U"ffx", 0xFB00, 2}, {U"fx", 0, 1}, {U"x", 0, 0}, {U"", 0, 0}, {U"fiz", 0xFB01, 2},
    };
    for (const Case &c : cases) {
        auto result = match(c.text);
        EXPECT_EQ(result.first, c.value) << static_cast<int>(c.text[0]);
        EXPECT_EQ(result.second, c.consumed) << static_cast<int>(c.text[0]);
    }
}

TEST_F(LigatureMachine, EmptyAddChangesNothingAndReAddingKeepsLongerSequences)
{
    const int32_t ff[] = {'f', 'f'};
    EXPECT_EQ(machine.add(ff, ff, 7), nullptr);
    EXPECT_EQ(match(U"ffx").first, 0xFB00);
    StateMachine::Node *node = machine.add(ff, ff + 2, 0x1234);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getValue(), 0x1234);
    // The new value replaces the one on the ff node, and the i node below it stays.
    EXPECT_EQ(match(U"ffx").first, 0x1234);
    EXPECT_EQ(match(U"ffi").first, 0xFB03);
}

TEST(StateMachine, NodesStartWithTheMachinesDefault)
{
    StateMachine machine(-9);
    const int32_t abc[] = {1, 2, 3};
    machine.add(abc, abc + 3, 42);
    const int32_t input[] = {1, 2, 4};
    const int32_t *position = input;
    // Stopped at a node with no value of its own: the default, the consumed elements skipped.
    EXPECT_EQ(machine.match(position, input + 3), -9);
    EXPECT_EQ(position, input + 2);
}

}  // namespace
