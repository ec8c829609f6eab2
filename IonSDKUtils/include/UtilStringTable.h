// The utility library's string table: texts interned under ids (index + 1; 0 is no
// string), reference-counted, without a lock; and the string reference that names one
// string of a table.
#ifndef IONSDKUTILS_UTILSTRINGTABLE_H
#define IONSDKUTILS_UTILSTRINGTABLE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "SDKExport.h"

namespace ionutil {

// An id of a stringutil::IStringTable.
struct StringID {
    int32_t id;
};

}  // namespace ionutil

namespace stringutil {

class IStringTable;

// Names one string of a table; holds a reference on the table while it lives.
class QUORSDK_API StringRef {
public:
    StringRef();
    StringRef(IStringTable *table, int32_t id);
    StringRef(const StringRef &other);
    StringRef &operator=(const StringRef &other);
    ~StringRef();

    // Null without a table or for id 0.
    const char *c_str() const;
    // 0 in the same cases.
    int32_t length() const;
    IStringTable *table() const { return m_table; }
    int32_t id() const { return m_id; }

    // Same table and id, or both ids 0.
    bool operator==(const StringRef &other) const;
    // Id 0: a null or empty text. Else the table holds the text under this id.
    bool operator==(const char *text) const;
    bool operator!=(const StringRef &other) const { return !(*this == other); }
    bool operator!=(const char *text) const { return !(*this == text); }

private:
    IStringTable *m_table;
    int32_t m_id;
};

class QUORSDK_API IStringTable {
public:
    // Clears the table and frees its storage.
    virtual ~IStringTable();
    virtual void addRef() = 0;
    // Deletes the table when the count drops to 0 or below.
    virtual void release() = 0;
    // Null or empty text: the empty reference. A length below 1: the NUL-terminated length.
    // The text is added when new.
    virtual StringRef getStringRef(const char *text, int32_t length) = 0;
    // A reference with this table and the id, as given.
    virtual StringRef getStringRef(int32_t id) = 0;
    // 0 for a null or empty text; with add, a new text is appended; without, 0 when unknown.
    virtual int32_t getId(const char *text, int32_t length, bool add) = 0;
    // Id 0: "" with length 0; a known id: its text; else null with length 0.
    virtual const char *getText(int32_t id, int32_t *outLength) = 0;
    // Frees every text; ids start again at 1.
    virtual void clear() = 0;
};

class QUORSDK_API StringTable : public IStringTable {
public:
    StringTable();
    ~StringTable() override;
    StringTable(const StringTable &) = delete;
    StringTable &operator=(const StringTable &) = delete;

    void addRef() override;
    void release() override;
    StringRef getStringRef(const char *text, int32_t length) override;
    StringRef getStringRef(int32_t id) override;
    int32_t getId(const char *text, int32_t length, bool add) override;
    const char *getText(int32_t id, int32_t *outLength) override;
    void clear() override;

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

    std::vector<Entry> m_entries;
    std::unordered_map<Key, int32_t, KeyHash, KeyEqual> m_index;
    std::atomic<int32_t> m_refCount;
};

// A new table holding one reference (the caller's); null when memory is short.
QUORSDK_API IStringTable *createStringTable();

}  // namespace stringutil

#endif
