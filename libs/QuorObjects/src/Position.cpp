#include "Position.h"

#include <cstring>

namespace quorsdk {

TaggedValue::TaggedValue(const TaggedValue &other) : tag(kOneWord), first(0), second(0), bytes(nullptr)
{
    *this = other;
}

TaggedValue &TaggedValue::operator=(const TaggedValue &other)
{
    if (this == &other) return *this;
    if (other.tag == kBytes)
        assignBytes(other.bytes, other.bytes ? other.second : 0);
    else {
        release();
        tag = other.tag;
        first = other.first;
        second = other.second;
    }
    return *this;
}

TaggedValue::~TaggedValue()
{
    release();
}

void TaggedValue::release()
{
    if (bytes) sdkFree(bytes);
    bytes = nullptr;
}

void TaggedValue::setWord(uint32_t word)
{
    release();
    tag = kOneWord;
    first = word;
    second = 0;
}

void TaggedValue::setWords(uint32_t a, uint32_t b)
{
    release();
    tag = kTwoWords;
    first = a;
    second = b;
}

void TaggedValue::assignBytes(const void *data, uint32_t length)
{
    if (length == 4 && data) {
        uint32_t word;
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
    release();
    tag = kBytes;
    first = 0;
    bytes = copy;
    second = copy ? length : 0;
}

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

}  // namespace quorsdk
