// The value part of a reading position: a kind and a tagged raw value (one inline word, two
// inline words, or owned bytes).
#ifndef QUORSDK_POSITION_H
#define QUORSDK_POSITION_H

#include <cstdint>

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

}  // namespace quorsdk

#endif
