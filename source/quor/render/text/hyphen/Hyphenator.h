// Hyphenation of words with libhyphen pattern dictionaries: a hyphenator owns one
// dictionary (from a resource or from a book's own word list) and hyphenates UTF-8 words
// with it, after the exception dictionary of the book when one is given with the call.
// The libhyphen calls on a dictionary are serialised by its hyphenator's lock; everything
// else here is free of state and safe on any thread.
#ifndef QUOR_RENDER_TEXT_HYPHEN_HYPHENATOR_H
#define QUOR_RENDER_TEXT_HYPHEN_HYPHENATOR_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/Services.h"

typedef struct _HyphenDict HyphenDict;

namespace quorsdk {
class IStringTable;
class PropertyValue;
class __ISimpleIStream;
}  // namespace quorsdk

namespace quor {

struct CharRecord;

// Where a word may be hyphenated: one digit character per character of the word; an odd
// digit allows a hyphen after that character.
struct HyphenationMarks {
    int32_t count = 0;
    std::vector<char> marks;
};

// The lines of a text dictionary, one after the other.
class HyphenLineSource {
public:
    virtual ~HyphenLineSource() {}
    // The next line without its line feed; false at the end (an empty line also ends it).
    virtual bool readLine(std::string &line) = 0;
    // Starts again at the first line.
    virtual void rewind() = 0;
};

// The lines of a stream: bytes up to a line feed or a NUL byte, at most size - 1 of them.
class StreamLineSource : public HyphenLineSource {
public:
    explicit StreamLineSource(quorsdk::__ISimpleIStream *stream, size_t size = 1024) : m_stream(stream), m_size(size) {}
    bool readLine(std::string &line) override;
    void rewind() override;

private:
    int readByte();

    quorsdk::__ISimpleIStream *m_stream;
    size_t m_size;
    std::vector<unsigned char> m_buffer;
    size_t m_next = 0;
};

// The dictionary libhyphen's text parser makes of the lines (read through a stdio stream
// over them); null when they hold none. Its blocks come from libhyphen: hnj_hyphen_free.
HyphenDict *parseHyphenDictionary(HyphenLineSource &source);

class PatternHyphenator : public Hyphenator {
public:
    // Takes the dictionary (may be null: the hyphenator then hyphenates nothing).
    explicit PatternHyphenator(HyphenDict *dictionary = nullptr) : m_dictionary(dictionary) {}
    ~PatternHyphenator() override;
    PatternHyphenator(const PatternHyphenator &) = delete;
    PatternHyphenator &operator=(const PatternHyphenator &) = delete;

    // A hyphenator of the book's exception words: each word becomes a pattern that matches
    // only the whole word and allows hyphens exactly at its '-'. The list ends at its first
    // value that is not a string or whose pattern would pass 100 characters. Null when the
    // list is missing or gives no dictionary.
    static PatternHyphenator *createFromMemory(quorsdk::IStringTable *strings, const quorsdk::PropertyValue *words,
                                               int32_t count);
    // The same over a block of packed property values, 8 bytes each (type, then payload,
    // native order), as the book stores them.
    static PatternHyphenator *createFromMemory(const unsigned char *bytes, int32_t length,
                                               quorsdk::IStringTable *strings);
    // The pattern line of an exception word (".2h2y3phen." for hy-phen).
    static std::string exceptionPattern(const char *word);

    bool hasDictionary() const { return m_dictionary != nullptr; }
    // Marks for the UTF-8 word: the exception dictionary's when it knows the word, else the
    // hyphenator's own. Null without an own dictionary, for 100 bytes or more, or when no
    // hyphen is allowed.
    std::unique_ptr<HyphenationMarks> hyphenate(const char *word, int32_t length,
                                                const PatternHyphenator *exceptions = nullptr) const;

    // Moves first forward and last backward (inclusive) past characters that are not
    // letters, never past each other; the number of skipped digits and symbols.
    static int32_t trimWord(const CharRecord *&first, const CharRecord *&last);
    // Marks of the layout's word [start, end), lower-cased; soft hyphens, when present, are
    // the only marks. A word is cut at an apostrophe or space (before any soft hyphen) to
    // its longer side, start written back when the part after it is taken. mode 1 allows
    // the dictionaries; otherwise only soft hyphens count.
    static std::unique_ptr<HyphenationMarks> hyphenateWord(const PatternHyphenator *hyphenator,
                                                           const PatternHyphenator *exceptions,
                                                           const CharRecord *&start, const CharRecord *end,
                                                           int32_t mode);

private:
    HyphenDict *m_dictionary;
    mutable std::mutex m_lock;  // guards the libhyphen calls on m_dictionary
};

}  // namespace quor

#endif
