/*
 * Splits a paragraph into words with an ICU word break iterator and gives each word its UTF-8 text
 * and its first and last position. ICU reports punctuation as segments of its own, so a small
 * state machine decides whether a segment starts a word or is glued to the one before, even one
 * carried over from an earlier paragraph. The break iterator comes from the factory here, by
 * locale name or by a language index.
 */
#include "Word.h"

#include <cstring>
#include <utility>

#include <boost/make_shared.hpp>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace quorsdk {

namespace {

// The order is part of the contract: a language's index is its place here plus 1, so inserting or
// moving an entry changes the index of those after it.
const char *const kLanguageCodes[] = {
    "aa", "ab", "af", "ak", "sq", "am", "ar", "an", "hy", "as", "av", "ae", "ay", "az", "ba", "bm", "eu", "be",
    "bn", "bh", "bi", "bo", "bs", "br", "bg", "my", "ca", "cs", "ch", "ce", "zh", "cu", "cv", "kw", "co", "cr",
    "cy", "da", "de", "dv", "nl", "dz", "el", "en", "eo", "et", "ee", "fo", "fa", "fj", "fi", "fr", "fy", "ff",
    "ka", "gd", "ga", "gl", "gv", "gn", "gu", "ht", "ha", "he", "hz", "hi", "ho", "hr", "ig", "is", "io", "ii",
    "iu", "ie", "ia", "it", "jv", "ja", "kl", "kn", "ks", "kr", "kk", "km", "ki", "rw", "ky", "kv", "kg", "ko",
    "kj", "ku", "lo", "la", "lv", "li", "ln", "lt", "lb", "lu", "lg", "mk", "mh", "ml", "mr", "ms", "mg", "mt",
    "mn", "mi", "na", "nv", "nr", "nd", "ng", "ne", "nn", "nb", "no", "oc", "oj", "or", "om", "os", "pa", "pi",
    "pl", "pt", "ps", "qu", "rm", "ro", "rn", "ru", "sg", "sa", "si", "sk", "sl", "se", "sm", "sn", "sd", "so",
    "st", "es", "sc", "sr", "ss", "su", "sw", "sv", "ty", "ta", "tt", "te", "tg", "tl", "th", "ti", "to", "tn",
    "ts", "tk", "tr", "tw", "ug", "uk", "ur", "uz", "ve", "vi", "vo", "wa", "wo", "xh", "yi", "yo", "za", "zu"};
const int32_t kLanguageCount = sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]);

Position wordPosition(uint32_t id, int32_t value)
{
    Position p;
    p.elementId = id;
    p.value.kind = PositionValue::kOffset;
    p.value.tagged.setWord(static_cast<uint32_t>(value));
    return p;
}

void appendSegment(SharedUnicodeBuf &buffer, const icu::UnicodeString &text, int32_t start, int32_t end)
{
    // Most words fit on the stack; unpaired surrogates and long runs take ICU's own
    // conversion, which replaces what it cannot convert.
    char small[256];
    const UChar *units = text.getBuffer() + start;
    const int32_t count = end - start;
    if (count <= static_cast<int32_t>(sizeof(small))) {
        // ASCII, the common case, is its own UTF-8 and holds no soft hyphen.
        int32_t i = 0;
        while (i < count && units[i] < 0x80) {
            small[i] = static_cast<char>(units[i]);
            ++i;
        }
        if (i == count) {
            buffer.append(small, count);
            return;
        }
    }
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(small, static_cast<int32_t>(sizeof(small)), &written, text.getBuffer() + start, end - start, &status);
    // A result over 256 bytes or an unpaired surrogate sets a failure status and falls through to
    // the string conversion. One of exactly 256 bytes only raises ICU's warning about the missing
    // terminator, which counts as success, so the length has to come from written.
    if (U_SUCCESS(status) && written <= static_cast<int32_t>(sizeof(small))) {
        appendWithoutSoftHyphens(buffer, reinterpret_cast<const unsigned char *>(small), written);
        return;
    }
    std::string utf8;
    text.tempSubString(start, end - start).toUTF8String(utf8);
    appendWithoutSoftHyphens(buffer, reinterpret_cast<const unsigned char *>(utf8.data()),
                             static_cast<int32_t>(utf8.size()));
}

// What the last segment was, which decides whether the next one joins it. Text joins after
// kOpeningPunct or kJoiningHyphen but not after kJoinedPunct; punctuation joins after anything
// except kStart and kSpace.
enum State { kStart = 0, kSpace = 1, kOpeningPunct = 2, kText = 3, kJoinedPunct = 4, kJoiningHyphen = 5 };

}  // namespace

Word::Word(const SharedPtr<SharedUnicodeBuf> &text)
    : m_text(text), m_precededBySpace(false), m_continuesAfter(false)
{
}

int Word::getText(SharedPtr<SharedUnicodeBuf> &out)
{
    out = m_text;
    return 0;
}

int Word::getStartPosition(Position &out)
{
    out = m_start;
    return 0;
}

int Word::getEndPosition(Position &out)
{
    out = m_end;
    return 0;
}

// A soft hyphen is the byte pair C2 AD in UTF-8, so the search jumps from one C2 to the next and
// copies the runs between. For 61 C2 AD 62 it finds C2 at 1, appends 61, goes on at 3 and appends
// 62. A pair such as C2 A9 is copied whole, and a C2 in the last byte is copied as it stands.
void appendWithoutSoftHyphens(SharedUnicodeBuf &buffer, const unsigned char *bytes, int32_t length)
{
    if (!bytes)
        return;
    int32_t pos = 0;
    while (pos < length) {
        const void *found = std::memchr(bytes + pos, 0xC2, static_cast<size_t>(length - pos));
        int32_t at = found ? static_cast<int32_t>(static_cast<const unsigned char *>(found) - bytes) : length;
        if (at >= length - 1) {
            buffer.append(bytes + pos, length - pos);
            return;
        }
        if (bytes[at + 1] == 0xAD)
            buffer.append(bytes + pos, at - pos);
        else
            buffer.append(bytes + pos, at + 2 - pos);
        pos = at + 2;
    }
}

const std::string &defaultLanguageText()
{
    static const std::string language("en");
    return language;
}

int BreakIteratorFactory::createWordBreakIterator(const std::string &locale, icu::BreakIterator *&out,
                                                  UErrorCode &status) const
{
    icu::Locale loc(locale.empty() ? defaultLanguageText().c_str() : locale.c_str());
    out = icu::BreakIterator::createWordInstance(loc, status);
    return 0;
}

// Matches the exact lower-case code: "aa" gives 1 and "ab" gives 2. For a code not in the table it
// returns 16 and leaves index untouched.
int BreakIteratorFactory::languageIndexForCode(const std::string &code, int32_t &index)
{
    for (int32_t i = 0; i < kLanguageCount; ++i) {
        if (code == kLanguageCodes[i]) {
            index = i + 1;
            return 0;
        }
    }
    return 16;
}

int BreakIteratorFactory::createWordBreakIteratorForLanguage(icu::BreakIterator *&out, int32_t index,
                                                             UErrorCode &status) const
{
    // Index 0, a negative one or one past the table falls back to the default language.
    std::string code = index >= 1 && index <= kLanguageCount ? kLanguageCodes[index - 1] : defaultLanguageText();
    return createWordBreakIterator(code, out, status);
}

void splitParagraphWords(icu::BreakIterator &breakIterator, const unsigned char *utf8, int32_t length,
                         uint32_t structureId, int32_t base, int32_t flags, bool lastParagraph,
                         const SharedPtr<Word> &carriedWord, WordVector &words, WordBoundaries &boundaries)
{
    words.clear();
    boundaries.clear();
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(reinterpret_cast<const char *>(utf8), utf8 ? length : 0));
    const bool join = (flags & kWordJoinPunctuation) != 0;

    breakIterator.setText(text);
    int32_t start = breakIterator.first();
    int32_t end = breakIterator.next();
    // Positions count code points; ICU works in UTF-16 units.
    int32_t cpStart = 0;
    // Starting as if a joining hyphen had just been read lets the first segment continue the
    // carried word. Leading white space sets kSpace instead, and the carried word is then not
    // joined.
    int state = carriedWord ? kJoiningHyphen : kStart;
    while (end != icu::BreakIterator::DONE) {
        const int32_t cpEnd = cpStart + text.countChar32(start, end - start);
        // A segment is classed by its first code point alone.
        const UChar32 c = text.char32At(start);
        const bool afterSpace = state == kSpace;
        if (u_isUWhiteSpace(c)) {
            state = kSpace;
        } else {
            int t = join && u_ispunct(c) ? kOpeningPunct : kText;
            bool joins = false;
            // With joining on, an opening quote, Hello and a comma become one word: the quote
            // starts it, the text joins kOpeningPunct, and the comma joins kText. After an
            // ordinary hyphen the state is kJoinedPunct, so the text behind it starts a new word,
            // while U+2011 keeps both halves in one.
            if (state != kStart && state != kSpace && t == kOpeningPunct) {
                joins = true;
                t = (c == 0x00AD || c == 0x2011) ? kJoiningHyphen : kJoinedPunct;
            } else if ((state == kOpeningPunct || state == kJoiningHyphen) && t == kText) {
                joins = true;
            }
            if (joins && !words.empty()) {
                Word &last = *words.back();
                // Both ends are inclusive but count differently: boundaries hold UTF-16 offsets
                // into this paragraph, positions hold base plus code points. With base 100, "Hi
                // all" gives the boundaries 0-1 and 3-5 and the positions 100-101 and 103-105; a
                // character outside the BMP adds 2 to the first and 1 to the second.
                boundaries.back().second = end - 1;
                last.setEnd(wordPosition(structureId, base + cpEnd - 1));
                // getText hands out the word's own buffer, so appending to it lengthens the word
                // in place.
                SharedPtr<SharedUnicodeBuf> buf;
                last.getText(buf);
                appendSegment(*buf, text, start, end);
            } else if (joins && carriedWord) {
                SharedPtr<SharedUnicodeBuf> carriedText;
                carriedWord->getText(carriedText);
                // The carried text is copied into a new buffer, so the earlier word stays
                // unchanged. The new word keeps that word's start position, but its boundary
                // covers only the part in this paragraph.
                SharedPtr<SharedUnicodeBuf> buf(boost::make_shared<SharedUnicodeBuf>());
                if (carriedText && !carriedText->isEmpty())
                    buf->append(carriedText->data(), carriedText->getLength());
                appendSegment(*buf, text, start, end);
                SharedPtr<Word> word(boost::make_shared<Word>(buf));
                Position p;
                carriedWord->getStartPosition(p);
                word->setStart(p);
                word->setPrecededBySpace(carriedWord->isPrecededBySpace());
                word->setEnd(wordPosition(structureId, base + cpEnd - 1));
                words.push_back(std::move(word));
                boundaries.push_back(std::make_pair(start, end - 1));
            } else {
                SharedPtr<SharedUnicodeBuf> buf(boost::make_shared<SharedUnicodeBuf>());
                appendSegment(*buf, text, start, end);
                SharedPtr<Word> word(boost::make_shared<Word>(buf));
                word->setStart(wordPosition(structureId, base + cpStart));
                word->setEnd(wordPosition(structureId, base + cpEnd - 1));
                word->setPrecededBySpace(afterSpace);
                words.push_back(std::move(word));
                boundaries.push_back(std::make_pair(start, end - 1));
            }
            state = t;
        }
        start = end;
        cpStart = cpEnd;
        end = breakIterator.next();
    }

    if (join && !words.empty()) {
        // After trailing white space the state is kSpace and nothing is marked. ICU keeps a soft
        // hyphen attached to the letters before it, so such a segment counts as kText and only the
        // paragraph's last character reveals the hyphen.
        if (state == kJoiningHyphen && lastParagraph)
            words.back()->setContinuesAfter(true);
        else if (state == kText && text.length() > 0 && text.char32At(text.length() - 1) == 0x00AD)
            words.back()->setContinuesAfter(true);
    }
}

}  // namespace quorsdk
