// String tables: texts interned once under stable ids (from 1; 0 is the empty string),
// shared between threads and reference-counted; immutable strings refer to them.
#ifndef QUORSDK_STRINGTABLE_H
#define QUORSDK_STRINGTABLE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include <boost/thread/shared_mutex.hpp>

#include "SDKExport.h"
#include "SDKMemory.h"

namespace quorsdk {

class ImmutableString;

class QUORSDK_API IStringTable {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IStringTable();

    // Answers the previous count.
    virtual int32_t addRef() = 0;
    // Answers the new count; the table destroys itself when it drops to 0 or below.
    virtual int32_t release() = 0;
    // A negative length means a NUL-terminated text. Null or "" with length 0 give the
    // empty string.
    virtual void internString(ImmutableString &out, const char *text, int32_t length) = 0;
    // A string over (this table, id); the id is not checked.
    virtual void stringFromId(ImmutableString &out, int32_t id) = 0;
    // The id of the text, added when asked; 0 for none. Written to outId and answered.
    virtual int32_t getId(int32_t &outId, const char *text, int32_t length, bool add) = 0;
    // The entry's NUL-terminated text ("" for id 0; null without entry); outLength optional.
    virtual const char *getText(int32_t id, int32_t *outLength) = 0;
    // Frees every entry; ids restart at 1. Only while no other thread uses the table.
    virtual void clear() = 0;
};

class QUORSDK_API StringTable : public IStringTable {
public:
    // A new table holding one reference (the caller's); null when memory is short.
    static StringTable *create();
    StringTable();
    ~StringTable() override;
    StringTable(const StringTable &) = delete;
    StringTable &operator=(const StringTable &) = delete;

    int32_t addRef() override;
    int32_t release() override;
    void internString(ImmutableString &out, const char *text, int32_t length) override;
    void stringFromId(ImmutableString &out, int32_t id) override;
    int32_t getId(int32_t &outId, const char *text, int32_t length, bool add) override;
    const char *getText(int32_t id, int32_t *outLength) override;
    void clear() override;

    // Stores a copy under a new id without looking it up or indexing it.
    void appendString(ImmutableString &out, const char *text, int32_t length);
    // Number of entries.
    int32_t count();

private:
    struct Entry {
        int32_t length;
        char *text;
    };
    struct Key {
        int32_t length;
        const char *bytes;
    };
    struct KeyHash {
        std::size_t operator()(const Key &key) const;
    };
    struct KeyEqual {
        bool operator()(const Key &a, const Key &b) const;
    };
    typedef std::unordered_map<Key, int32_t, KeyHash, KeyEqual, Allocator<std::pair<const Key, int32_t>>> Index;

    // Appends an entry (and indexes it when asked) under the exclusive lock; 0 on failure.
    int32_t addEntry(const char *text, int32_t length, bool index);

    boost::shared_mutex m_lock;
    Vector<Entry> m_entries;
    Index m_index;
    std::atomic<int32_t> m_refCount;
};

// A string that refers to (table, id), or carries a text of its own. Holds one counted
// reference on its table.
class QUORSDK_API ImmutableString {
public:
    QUORSDK_DECLARE_ALLOCATION
    ImmutableString();
    ImmutableString(IStringTable *table, int32_t id);
    explicit ImmutableString(const std::string &text);
    ImmutableString(const ImmutableString &other);
    ImmutableString &operator=(const ImmutableString &other);
    ~ImmutableString();

    // The own text, else the table's text for the id; null without either.
    const char *c_str() const;
    int32_t length() const;
    bool empty() const { return m_text.empty() && !m_table && m_id == 0; }
    IStringTable *table() const { return m_table; }
    int32_t id() const { return m_id; }

    bool operator==(const char *text) const;
    bool operator==(const ImmutableString &other) const;
    bool operator!=(const char *text) const { return !(*this == text); }
    bool operator!=(const ImmutableString &other) const { return !(*this == other); }

private:
    IStringTable *m_table;
    int32_t m_id;
    std::string m_text;
};

}  // namespace quorsdk

#endif
