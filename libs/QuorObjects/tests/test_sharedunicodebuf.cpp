/*
 * Checks a range of encoded text that lies over a shared byte buffer. Ranges can be cut from one
 * another without copying, and the tests follow offset, length and buffer identity to see when
 * bytes are shared and when an append makes a copy. Characters are counted by decoders chosen by
 * encoding, which must cope with broken sequences and stop at the end of the range, not of the
 * buffer. Two helpers turn strings into ranges and back.
 */
#include <gtest/gtest.h>

#include <string>

#include "SharedUnicodeBuf.h"

using namespace quorsdk;

namespace {

// Takes the length from the range, so zero bytes inside the text are kept. A range without data
// gives an empty string.
std::string bytesOf(const SharedUnicodeBuf &range)
{
    const unsigned char *p = range.data();
    return p ? std::string(reinterpret_cast<const char *>(p), range.getLength()) : std::string();
}

SharedUnicodeBuf make(const std::string &text, int32_t encoding = SharedUnicodeBuf::kUtf8)
{
    SharedUnicodeBuf range;
    range.assign(text.data(), static_cast<int32_t>(text.size()), encoding);
    return range;
}

TEST(SharedUnicodeBuf, AssignDropsOneFinalNul)
{
    SharedUnicodeBuf range;
    // The length 4 takes in the zero byte written out in the literal; that one is dropped, leaving
    // 3.
    range.assign("abc\0", 4, SharedUnicodeBuf::kUtf8);
    EXPECT_EQ(range.getLength(), 3);
    EXPECT_EQ(bytesOf(range), "abc");
    EXPECT_FALSE(range.isBorrowed());

    // A null text wins over the length 5, and the buffer from the earlier assign is let go.
    range.assign(nullptr, 5, SharedUnicodeBuf::kUtf8);
    EXPECT_EQ(range.getLength(), 0);
    EXPECT_FALSE(range.getBuffer());
    EXPECT_EQ(range.getCharacterCount(), 0);
}

TEST(SharedUnicodeBuf, AppendToBorrowedRangeCopiesOnlyItsBytes)
{
    SharedUnicodeBuf hello = make("hello");
    SharedUnicodeBuf ll;
    // The last argument says how start and count are measured: false for bytes, true for
    // characters.
    ll.subRange(hello, 2, 2, false);
    EXPECT_TRUE(ll.isBorrowed());
    EXPECT_EQ(ll.getBuffer(), hello.getBuffer());
    EXPECT_EQ(bytesOf(ll), "ll");

    ll.append("X", 1);
    EXPECT_EQ(bytesOf(ll), "llX");
    EXPECT_FALSE(ll.isBorrowed());
    // The copy holds only "ll" and the new byte, so the range now starts at 0 instead of 2.
    EXPECT_EQ(ll.getOffset(), 0u);
    EXPECT_EQ(bytesOf(hello), "hello");
    // The shared buffer was not extended either, which the text of hello alone would not show.
    EXPECT_EQ(hello.getBuffer()->size(), 5u);
}

TEST(SharedUnicodeBuf, AppendToACopyLeavesTheOtherCopyAlone)
{
    SharedUnicodeBuf first = make("ab");
    SharedUnicodeBuf second = first;
    // first and second must not affect each other after the copy, so this append may not write
    // into bytes that first still uses.
    second.append("cd", 2);
    EXPECT_EQ(bytesOf(first), "ab");
    EXPECT_EQ(bytesOf(second), "abcd");
    // An owned, unshared buffer grows in place.
    const UnicodeBytes *before = second.getBuffer().get();
    second.append("e\0", 2);
    EXPECT_EQ(second.getBuffer().get(), before);
    EXPECT_EQ(bytesOf(second), "abcde");
}

TEST(SharedUnicodeBuf, KnownCountGrowsWithAppends)
{
    SharedUnicodeBuf range = make("a\xC3\xA9");
    // Asked before the append, so the count is already known and has to be brought up to date. The
    // text is 3 bytes but 2 characters.
    EXPECT_EQ(range.getCharacterCount(), 2);
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape before it. It adds 3 bytes for one character and 1 for the other.
    range.append("\xE2\x82\xAC" "b", 4);
    EXPECT_EQ(range.getCharacterCount(), 4);
    EXPECT_EQ(range.countCharacters(0), 4);
    // countCharacters takes a byte offset. Of the 7 bytes, those from 3 on hold 2 characters, and
    // at 7 nothing is left.
    EXPECT_EQ(range.countCharacters(3), 2);
    EXPECT_EQ(range.countCharacters(7), 0);

    SharedUnicodeBuf empty;
    empty.append("xy", 2);
    EXPECT_EQ(empty.getCharacterCount(), 2);

    SharedUnicodeBuf self = make("ab");
    // Source and target are the same range, so the source bytes must survive the growth of the
    // buffer. The count 10 is cut to the 2 bytes there are.
    self.appendRange(self, 0, 10);
    EXPECT_EQ(bytesOf(self), "abab");
}

TEST(SharedUnicodeBuf, SubRanges)
{
    const SharedUnicodeBuf text = make("a\xC3\xA9" "b");
    SharedUnicodeBuf range;
    // Character 1 is the two-byte one, lying at bytes 1 and 2, so one character gives offset 1 and
    // length 2.
    range.subRange(text, 1, 1, true);
    EXPECT_EQ(range.getOffset(), 1u);
    EXPECT_EQ(range.getLength(), 2);
    EXPECT_EQ(range.getCharacterCount(), 1);

    // A count of 0 means the whole source, not an empty range.
    range.subRange(text, 0, 0, true);
    EXPECT_EQ(range.getOffset(), 0u);
    EXPECT_EQ(range.getLength(), 4);

    const SharedUnicodeBuf letters = make("abcdefgh");
    SharedUnicodeBuf middle;
    middle.subRange(letters, 2, 5, false);
    SharedUnicodeBuf inner;
    inner.subRange(middle, 1, 2, false);
    // Offsets add up: middle starts at 2 in the buffer and inner at 1 within middle, which gives
    // 3.
    EXPECT_EQ(inner.getOffset(), 3u);
    EXPECT_EQ(inner.getLength(), 2);
    EXPECT_EQ(bytesOf(inner), "de");

    // A part beyond the source runs to the source's end.
    inner.subRange(middle, 3, 50, false);
    EXPECT_EQ(bytesOf(inner), "fg");
    // A start past the end does not give an empty range but the whole source, here all of middle.
    inner.subRange(middle, 50, 2, true);
    EXPECT_EQ(bytesOf(inner), "cdefg");

    EXPECT_EQ(text.byteOffsetOfCharacter(0), 0);
    EXPECT_EQ(text.byteOffsetOfCharacter(2), 3);
    // An index past the last character answers the length in bytes, so the result can be used as
    // an end.
    EXPECT_EQ(text.byteOffsetOfCharacter(99), 4);
}

// bytes is a std::string so that it can hold zero bytes; such texts need the explicit length, as a
// plain literal would end at the first zero. characters is the expected count.
struct CountCase {
    const char *name;
    std::string bytes;
    int32_t encoding;
    int32_t characters;
};

TEST(SharedUnicodeBuf, CharacterCountsByEncoding)
{
    // A broken sequence still counts. A high surrogate without its partner is one character and
    // the unit after it another, so D800 0041 gives 2. Bytes missing at the end make one character
    // of what is left: "ab" followed by E2 82 gives 3, not 4. A stray continuation byte counts by
    // itself, and an unknown encoding counts one character for each byte.
    const CountCase cases[] = {
        {"utf16 surrogate pair", std::string("\xD8\x00\xDC\x00", 4), SharedUnicodeBuf::kUtf16BE, 1},
        {"utf16 two FFFD", std::string("\xFF\xFD\xFF\xFD", 4), SharedUnicodeBuf::kUtf16BE, 2},
        {"utf16 lone high surrogate", std::string("\xD8\x00\x00\x41", 4), SharedUnicodeBuf::kUtf16BE, 2},
        {"utf16 odd byte", std::string("\x00\x41\x00", 3), SharedUnicodeBuf::kUtf16BE, 2},
        {"utf16 pair cut short", std::string("\xD8\x00\xDC", 3), SharedUnicodeBuf::kUtf16BE, 2},
        {"utf8 stray continuation", "a\x80" "b", SharedUnicodeBuf::kUtf8, 3},
        {"utf8 truncated 3-byte", "ab\xE2\x82", SharedUnicodeBuf::kUtf8, 3},
        {"utf8 truncated 6-byte lead", "\xFC", SharedUnicodeBuf::kUtf8, 1},
        {"utf8 inner nul", std::string("a\0b", 3), SharedUnicodeBuf::kUtf8, 3},
        {"one byte", "\xC3\xA9", SharedUnicodeBuf::kOneByte, 2},
        {"utf32", std::string("\x00\x00\x00\x41\x00\x01\x00\x00", 8), SharedUnicodeBuf::kUtf32BE, 2},
        {"utf32 cut short", std::string("\x00\x00\x00\x41\x00\x01", 6), SharedUnicodeBuf::kUtf32BE, 2},
        {"unknown encoding", "abc", 9, 3},
    };
    for (const CountCase &c : cases) {
        SharedUnicodeBuf range = make(c.bytes, c.encoding);
        EXPECT_EQ(range.getCharacterCount(), c.characters) << c.name;
        // Walking past the last character must end exactly at the length, so the bytes of a cut
        // sequence are used up and not overrun.
        EXPECT_EQ(range.byteOffsetOfCharacter(1000), range.getLength()) << c.name;
    }
}

TEST(SharedUnicodeBuf, DecodersNeverReadPastTheRange)
{
    // The truncated sequence lies at the end of a view over a longer buffer: the bytes after
    // the view must not be taken into the character.
    const SharedUnicodeBuf text = make("x\xE2\x82\xAC");
    SharedUnicodeBuf view;
    view.subRange(text, 0, 2, false);
    // The view holds "x" and E2 only. The lone lead byte is one character, though its other two
    // bytes lie right behind it in the buffer.
    EXPECT_EQ(view.getCharacterCount(), 2);
    EXPECT_EQ(view.byteOffsetOfCharacter(2), 2);

    uint32_t codePoint = 0;
    const unsigned char pair[] = {0xD8, 0x00, 0xDC, 0x00};
    // The arguments after the bytes are the start and the end. D800 DC00 is the lowest surrogate
    // pair and so gives 0x10000.
    EXPECT_EQ(SharedUnicodeBuf::decoderFor(SharedUnicodeBuf::kUtf16BE)(pair, 0, 4, codePoint), 4u);
    EXPECT_EQ(codePoint, 0x10000u);
    const unsigned char euro[] = {0xE2, 0x82, 0xAC};
    EXPECT_EQ(SharedUnicodeBuf::decoderFor(SharedUnicodeBuf::kUtf8)(euro, 0, 3, codePoint), 3u);
    // The payload bits of E2 82 AC are 2, 02 and 2C: 0x2000 + 0x80 + 0x2C = 0x20AC.
    EXPECT_EQ(codePoint, 0x20ACu);
    // With the end set at 2 the answer is 2, although the array holds the third byte.
    EXPECT_EQ(SharedUnicodeBuf::decoderFor(SharedUnicodeBuf::kUtf8)(euro, 0, 2, codePoint), 2u);
}

TEST(SharedUnicodeBuf, ParagraphBreak)
{
    // A carriage return counts as a paragraph break only as the last character and with text
    // before it, so one alone does not.
    EXPECT_FALSE(make("\r").endsWithParagraphBreak());
    EXPECT_TRUE(make("a\r").endsWithParagraphBreak());
    EXPECT_FALSE(make("\ra").endsWithParagraphBreak());
    EXPECT_FALSE(SharedUnicodeBuf().endsWithParagraphBreak());
}

}  // namespace

namespace {

TEST(SharedUnicodeBuf, WideTextKeepsAFinalZeroByte)
{
    SharedUnicodeBuf range;
    // In UTF-16 the zero is the low half of the unit 0100. Dropping it, as is done for UTF-8,
    // would cut the character in two.
    range.assign("\x01\x00", 2, SharedUnicodeBuf::kUtf16BE);
    EXPECT_EQ(range.getLength(), 2);
    range.append("\x00\x41\x01\x00", 4);
    EXPECT_EQ(range.getLength(), 6);
    // The units are 0100, 0041 and 0100, so append keeps the final zero byte as well.
    EXPECT_EQ(range.getCharacterCount(), 3);
}

}  // namespace
