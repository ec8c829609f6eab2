// Walks the words of text already laid out in lines under one container, in reading order,
// forwards and backwards, and the same text cluster by cluster with the box of every glyph.
// Content nodes of text and list items and the text wrapper hand one out.
#ifndef QUOR_INTERFACE_TEXTITERATOR_H
#define QUOR_INTERFACE_TEXTITERATOR_H

#include <cstdint>
#include <memory>

#include "interface/TextWord.h"

namespace quor {

class Container;
class IRun;

class TextIterator {
public:
    // A new iterator over the text lines the content holds now (lines added later are not
    // seen); the content and its lines must outlive it. A null content has no words.
    static std::shared_ptr<TextIterator> create(Container *content);

    virtual ~TextIterator() {}
    // Fills the word with the next one; false at the end (offset and length then 0) and for
    // a null word.
    virtual bool nextWord(TextWord *word) = 0;
    // The same for the word before the current one.
    virtual bool previousWord(TextWord *word)
    {
        if (word) word->offset = word->length = 0;
        return false;
    }
    // Copies at most maxChars code points of the word, then a terminating zero, so the
    // buffer holds maxChars + 1 (a null buffer copies nothing); false, nothing written, for
    // a null word or one that does not lie in the current line's paragraph.
    virtual bool getWordText(const TextWord *word, uint32_t *buffer, uint32_t maxChars) = 0;
    // The run under the cursor; null at the end and before the first line.
    virtual const IRun *getCurrentRun() { return nullptr; }
    // The next cluster (white space skipped when asked), valid until the next call; null at
    // the end. The flag, when given, is set when the run or the line changed.
    virtual const TextCluster *nextCluster(bool skipSpaces, bool *runChanged)
    {
        (void)skipSpaces;
        if (runChanged) *runChanged = false;
        return nullptr;
    }
};

typedef TextIterator __TextIterator;

}  // namespace quor

#endif
