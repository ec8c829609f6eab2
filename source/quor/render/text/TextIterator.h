// Walks the words of text already laid out in lines under one container, in reading order.
// Content nodes of text and list items hand one out.
#ifndef QUOR_RENDER_TEXT_TEXTITERATOR_H
#define QUOR_RENDER_TEXT_TEXTITERATOR_H

#include <cstdint>

#include "render/text/TextWord.h"

namespace quor {

class TextIterator {
public:
    virtual ~TextIterator() {}
    // Fills the word with the next one; false at the end (offset and length then 0) and for
    // a null word.
    virtual bool nextWord(TextWord *word) = 0;
    // Copies at most maxChars code points of the word, then a terminating zero, so the
    // buffer holds maxChars + 1; false for a null word or one not on the current line.
    virtual bool getWordText(const TextWord *word, uint32_t *buffer, uint32_t maxChars) = 0;
};

}  // namespace quor

#endif
