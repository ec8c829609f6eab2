/*
 * Keeps a range of encoded text as an offset and a length over a reference-counted byte buffer.
 * Sub-ranges look into the same buffer without copying, and appending first makes a private copy
 * when the bytes are shared or the range does not span the whole buffer. Counting and character
 * positions walk the bytes with a decoder picked by the encoding. The character count is cached,
 * with -1 for not yet counted, and appending extends it instead of starting over.
 */
#include "SharedUnicodeBuf.h"

#include <algorithm>
#include <cstring>

#include <boost/make_shared.hpp>

namespace quorsdk {

namespace {

// The decoders share one contract: pos must be below end, the code point goes to the last
// argument, and the result is the position after the character. That result is greater than pos,
// so walking loops finish even on malformed bytes.
uint32_t decodeUtf8(const unsigned char *bytes, uint32_t pos, uint32_t end, uint32_t &codePoint)
{
    const unsigned char lead = bytes[pos];
    if (lead < 0x80) {
        // NUL decodes as 0 and still takes its byte, so a walk always advances.
        codePoint = lead;
        return pos + 1;
    }
    // A byte from 0x80 to 0xBF cannot start a character, so it counts as one '?' and the walk
    // resumes at the next byte.
    if (lead < 0xC0) {
        codePoint = '?';
        return pos + 1;
    }
    uint32_t size;
    uint32_t value;
    if (lead < 0xE0) {
        size = 2;
        value = lead & 0x1F;
    } else if (lead < 0xF0) {
        size = 3;
        value = lead & 0x0F;
    } else if (lead < 0xF8) {
        size = 4;
        value = lead & 0x07;
    } else if (lead < 0xFC) {
        size = 5;
        value = lead & 0x03;
    } else {
        size = 6;
        value = lead & 0x01;
    }
    // A sequence cut off by the end takes all remaining bytes as a single '?', which keeps the
    // read below inside the range.
    if (end - pos < size) {
        codePoint = '?';
        return end;
    }
    // Each following byte adds six bits: C3 A9 starts with value 3 and gives (3 << 6) | 0x29 =
    // 0xE9.
    for (uint32_t i = 1; i < size; ++i)
        value = (value << 6) | (bytes[pos + i] & 0x3F);
    codePoint = value;
    return pos + size;
}

uint32_t decodeOneByte(const unsigned char *bytes, uint32_t pos, uint32_t, uint32_t &codePoint)
{
    codePoint = bytes[pos];
    return pos + 1;
}

uint32_t decodeUtf16(const unsigned char *bytes, uint32_t pos, uint32_t end, uint32_t &codePoint)
{
    if (end - pos < 2) {
        codePoint = 0xFFFD;
        return end;
    }
    const uint32_t unit = (uint32_t(bytes[pos]) << 8) | bytes[pos + 1];
    // A high surrogate is joined with the next unit when that is a low one: D8 3D DE 00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate falls through and counts as one
    // character.
    if (unit >= 0xD800 && unit <= 0xDBFF && end - pos >= 4 && bytes[pos + 2] >= 0xDC && bytes[pos + 2] <= 0xDF) {
        const uint32_t low = (uint32_t(bytes[pos + 2]) << 8) | bytes[pos + 3];
        codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        return pos + 4;
    }
    codePoint = unit;
    return pos + 2;
}

uint32_t decodeUtf32(const unsigned char *bytes, uint32_t pos, uint32_t end, uint32_t &codePoint)
{
    if (end - pos < 4) {
        codePoint = 0xFFFD;
        return end;
    }
    codePoint = (uint32_t(bytes[pos]) << 24) | (uint32_t(bytes[pos + 1]) << 16) | (uint32_t(bytes[pos + 2]) << 8) |
                bytes[pos + 3];
    return pos + 4;
}

// Indexed directly by the encoding number, so the order of the entries must match those numbers.
const SharedUnicodeBuf::Decoder kDecoders[4] = {decodeUtf8, decodeOneByte, decodeUtf16, decodeUtf32};

// Length without one final NUL byte. In UTF-16 and 32-bit text a final zero byte belongs to
// a character and is kept.
int32_t withoutFinalNul(const void *text, int32_t length, int32_t encoding)
{
    if (encoding == SharedUnicodeBuf::kUtf16BE || encoding == SharedUnicodeBuf::kUtf32BE)
        return length;
    if (length > 0 && static_cast<const unsigned char *>(text)[length - 1] == 0)
        --length;
    return length;
}

}  // namespace

SharedUnicodeBuf::SharedUnicodeBuf()
    : m_characterCount(-1), m_encoding(kUtf8), m_offset(0), m_length(0), m_borrowed(false)
{
}

SharedUnicodeBuf::Decoder SharedUnicodeBuf::decoderFor(int32_t encoding)
{
    if (encoding < 0 || encoding > 3)
        return decodeOneByte;
    return kDecoders[encoding];
}

const unsigned char *SharedUnicodeBuf::data() const
{
    if (!m_buffer || m_length <= 0)
        return nullptr;
    return m_buffer->data() + m_offset;
}

void SharedUnicodeBuf::assign(const void *text, int32_t length, int32_t encoding)
{
    m_encoding = encoding;
    m_characterCount = -1;
    m_offset = 0;
    m_length = 0;
    // This drops the range's hold on its buffer before text is copied, so text must not point into
    // that buffer; append, by contrast, copies first.
    m_buffer.reset();
    m_borrowed = false;
    if (!text || length <= 0)
        return;
    length = withoutFinalNul(text, length, m_encoding);
    const unsigned char *bytes = static_cast<const unsigned char *>(text);
    m_buffer = boost::make_shared<UnicodeBytes>(bytes, bytes + length);
    m_length = length;
}

// The text itself does not change, so the length and the cached character count stay valid. The
// new buffer holds exactly this range, which is why the offset becomes 0.
void SharedUnicodeBuf::detach()
{
    const unsigned char *own = data();
    SharedPtr<UnicodeBytes> copy(own ? new UnicodeBytes(own, own + m_length) : new UnicodeBytes());
    m_buffer = copy;
    m_offset = 0;
    m_borrowed = false;
}

void SharedUnicodeBuf::append(const void *text, int32_t length)
{
    if (!text || length <= 0)
        return;
    length = withoutFinalNul(text, length, m_encoding);
    if (length <= 0)
        return;
    const unsigned char *bytes = static_cast<const unsigned char *>(text);
    if (!m_buffer) {
        m_buffer = boost::make_shared<UnicodeBytes>(bytes, bytes + length);
        m_offset = 0;
        m_length = length;
        m_borrowed = false;
        return;
    }
    // The bytes may come from this range's own buffer, which the insert can move.
    UnicodeBytes added(bytes, bytes + length);
    // A view, or a buffer that another copy still reads, is never written in place.
    if (m_borrowed || m_buffer.use_count() > 1 || m_offset != 0 || uint32_t(m_length) != m_buffer->size())
        detach();
    // At this point the range spans its whole buffer, so the old size is both the end of the range
    // and the start of the new bytes.
    const uint32_t oldEnd = static_cast<uint32_t>(m_buffer->size());
    m_buffer->insert(m_buffer->end(), added.begin(), added.end());
    m_length = static_cast<int32_t>(m_buffer->size());
    // Counting just the added bytes is enough if the earlier text ended on a whole character: 5
    // characters plus C3 A9 in UTF-8 make 6.
    if (m_characterCount >= 0)
        m_characterCount += countBetween(oldEnd, static_cast<uint32_t>(m_buffer->size()));
}

void SharedUnicodeBuf::appendRange(const SharedUnicodeBuf &range, int32_t position, int32_t count)
{
    if (!range.m_buffer || position < 0 || count <= 0 || position >= range.m_length)
        return;
    // Position and count are bytes, not characters, and the count is cut to what is left: with
    // length 10 and position 8, a count of 5 becomes 2.
    count = std::min(count, range.m_length - position);
    append(range.m_buffer->data() + range.m_offset + position, count);
}

// Both positions are measured from the start of the buffer, not from m_offset.
int32_t SharedUnicodeBuf::countBetween(uint32_t begin, uint32_t end) const
{
    if (!m_buffer || begin >= end)
        return 0;
    end = std::min<uint32_t>(end, static_cast<uint32_t>(m_buffer->size()));
    const Decoder decode = decoderFor(m_encoding);
    const unsigned char *bytes = m_buffer->data();
    int32_t count = 0;
    uint32_t codePoint = 0;
    for (uint32_t pos = begin; pos < end; pos = decode(bytes, pos, end, codePoint))
        ++count;
    return count;
}

int32_t SharedUnicodeBuf::countCharacters(uint32_t bytePosition) const
{
    if (!m_buffer || m_length <= 0)
        return 0;
    const uint32_t end = m_offset + static_cast<uint32_t>(m_length);
    if (bytePosition >= end)
        return 0;
    return countBetween(std::max(bytePosition, m_offset), end);
}

// The result is relative to the start of the range. For the UTF-8 bytes 61 C3 A9, n = 1 gives 1
// and n = 2 gives 3; a larger n also gives 3, the range's length.
int32_t SharedUnicodeBuf::byteOffsetOfCharacter(int32_t n) const
{
    if (n <= 0 || !m_buffer || m_length <= 0)
        return 0;
    const uint32_t end = std::min<uint32_t>(m_offset + static_cast<uint32_t>(m_length),
                                            static_cast<uint32_t>(m_buffer->size()));
    const Decoder decode = decoderFor(m_encoding);
    const unsigned char *bytes = m_buffer->data();
    uint32_t pos = m_offset;
    uint32_t codePoint = 0;
    for (int32_t i = 0; i < n && pos < end; ++i)
        pos = decode(bytes, pos, end, codePoint);
    return static_cast<int32_t>(pos - m_offset);
}

int32_t SharedUnicodeBuf::getCharacterCount()
{
    // A cached 0 is recounted as well as -1, because the first append to a range without a buffer
    // leaves the cached value alone.
    if (m_characterCount <= 0)
        m_characterCount = countCharacters(m_offset);
    return m_characterCount;
}

bool SharedUnicodeBuf::endsWithParagraphBreak() const
{
    // A range of one byte does not count as ending in a break, even if that byte is '\r'.
    return m_length >= 2 && data()[m_length - 1] == '\r';
}

void SharedUnicodeBuf::subRange(const SharedUnicodeBuf &source, int32_t start, int32_t count, bool inCharacters)
{
    // The source may be this range.
    const SharedPtr<UnicodeBytes> buffer = source.m_buffer;
    // Positions are held in 64 bits so that start + count cannot overflow.
    const int64_t base = source.m_offset;
    const int64_t limit = base + source.m_length - 1;
    int64_t first;
    int64_t last;
    if (inCharacters) {
        first = source.byteOffsetOfCharacter(start);
        // The last byte is the one before character start + count. For the UTF-8 text 61 C3 A9 62
        // 63, start 1 and count 2 give first = 1 and last = 4 - 1 = 3.
        last = int64_t(source.byteOffsetOfCharacter(int32_t(std::min<int64_t>(int64_t(start) + count, INT32_MAX)))) - 1;
    } else {
        first = start;
        last = int64_t(start) + count - 1;
    }
    m_encoding = source.m_encoding;
    m_buffer = buffer;
    m_characterCount = -1;
    // Marks the range as a view, so that append copies the bytes before it writes.
    m_borrowed = true;
    int64_t offset = base;
    if (base < base + first && base + first <= limit)
        offset = base + first;
    int64_t length;
    if (base < base + last && base + last <= limit)
        length = base + last - offset + 1;
    else
        length = limit - offset + 1;
    m_offset = static_cast<uint32_t>(offset);
    m_length = static_cast<int32_t>(std::max<int64_t>(length, 0));
}

}  // namespace quorsdk
