/*
 * Marks word and line boundaries in the flags of character records, using ICU break iterators that
 * read the records through ICUCharIter. Each record appears to ICU as one UTF-16 unit, so a
 * boundary ICU reports is directly a record index. Helpers own a word and a line iterator for one
 * language and are kept in a locked pool between uses: acquire takes one out or builds it, the
 * passes run on a layout's records or on a bound array, and release puts it back.
 */
#include "render/text/LineBreakHelper.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "render/text/LanguageOptions.h"

namespace quor {

// Character iterator.

ICUCharIter::ICUCharIter() : icu::CharacterIterator()
{
    textLength = 0;
    pos = begin = end = -1;
}

ICUCharIter::ICUCharIter(const CharRecord *items, int32_t length) : ICUCharIter(items, length, 0, length, 0) {}

ICUCharIter::ICUCharIter(const CharRecord *items, int32_t length, int32_t position)
    : ICUCharIter(items, length, 0, length, position < 0 || position > length ? 0 : position)
{
}

// The limits are clamped in an order that ends with 0 <= begin <= end <= textLength. With length
// 5, first 8 and last 9, end becomes 5 and begin follows it down to 5, an empty range. The records
// are not copied, so they must outlive the iterator.
ICUCharIter::ICUCharIter(const CharRecord *items, int32_t length, int32_t first, int32_t last, int32_t position)
    : icu::CharacterIterator(), m_items(items)
{
    textLength = std::max(length, 0);
    begin = std::max(first, 0);
    end = std::min(std::max(last, begin), textLength);
    begin = std::min(begin, end);
    pos = position < begin || position > end ? begin : position;
}

ICUCharIter::ICUCharIter(const ICUCharIter &other) : icu::CharacterIterator(other), m_items(other.m_items) {}

ICUCharIter &ICUCharIter::operator=(const ICUCharIter &other)
{
    icu::CharacterIterator::operator=(other);
    m_items = other.m_items;
    return *this;
}

ICUCharIter::~ICUCharIter() {}

UClassID ICUCharIter::getStaticClassID()
{
    static char id = 0;
    return &id;
}

UClassID ICUCharIter::getDynamicClassID() const { return getStaticClassID(); }

// The class ids have to match before the cast. Records are compared by address, so equal text in
// two arrays is not equal here.
bool ICUCharIter::operator==(const icu::ForwardCharacterIterator &that) const
{
    if (this == &that) return true;
    if (that.getDynamicClassID() != getStaticClassID()) return false;
    const ICUCharIter &other = static_cast<const ICUCharIter &>(that);
    return m_items == other.m_items && textLength == other.textLength && pos == other.pos && begin == other.begin &&
           end == other.end;
}

int32_t ICUCharIter::hashCode() const
{
    int32_t first = m_items && textLength > 0 ? m_items[0].codePoint : 0;
    return first ^ end ^ begin ^ pos;
}

// Code points above 0xFFFF, such as U+1F600, are shown as U+FFFD: a surrogate pair would take two
// units and shift every later boundary against the record indices. This is also why the 32-bit
// methods can simply forward to the 16-bit ones.
char16_t ICUCharIter::unitAt(int32_t index) const
{
    if (!m_items || index < begin || index >= end) return DONE;
    uint32_t c = static_cast<uint32_t>(m_items[index].codePoint);
    return c > 0xFFFF ? static_cast<char16_t>(0xFFFD) : static_cast<char16_t>(c);
}

char16_t ICUCharIter::nextPostInc()
{
    if (pos < begin || pos >= end) return DONE;
    return unitAt(pos++);
}

UChar32 ICUCharIter::next32PostInc() { return nextPostInc(); }

UBool ICUCharIter::hasNext() { return pos < end; }

ICUCharIter *ICUCharIter::clone() const { return new ICUCharIter(*this); }

char16_t ICUCharIter::first()
{
    pos = begin;
    return unitAt(pos);
}

UChar32 ICUCharIter::first32() { return first(); }

char16_t ICUCharIter::last()
{
    if (end <= begin) {
        pos = end;
        return DONE;
    }
    pos = end - 1;
    return unitAt(pos);
}

UChar32 ICUCharIter::last32() { return last(); }

char16_t ICUCharIter::setIndex(int32_t position)
{
    pos = position < begin ? begin : std::min(position, end);
    return unitAt(pos);
}

UChar32 ICUCharIter::setIndex32(int32_t position) { return setIndex(position); }

char16_t ICUCharIter::current() const { return unitAt(pos); }

UChar32 ICUCharIter::current32() const { return current(); }

char16_t ICUCharIter::next()
{
    if (pos < end) ++pos;
    return unitAt(pos);
}

UChar32 ICUCharIter::next32() { return next(); }

char16_t ICUCharIter::previous()
{
    if (pos <= begin) return DONE;
    --pos;
    return unitAt(pos);
}

UChar32 ICUCharIter::previous32() { return previous(); }

UBool ICUCharIter::hasPrevious() { return begin < pos; }

int32_t ICUCharIter::move(int32_t delta, EOrigin origin)
{
    // Summed in 64 bits, so a large delta cannot overflow before it is clamped to the range.
    int64_t from = origin == kStart ? begin : origin == kCurrent ? pos : end;
    int64_t to = std::min<int64_t>(std::max<int64_t>(from + delta, begin), end);
    pos = static_cast<int32_t>(to);
    return pos;
}

int32_t ICUCharIter::move32(int32_t delta, EOrigin origin) { return move(delta, origin); }

void ICUCharIter::getText(icu::UnicodeString &result)
{
    for (int32_t i = begin; i < end; ++i) result.append(unitAt(i));
    result.append(static_cast<char16_t>(0));
}

// The pool.

namespace {

struct HelperPool {
    std::mutex lock;
    std::deque<std::pair<int32_t, LineBreakHelper *>> helpers;
};

// The pool is never destroyed, so helpers can still be released while static objects are being
// torn down.
HelperPool &pool()
{
    static HelperPool *instance = new HelperPool;
    return *instance;
}

icu::BreakIterator *icuIterator(const icu::Locale &locale, bool line, UErrorCode &status)
{
    return line ? icu::BreakIterator::createLineInstance(locale, status)
                : icu::BreakIterator::createWordInstance(locale, status);
}

std::atomic<LineBreakHelper::IteratorFactory> iteratorFactory{nullptr};

// A break iterator for the locale, else for the root locale; null when neither is made.
std::unique_ptr<icu::BreakIterator> makeIterator(const icu::Locale &locale, bool line)
{
    LineBreakHelper::IteratorFactory make = iteratorFactory.load();
    if (!make) make = icuIterator;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(make(locale, line, status));
    if (iterator && U_SUCCESS(status)) return iterator;
    // ICU does nothing when handed a failed status, so it must be reset before the second attempt.
    status = U_ZERO_ERROR;
    iterator.reset(make(icu::Locale::getRoot(), line, status));
    if (!U_SUCCESS(status)) iterator.reset();
    return iterator;
}

}  // namespace

// Affects helpers built from now on; pooled ones keep their iterators. Null brings back ICU's own
// factories.
void LineBreakHelper::setIteratorFactory(IteratorFactory factory) { iteratorFactory.store(factory); }

LineBreakHelper::LineBreakHelper(const LanguageOptions *language) : m_language(language)
{
    icu::Locale locale(language->icuLocale);
    m_wordIterator = makeIterator(locale, false);
    m_lineIterator = makeIterator(locale, true);
}

LineBreakHelper::~LineBreakHelper() {}

LineBreakHelper *LineBreakHelper::acquire(TextLayout *layout, const LanguageOptions *language)
{
    if (!language) language = LanguageOptions::getDefault();
    HelperPool &p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    LineBreakHelper *helper = nullptr;
    auto found = std::find_if(p.helpers.begin(), p.helpers.end(),
                              [&](const std::pair<int32_t, LineBreakHelper *> &entry) {
                                  return entry.first == language->languageId;
                              });
    if (found != p.helpers.end()) {
        helper = found->second;
        p.helpers.erase(found);
    } else {
        helper = new LineBreakHelper(language);
    }
    // The pool matches by id alone, and the default entry shares id 5 with the "en" row, so a
    // reused helper may still point to the other entry. Both have the ICU locale "eng", so its
    // iterators fit.
    helper->m_language = language;
    helper->m_reserved = 0;
    helper->m_layout = layout;
    helper->m_chars = nullptr;
    helper->m_count = 0;
    helper->refreshFromLayout();
    return helper;
}

void LineBreakHelper::release(LineBreakHelper *helper)
{
    if (!helper) return;
    helper->m_layout = nullptr;
    helper->m_chars = nullptr;
    helper->m_count = 0;
    HelperPool &p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    // Only idle helpers are in the pool, so each acquire needs exactly one release; a second would
    // list the same helper twice.
    p.helpers.emplace_front(helper->m_language->languageId, helper);
}

void LineBreakHelper::createPool() { pool(); }

void LineBreakHelper::clearPool()
{
    HelperPool &p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    for (auto &entry : p.helpers) delete entry.second;
    p.helpers.clear();
}

void LineBreakHelper::destroyPool() { clearPool(); }

size_t LineBreakHelper::getPoolSize()
{
    HelperPool &p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.helpers.size();
}

void LineBreakHelper::bind(CharRecord *chars, int32_t count)
{
    m_layout = nullptr;
    m_chars = chars;
    m_count = chars ? std::max(count, 0) : 0;
}

// Runs again before each pass, because the layout's vector may have moved its storage since the
// last one. After bind there is no layout, and the bound array stays.
void LineBreakHelper::refreshFromLayout()
{
    if (!m_layout) return;
    std::vector<CharRecord> &chars = m_layout->chars();
    m_chars = chars.data();
    m_count = static_cast<int32_t>(std::min<size_t>(chars.size(), INT32_MAX));
}

// The passes.

void LineBreakHelper::findWordBoundaries()
{
    refreshFromLayout();
    if (!m_wordIterator || !m_chars || m_count <= 0) return;
    m_wordIterator->adoptText(new ICUCharIter(m_chars, m_count));
    CharRecord *chars = m_chars;
    // The first character of the open white-space run, -1 when none is open.
    int32_t run = -1;
    // Three spaces at records 1 to 3 give 0x87 to record 1, 0x83 to record 2 and an added 0x8b to
    // record 3. The first two are assigned, which drops earlier flags, so a pass whose marks must
    // survive there, such as findLineBreaks, has to run afterwards.
    auto closeRun = [&](int32_t last) {
        chars[last].flags |= 0x8b;
        for (int32_t i = run + 1; i < last; ++i) chars[i].flags = 0x83;
        run = -1;
    };
    int32_t a = m_wordIterator->first();
    for (int32_t b = m_wordIterator->next(); b != icu::BreakIterator::DONE; a = b, b = m_wordIterator->next()) {
        if (a < 0 || b > m_count || b <= a) break;
        chars[a].flags |= kCharWordStart;
        chars[b - 1].flags |= kCharWordEnd;
        if (u_isUWhiteSpace(static_cast<UChar32>(chars[a].codePoint))) {
            if (run < 0) {
                run = a;
                chars[a].flags = 0x87;
            }
        } else if (run >= 0) {
            closeRun(a - 1);
        }
    }
    // White space at the end of the text has no following word to close it. In "ab " the run is
    // record 2 alone, which ends as 0x87 | 0x8b = 0x8f.
    if (run >= 0) closeRun(m_count - 1);
}

void LineBreakHelper::findLineBreaks()
{
    refreshFromLayout();
    if (!m_lineIterator || !m_chars || m_count <= 0) return;
    m_lineIterator->adoptText(new ICUCharIter(m_chars, m_count));
    CharRecord *chars = m_chars;
    int32_t a = m_lineIterator->first();
    for (int32_t c = m_lineIterator->next(); c != icu::BreakIterator::DONE; a = c, c = m_lineIterator->next()) {
        if (a < 0 || c > m_count || c <= a) break;
        chars[a].flags |= kCharLineSegmentStart;
        CharRecord &last = chars[c - 1];
        // ICU also allows a break after a soft hyphen; that record is left without the flag,
        // though the next segment's start is still marked.
        if (last.codePoint != 0x00AD) last.flags |= kCharBreakAfter;
        // ICU keeps CR LF together, so only the LF ends a segment and the pair gives one forced
        // break.
        if (last.codePoint >= 0x000A && last.codePoint <= 0x000D) last.flags |= kCharMustBreakAfter;
    }
}

}  // namespace quor
