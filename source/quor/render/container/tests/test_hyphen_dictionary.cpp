// Compiled hyphenation dictionaries read into libhyphen's dictionary: the file header, state
// and transition records, level links, every unsound count or offset refused, and the en-US
// patterns compiled and read from a bundle hyphenating as libhyphen's own reading of the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <hyphen.h>

#include "SimpleIStream.h"
#include "render/container/HyphenDictionary.h"
#include "render/container/tests/HyphenBundle.h"
#include "render/container/tests/HyphenDictionaryFiles.h"

using hyphen_test::Bytes;
using hyphen_test::LevelFile;
using hyphen_test::StateRecord;
using hyphen_test::transition;

namespace {

// Two readers use this path: hnj_hyphen_load makes the reference dictionary from it and
// patternWords builds its words from the same patterns. Where the file is absent, the comparison
// test stops at its first assertion and names the path.
const char kPatternFile[] = "/usr/share/hyphen/hyph_en_US.dic";

// hnj_hyphen_free also frees the levels linked through nextlevel. A Dictionary may therefore own
// the head of a chain, while later levels are looked at through raw pointers; owning one of those
// as well would free it twice.
struct DictionaryFree {
    void operator()(HyphenDict *d) const { hnj_hyphen_free(d); }
};
typedef std::unique_ptr<HyphenDict, DictionaryFree> Dictionary;

// Reads a whole file image through a stream in memory. A refusal comes back as a null pointer and
// so as an empty Dictionary, which the tests check as a boolean. The stream ends with this call,
// before a caller looks at the result.
Dictionary read(const Bytes &file)
{
    quorsdk::__SimpleIStream_Buffer stream(file.data(), static_cast<int>(file.size()), false);
    return Dictionary(quor::readHyphenDictionary(&stream));
}

// Puts a NUL after every string, the last one included, so a string is found by its byte offset.
// For {"-", "'", "01", "2"} the offsets are 0, 2, 4 and 7, and the pool is 9 bytes long.
std::string pool(std::initializer_list<std::string> strings)
{
    std::string out;
    for (const std::string &s : strings) out.append(s).push_back('\0');
    return out;
}

// Three states: the start with three transitions ('a' to 1, 0xE9 to 2, 'c' back to 0), a state
// without any and one with one; match strings, a fallback and two no-hyphen entries.
LevelFile sampleLevel()
{
    LevelFile level;
    level.pool = pool({"-", "'", "01", "2"});
    // The no-hyphen entries are the first strings of the pool, here "-" and "'"; the match strings
    // follow them.
    level.noHyphenEntries = 2;
    StateRecord start;
    start.transitions = 3;
    StateRecord none;
    // A match is a byte offset into the pool, not a string index: "-" and "'" take two bytes each,
    // so "01" starts at 4. Its three bytes put "2" at 7 for the last state.
    none.match = 4;
    none.fallback = 0;
    // A negative value shows that the sign survives on the way to replindex.
    none.replacement = -3;
    StateRecord one;
    one.match = 7;
    one.fallback = 1;
    one.transitions = 1;
    level.states = {start, none, one};
    // States take these words in sequence by their transition counts: the first three belong to
    // the start, none to the second state, and 'z' to the third.
    level.words = {transition('a', 1), transition(0xE9, 2), transition('c', 0), transition('z', 1)};
    level.characterSet = "ISO8859-1";
    level.options = hyphen_test::options(2, 3, 4, 5, true);
    return level;
}

// Differs from sampleLevel in what the link tests look at: two states instead of three, lhmin 1
// instead of 2, no UTF-8 flag. The empty string takes byte 0 of the pool, so match offset 1 is the
// string "1".
LevelFile secondLevel()
{
    LevelFile level;
    level.pool = pool({"", "1"});
    StateRecord start;
    start.transitions = 1;
    StateRecord end;
    end.match = 1;
    end.fallback = 0;
    level.states = {start, end};
    level.words = {transition('b', 1)};
    level.options = hyphen_test::options(1, 1, 0, 0, false);
    return level;
}

}  // namespace

// The file holds one level whatever count is stored in it. A stored count of 2 therefore fails for
// want of a second level, and 0xFFFF must be refused whether it is taken as a negative or as a
// large number.
TEST(HyphenDictionary, OnlyVersionTwoWithAtLeastOneLevelIsRead)
{
    struct Case {
        uint16_t version;
        int levels;
        bool read;
    } cases[] = {{2, 1, true}, {1, 1, false}, {3, 1, false}, {0xFFFF, 1, false}, {2, 0, false}, {2, 0xFFFF, false},
                 {2, 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.levels);
        Dictionary d = read(hyphen_test::dictionaryFile({sampleLevel()}, c.version, c.levels));
        EXPECT_EQ(d != nullptr, c.read);
    }
}

namespace {

// A stream that is not open: every read is counted.
class ClosedStream : public quorsdk::__ISimpleIStream {
public:
    // The comma operator counts the call and then returns 0, meaning that no byte was read.
    int read(void *, int) override { return ++reads, 0; }
    bool isValid() override { return false; }
    bool seek(int64_t) override { return false; }
    int64_t tell() override { return 0; }
    int64_t getSize() override { return 0; }
    int reads = 0;
};

}  // namespace

// Both readers must ask whether the stream is valid before they read from it; the count of reads
// staying at 0 proves that order.
TEST(HyphenDictionary, AMissingOrClosedStreamGivesNothing)
{
    EXPECT_EQ(quor::readHyphenDictionary(nullptr), nullptr);
    EXPECT_EQ(quor::readHyphenLevel(nullptr), nullptr);
    ClosedStream closed;
    EXPECT_EQ(quor::readHyphenDictionary(&closed), nullptr);
    EXPECT_EQ(quor::readHyphenLevel(&closed), nullptr);
    EXPECT_EQ(closed.reads, 0);
}

TEST(HyphenDictionary, StatesTakeTheirTransitionWordsInOrderAndOnlyStatesWithWordsPointAtThem)
{
    Dictionary d = read(hyphen_test::dictionaryFile({sampleLevel()}));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->num_states, 3);
    const HyphenState &start = d->states[0];
    ASSERT_EQ(start.num_trans, 3);
    ASSERT_NE(start.trans, nullptr);
    struct Word {
        unsigned char ch;
        int target;
    } words[] = {{'a', 1}, {0xE9, 2}, {'c', 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The character is a plain char in libhyphen's struct, so 0xE9 would compare as negative
        // where char is signed.
        EXPECT_EQ(static_cast<unsigned char>(start.trans[i].ch), words[i].ch);
        EXPECT_EQ(start.trans[i].new_state, words[i].target);
    }
    // A state with a count of 0 takes no word and keeps a null pointer. The next state therefore
    // goes on at the fourth word, 'z', rather than skipping one.
    EXPECT_EQ(d->states[1].num_trans, 0);
    EXPECT_EQ(d->states[1].trans, nullptr);
    ASSERT_EQ(d->states[2].num_trans, 1);
    EXPECT_EQ(d->states[2].trans[0].ch, 'z');
    EXPECT_EQ(d->states[2].trans[0].new_state, 1);
}

TEST(HyphenDictionary, TheTargetStateIsEverythingAboveTheCharacterByte)
{
    LevelFile level;
    level.pool = pool({""});
    // A target must be below the state count, so there have to be enough states for 300 and 257 to
    // be accepted.
    level.states.resize(400);
    level.states[0].transitions = 2;
    // Both targets need more than eight bits: cut to a byte they would come out as 44 and 1. The
    // character 0xFF fills the low byte completely, which must not spill into the target.
    level.words = {transition('q', 300), transition(0xFF, 257)};
    Dictionary d = read(hyphen_test::dictionaryFile({level}));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->states[0].trans[0].new_state, 300);
    EXPECT_EQ(d->states[0].trans[0].ch, 'q');
    EXPECT_EQ(d->states[0].trans[1].new_state, 257);
    EXPECT_EQ(static_cast<unsigned char>(d->states[0].trans[1].ch), 0xFF);
}

TEST(HyphenDictionary, MatchStringsFallbacksOptionsAndNoHyphenEntriesReachTheDictionary)
{
    Dictionary d = read(hyphen_test::dictionaryFile({sampleLevel()}));
    ASSERT_TRUE(d);
    // The start was given no match in sampleLevel. Such a state has to end up with a null pointer,
    // not with an empty string.
    EXPECT_EQ(d->states[0].match, nullptr);
    ASSERT_NE(d->states[1].match, nullptr);
    EXPECT_STREQ(d->states[1].match, "01");
    EXPECT_STREQ(d->states[2].match, "2");
    for (int s = 0; s < 3; ++s) EXPECT_EQ(d->states[s].repl, nullptr);
    EXPECT_EQ(d->states[0].fallback_state, -1);
    EXPECT_EQ(d->states[1].fallback_state, 0);
    EXPECT_EQ(d->states[2].fallback_state, 1);
    EXPECT_EQ(d->states[1].replindex, -3);
    EXPECT_EQ(d->lhmin, 2);
    EXPECT_EQ(d->rhmin, 3);
    EXPECT_EQ(d->clhmin, 4);
    EXPECT_EQ(d->crhmin, 5);
    EXPECT_EQ(d->utf8, 1);
    EXPECT_STREQ(d->cset, "ISO8859-1");
    ASSERT_NE(d->nohyphen, nullptr);
    // libhyphen's count is one less than the number of entries, so the two entries give 1.
    EXPECT_EQ(d->nohyphenl, 1);
    EXPECT_STREQ(d->nohyphen, "-");
    // The entries stay back to back with their NULs: "-" fills bytes 0 and 1, so the next entry
    // begins at 2.
    EXPECT_STREQ(d->nohyphen + 2, "'");
    EXPECT_EQ(d->nextlevel, nullptr);
}

TEST(HyphenDictionary, ASixteenByteCharacterSetNameIsEndedAfterItsSixteenBytes)
{
    LevelFile level = secondLevel();
    // Nineteen letters, of which the field has room for sixteen. With the field full there is no
    // NUL in it, so the reader has to add one after the 'P'.
    level.characterSet = "ABCDEFGHIJKLMNOPQRS";
    Dictionary d = read(hyphen_test::dictionaryFile({level}));
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->cset, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(d->nohyphen, nullptr);
}

TEST(HyphenDictionary, LevelsAreLinkedFromTheFirstToTheLast)
{
    Dictionary d = read(hyphen_test::dictionaryFile({sampleLevel(), secondLevel(), secondLevel()}));
    ASSERT_TRUE(d);
    HyphenDict *second = d->nextlevel;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->num_states, 2);
    EXPECT_EQ(second->utf8, 0);
    EXPECT_EQ(second->lhmin, 1);
    EXPECT_STREQ(second->states[1].match, "1");
    ASSERT_NE(second->nextlevel, nullptr);
    EXPECT_EQ(second->nextlevel->nextlevel, nullptr);

    Dictionary two = read(hyphen_test::dictionaryFile({sampleLevel(), secondLevel()}));
    ASSERT_TRUE(two);
    ASSERT_NE(two->nextlevel, nullptr);
    EXPECT_EQ(two->nextlevel->nextlevel, nullptr);
    EXPECT_EQ(two->nextlevel->states[0].trans[0].ch, 'b');
}

// Two bare levels without a file header lie one behind the other. The second read succeeds only if
// the first one consumed exactly its own bytes, and neither may set nextlevel, since linking
// belongs to the reader of the whole file.
TEST(HyphenDictionary, ALevelIsReadFromWhereTheStreamStandsAndLinksToNothing)
{
    Bytes levels;
    hyphen_test::writeLevel(levels, secondLevel());
    hyphen_test::writeLevel(levels, sampleLevel());
    quorsdk::__SimpleIStream_Buffer stream(levels.data(), static_cast<int>(levels.size()), false);
    Dictionary first(quor::readHyphenLevel(&stream));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->num_states, 2);
    EXPECT_EQ(first->nextlevel, nullptr);
    Dictionary second(quor::readHyphenLevel(&stream));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->num_states, 3);
    EXPECT_EQ(second->nextlevel, nullptr);
    EXPECT_EQ(stream.tell(), static_cast<int64_t>(levels.size()));
    // At the end of the stream there is no further level. The Dictionary around the call frees a
    // level that comes back against expectation.
    EXPECT_FALSE(Dictionary(quor::readHyphenLevel(&stream)));
}

TEST(HyphenDictionary, AnUnsoundCountOffsetOrStateRefusesTheWholeFile)
{
    // The cases rest on sampleLevel's numbers: 9 pool bytes, 3 states, 4 words. Match offset 9 is
    // one past the pool, and target or fallback 3 is one past the states. A NUL at pool[2] empties
    // the second no-hyphen entry, and fallback 2 on the start closes the circle 0, 2, 1, 0.
    struct Case {
        const char *name;
        std::function<void(LevelFile &)> breakIt;
    } cases[] = {
        {"negative transition count", [](LevelFile &l) { l.storedTransitions = 0xFFFFFFFF; }},
        {"negative pool size", [](LevelFile &l) { l.storedPoolBytes = 0x80000000; }},
        {"negative no-hyphen count", [](LevelFile &l) { l.noHyphenEntries = -1; }},
        {"negative state count", [](LevelFile &l) { l.storedStates = 0x8000; }},
        {"no state", [](LevelFile &l) { l.storedStates = 0, l.states.clear(), l.words.clear(); }},
        {"more states than the stream", [](LevelFile &l) { l.storedStates = 0x7FFF; }},
        {"more words than the stream", [](LevelFile &l) { l.storedTransitions = 0x7FFFFFFF; }},
        {"a pool larger than the stream", [](LevelFile &l) { l.storedPoolBytes = 0x7FFFFFFF; }},
        {"a pool one byte short", [](LevelFile &l) { l.storedPoolBytes = static_cast<int64_t>(l.pool.size()) + 1; }},
        {"a match at the pool's end", [](LevelFile &l) { l.states[1].match = static_cast<int32_t>(l.pool.size()); }},
        {"a negative match offset", [](LevelFile &l) { l.states[1].match = -1; }},
        {"an unended match string", [](LevelFile &l) { l.pool.back() = '9'; }},
        {"more no-hyphen entries than strings", [](LevelFile &l) { l.noHyphenEntries = 5; }},
        {"an empty no-hyphen entry", [](LevelFile &l) { l.pool[2] = '\0'; }},
        {"a fallback to the state count", [](LevelFile &l) { l.states[2].fallback = 3; }},
        {"fallbacks in a circle", [](LevelFile &l) { l.states[0].fallback = 2; }},
        {"a fallback to itself", [](LevelFile &l) { l.states[1].fallback = 1; }},
        {"a negative transition count", [](LevelFile &l) { l.states[1].transitions = -1; }},
        {"transitions beyond the words", [](LevelFile &l) { l.states[2].transitions = 2; }},
        {"transitions beyond a smaller count", [](LevelFile &l) { l.storedTransitions = 3; }},
        {"a target at the state count", [](LevelFile &l) { l.words[1] = transition('x', 3); }},
        {"a target far beyond", [](LevelFile &l) { l.words[0] = 0xFFFFFF00u | 'a'; }},
    };
    // Unused words may hold anything, and fewer used words than stored are fine.
    LevelFile spare = sampleLevel();
    // The states use 3 + 0 + 1 = 4 words, so this fifth one belongs to none of them and its
    // impossible target goes unchecked.
    spare.words.push_back(0xFFFFFFFFu);
    ASSERT_TRUE(read(hyphen_test::dictionaryFile({spare})));
    // The unbroken levels must be accepted, otherwise the refusals below would prove nothing about
    // the change each case makes.
    ASSERT_TRUE(read(hyphen_test::dictionaryFile({sampleLevel(), secondLevel()})));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LevelFile broken = sampleLevel();
        c.breakIt(broken);
        EXPECT_FALSE(read(hyphen_test::dictionaryFile({broken})));
        // A fault in the second level must also discard the first, which was sound and already
        // read. The next line puts the fault in front of a sound level.
        EXPECT_FALSE(read(hyphen_test::dictionaryFile({secondLevel(), broken})));
        EXPECT_FALSE(read(hyphen_test::dictionaryFile({broken, secondLevel()})));
    }
}

// libhyphen lays a match over the characters that end at the current position. A match longer than
// what has been read would reach in front of the word, so the reader works out the shortest way to
// every state.
TEST(HyphenDictionary, AMatchStringLongerThanTheFewestCharactersReadBeforeItsStateIsRefused)
{
    // '.' leads to 1, then 'a' to 2 and 'c' to 4; 'b' from the start leads to 3, and so does
    // 'c', to 4 directly. The word's first character is its '.'.
    auto level = [](int state, const std::string &match) {
        LevelFile l;
        l.pool = pool({"", match});
        l.states.resize(5);
        l.states[0].transitions = 3;
        l.states[1].transitions = 1;
        l.states[1].fallback = 0;
        l.states[2].transitions = 1;
        l.states[2].fallback = 0;
        l.states[3].fallback = 0;
        l.states[4].fallback = 0;
        // The first three words are the start's, the fourth is state 1's and the fifth state 2's.
        // State 4 is thereby reached by two paths of different length.
        l.words = {transition('.', 1), transition('b', 3), transition('c', 4), transition('a', 2), transition('c', 4)};
        l.states[state].match = 1;
        return l;
    };
    // The limits are 1 for states 0 and 1, and 2 for states 2, 3 and 4. State 4 can be reached
    // after '.', 'a', 'c', but also after '.', 'c', so the shorter path counts and the three
    // digits of "212" are too many.
    struct Case {
        int state;
        const char *match;
        bool read;
    } cases[] = {{1, "1", true}, {1, "01", false}, {2, "01", true}, {2, "010", false}, {3, "21", true},
                 {3, "210", false}, {4, "21", true}, {4, "212", false}, {0, "1", true}, {0, "11", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.match);
        EXPECT_EQ(read(hyphen_test::dictionaryFile({level(c.state, c.match)})) != nullptr, c.read);
    }
}

TEST(HyphenDictionary, AFileCutAnywhereGivesNothing)
{
    Bytes file = hyphen_test::dictionaryFile({sampleLevel(), secondLevel()});
    ASSERT_TRUE(read(file));
    // The lengths run from 0 to one byte short of the file. Some cuts leave the first level whole,
    // yet the header promises two, so that level must not be returned alone.
    for (size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(read(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length))));
    }
}

namespace {

// Words made of the patterns' letter strings, from a fixed seed: each word joins two or three
// of them, a pattern from a word's start first and one from its end last in a third of the
// words each.
std::vector<std::string> patternWords(size_t count)
{
    std::vector<std::string> inner, starts, ends;
    std::ifstream in(kPatternFile);
    std::string line;
    // The first line of a pattern file names its character set and is no pattern.
    std::getline(in, line);
    while (std::getline(in, line)) {
        // Lines that begin with a capital are settings such as LEFTHYPHENMIN; the patterns
        // themselves are in lower case.
        if (line.empty() || (line[0] >= 'A' && line[0] <= 'Z')) continue;
        std::string letters;
        for (char ch : line)
            if (!(ch >= '0' && ch <= '9')) letters.push_back(ch);
        // The digits are gone by now, so "a1b" counts as "ab". Strings of one character are left
        // out, which also means that cutting off a '.' below leaves at least one character.
        if (letters.size() < 2) continue;
        if (letters.front() == '.')
            starts.push_back(letters.substr(1));
        else if (letters.back() == '.')
            ends.push_back(letters.substr(0, letters.size() - 1));
        else
            inner.push_back(letters);
    }
    // The sequence of mt19937 is fixed by the standard, while the results of the library's
    // distributions are not. Taking the remainder in pick keeps the words the same on every
    // platform.
    std::mt19937 random(64);
    auto pick = [&random](const std::vector<std::string> &from) { return from[random() % from.size()]; };
    std::set<std::string> seen;
    std::vector<std::string> words;
    // Without inner patterns the loop does not start and the result is empty, which the caller
    // sees from the size. A word made twice does not count towards the total.
    while (!inner.empty() && words.size() < count) {
        std::string word = random() % 3 == 0 && !starts.empty() ? pick(starts) : pick(inner);
        if (random() % 2) word += pick(inner);
        word += random() % 3 == 0 && !ends.empty() ? pick(ends) : pick(inner);
        if (seen.insert(word).second) words.push_back(word);
    }
    return words;
}

// The results compared for a word: the raw values between its letters, the word with its hyphens
// written in, and the same under minimum distances given by the caller.
struct Hyphenation {
    std::string points;
    std::string hyphenated;
    std::string bounded;
};

Hyphenation hyphenate(HyphenDict *d, const std::string &word)
{
    int length = static_cast<int>(word.size());
    // libhyphen asks for five bytes more than the word for the values and for twice the word for
    // the hyphenated text.
    std::vector<char> hyphens(word.size() + 5, 0), hyphenated(word.size() * 2 + 5, 0);
    char **rep = nullptr;
    int *pos = nullptr, *cut = nullptr;
    Hyphenation out;
    hnj_hyphen_hyphenate2(d, word.c_str(), length, hyphens.data(), hyphenated.data(), &rep, &pos, &cut);
    out.points.assign(hyphens.data(), word.size());
    out.hyphenated = hyphenated.data();
    std::vector<char> bounded(word.size() * 2 + 5, 0);
    // Cleared so that nothing from the first call can show through in the second.
    std::fill(hyphens.begin(), hyphens.end(), 0);
    // The last four numbers are the least characters before and after a break, 2 and 3, then the
    // same two limits for compound parts, 2 and 2.
    hnj_hyphen_hyphenate3(d, word.c_str(), length, hyphens.data(), bounded.data(), &rep, &pos, &cut, 2, 3, 2, 2);
    out.bounded = bounded.data();
    // These patterns replace no letters, so no replacement array may appear and only the two
    // position arrays are released; free accepts null.
    EXPECT_EQ(rep, nullptr);
    std::free(pos);
    std::free(cut);
    return out;
}

}  // namespace

TEST(HyphenDictionary, CompiledEnglishPatternsFromABundleHyphenateAsTheTextPatterns)
{
    Dictionary text(hnj_hyphen_load(kPatternFile));
    ASSERT_TRUE(text) << kPatternFile;
    Bytes compiled = hyphen_test::compileDictionary(text.get());
    hyphen_test::DictionaryBundle bundle(compiled);
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream = bundle.open();
    ASSERT_TRUE(stream);
    Dictionary compiledRead(quor::readHyphenDictionary(stream.get()));
    ASSERT_TRUE(compiledRead);
    int levels = 0;
    // The loop goes on while either chain has a level, and the assertion in it stops the test when
    // one chain is shorter. That happens before the step expression would follow a null pointer.
    for (HyphenDict *a = text.get(), *b = compiledRead.get(); a || b; a = a->nextlevel, b = b->nextlevel, ++levels) {
        ASSERT_TRUE(a && b) << "level " << levels;
        EXPECT_EQ(a->num_states, b->num_states);
        EXPECT_EQ(a->nohyphenl, b->nohyphenl);
        EXPECT_STREQ(a->cset, b->cset);
    }
    EXPECT_EQ(levels, 2);

    std::vector<std::string> words = patternWords(10000);
    ASSERT_EQ(words.size(), 10000u);
    int hyphenatedWords = 0;
    for (const std::string &word : words) {
        SCOPED_TRACE(word);
        Hyphenation expected = hyphenate(text.get(), word), actual = hyphenate(compiledRead.get(), word);
        ASSERT_EQ(actual.points, expected.points);
        ASSERT_EQ(actual.hyphenated, expected.hyphenated);
        ASSERT_EQ(actual.bounded, expected.bounded);
        // A word without a break comes back unchanged, so any difference means that at least one
        // hyphen was put in.
        if (expected.hyphenated != word) ++hyphenatedWords;
    }
    // The words exercise the patterns: most of them break somewhere.
    EXPECT_GT(hyphenatedWords, 8000);
}
