// Word and line-break marks of a paragraph's character records, from ICU's break
// iterators for the paragraph's language. ICUCharIter lets the iterators read the records
// in place (one UTF-16 unit per record). Making break iterators is slow, so helpers are
// pooled per language: acquire takes one (or makes one), release puts it back. The pool
// is shared by all threads under one lock; a helper is used by one layout at a time.
#ifndef QUOR_RENDER_TEXT_LINEBREAKHELPER_H
#define QUOR_RENDER_TEXT_LINEBREAKHELPER_H

#include <unicode/brkiter.h>
#include <unicode/chariter.h>

#include <cstdint>
#include <memory>

#include "render/container/TextLayout.h"

namespace quor {

class LanguageOptions;

// Break marks of the character records.
enum BreakFlags : int32_t {
    kCharWordStart = 0x0004,
    kCharWordEnd = 0x0008,
    kCharLineSegmentStart = 0x0010,
    kCharBreakAfter = 0x0020,
    kCharMustBreakAfter = 0x0040,
    kCharWhiteSpace = 0x0080,
};

// A character iterator over character records, one UTF-16 unit per record: the record's
// code point, or U+FFFD for one beyond the basic plane (so that indices stay those of the
// records).
class ICUCharIter : public icu::CharacterIterator {
public:
    ICUCharIter();
    ICUCharIter(const CharRecord *items, int32_t length);
    // The position is 0 when outside [0, length].
    ICUCharIter(const CharRecord *items, int32_t length, int32_t position);
    // The position is begin when outside [begin, end].
    ICUCharIter(const CharRecord *items, int32_t length, int32_t begin, int32_t end, int32_t position);
    ICUCharIter(const ICUCharIter &other);
    ICUCharIter &operator=(const ICUCharIter &other);
    ~ICUCharIter() override;

    static UClassID getStaticClassID();
    UClassID getDynamicClassID() const override;
    bool operator==(const icu::ForwardCharacterIterator &that) const override;
    int32_t hashCode() const override;
    char16_t nextPostInc() override;
    UChar32 next32PostInc() override;
    UBool hasNext() override;
    ICUCharIter *clone() const override;
    char16_t first() override;
    UChar32 first32() override;
    char16_t last() override;
    UChar32 last32() override;
    char16_t setIndex(int32_t position) override;
    UChar32 setIndex32(int32_t position) override;
    char16_t current() const override;
    UChar32 current32() const override;
    char16_t next() override;
    UChar32 next32() override;
    char16_t previous() override;
    UChar32 previous32() override;
    UBool hasPrevious() override;
    int32_t move(int32_t delta, EOrigin origin) override;
    int32_t move32(int32_t delta, EOrigin origin) override;
    void getText(icu::UnicodeString &result) override;

private:
    char16_t unitAt(int32_t index) const;

    const CharRecord *m_items = nullptr;
};

class LineBreakHelper {
public:
    ~LineBreakHelper();
    LineBreakHelper(const LineBreakHelper &) = delete;
    LineBreakHelper &operator=(const LineBreakHelper &) = delete;

    // A helper for the language (null: the default), from the pool when it holds one, bound
    // to the layout's characters (the layout may be null; bind then).
    static LineBreakHelper *acquire(TextLayout *layout, const LanguageOptions *language);
    // Back to the pool, found first by the next acquire for its language.
    static void release(LineBreakHelper *helper);
    static void createPool();
    // Deletes every pooled helper.
    static void clearPool();
    static void destroyPool();
    static size_t getPoolSize();
    // What makes the break iterators (line: a line iterator, else a word iterator): ICU's
    // when null. A failure falls back to the root locale, then to no iterator.
    typedef icu::BreakIterator *(*IteratorFactory)(const icu::Locale &locale, bool line, UErrorCode &status);
    static void setIteratorFactory(IteratorFactory factory);

    // Binds the helper to records the caller keeps alive while the passes run.
    void bind(CharRecord *chars, int32_t count);
    const LanguageOptions *getLanguage() const { return m_language; }
    // False when ICU gave no iterators even for the root locale: the passes mark nothing.
    bool hasIterators() const { return m_wordIterator && m_lineIterator; }

    // Word starts and ends and white space.
    void findWordBoundaries();
    // Break opportunities and mandatory breaks.
    void findLineBreaks();
    void analyze()
    {
        findWordBoundaries();
        findLineBreaks();
    }

private:
    explicit LineBreakHelper(const LanguageOptions *language);
    void refreshFromLayout();

    CharRecord *m_chars = nullptr;
    TextLayout *m_layout = nullptr;
    std::unique_ptr<icu::BreakIterator> m_wordIterator;
    std::unique_ptr<icu::BreakIterator> m_lineIterator;
    const LanguageOptions *m_language;
    int32_t m_reserved = 0;
    int32_t m_count = 0;
};

}  // namespace quor

#endif
