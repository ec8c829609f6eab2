// Reading positions: an element id and a value inside the element (a kind and a tagged raw
// value: one inline word, two inline words, or owned bytes); spans and sets of spans; and the
// serialised (Base64) form exchanged with the renderer.
#ifndef QUORSDK_POSITION_H
#define QUORSDK_POSITION_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SDKExport.h"
#include "SDKMemory.h"

namespace quorsdk {

class QUORSDK_API TaggedValue {
public:
    QUORSDK_DECLARE_ALLOCATION
    enum { kOneWord = 0, kTwoWords = 1, kBytes = 2 };

    // Tag 0, word 0.
    TaggedValue() : tag(kOneWord), first(0), second(0), bytes(nullptr) {}
    TaggedValue(const TaggedValue &other);
    TaggedValue &operator=(const TaggedValue &other);
    ~TaggedValue();

    void setWord(uint32_t word);
    void setWords(uint32_t a, uint32_t b);
    // 4 bytes give tag 0, 8 bytes tag 1, any other length tag 2 with an owned copy (no
    // buffer for 0 bytes, nor when memory is short: the length is then 0).
    void assignBytes(const void *data, uint32_t length);
    // The inline words or the owned bytes, and their length.
    const void *data() const;
    uint32_t size() const;

    int32_t tag;
    uint32_t first;   // tags 0 and 1
    uint32_t second;  // tag 1: the second word; tag 2: the byte length
    unsigned char *bytes;  // tag 2

private:
    void release();
};

struct QUORSDK_API PositionValue {
    QUORSDK_DECLARE_ALLOCATION
    enum { kFromBytes = 0, kOffset = 1, kPair = 2 };

    PositionValue() : kind(kOffset) {}

    int32_t kind;
    TaggedValue tagged;
};

class IIonWriter;

struct QUORSDK_API Position {
    QUORSDK_DECLARE_ALLOCATION
    // Element 0, kind 1, tag 0, value 0.
    Position() : elementId(0) {}

    uint32_t elementId;
    PositionValue value;
};

// True when both values have a length or neither has, and the kinds are equal or one is 0.
QUORSDK_API bool isCompatible(const PositionValue &a, const PositionValue &b);
// Equal lengths, compatible, equal bytes.
QUORSDK_API bool operator==(const PositionValue &a, const PositionValue &b);
QUORSDK_API bool operator!=(const PositionValue &a, const PositionValue &b);
// Kind 1 by offset; kind 2 by y then x; false for incompatible values and kind 0.
QUORSDK_API bool lessThan(const PositionValue &a, const PositionValue &b);
// The renderer's ordering test: neither b == a nor lessThan(b, a).
QUORSDK_API bool operator<(const PositionValue &a, const PositionValue &b);
// Whether a value used as an extent is set.
QUORSDK_API bool hasExtent(const PositionValue &v);
// Whether v lies in [start, start + extent) (kind 1) or the rectangle (kind 2).
QUORSDK_API bool isWithin(const PositionValue &v, const PositionValue &start, const PositionValue &extent);
// The two words as unsigned 16.16 numbers; false (nothing written) unless the value holds two words.
QUORSDK_API bool getPoint(const PositionValue &v, double &x, double &y);
// Kind 2, the two numbers as unsigned 16.16 words.
QUORSDK_API PositionValue fromPoint(double x, double y);
// The value's 32-bit word (tag 0, or 4 owned bytes); false otherwise.
QUORSDK_API bool valueWord(const PositionValue &v, uint32_t &word);

QUORSDK_API bool operator==(const Position &a, const Position &b);
QUORSDK_API bool operator!=(const Position &a, const Position &b);

// {id: element symbol, offset: n} (offset for kind 1 only); the first non-zero writer result, else 0.
QUORSDK_API int writeTo(const Position &position, IIonWriter *writer);

// A stretch inside one element; without an extent it covers the whole element.
struct QUORSDK_API PositionSpan {
    QUORSDK_DECLARE_ALLOCATION
    Position start;
    PositionValue extent;

    static bool contains(const PositionSpan &span, const Position &position);
    // Joins other into target when they overlap or touch; false when nothing changed.
    static bool merge(PositionSpan &target, const PositionSpan &other);
};

// Spans ordered by element id, several per element in the order added.
class QUORSDK_API __PositionSet {
public:
    QUORSDK_DECLARE_ALLOCATION
    typedef std::multimap<uint32_t, PositionSpan> Spans;
    typedef Spans::const_iterator const_iterator;

    void clear() { m_spans.clear(); }
    void add(const PositionSpan &span);
    void addAll(const __PositionSet &other);
    bool contains(const Position &position) const;
    std::pair<const_iterator, const_iterator> spansOf(uint32_t elementId) const;
    // Shortens the element's last span by count offsets, or removes it.
    void trim(uint32_t elementId, int32_t count);
    // The start of the first span; the default position when empty.
    Position firstPosition() const;

    size_t size() const { return m_spans.size(); }
    bool empty() const { return m_spans.empty(); }
    const_iterator begin() const { return m_spans.begin(); }
    const_iterator end() const { return m_spans.end(); }

private:
    Spans m_spans;
};

// The long form of a position: a version header, the element id and the value bytes, as bytes
// and as Base64 text.
class QUORSDK_API __SerializedPosition {
public:
    QUORSDK_DECLARE_ALLOCATION
    enum { kVersion = 1, kFlags = 1 };

    explicit __SerializedPosition(const Position &position);
    __SerializedPosition(const void *bytes, size_t length);
    // Text that is not Base64 leaves no bytes.
    explicit __SerializedPosition(const std::string &base64);

    // 0; 10 when there are too few bytes; 18 for another version (out is then the default).
    int toPosition(Position &out);

    const unsigned char *bytes() const { return m_bytes.data(); }
    size_t length() const { return m_bytes.size(); }
    // The Base64 text (the text given, or the encoded bytes).
    const std::string &text() const { return m_text; }
    uint16_t version() const { return m_version; }
    uint8_t flags() const { return m_flags; }

private:
    std::vector<unsigned char> m_bytes;
    std::string m_text;
    uint16_t m_version;
    uint8_t m_flags;
};

}  // namespace quorsdk

#endif
