/*
 * Builds libhyphen dictionaries from lines of text and uses them to mark where a word may be
 * hyphenated. Lines come from a stream or from a book's word list, lose their repeated patterns,
 * and reach libhyphen's parser through a stdio stream made over them. For layout text,
 * hyphenateWord picks and lower-cases the part of the word to use and lets soft hyphens decide if
 * there are any; otherwise hyphenate asks the exception dictionary first and the main one second.
 * Marks are counted in characters, whereas the length limits are in bytes.
 */
#include "render/text/hyphen/Hyphenator.h"

#include <hyphen.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "PropertyValue.h"
#include "SimpleIStream.h"
#include "render/container/TextLayout.h"

namespace quor {
namespace {

// hyphenate refuses this length itself, so the longest word it takes has 99 bytes.
const int32_t kMaxWordBytes = 100;
const size_t kMaxPatternLength = 100;

// A stdio stream over a line source: every line followed by a line feed. Only a rewind
// (and asking the position) can seek.
struct LineCookie {
    HyphenLineSource *source;
    // The current line with its line feed; next is the offset of its first byte not yet delivered.
    // When the two sizes meet, another line is fetched.
    std::string pending;
    size_t next = 0;
    off64_t position = 0;
    bool ended = false;
};

// Fills the buffer across line borders, and a line that does not fit continues in the next call.
// The lines "UTF-8" and "a1b" come out as the ten bytes of "UTF-8\na1b\n". Returning 0 tells stdio
// that the end is reached.
ssize_t readLines(void *cookie, char *buffer, size_t size)
{
    LineCookie &c = *static_cast<LineCookie *>(cookie);
    size_t written = 0;
    while (written < size) {
        if (c.next == c.pending.size()) {
            c.pending.clear();
            c.next = 0;
            if (c.ended || !c.source->readLine(c.pending)) {
                // A source may have written to the string before returning false, as
                // ExceptionLines does with a pattern that is too long. Left in place, those bytes
                // would be delivered by the next read.
                c.pending.clear();
                c.ended = true;
                break;
            }
            c.pending += '\n';
        }
        const size_t n = std::min(size - written, c.pending.size() - c.next);
        std::memcpy(buffer + written, c.pending.data() + c.next, n);
        c.next += n;
        written += n;
    }
    c.position += static_cast<off64_t>(written);
    return static_cast<ssize_t>(written);
}

int seekLines(void *cookie, off64_t *offset, int whence)
{
    LineCookie &c = *static_cast<LineCookie *>(cookie);
    if (whence == SEEK_CUR && *offset == 0) {
        *offset = c.position;
        return 0;
    }
    // The offset is 0 here, which is already the new position that stdio expects to find in it.
    if (whence != SEEK_SET || *offset != 0) return -1;
    c.source->rewind();
    c.pending.clear();
    c.next = 0;
    c.position = 0;
    c.ended = false;
    return 0;
}

int closeLines(void *) { return 0; }

// Frees what libhyphen allocated for one word. The count is the word's length in bytes, as passed
// to libhyphen, because rep has one slot per byte; unused slots and arrays are null, which free
// accepts.
void freeReplacements(char **rep, int *pos, int *cut, int count)
{
    if (rep) {
        for (int i = 0; i < count; ++i) free(rep[i]);
        free(rep);
    }
    free(pos);
    free(cut);
}

bool isLetter(int32_t codePoint) { return (U_GET_GC_MASK(codePoint) & U_GC_L_MASK) != 0; }

// Appends one code point in one to four bytes; U+00AD becomes C2 AD.
void appendUtf8(std::string &out, int32_t c)
{
    const uint32_t u = static_cast<uint32_t>(c);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((u >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Counts the bytes that do not continue a character (binary 10xxxxxx), so "für" has four bytes and
// three characters.
int32_t utf8Characters(const char *text, int32_t length)
{
    int32_t count = 0;
    for (int32_t i = 0; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
    return count;
}

// The word list as dictionary lines: the character set, then one pattern per word.
class ExceptionLines : public HyphenLineSource {
public:
    ExceptionLines(quorsdk::IStringTable *strings, const quorsdk::PropertyValue *words, int32_t count)
        : m_strings(strings), m_words(words), m_count(count)
    {
    }
    bool readLine(std::string &line) override
    {
        // -1 stands for the character set line, which libhyphen expects first. Declaring UTF-8
        // also makes it return one digit per character instead of one per byte.
        if (m_next < 0) {
            m_next = 0;
            line = "UTF-8";
            return true;
        }
        if (m_next >= m_count || !m_words[m_next].isString()) return false;
        const char *word = m_words[m_next++].getCString(m_strings);
        line = PatternHyphenator::exceptionPattern(word ? word : "");
        // A pattern over the limit ends the whole list here; the words after it are not read.
        return line.size() <= kMaxPatternLength;
    }
    void rewind() override { m_next = -1; }

private:
    quorsdk::IStringTable *m_strings;
    const quorsdk::PropertyValue *m_words;
    int32_t m_count;
    int32_t m_next = -1;
};

// Lines already read.
class LineList : public HyphenLineSource {
public:
    explicit LineList(const std::vector<std::string> &lines) : m_lines(lines) {}
    bool readLine(std::string &line) override
    {
        if (m_next == m_lines.size()) return false;
        line = m_lines[m_next++];
        return true;
    }
    void rewind() override { m_next = 0; }

private:
    // Only a reference: the vector must outlive this object and stay unchanged while it is read.
    const std::vector<std::string> &m_lines;
    size_t m_next = 0;
};

// Matches by prefix, since a value follows most of these words. Without this test, two settings
// lines with the same keyword would look like a repeated pattern and the first would be lost.
bool isKeywordLine(const std::string &line)
{
    static const char *const keywords[] = {"LEFTHYPHENMIN",          "RIGHTHYPHENMIN", "COMPOUNDLEFTHYPHENMIN",
                                           "COMPOUNDRIGHTHYPHENMIN", "NOHYPHEN",       "NEXTLEVEL"};
    for (const char *k : keywords)
        if (line.compare(0, std::strlen(k), k) == 0) return true;
    return false;
}

// libhyphen keeps the last of the patterns of a level that differ only in their digits (or
// in what follows a blank or their replacement), and loses the others' blocks: only the
// last is passed on.
void dropRepeatedPatterns(std::vector<std::string> &lines)
{
    std::vector<bool> keep(lines.size(), true);
    std::map<std::string, size_t> last;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line.compare(0, 9, "NEXTLEVEL") == 0) {
            // Levels are separate pattern sets, so the same letters may appear once in each.
            last.clear();
            continue;
        }
        if (line.empty() || line[0] == '%' || isKeywordLine(line)) continue;
        // libhyphen's key: the letters before the first blank or replacement.
        std::string key;
        for (size_t k = 0; k < line.size() && static_cast<unsigned char>(line[k]) > ' ' && line[k] != '/'; ++k)
            if (line[k] < '0' || line[k] > '9') key += line[k];
        if (key.empty()) continue;
        auto found = last.find(key);
        if (found != last.end()) keep[found->second] = false;
        last[key] = i;
    }
    // Closes the gaps in place and keeps the order; the index test avoids moving a string onto
    // itself.
    size_t out = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (keep[i]) {
            if (out != i) lines[out] = std::move(lines[i]);
            ++out;
        }
    lines.resize(out);
}

}  // namespace

bool StreamLineSource::readLine(std::string &line)
{
    line.clear();
    if (!m_stream || !m_stream->isValid()) return false;
    int byte = readByte();
    if (byte < 0) return false;
    while (byte > 0 && byte != '\n' && line.size() + 1 < m_size) {
        line += static_cast<char>(byte);
        // Reads on only while there is room. Otherwise the byte would be taken from the stream and
        // lost; this way the rest of a line that is too long starts the next one.
        if (line.size() + 1 < m_size) byte = readByte();
    }
    return !line.empty();
}

void StreamLineSource::rewind()
{
    // Bytes read ahead must go before the seek takes effect, or they would be served ahead of the
    // first line.
    m_buffer.clear();
    m_next = 0;
    if (m_stream && m_stream->isValid()) m_stream->seek(0);
}

// Reads in blocks of 4096 and returns -1 at the end or on a failed read, which keeps a NUL byte
// (0) distinct. The stream must not be null; readLine checks that.
int StreamLineSource::readByte()
{
    if (m_next == m_buffer.size()) {
        m_buffer.resize(4096);
        const int n = m_stream->read(m_buffer.data(), static_cast<int>(m_buffer.size()));
        m_buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
        m_next = 0;
        if (m_buffer.empty()) return -1;
    }
    return m_buffer[m_next++];
}

HyphenDict *parseHyphenDictionary(HyphenLineSource &source)
{
    std::vector<std::string> lines;
    std::string line;
    while (source.readLine(line)) lines.push_back(line);
    dropRepeatedPatterns(lines);
    // The list and the cookie live on this stack frame and the stream points at them, so the file
    // is closed before returning. closeLines therefore has nothing to free.
    LineList list(lines);
    LineCookie cookie;
    cookie.source = &list;
    cookie_io_functions_t functions = {readLines, nullptr, seekLines, closeLines};
    FILE *file = fopencookie(&cookie, "r", functions);
    if (!file) return nullptr;
    HyphenDict *dictionary = hnj_hyphen_load_file(file);
    fclose(file);
    return dictionary;
}

PatternHyphenator::~PatternHyphenator()
{
    if (m_dictionary) hnj_hyphen_free(m_dictionary);
}

// The dots tie the pattern to the start and end of the word. Odd digits allow a break and even
// ones forbid it, so a '-' becomes 3, and each character before the first '-' gets a 2 in front:
// "a-bc-d" gives ".2a3bc3d.". A word without '-' gets only 2s, which is how a list can forbid
// hyphens in it.
std::string PatternHyphenator::exceptionPattern(const char *word)
{
    std::string line(".");
    bool hyphenSeen = false;
    for (const char *p = word; *p; ++p) {
        if (*p == '-') {
            hyphenSeen = true;
            line += '3';
            continue;
        }
        // Only the first byte of a character gets a digit; one placed between its bytes would
        // break the UTF-8.
        if (!hyphenSeen && (static_cast<unsigned char>(*p) & 0xC0) != 0x80) line += '2';
        line += *p;
    }
    line += '.';
    return line;
}

PatternHyphenator *PatternHyphenator::createFromMemory(quorsdk::IStringTable *strings,
                                                       const quorsdk::PropertyValue *words, int32_t count)
{
    if (!words || count <= 0) return nullptr;
    ExceptionLines lines(strings, words, count);
    HyphenDict *dictionary = parseHyphenDictionary(lines);
    // The caller owns the result. The words and the string table are needed only during this call,
    // as the dictionary holds its own patterns.
    return dictionary ? new PatternHyphenator(dictionary) : nullptr;
}

PatternHyphenator *PatternHyphenator::createFromMemory(const unsigned char *bytes, int32_t length,
                                                       quorsdk::IStringTable *strings)
{
    if (!bytes || length < 8) return nullptr;
    std::vector<quorsdk::PropertyValue> words;
    // Copies each value out with memcpy, so the block needs no alignment. A tail shorter than 8
    // bytes is ignored: 20 bytes give two values.
    for (int32_t at = 0; at + 8 <= length; at += 8) {
        uint32_t type = 0;
        int32_t payload = 0;
        std::memcpy(&type, bytes + at, 4);
        std::memcpy(&payload, bytes + at + 4, 4);
        // Only plain words are taken; anything else ends the list.
        if (type != quorsdk::kString) break;
        words.push_back(quorsdk::PropertyValue::fromPayload(payload, type));
    }
    return createFromMemory(strings, words.data(), static_cast<int32_t>(words.size()));
}

std::unique_ptr<HyphenationMarks> PatternHyphenator::hyphenate(const char *word, int32_t length,
                                                               const PatternHyphenator *exceptions) const
{
    if (!m_dictionary || !word || length <= 0 || length >= kMaxWordBytes) return nullptr;
    const int32_t characters = utf8Characters(word, length);
    char hyphens[kMaxWordBytes + 5];
    // libhyphen wants room for the word plus five bytes; the array is sized for the longest word
    // accepted.
    const size_t size = static_cast<size_t>(length) + 5;
    std::memset(hyphens, '0', size);
    bool listed = false;
    std::lock_guard<std::mutex> hold(m_lock);
    // The test against this matters because a std::mutex cannot be locked twice by one thread. The
    // order is own lock, then the exceptions' lock, so two hyphenators must not serve as each
    // other's exceptions at the same time.
    if (exceptions && exceptions != this && exceptions->m_dictionary) {
        std::lock_guard<std::mutex> holdExceptions(exceptions->m_lock);
        char **rep = nullptr;
        int *pos = nullptr;
        int *cut = nullptr;
        hnj_hyphen_hyphenate2(exceptions->m_dictionary, word, length, hyphens, nullptr, &rep, &pos, &cut);
        freeReplacements(rep, pos, cut, length);
        // A non-zero digit, even or odd, means that the exceptions know the word, and the main
        // dictionary is then not asked. A listed word with only even digits thus ends as null
        // below.
        for (int32_t i = 0; i < characters; ++i)
            if ((hyphens[i] & 7) != 0) listed = true;
        if (!listed) std::memset(hyphens, '0', size);
    }
    if (!listed) {
        char **rep = nullptr;
        int *pos = nullptr;
        int *cut = nullptr;
        // The dictionary can raise these minimums but not lower them: at least two characters stay
        // before a hyphen and three after it. An lhmin of 0 becomes 2, an rhmin of 4 stays 4.
        hnj_hyphen_hyphenate3(m_dictionary, word, length, hyphens, nullptr, &rep, &pos, &cut,
                              std::max<int>(2, m_dictionary->lhmin), std::max<int>(3, m_dictionary->rhmin),
                              std::max<int>(0, m_dictionary->clhmin), std::max<int>(0, m_dictionary->crhmin));
        freeReplacements(rep, pos, cut, length);
    }
    bool allowed = false;
    for (int32_t i = 0; i < characters; ++i)
        if (hyphens[i] & 1) allowed = true;
    if (!allowed) return nullptr;
    std::unique_ptr<HyphenationMarks> marks(new HyphenationMarks);
    // For "hy-phen" listed as an exception and "hyphen" asked for, count is 6 and marks[1] is '3':
    // a hyphen may follow the y.
    marks->count = characters;
    marks->marks.assign(hyphens, hyphens + characters);
    return marks;
}

// Punctuation is skipped without being counted: "(42)abc!" returns 2 and leaves "abc". Without a
// letter the pointers meet on the last character, which is not counted, so "123" returns 2.
int32_t PatternHyphenator::trimWord(const CharRecord *&first, const CharRecord *&last)
{
    int32_t skipped = 0;
    auto count = [&skipped](int32_t c) {
        if ((U_GET_GC_MASK(c) & (U_GC_N_MASK | U_GC_S_MASK)) != 0) ++skipped;
    };
    while (first < last && !isLetter(first->codePoint)) count((first++)->codePoint);
    while (last > first && !isLetter(last->codePoint)) count((last--)->codePoint);
    return skipped;
}

std::unique_ptr<HyphenationMarks> PatternHyphenator::hyphenateWord(const PatternHyphenator *hyphenator,
                                                                   const PatternHyphenator *exceptions,
                                                                   const CharRecord *&start, const CharRecord *end,
                                                                   int32_t mode)
{
    // Collection stops past 100 bytes: the text holds at most one more character.
    std::string text;
    text.reserve(kMaxWordBytes + 4);
    std::string softMarks;
    bool hasSoft = false;
    const CharRecord *p = start;
    while (p < end && text.size() <= static_cast<size_t>(kMaxWordBytes)) {
        const int32_t c = p->codePoint;
        if (c == 0x00AD) {
            appendUtf8(text, c);
            // The marks line up with the records from start, and the soft hyphen has its own
            // place, marked '1'. For "ab", a soft hyphen and "cd" the result is "00100".
            if (!hasSoft) softMarks.assign(static_cast<size_t>(p - start), '0');
            hasSoft = true;
            softMarks += '1';
            ++p;
            continue;
        }
        const bool split = c == ' ' || c == '\'' || (c >= 0x2018 && c <= 0x201B);
        if (split && !hasSoft) {
            // The rest, counted with the separator, must be longer than the part before it to be
            // taken. In "l'homme" 1 is less than 6, so start moves to the h; in "rock'n" 4 is at
            // least 2, so "rock" is kept.
            if (p - start >= end - p) break;
            text.clear();
            start = p + 1;
            while (start < end && !isLetter(start->codePoint)) ++start;
            p = start;
            continue;
        }
        // Each branch adds exactly one character per record, so a dictionary's marks can be
        // indexed from start just like soft ones. U+2011, the non-breaking hyphen, is not turned
        // into '-'.
        if (c == 0x2010 || (c >= 0x2012 && c <= 0x2015))
            text += '-';
        else if (c < 0x80)
            text += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        else
            appendUtf8(text, split ? c : static_cast<int32_t>(u_tolower(c)));
        if (hasSoft) softMarks += '0';
        ++p;
    }
    // Comes before the test of mode and hyphenator, so soft hyphens work without any dictionary.
    if (hasSoft) {
        std::unique_ptr<HyphenationMarks> marks(new HyphenationMarks);
        marks->count = static_cast<int32_t>(softMarks.size());
        marks->marks.assign(softMarks.begin(), softMarks.end());
        return marks;
    }
    if (mode != 1 || !hyphenator) return nullptr;
    return hyphenator->hyphenate(text.data(), static_cast<int32_t>(text.size()), exceptions);
}

}  // namespace quor
