/*
 * Turns texts into small integer ids and back, keeping one stored copy per interned text for all
 * threads. An id is the entry's position in the vector plus one, and a hash index leads from
 * length and bytes back to it. Lookups take a shared lock and additions an exclusive one, while
 * clear() takes none and needs the table to itself. ImmutableString values hold counted
 * references, and the last release deletes the table.
 */
#include "StringTable.h"

#include <cstring>
#include <mutex>
#include <new>

#include "StringTableCore.h"

namespace quorsdk {

namespace {
const char kEmptyText[1] = {0};

// clear() hands each entry's text to sdkFree, so stored texts must come from the matching
// sdkAlloc.
struct SdkHeap {
    static void *alloc(std::size_t n) { return sdkAlloc(n, __FILE__, __LINE__); }
    static void release(void *p) { sdkFree(p); }
};
}  // namespace

IStringTable::~IStringTable() {}

// ---- StringTable

std::size_t StringTable::KeyHash::operator()(const Key &key) const
{
    return stringtablecore::hashBytes(key.bytes, key.length);
}

bool StringTable::KeyEqual::operator()(const Key &a, const Key &b) const
{
    return stringtablecore::sameBytes(a.bytes, a.length, b.bytes, b.length);
}

StringTable *StringTable::create()
{
    return new StringTable();
}

StringTable::StringTable() : m_refCount(1) {}

StringTable::~StringTable()
{
    // Inside a destructor this runs StringTable's own clear(), even for a derived table, whose
    // part is already gone.
    clear();
}

int32_t StringTable::addRef()
{
    return m_refCount.fetch_add(1, std::memory_order_relaxed);
}

int32_t StringTable::release()
{
    // The acquire-release order makes the other holders' earlier writes visible to the thread that
    // deletes. The count is kept in a local so it can be returned once the object is gone.
    int32_t now = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (now <= 0) delete this;
    return now;
}

void StringTable::internString(ImmutableString &out, const char *text, int32_t length)
{
    if (!text || length == 0) {
        out = ImmutableString();
        return;
    }
    if (length < 0) length = static_cast<int32_t>(std::strlen(text));
    int32_t id = 0;
    getId(id, text, length, true);
    out = ImmutableString(this, id);
}

void StringTable::stringFromId(ImmutableString &out, int32_t id)
{
    out = ImmutableString(this, id);
}

int32_t StringTable::addEntry(const char *text, int32_t length, bool index)
{
    // The callers already hold the exclusive lock; taking it again here would deadlock, as the
    // mutex is not recursive.
    return stringtablecore::appendEntry<SdkHeap>(m_entries, index ? &m_index : nullptr, text, length, false);
}

int32_t StringTable::getId(int32_t &outId, const char *text, int32_t length, bool add)
{
    outId = 0;
    if (!text || (length == 0 && text[0] == 0)) return 0;
    if (length < 0) length = static_cast<int32_t>(std::strlen(text));
    Key key{length, text};
    {
        boost::shared_lock<boost::shared_mutex> lock(m_lock);
        auto it = m_index.find(key);
        if (it != m_index.end()) return outId = it->second;
    }
    if (!add) return 0;
    // Another thread may have added the text between the two locks, so the search is repeated;
    // otherwise one text could get two ids.
    std::unique_lock<boost::shared_mutex> lock(m_lock);
    auto it = m_index.find(key);
    if (it != m_index.end()) return outId = it->second;
    return outId = addEntry(text, length, true);
}

const char *StringTable::getText(int32_t id, int32_t *outLength)
{
    if (id == 0) {
        if (outLength) *outLength = 0;
        return kEmptyText;
    }
    if (id > 0) {
        boost::shared_lock<boost::shared_mutex> lock(m_lock);
        if (static_cast<std::size_t>(id) <= m_entries.size()) {
            // Id 3 reads slot 2. The text is allocated apart from the entry, so the pointer
            // outlives the lock and lasts until clear().
            const Entry &e = m_entries[static_cast<std::size_t>(id) - 1];
            if (outLength) *outLength = e.length;
            return e.text;
        }
    }
    if (outLength) *outLength = 0;
    return nullptr;
}

void StringTable::clear()
{
    for (Entry &e : m_entries) sdkFree(e.text);
    Vector<Entry>().swap(m_entries);
    Index().swap(m_index);
}

void StringTable::appendString(ImmutableString &out, const char *text, int32_t length)
{
    if (!text || length <= 0) {
        out = ImmutableString();
        return;
    }
    int32_t id;
    {
        std::unique_lock<boost::shared_mutex> lock(m_lock);
        id = addEntry(text, length, false);
    }
    // Assigned after the lock has ended, because this may drop the last reference on the table,
    // and a mutex must not be destroyed while held.
    out = id ? ImmutableString(this, id) : ImmutableString();
}

int32_t StringTable::count()
{
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    return static_cast<int32_t>(m_entries.size());
}

// ---- ImmutableString

ImmutableString::ImmutableString() : m_table(nullptr), m_id(0) {}

ImmutableString::ImmutableString(IStringTable *table, int32_t id) : m_table(table), m_id(id)
{
    if (m_table) m_table->addRef();
}

ImmutableString::ImmutableString(const std::string &text) : m_table(nullptr), m_id(0), m_text(text) {}

ImmutableString::ImmutableString(const ImmutableString &other)
    : m_table(other.m_table), m_id(other.m_id), m_text(other.m_text)
{
    if (m_table) m_table->addRef();
}

ImmutableString &ImmutableString::operator=(const ImmutableString &other)
{
    if (this == &other) return *this;
    // The new table is referenced first and the old one released last, when this string no longer
    // points to it.
    if (other.m_table) other.m_table->addRef();
    IStringTable *old = m_table;
    m_table = other.m_table;
    m_id = other.m_id;
    m_text = other.m_text;
    if (old) old->release();
    return *this;
}

ImmutableString::~ImmutableString()
{
    if (m_table) m_table->release();
}

const char *ImmutableString::c_str() const
{
    if (!m_text.empty()) return m_text.c_str();
    return m_table ? m_table->getText(m_id, nullptr) : nullptr;
}

int32_t ImmutableString::length() const
{
    if (!m_text.empty()) return static_cast<int32_t>(m_text.size());
    if (!m_table || m_id == 0) return 0;
    int32_t length = 0;
    m_table->getText(m_id, &length);
    return length;
}

bool ImmutableString::operator==(const char *text) const
{
    if (!m_text.empty()) return text && std::strcmp(m_text.c_str(), text) == 0;
    if (m_id == 0) return !text || !*text;
    if (!m_table || !text) return false;
    int32_t id = 0;
    // The lookup adds nothing, and an absent text leaves id at 0, which cannot match the nonzero
    // m_id.
    m_table->getId(id, text, -1, false);
    return id == m_id;
}

bool ImmutableString::operator==(const ImmutableString &other) const
{
    if (!m_text.empty() || !other.m_text.empty()) {
        // Texts are compared byte for byte, whichever side carries its own.
        const char *a = c_str();
        const char *b = other.c_str();
        int32_t n = length();
        return a && b && n == other.length() && std::memcmp(a, b, static_cast<std::size_t>(n)) == 0;
    }
    // Ids have meaning only within one table, so equal texts interned in two tables differ; across
    // tables only id 0 matches.
    if (m_table == other.m_table) return m_id == other.m_id;
    return m_id == 0 && other.m_id == 0;
}

}  // namespace quorsdk
