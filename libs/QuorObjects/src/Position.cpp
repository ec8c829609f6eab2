/*
 * Represents places in a book as an element id plus a small tagged value, which is one word, two
 * words or owned bytes. On top of this it offers comparison, spans that can be tested and merged,
 * a set of spans grouped by element, and a serialized form in bytes and Base64. The value's kind
 * says how its words are read, as an offset or as a pair, and the kind for raw bytes matches
 * either. Comparisons and span operations therefore check compatibility before they read any
 * words.
 */
#include "Position.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include <b64/decode.h>
#include <b64/encode.h>

namespace quorsdk {

// The members are set up first because the assignment tests and frees the bytes pointer.
TaggedValue::TaggedValue(const TaggedValue &other) : tag(kOneWord), first(0), second(0), bytes(nullptr)
{
    *this = other;
}

// Makes a deep copy, so each value frees its own buffer. Bytes go through assignBytes, so a byte
// value 4 or 8 long arrives as one or two words.
TaggedValue &TaggedValue::operator=(const TaggedValue &other)
{
    if (this == &other) return *this;
    if (other.tag == kBytes)
        assignBytes(other.bytes, other.bytes ? other.second : 0);
    else {
        if (bytes) release();
        tag = other.tag;
        first = other.first;
        second = other.second;
    }
    return *this;
}

// Most values own no bytes: release is called only for those that do.
TaggedValue::~TaggedValue()
{
    if (bytes) release();
}

// Leaves tag and second as they are; a caller that goes on using the value must set them.
void TaggedValue::release()
{
    if (bytes) sdkFree(bytes);
    bytes = nullptr;
}

void TaggedValue::setWord(uint32_t word)
{
    if (bytes) release();
    tag = kOneWord;
    first = word;
    second = 0;
}

void TaggedValue::setWords(uint32_t a, uint32_t b)
{
    if (bytes) release();
    tag = kTwoWords;
    first = a;
    second = b;
}

// Four or eight bytes are stored inline as words, and other lengths are copied to the heap. Null
// data or a failed allocation gives an empty byte value with length 0, so second never claims
// bytes that are not there.
void TaggedValue::assignBytes(const void *data, uint32_t length)
{
    if (length == 4 && data) {
        uint32_t word;
        // Copied rather than cast because data may be unaligned; the word keeps the machine's byte
        // order.
        std::memcpy(&word, data, 4);
        setWord(word);
        return;
    }
    if (length == 8 && data) {
        uint32_t words[2];
        std::memcpy(words, data, 8);
        setWords(words[0], words[1]);
        return;
    }
    unsigned char *copy = nullptr;
    if (length > 0 && data) {
        copy = static_cast<unsigned char *>(sdkAlloc(length, __FILE__, __LINE__));
        if (copy) std::memcpy(copy, data, length);
    }
    // The old buffer is freed only after the copy is made, so data may point into this value's own
    // bytes.
    release();
    tag = kBytes;
    first = 0;
    bytes = copy;
    second = copy ? length : 0;
}

// For two words, readers take 8 bytes starting at first, so second must stay directly behind it in
// the class.
const void *TaggedValue::data() const
{
    return tag == kBytes ? static_cast<const void *>(bytes) : static_cast<const void *>(&first);
}

uint32_t TaggedValue::size() const
{
    switch (tag) {
    case kOneWord: return 4;
    case kTwoWords: return 8;
    case kBytes: return second;
    default: return 0;
    }
}

namespace {

// The first 32-bit word of a value (inline, or the first four owned bytes).
bool firstWord(const PositionValue &v, uint32_t &word)
{
    const TaggedValue &t = v.tagged;
    if (t.tag == TaggedValue::kOneWord || t.tag == TaggedValue::kTwoWords) {
        word = t.first;
        return true;
    }
    if (t.tag == TaggedValue::kBytes && t.bytes && t.second >= 4) {
        std::memcpy(&word, t.bytes, 4);
        return true;
    }
    return false;
}

// The two words of a value: tag 1, or eight owned bytes.
bool twoWords(const PositionValue &v, uint32_t &a, uint32_t &b)
{
    const TaggedValue &t = v.tagged;
    if (t.tag == TaggedValue::kTwoWords) {
        a = t.first;
        b = t.second;
        return true;
    }
    if (t.tag == TaggedValue::kBytes && t.bytes && t.second == 8) {
        std::memcpy(&a, t.bytes, 4);
        std::memcpy(&b, t.bytes + 4, 4);
        return true;
    }
    return false;
}

// Packs a number as 16 integer bits above 16 fraction bits: 1.5 gives 1 in the upper half and
// 32768 in the lower, that is 98304. NaN and infinities become 0, as they have no integer value to
// convert.
uint32_t toFixed(double value)
{
    if (!std::isfinite(value)) return 0;
    double whole = std::trunc(value);
    // Out-of-range numbers keep their low 16 integer bits, as the word would.
    whole = std::max(-2147483648.0, std::min(2147483647.0, whole));
    int64_t integer = static_cast<int64_t>(whole);
    int64_t fraction = static_cast<int64_t>((value - std::trunc(value)) * 65536.0);
    return (static_cast<uint32_t>(integer) << 16) | (static_cast<uint32_t>(fraction) & 0xFFFFu);
}

// Reads the word as unsigned: 98304 gives 98304 / 65536 = 1 plus 32768 / 65536 = 0.5, so 1.5.
double fromFixed(uint32_t word)
{
    return static_cast<double>(word % 65536u) / 65536.0 + static_cast<double>(word / 65536u);
}

bool isBase64Char(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard Base64: alphabet characters, then at most two '=' closing a group of four; text
// without padding must not leave a single character over.
bool isBase64(const std::string &text)
{
    size_t end = text.size();
    size_t padding = 0;
    // A third '=' is not stripped and then fails the alphabet check below.
    while (end > 0 && text[end - 1] == '=' && padding < 2) {
        --end;
        ++padding;
    }
    for (size_t i = 0; i < end; ++i)
        if (!isBase64Char(static_cast<unsigned char>(text[i]))) return false;
    if (padding > 0) return text.size() % 4 == 0;
    // One leftover character holds only 6 bits, less than a byte: 7 characters leave 3 over and
    // pass, 5 leave 1 and fail.
    return end % 4 != 1;
}

}  // namespace

// Stricter than firstWord: a two-word value or longer bytes are refused instead of giving their
// first word.
bool valueWord(const PositionValue &v, uint32_t &word)
{
    const TaggedValue &t = v.tagged;
    if (t.tag == TaggedValue::kOneWord) {
        word = t.first;
        return true;
    }
    if (t.tag == TaggedValue::kBytes && t.bytes && t.second == 4) {
        std::memcpy(&word, t.bytes, 4);
        return true;
    }
    return false;
}

// An empty value goes only with another empty one. Otherwise the kinds must agree, unless one of
// them is kFromBytes, which fits both offsets and pairs.
bool isCompatible(const PositionValue &a, const PositionValue &b)
{
    if ((a.tagged.size() == 0) != (b.tagged.size() == 0)) return false;
    return a.kind == b.kind || a.kind == PositionValue::kFromBytes || b.kind == PositionValue::kFromBytes;
}

// Compares raw content, so a value read from bytes equals an offset with the same word. Two empty
// values are equal if their kinds are compatible.
bool operator==(const PositionValue &a, const PositionValue &b)
{
    uint32_t length = a.tagged.size();
    if (length != b.tagged.size() || !isCompatible(a, b)) return false;
    if (length == 0) return true;
    const void *x = a.tagged.data();
    const void *y = b.tagged.data();
    if (!x || !y) return x == y;
    return std::memcmp(x, y, length) == 0;
}

bool operator!=(const PositionValue &a, const PositionValue &b)
{
    return !(a == b);
}

// False can also mean that the values cannot be ordered: incompatible kinds, too few words, or
// neither side having a definite kind.
bool lessThan(const PositionValue &a, const PositionValue &b)
{
    if (!isCompatible(a, b)) return false;
    int32_t kind = a.kind != PositionValue::kFromBytes ? a.kind : b.kind;
    if (kind == PositionValue::kOffset) {
        uint32_t x, y;
        return firstWord(a, x) && firstWord(b, y) && x < y;
    }
    if (kind == PositionValue::kPair) {
        uint32_t ax, ay, bx, by;
        if (!twoWords(a, ax, ay) || !twoWords(b, bx, by)) return false;
        uint32_t d = std::max(ax, bx);
        return static_cast<uint32_t>(ax + d * ay) < static_cast<uint32_t>(bx + d * by);
    }
    return false;
}

bool operator<(const PositionValue &a, const PositionValue &b)
{
    return !(b == a) && !lessThan(b, a);
}

// Tells a real length from none; span code takes none as the whole element. A single zero word is
// no extent, but two words count as one even if both are zero.
bool hasExtent(const PositionValue &v)
{
    const TaggedValue &t = v.tagged;
    switch (t.tag) {
    case TaggedValue::kOneWord: return t.first != 0;
    case TaggedValue::kTwoWords: return true;
    case TaggedValue::kBytes: {
        if (!t.bytes || t.second == 0) return false;
        if (t.second != 4) return true;
        uint32_t word;
        std::memcpy(&word, t.bytes, 4);
        return word != 0;
    }
    default: return false;
    }
}

// Tests a half-open range: start 10 with extent 5 holds 10 to 14 but not 15. For pairs, the extent
// is a width and a height, and both axes must pass.
bool isWithin(const PositionValue &v, const PositionValue &start, const PositionValue &extent)
{
    // All three pairs are checked because kFromBytes matches anything: a value of that kind would
    // accept an offset start together with a pair extent.
    if (!isCompatible(v, start) || !isCompatible(v, extent) || !isCompatible(start, extent)) return false;
    int32_t kind = v.kind;
    if (kind == PositionValue::kFromBytes) kind = start.kind;
    if (kind == PositionValue::kFromBytes) kind = extent.kind;
    if (kind == PositionValue::kPair) {
        uint32_t vx, vy, sx, sy, ex, ey;
        if (!twoWords(v, vx, vy) || !twoWords(start, sx, sy) || !twoWords(extent, ex, ey)) return false;
        uint32_t dx = vx - sx;
        uint32_t dy = vy - sy;
        // The differences are unsigned, so a point before the start shows as a negative signed
        // value: 3 - 5 gives 4294967294, which reads as -2.
        return static_cast<int32_t>(dx) >= 0 && static_cast<int32_t>(dy) >= 0 && dx < ex && dy < ey;
    }
    if (kind == PositionValue::kOffset) {
        uint32_t w, s, e;
        if (!firstWord(v, w) || !firstWord(start, s) || !firstWord(extent, e)) return false;
        return s <= w && w < static_cast<uint32_t>(s + e);
    }
    return false;
}

// Returns false and leaves x and y unchanged unless the value holds exactly two words.
bool getPoint(const PositionValue &v, double &x, double &y)
{
    uint32_t a, b;
    if (!twoWords(v, a, b)) return false;
    x = fromFixed(a);
    y = fromFixed(b);
    return true;
}

PositionValue fromPoint(double x, double y)
{
    PositionValue value;
    value.kind = PositionValue::kPair;
    value.tagged.setWords(toFixed(x), toFixed(y));
    return value;
}

bool operator==(const Position &a, const Position &b)
{
    return a.elementId == b.elementId && a.value == b.value;
}

bool operator!=(const Position &a, const Position &b)
{
    return !(a == b);
}

// A span without extent covers its whole element, whatever its start value is.
bool PositionSpan::contains(const PositionSpan &span, const Position &position)
{
    if (span.start.elementId != position.elementId) return false;
    if (!hasExtent(span.extent)) return true;
    return isWithin(position.value, span.start.value, span.extent);
}

// Joins other into target when they belong to the same element and overlap or touch. Offsets 10
// with length 5 and 15 with length 3 touch, since 15 - 10 is not more than 5, and become 10 with
// length 8. A false result leaves target unchanged.
bool PositionSpan::merge(PositionSpan &target, const PositionSpan &other)
{
    if (target.start.elementId != other.start.elementId) return false;
    // The target already covers the whole element, so there is nothing to extend.
    if (!hasExtent(target.extent)) return true;
    if (!hasExtent(other.extent)) {
        target.extent = other.extent;
        return true;
    }
    const PositionValue &ts = target.start.value;
    const PositionValue &os = other.start.value;
    // Start and extent must be of the same kind within each span; only offsets can be joined, so
    // pairs are turned away just below.
    if (ts.kind != target.extent.kind || os.kind != other.extent.kind || !isCompatible(ts, os)) return false;
    int32_t kind = ts.kind != PositionValue::kFromBytes ? ts.kind : os.kind;
    if (kind != PositionValue::kOffset) return false;
    uint32_t a, l1, b, l2;
    if (!firstWord(ts, a) || !firstWord(target.extent, l1) || !firstWord(os, b) || !firstWord(other.extent, l2))
        return false;
    uint64_t start;
    if (b < a) {
        if (l2 < a - b) return false;
        start = b;
    } else if (b == a) {
        start = a;
    } else {
        if (b - a > l1) return false;
        start = a;
    }
    // Ends are computed in 64 bits because a start near the top of the range plus its length may
    // pass 32 bits: 4294967290 + 10 is 4294967300. The length is then capped to fit one word.
    uint64_t end = std::max(uint64_t(a) + l1, uint64_t(b) + l2);
    uint64_t length = std::min<uint64_t>(end - start, std::numeric_limits<uint32_t>::max());
    target.start.value.tagged.setWord(static_cast<uint32_t>(start));
    target.extent.tagged.setWord(static_cast<uint32_t>(length));
    return true;
}

// Keeps an element's spans few by merging. A whole-element span absorbs any later one, and a new
// whole-element span removes the extent of the first one stored. Otherwise the first span that can
// merge takes the new one and the search stops there, so touching spans may remain separate
// entries.
void __PositionSet::add(const PositionSpan &span)
{
    // A span of an element after every stored one is appended without a search.
    const bool after = m_spans.empty() || std::prev(m_spans.end())->first < span.start.elementId;
    auto range = after ? std::make_pair(m_spans.end(), m_spans.end()) : m_spans.equal_range(span.start.elementId);
    bool newHasExtent = hasExtent(span.extent);
    for (auto it = range.first; it != range.second; ++it) {
        PositionSpan &stored = it->second;
        if (!hasExtent(stored.extent)) return;
        if (!newHasExtent) {
            stored.extent = span.extent;
            return;
        }
        if (PositionSpan::merge(stored, span)) return;
    }
    // The hint places the span behind the others of its element, so they stay in insertion order,
    // which trim relies on to find the last one.
    m_spans.emplace_hint(range.second, span.start.elementId, span);
}

void __PositionSet::addAll(const __PositionSet &other)
{
    // Adding a set to itself would change m_spans while it is being walked.
    if (&other == this) return;
    for (const auto &entry : other.m_spans) add(entry.second);
}

bool __PositionSet::contains(const Position &position) const
{
    auto range = m_spans.equal_range(position.elementId);
    for (auto it = range.first; it != range.second; ++it)
        if (PositionSpan::contains(it->second, position)) return true;
    return false;
}

std::pair<__PositionSet::const_iterator, __PositionSet::const_iterator> __PositionSet::spansOf(uint32_t elementId) const
{
    return m_spans.equal_range(elementId);
}

// Shortens the span stored last for the element: extent 10 with count 3 leaves 7. If count reaches
// the extent, or the extent is not a single word, the span is removed. Earlier spans are not
// touched, even if part of count is left over.
void __PositionSet::trim(uint32_t elementId, int32_t count)
{
    if (count <= 0) return;
    auto range = m_spans.equal_range(elementId);
    if (range.first == range.second) return;
    auto last = std::prev(range.second);
    uint32_t extent;
    if (valueWord(last->second.extent, extent) && extent > static_cast<uint32_t>(count)) {
        last->second.extent.kind = PositionValue::kOffset;
        last->second.extent.tagged.setWord(extent - static_cast<uint32_t>(count));
        return;
    }
    m_spans.erase(last);
}

// Takes the lowest element id and, within it, the span stored first, which need not have the
// smallest value. An empty set gives a default position.
Position __PositionSet::firstPosition() const
{
    if (m_spans.empty()) return Position();
    return m_spans.begin()->second.start;
}

// Writes the header, the element id in four bytes and then the raw value, and encodes the result
// as text. The header is a run of 0xFF bytes, each worth 255, closed by one byte with the
// remainder: 300 would be 0xFF followed by 45. The value's kind is not stored.
__SerializedPosition::__SerializedPosition(const Position &position) : m_version(kVersion), m_flags(kFlags)
{
    const uint32_t header = (kVersion - 1) * 16 + kFlags;
    const uint32_t valueLength = position.value.tagged.size();
    const unsigned char *value = static_cast<const unsigned char *>(position.value.tagged.data());
    // The 5 covers the header's closing byte and the four id bytes.
    m_bytes.reserve(header / 255 + 5 + valueLength);
    m_bytes.insert(m_bytes.end(), header / 255, 0xFF);
    m_bytes.push_back(static_cast<unsigned char>(header % 255));
    // Lowest byte first on every machine: element 258 becomes 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<unsigned char>(position.elementId >> (8 * i)));
    if (valueLength > 0 && value) m_bytes.insert(m_bytes.end(), value, value + valueLength);

    // The encoder breaks lines; the long form has none.
    std::vector<char> out(4 * ((m_bytes.size() + 2) / 3) + 5 + m_bytes.size() / 54 + 2, 0);
    base64::encoder encoder;
    int n = encoder.encode(reinterpret_cast<const char *>(m_bytes.data()), static_cast<int>(m_bytes.size()), out.data());
    // The encoder holds back an unfinished group of three bytes; this call writes it with its
    // padding, so it must follow directly at offset n.
    n += encoder.encode_end(out.data() + n);
    for (int i = 0; i < n; ++i)
        if (out[i] != '\n' && out[i] != '\r') m_text.push_back(out[i]);
}

// Keeps the bytes unchecked and builds no text. Version and flags are placeholders until
// toPosition reads the header.
__SerializedPosition::__SerializedPosition(const void *bytes, size_t length) : m_version(kVersion), m_flags(0)
{
    if (bytes && length > 0) {
        const unsigned char *p = static_cast<const unsigned char *>(bytes);
        m_bytes.assign(p, p + length);
    }
}

__SerializedPosition::__SerializedPosition(const std::string &base64Text)
    : m_text(base64Text), m_version(kVersion), m_flags(0)
{
    // Text that fails these checks is kept in m_text but leaves the bytes empty, so toPosition
    // answers 10. The size limit keeps the cast to int below in range.
    if (base64Text.empty() || !isBase64(base64Text) || base64Text.size() > std::numeric_limits<int>::max() / 2)
        return;
    // Room for three bytes per group of four characters, rounded up: 6 characters give 3 * 2 + 1 =
    // 7. The buffer is cut to the decoded length afterwards.
    m_bytes.resize(3 * ((base64Text.size() + 3) / 4) + 1);
    base64::decoder decoder;
    int n = decoder.decode(base64Text.data(), static_cast<int>(base64Text.size()), reinterpret_cast<char *>(m_bytes.data()));
    m_bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
}

// Reads the bytes back in the order the constructor writes them. Data that is empty or too short
// returns 10 and leaves out unchanged, while another version returns 18 and resets out. Version
// and flags are updated as soon as the header has been read.
int __SerializedPosition::toPosition(Position &out)
{
    if (m_bytes.empty()) return 10;
    size_t i = 0;
    uint64_t header = 0;
    while (i < m_bytes.size() && m_bytes[i] == 0xFF) {
        header += 255;
        ++i;
    }
    // A header of nothing but 0xFF bytes has no count byte.
    if (i >= m_bytes.size()) return 10;
    header += m_bytes[i++];
    // The low four bits are flags and the rest is the version less one: a header of 35 gives flags
    // 3 and version 3.
    m_flags = static_cast<uint8_t>(header % 16);
    // Compared unnarrowed: a long run of 0xFF must not wrap round to version 1.
    const uint64_t version = header / 16 + 1;
    m_version = static_cast<uint16_t>(version);
    if (version != kVersion) {
        out = Position();
        return 18;
    }
    if (m_bytes.size() - i < 4) return 10;
    uint32_t element = 0;
    for (int k = 0; k < 4; ++k) element |= static_cast<uint32_t>(m_bytes[i + k]) << (8 * k);
    i += 4;
    const uint32_t rest = static_cast<uint32_t>(std::min<size_t>(m_bytes.size() - i, std::numeric_limits<uint32_t>::max()));
    out.elementId = element;
    // The kind is derived from the remaining length: 4 bytes are an offset, 8 a pair, and any
    // other length, including none, stays kFromBytes. A one-word value written as kFromBytes
    // therefore comes back as an offset.
    out.value.kind = rest == 4 ? PositionValue::kOffset : rest == 8 ? PositionValue::kPair : PositionValue::kFromBytes;
    out.value.tagged.assignBytes(rest ? m_bytes.data() + i : nullptr, rest);
    return 0;
}

}  // namespace quorsdk
