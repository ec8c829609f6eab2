// A run of encoded text: a byte range inside a reference-counted byte buffer, its encoding
// and a cached character count. Copies share the buffer; a range copies its bytes only when
// text is appended while the buffer is shared. Character positions count decoded
// characters, byte positions buffer bytes.
#ifndef QUORSDK_SHAREDUNICODEBUF_H
#define QUORSDK_SHAREDUNICODEBUF_H

#include <cstdint>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"

namespace quorsdk {

typedef Vector<unsigned char> UnicodeBytes;

class QUORSDK_API SharedUnicodeBuf {
public:
    QUORSDK_DECLARE_ALLOCATION
    enum Encoding { kUtf8 = 0, kOneByte = 1, kUtf16BE = 2, kUtf32BE = 3 };

    // An empty UTF-8 range without a buffer.
    SharedUnicodeBuf();

    // Replaces the range with a copy of the bytes (one final NUL byte dropped in UTF-8 and
    // one-byte text); a null pointer or a length of 0 leaves an empty range without a buffer.
    void assign(const void *text, int32_t length, int32_t encoding);
    // Appends a copy of the bytes (a final NUL dropped as by assign); nothing for null or length <= 0.
    void append(const void *text, int32_t length);
    // Appends count bytes of another range from a byte position inside it; the part outside
    // that range is not read.
    void appendRange(const SharedUnicodeBuf &range, int32_t position, int32_t count);
    // Makes this range a borrowed view of part of the source's buffer, by characters or by
    // bytes; a part that does not lie inside the source runs to the source's end.
    void subRange(const SharedUnicodeBuf &source, int32_t start, int32_t count, bool inCharacters);

    // Characters from a buffer byte position to the end of the range; 0 without a buffer or
    // at or after the range's end.
    int32_t countCharacters(uint32_t bytePosition) const;
    // Byte distance from the range's first byte to the end of its first n characters; the
    // range's length when it holds fewer.
    int32_t byteOffsetOfCharacter(int32_t n) const;
    // The character count, counted over the whole range (and kept) when not yet known.
    int32_t getCharacterCount();
    // At least two bytes and the last is a carriage return.
    bool endsWithParagraphBreak() const;

    int32_t getEncoding() const { return m_encoding; }
    uint32_t getOffset() const { return m_offset; }
    int32_t getLength() const { return m_length; }
    bool isBorrowed() const { return m_borrowed; }
    bool isEmpty() const { return m_length <= 0; }
    const SharedPtr<UnicodeBytes> &getBuffer() const { return m_buffer; }
    // The range's first byte; null for an empty range.
    const unsigned char *data() const;

    // Decodes the character at pos, never reading at or past end; returns the position after
    // it. A sequence cut short by end is one character and answers end.
    typedef uint32_t (*Decoder)(const unsigned char *bytes, uint32_t pos, uint32_t end, uint32_t &codePoint);
    static Decoder decoderFor(int32_t encoding);

private:
    // Characters in [begin, end) of the buffer.
    int32_t countBetween(uint32_t begin, uint32_t end) const;
    // Gives the range a buffer of its own holding its bytes.
    void detach();

    int32_t m_characterCount;
    int32_t m_encoding;
    uint32_t m_offset;
    int32_t m_length;
    SharedPtr<UnicodeBytes> m_buffer;
    bool m_borrowed;
};

}  // namespace quorsdk

#endif
