// The reader of compiled hyphenation dictionaries: libhyphen's pattern automaton stored as
// records, read into libhyphen's own dictionary so that its hyphenation walks it.
//
// File (little-endian, no padding): version (uint16, 2) and level count (int16, at least 1),
// then per level:
//   - a 36-byte header: transition count T (int32), string pool bytes P (int32), no-hyphen
//     entry count N (int16), state count S (int16), the character set name (16 bytes, NUL
//     padded), a word kept for the writer (int32), options (uint32: bits 0-7 left hyphen
//     minimum, 8-15 right minimum, 16-23 compound left minimum, 24-30 compound right minimum,
//     bit 31 UTF-8 patterns);
//   - S state records of 8 bytes: match string offset in the pool (int32, 0 for none),
//     fallback state (uint16, 0xFFFF for none), transition count (int8), replacement index
//     (int8);
//   - T transition words (uint32: the character in the low 8 bits, the target state above),
//     the runs of the states with transitions one after another in state order;
//   - the pool, P bytes: the N no-hyphen entries from its start, then the match strings, each
//     NUL-terminated.
//
// Nothing of a file is trusted: counts must be non-negative and fit the stream, there must
// be a state to start from, offsets must lie in the pool and their strings end in it, no-hyphen
// entries must not be empty, every fallback and target must be a state, fallbacks must not run
// in a circle, the states' transitions must sum to at most T, and no match string may be longer
// than the characters hyphenation has read when it reaches the match's state. A file that
// breaks any of this gives no dictionary.
//
// Every block of a result comes from the C allocator: hnj_hyphen_free frees it. No locks.
#ifndef QUOR_RENDER_CONTAINER_HYPHENDICTIONARY_H
#define QUOR_RENDER_CONTAINER_HYPHENDICTIONARY_H

// libhyphen's dictionary (<hyphen.h>, which also declares hnj_hyphen_free).
typedef struct _HyphenDict HyphenDict;

namespace quorsdk {
class __ISimpleIStream;
}

namespace quor {

// The dictionary from the stream's position on: its first level, each further level linked
// as the next one of the level before. Null when the stream is missing or not open, the
// version is not 2, there is no level, or a level does not read.
HyphenDict *readHyphenDictionary(quorsdk::__ISimpleIStream *stream);

// One level from the stream's position on, its next level null. Null when the stream is
// missing or not open, the level is not sound, or its blocks cannot be had.
HyphenDict *readHyphenLevel(quorsdk::__ISimpleIStream *stream);

}  // namespace quor

#endif
