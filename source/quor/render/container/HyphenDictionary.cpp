/*
 * Turns a compiled hyphenation stream into the linked structures libhyphen walks. Each level is
 * read whole into byte vectors, described by a flat array of state shapes and checked, and only
 * then copied into blocks from the C allocator. The copying step indexes without testing, so it
 * relies on the checks before it. Levels follow one another on the stream, so the position left by
 * one is where the next begins, and each is linked to the one before as soon as it is read.
 */
#include "render/container/HyphenDictionary.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <vector>

#include <hyphen.h>

#include "SimpleIStream.h"

namespace quor {

namespace {

// Sizes on the stream, which are independent of sizeof for the structs below: fields are decoded
// one by one from raw bytes.
const int kLevelHeaderBytes = 36;
const int kStateRecordBytes = 8;
const int kCharacterSetBytes = 16;
const uint16_t kNoFallback = 0xFFFF;

// Built from single bytes, so neither the host's byte order nor the alignment of p matters.
// Widening to unsigned before the shift keeps a top byte of 0x80 or more out of signed overflow:
// FE FF FF FF gives -2.
int32_t int32At(const unsigned char *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

uint32_t uint32At(const unsigned char *p) { return static_cast<uint32_t>(int32At(p)); }

uint16_t uint16At(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

int16_t int16At(const unsigned char *p) { return static_cast<int16_t>(uint16At(p)); }

// Exactly length bytes, however the stream hands them out; false when it ends before.
bool readFully(quorsdk::__ISimpleIStream &stream, unsigned char *into, int64_t length)
{
    while (length > 0) {
        // The stream takes an int count, so a longer block goes in pieces of at most 2^30 bytes.
        int chunk = length > (1 << 30) ? (1 << 30) : static_cast<int>(length);
        int got = stream.read(into, chunk);
        // A count above the one asked for is refused too, since it would drive length below zero
        // and move the pointer past the block.
        if (got <= 0 || got > chunk) return false;
        into += got;
        length -= got;
    }
    return true;
}

bool isOpen(quorsdk::__ISimpleIStream *stream) { return stream && stream->isValid(); }

// Frees a dictionary unless it was handed on.
class DictionaryHold {
public:
    explicit DictionaryHold(HyphenDict *dictionary) : m_dictionary(dictionary) {}
    ~DictionaryHold()
    {
        if (m_dictionary) hnj_hyphen_free(m_dictionary);
    }
    // A copy would free the same dictionary a second time.
    DictionaryHold(const DictionaryHold &) = delete;
    DictionaryHold &operator=(const DictionaryHold &) = delete;
    HyphenDict *get() const { return m_dictionary; }
    HyphenDict *release()
    {
        HyphenDict *d = m_dictionary;
        m_dictionary = nullptr;
        return d;
    }

private:
    HyphenDict *m_dictionary;
};

struct LevelHeader {
    int32_t transitions;
    int32_t poolBytes;
    int16_t noHyphenEntries;
    int16_t states;
    char characterSet[kCharacterSetBytes];
    uint32_t options;
};

// The pool offset holds a string that ends inside the pool.
bool isPoolString(const std::vector<unsigned char> &pool, int32_t offset)
{
    // The range test has to come first, because the subtraction below needs an offset inside the
    // pool. An empty pool refuses every offset. Once this returns true, strlen from the offset
    // stays in the pool.
    if (offset < 0 || static_cast<size_t>(offset) >= pool.size()) return false;
    return std::memchr(pool.data() + offset, 0, pool.size() - static_cast<size_t>(offset)) != nullptr;
}

// A state record as read: where its transition words begin and how many it has, its fallback
// (-1 none), its match string's pool offset (0 none) and length, and its replacement index.
struct StateShape {
    int64_t firstWord = 0;
    int32_t transitions = 0;
    int32_t fallback = -1;
    int32_t match = 0;
    size_t matchLength = 0;
    int8_t replacement = 0;
};

// Every fallback chain ends in no fallback instead of running in a circle.
bool fallbacksEnd(const std::vector<StateShape> &states)
{
    // A state is on the chain while the current walk passes through it, and moves to ends once
    // that walk is known to finish.
    enum : unsigned char { kUnseen, kOnChain, kEnds };
    std::vector<unsigned char> mark(states.size(), kUnseen);
    for (size_t first = 0; first < states.size(); ++first) {
        int32_t s = static_cast<int32_t>(first);
        // Earlier walks have turned all their marks into ends, so meeting an on-chain mark means
        // this walk has come back to itself. With fallbacks 0 to 1 and 1 to 0, the walk marks both
        // and stops at 0 again, which is a circle. Each state is marked on chain once, so the work
        // grows linearly with the states.
        while (s >= 0 && mark[s] == kUnseen) {
            mark[s] = kOnChain;
            s = states[s].fallback;
        }
        if (s >= 0 && mark[s] == kOnChain) return false;
        for (s = static_cast<int32_t>(first); s >= 0 && mark[s] == kOnChain; s = states[s].fallback) mark[s] = kEnds;
    }
    return true;
}

// Hyphenation lays a state's match string over the characters read so far, ending at the last
// one: a string longer than them starts before the word. Every state's match must fit the
// fewest characters that can have been read on entering it. Those are found by a walk that may
// take any fallback without reading and any transition by reading one character, except that
// the first character read is always the '.' that marks the word's start.
bool matchesFitWhatWasRead(const std::vector<StateShape> &states, const std::vector<unsigned char> &words)
{
    const int32_t kNever = std::numeric_limits<int32_t>::max();
    // The words are little-endian, so the character in the low 8 bits is the first byte of each
    // word.
    auto target = [&](int64_t word) { return static_cast<int32_t>(uint32At(words.data() + 4 * word) >> 8); };
    auto character = [&](int64_t word) { return words[static_cast<size_t>(4 * word)]; };
    std::vector<int32_t> readCount(states.size(), kNever);
    std::deque<int32_t> queue;
    // Keeps the smallest count seen per state. Fallbacks cost nothing and go to the front of the
    // queue, transitions cost one character and go to the back, so states are taken in order of
    // rising count. A state may be queued again when its count drops.
    auto reach = [&](int32_t s, int32_t count, bool withoutReading) {
        if (count >= readCount[s]) return;
        readCount[s] = count;
        if (withoutReading)
            queue.push_front(s);
        else
            queue.push_back(s);
    };
    // After the word's first character: the start state, or where its fallbacks lead on '.'.
    reach(0, 1, false);
    bool dotTaken = false;
    // Only the first state on the start state's fallback chain that has a '.' transition is
    // followed, and only its first such transition.
    for (int32_t v = 0; v >= 0 && !dotTaken; v = states[v].fallback) {
        const StateShape &state = states[v];
        for (int32_t t = 0; t < state.transitions && !dotTaken; ++t) {
            if (character(state.firstWord + t) != '.') continue;
            reach(target(state.firstWord + t), 1, false);
            dotTaken = true;
        }
    }
    while (!queue.empty()) {
        int32_t u = queue.front();
        queue.pop_front();
        const StateShape &state = states[u];
        // A state entered after 3 characters passes 3 to its fallback and 4 to its transition
        // targets, unless they already hold less.
        if (state.fallback >= 0) reach(state.fallback, readCount[u], true);
        for (int32_t t = 0; t < state.transitions; ++t) reach(target(state.firstWord + t), readCount[u] + 1, false);
    }
    for (size_t s = 0; s < states.size(); ++s) {
        // States the walk never reached are skipped. A match of 4 characters on a state reachable
        // after 3 is refused.
        if (readCount[s] != kNever && states[s].matchLength > static_cast<size_t>(readCount[s])) return false;
    }
    return true;
}

// The length must include the terminating NUL when a string is copied; null means the allocation
// failed.
char *copyOf(const unsigned char *bytes, size_t length)
{
    char *copy = static_cast<char *>(std::malloc(length));
    if (copy) std::memcpy(copy, bytes, length);
    return copy;
}

}  // namespace

HyphenDict *readHyphenLevel(quorsdk::__ISimpleIStream *stream)
{
    if (!isOpen(stream)) return nullptr;
    unsigned char raw[kLevelHeaderBytes];
    if (!readFully(*stream, raw, sizeof raw)) return nullptr;
    LevelHeader header;
    header.transitions = int32At(raw);
    header.poolBytes = int32At(raw + 4);
    header.noHyphenEntries = int16At(raw + 8);
    header.states = int16At(raw + 10);
    std::memcpy(header.characterSet, raw + 12, kCharacterSetBytes);
    // The word at bytes 28 to 31, between the character set and the options, is passed over.
    header.options = uint32At(raw + 32);
    if (header.transitions < 0 || header.poolBytes < 0 || header.noHyphenEntries < 0 || header.states < 1)
        return nullptr;

    // The count came from a positive int16, so it is at most 32767: state indices fit an int32,
    // and 0xFFFF can never name a real state.
    const size_t stateCount = static_cast<size_t>(header.states);
    const int64_t recordBytes = static_cast<int64_t>(stateCount) * kStateRecordBytes;
    // Computed in 64 bits: 2^30 transitions already take 2^32 bytes.
    const int64_t wordBytes = static_cast<int64_t>(header.transitions) * 4;
    const int64_t size = stream->getSize(), at = stream->tell();
    // Tested before the vectors are sized, so a false count cannot ask for a huge block. A level
    // with 10 states, 20 transitions and a 50-byte pool needs 80 + 80 + 50 = 210 bytes after its
    // header.
    if (size < 0 || at < 0 || at > size || recordBytes + wordBytes + header.poolBytes > size - at) return nullptr;

    std::vector<unsigned char> records(static_cast<size_t>(recordBytes));
    std::vector<unsigned char> words(static_cast<size_t>(wordBytes));
    std::vector<unsigned char> pool(static_cast<size_t>(header.poolBytes));
    if (!readFully(*stream, records.data(), recordBytes) || !readFully(*stream, words.data(), wordBytes) ||
        !readFully(*stream, pool.data(), header.poolBytes))
        return nullptr;

    // The no-hyphen entries, one after another from the pool's start. libhyphen searches the
    // word for each: an empty one would be found everywhere, and marked before the word.
    size_t noHyphenBytes = 0;
    // The running total counts each NUL: entries of 2 and 3 characters end at 3 and then 7, the
    // length copied later.
    for (int16_t entry = 0; entry < header.noHyphenEntries; ++entry) {
        if (!isPoolString(pool, static_cast<int32_t>(noHyphenBytes))) return nullptr;
        size_t length = std::strlen(reinterpret_cast<const char *>(pool.data()) + noHyphenBytes);
        if (length == 0) return nullptr;
        noHyphenBytes += length + 1;
    }

    std::vector<StateShape> shapes(stateCount);
    int64_t transitionsUsed = 0;
    // Records do not store where their transitions begin; it follows from the sum of the counts
    // before. Counts of 2, 0 and 3 begin at words 0, 2 and 2.
    for (size_t s = 0; s < stateCount; ++s) {
        const unsigned char *r = records.data() + s * kStateRecordBytes;
        int32_t match = int32At(r);
        uint16_t fallback = uint16At(r + 4);
        int8_t transitions = static_cast<int8_t>(r[6]);
        if (match != 0 && !isPoolString(pool, match)) return nullptr;
        if (fallback != kNoFallback && fallback >= stateCount) return nullptr;
        // Must precede the loop below, which reads that many words.
        if (transitions < 0 || transitionsUsed + transitions > header.transitions) return nullptr;
        for (int32_t t = 0; t < transitions; ++t) {
            if ((uint32At(words.data() + 4 * (transitionsUsed + t)) >> 8) >= stateCount) return nullptr;
        }
        StateShape &shape = shapes[s];
        shape.firstWord = transitionsUsed;
        shape.transitions = transitions;
        shape.fallback = fallback == kNoFallback ? -1 : fallback;
        shape.match = match;
        if (match != 0) shape.matchLength = std::strlen(reinterpret_cast<const char *>(pool.data()) + match);
        shape.replacement = static_cast<int8_t>(r[7]);
        transitionsUsed += transitions;
    }
    // The order matters: the second check follows fallbacks from the start state without a guard,
    // and a circle could keep it running forever.
    if (!fallbacksEnd(shapes) || !matchesFitWhatWasRead(shapes, words)) return nullptr;

    // Zeroed memory leaves every pointer null until it is filled, so any early return below can
    // free a half-built level.
    DictionaryHold level(static_cast<HyphenDict *>(std::calloc(1, sizeof(HyphenDict))));
    HyphenDict *d = level.get();
    if (!d) return nullptr;
    d->states = static_cast<HyphenState *>(std::calloc(stateCount, sizeof(HyphenState)));
    if (!d->states) return nullptr;
    // Set only once the states exist, because hnj_hyphen_free walks this many entries.
    d->num_states = header.states;
    std::memcpy(d->cset, header.characterSet, kCharacterSetBytes);
    // Options of 0x80000302 give UTF-8 patterns, a left minimum of 2, a right minimum of 3 and
    // compound minimums of 0.
    d->utf8 = (header.options >> 31) & 1;
    d->lhmin = static_cast<char>(header.options & 0xFF);
    d->rhmin = static_cast<char>((header.options >> 8) & 0xFF);
    d->clhmin = static_cast<char>((header.options >> 16) & 0xFF);
    d->crhmin = static_cast<char>((header.options >> 24) & 0x7F);
    if (header.noHyphenEntries > 0) {
        d->nohyphen = copyOf(pool.data(), noHyphenBytes);
        if (!d->nohyphen) return nullptr;
        // libhyphen's loop over the entries includes this value, so it is the index of the last
        // one: 3 entries give 2.
        d->nohyphenl = header.noHyphenEntries - 1;
    }

    for (size_t s = 0; s < stateCount; ++s) {
        const StateShape &shape = shapes[s];
        HyphenState &state = d->states[s];
        state.fallback_state = shape.fallback;
        state.replindex = shape.replacement;
        if (shape.match != 0) {
            state.match = copyOf(pool.data() + shape.match, shape.matchLength + 1);
            if (!state.match) return nullptr;
        }
        if (shape.transitions > 0) {
            state.trans = static_cast<HyphenTrans *>(std::malloc(sizeof(HyphenTrans) * shape.transitions));
            if (!state.trans) return nullptr;
            state.num_trans = shape.transitions;
            const unsigned char *word = words.data() + 4 * shape.firstWord;
            for (int32_t t = 0; t < shape.transitions; ++t, word += 4) {
                // A word of 0x00000561 is the character 0x61, 'a', leading to state 5.
                uint32_t packed = uint32At(word);
                state.trans[t].ch = static_cast<char>(packed & 0xFF);
                state.trans[t].new_state = static_cast<int>(packed >> 8);
            }
        }
    }
    return level.release();
}

HyphenDict *readHyphenDictionary(quorsdk::__ISimpleIStream *stream)
{
    if (!isOpen(stream)) return nullptr;
    unsigned char raw[4];
    if (!readFully(*stream, raw, sizeof raw)) return nullptr;
    if (uint16At(raw) != 2 || int16At(raw + 2) < 1) return nullptr;
    const int16_t levels = int16At(raw + 2);
    DictionaryHold first(readHyphenLevel(stream));
    if (!first.get()) return nullptr;
    HyphenDict *last = first.get();
    for (int16_t level = 1; level < levels; ++level) {
        // Linked at once, so the holder of the first level also frees this one if a later level
        // fails. A failed level discards the whole dictionary, not just the tail.
        last->nextlevel = readHyphenLevel(stream);
        if (!last->nextlevel) return nullptr;
        last = last->nextlevel;
    }
    return first.release();
}

}  // namespace quor
