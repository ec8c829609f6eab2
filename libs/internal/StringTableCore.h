// Parts shared by the SDK's string table (quorsdk) and the utility library's (stringutil):
// the hash and equality of the text index, and appending a copied text under the next id.
// Each table keeps its own entry and key types ({length, text} and {length, bytes}) and its
// own locking; Heap gives alloc(n) and release(p) for the copies.
#ifndef FOLIMOR_INTERNAL_STRINGTABLECORE_H
#define FOLIMOR_INTERNAL_STRINGTABLECORE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace stringtablecore {

// FNV-1a over the bytes.
inline std::size_t hashBytes(const char *bytes, int32_t length)
{
    uint32_t hash = 2166136261u;
    for (int32_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 16777619u;
    }
    return hash;
}

inline bool sameBytes(const char *a, int32_t aLength, const char *b, int32_t bLength)
{
    return aLength == bLength && std::memcmp(a, b, static_cast<std::size_t>(aLength)) == 0;
}

// Appends a NUL-terminated copy of the text as the last entry (its id is the new entry
// count) and, with an index, indexes it. 0 when memory is short; when only the indexing
// fails, the entry stays unindexed with keepUnindexed, else it is taken back and 0 answered.
template <class Heap, class Entries, class Index>
int32_t appendEntry(Entries &entries, Index *index, const char *text, int32_t length, bool keepUnindexed)
{
    auto *copy = static_cast<char *>(Heap::alloc(static_cast<std::size_t>(length) + 1));
    if (!copy) return 0;
    std::memcpy(copy, text, static_cast<std::size_t>(length));
    copy[length] = 0;
    try {
        entries.push_back(typename Entries::value_type{length, copy});
    } catch (const std::bad_alloc &) {
        Heap::release(copy);
        return 0;
    }
    int32_t id = static_cast<int32_t>(entries.size());
    if (index) {
        try {
            index->emplace(typename Index::key_type{length, copy}, id);
        } catch (const std::bad_alloc &) {
            if (keepUnindexed) return id;
            entries.pop_back();
            Heap::release(copy);
            return 0;
        }
    }
    return id;
}

}  // namespace stringtablecore

#endif
