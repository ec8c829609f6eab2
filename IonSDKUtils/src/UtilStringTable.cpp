/*
 * Interns texts so that equal bytes share one small id. getId looks a text up in a hash index
 * keyed by length and bytes and, when asked to add, appends it to the entry list, whose position
 * plus one is the id. A StringRef is a table pointer with an id; it counts as a reference on the
 * table, which deletes itself when the last one is released. Texts are handed out as pointers into
 * the table, so they end with clear or with the table.
 */
#include "UtilStringTable.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "StringTableCore.h"

namespace stringutil {

namespace {
struct GeneralHeap {
    static void *alloc(std::size_t n) { return std::malloc(n); }
    static void release(void *p) { std::free(p); }
};
}  // namespace

// ---- StringRef

StringRef::StringRef() : m_table(nullptr), m_id(0) {}

StringRef::StringRef(IStringTable *table, int32_t id) : m_table(table), m_id(id)
{
    if (m_table) m_table->addRef();
}

StringRef::StringRef(const StringRef &other) : m_table(other.m_table), m_id(other.m_id)
{
    if (m_table) m_table->addRef();
}

StringRef &StringRef::operator=(const StringRef &other)
{
    // The new table is retained before the old one is released. With a count of 1, assigning a
    // reference to itself goes to 2 and back to 1; in the other order it would reach 0 and delete
    // the table still in use.
    if (other.m_table) other.m_table->addRef();
    if (m_table) m_table->release();
    m_table = other.m_table;
    m_id = other.m_id;
    return *this;
}

StringRef::~StringRef()
{
    if (m_table) m_table->release();
}

const char *StringRef::c_str() const
{
    if (!m_table || m_id == 0) return nullptr;
    return m_table->getText(m_id, nullptr);
}

int32_t StringRef::length() const
{
    if (!m_table || m_id == 0) return 0;
    int32_t n = 0;
    m_table->getText(m_id, &n);
    return n;
}

bool StringRef::operator==(const StringRef &other) const
{
    if (m_id == 0 && other.m_id == 0) return true;
    return m_table == other.m_table && m_id == other.m_id;
}

bool StringRef::operator==(const char *text) const
{
    // The empty reference matches only an empty text; a text unknown to the table does not
    // match it through the lookup's 0.
    if (m_id == 0) return !text || !*text;
    if (!m_table || !text || !*text) return false;
    // Looks up without adding, so comparing never makes the table grow.
    return m_table->getId(text, 0, false) == m_id;
}

// ---- StringTable

IStringTable::~IStringTable() {}

std::size_t StringTable::KeyHash::operator()(const Key &key) const
{
    return stringtablecore::hashBytes(key.bytes, key.length);
}

bool StringTable::KeyEqual::operator()(const Key &a, const Key &b) const
{
    return stringtablecore::sameBytes(a.bytes, a.length, b.bytes, b.length);
}

StringTable::StringTable() : m_index(8), m_refCount(1)
{
    m_index.max_load_factor(1.0f);
}

StringTable::~StringTable()
{
    clear();
}

void StringTable::addRef()
{
    m_refCount.fetch_add(1);
}

void StringTable::release()
{
    // fetch_sub returns the old count: 1 minus 1 is 0, and the table goes. It must therefore live
    // on the heap, and nothing may touch it after this call.
    if (m_refCount.fetch_sub(1) - 1 <= 0) delete this;
}

StringRef StringTable::getStringRef(const char *text, int32_t length)
{
    if (!text || !*text) return StringRef();
    return StringRef(this, getId(text, length, true));
}

StringRef StringTable::getStringRef(int32_t id)
{
    return StringRef(this, id);
}

int32_t StringTable::getId(const char *text, int32_t length, bool add)
{
    // A text whose first byte is NUL counts as empty, even when a length is given.
    if (!text || !*text) return 0;
    if (length < 1) {
        std::size_t n = std::strlen(text);
        // The longest accepted length is 2147483646, so length + 1 still fits an int32_t.
        if (n > 0x7FFFFFFEu) return 0;
        length = static_cast<int32_t>(n);
    }
    // The lookup key borrows the caller's bytes, so finding a known text copies nothing.
    auto found = m_index.find(Key{length, text});
    if (found != m_index.end()) return found->second;
    if (!add) return 0;

    // A text whose indexing fails stays unindexed: its id is valid, later lookups add a
    // second entry.
    return stringtablecore::appendEntry<GeneralHeap>(m_entries, &m_index, text, length, true);
}

const char *StringTable::getText(int32_t id, int32_t *outLength)
{
    if (id == 0) {
        if (outLength) *outLength = 0;
        return "";
    }
    // With three entries, ids 1 to 3 give entries 0 to 2; 4 and -1 give null.
    if (id < 0 || static_cast<std::size_t>(id) > m_entries.size()) {
        if (outLength) *outLength = 0;
        return nullptr;
    }
    const Entry &e = m_entries[static_cast<std::size_t>(id) - 1];
    if (outLength) *outLength = e.length;
    return e.text;
}

void StringTable::clear()
{
    // Keys hold bare pointers to text bytes, so the index is emptied before the texts are freed.
    // References made earlier keep their ids, which afterwards give null or name whatever text is
    // added under the same number.
    m_index.clear();
    for (Entry &e : m_entries) std::free(e.text);
    m_entries.clear();
}

IStringTable *createStringTable()
{
    return new (std::nothrow) StringTable();
}

}  // namespace stringutil
