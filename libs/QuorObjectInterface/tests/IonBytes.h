// Test helper: hand-encoded Ion 1.0 binary values.
#ifndef QUORSDK_TESTS_IONBYTES_H
#define QUORSDK_TESTS_IONBYTES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ionbytes {

typedef std::vector<unsigned char> Bytes;

// Splits n into 7-bit groups, highest first, and sets the top bit on the last byte as the end
// mark: 300 gives 02 AC. The loop body runs once even for 0, so 0 gives the single byte 80.
inline Bytes varUInt(uint64_t n)
{
    Bytes out;
    do {
        out.insert(out.begin(), static_cast<unsigned char>(n & 0x7F));
        n >>= 7;
    } while (n);
    out.back() |= 0x80;
    return out;
}

inline Bytes typed(unsigned type, const Bytes &content)
{
    Bytes out;
    // Lengths 0 to 13 fit in the low half of the type byte. From 14 on, that half holds 14 and the
    // real length follows as a VarUInt, so a 20-byte string starts 8E 94.
    if (content.size() < 14) {
        out.push_back(static_cast<unsigned char>((type << 4) | content.size()));
    } else {
        out.push_back(static_cast<unsigned char>((type << 4) | 14));
        Bytes len = varUInt(content.size());
        out.insert(out.end(), len.begin(), len.end());
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

inline Bytes ivm() { return Bytes{0xE0, 0x01, 0x00, 0xEA}; }

inline Bytes string(const std::string &s) { return typed(8, Bytes(s.begin(), s.end())); }

inline Bytes positiveInt(uint64_t n)
{
    Bytes magnitude;
    // Zero leaves the magnitude empty and is written as the lone byte 20; 300 gives 22 01 2C.
    for (; n; n >>= 8) magnitude.insert(magnitude.begin(), static_cast<unsigned char>(n & 0xFF));
    return typed(2, magnitude);
}

inline Bytes list(const std::vector<Bytes> &values)
{
    Bytes content;
    for (const Bytes &v : values) content.insert(content.end(), v.begin(), v.end());
    return typed(0xB, content);
}

// Each field is its name's symbol id as a bare VarUInt, then the finished value. Fields stay in
// the caller's order and are not checked for duplicates.
inline Bytes structure(const std::vector<std::pair<uint64_t, Bytes>> &fields)
{
    Bytes content;
    for (const auto &f : fields) {
        Bytes sid = varUInt(f.first);
        content.insert(content.end(), sid.begin(), sid.end());
        content.insert(content.end(), f.second.begin(), f.second.end());
    }
    return typed(0xD, content);
}

inline Bytes annotated(uint64_t annotation, const Bytes &value)
{
    Bytes sid = varUInt(annotation);
    // The wrapper needs the byte length of the annotation ids before the ids themselves;
    // annotation 3 gives 81 83, then the value.
    Bytes content = varUInt(sid.size());
    content.insert(content.end(), sid.begin(), sid.end());
    content.insert(content.end(), value.begin(), value.end());
    return typed(0xE, content);
}

struct Import {
    std::string name;
    int version;
    int maxId;
};

// IVM followed by a local symbol table ($ion_symbol_table::{imports:[...], symbols:[...]}).
inline Bytes localTable(const std::vector<Import> &imports, const std::vector<std::string> &symbols)
{
    std::vector<std::pair<uint64_t, Bytes>> fields;
    // An empty section is left out rather than written as an empty list, so with neither section
    // the table is E3 81 83 D0.
    if (!imports.empty()) {
        std::vector<Bytes> records;
        for (const Import &i : imports) {
            // Version and maxId become unsigned here, so a negative number would turn into a huge
            // magnitude.
            records.push_back(structure({{4, string(i.name)}, {5, positiveInt(i.version)}, {8, positiveInt(i.maxId)}}));
        }
        fields.push_back({6, list(records)});
    }
    if (!symbols.empty()) {
        std::vector<Bytes> texts;
        for (const std::string &s : symbols) texts.push_back(string(s));
        fields.push_back({7, list(texts)});
    }
    Bytes out = ivm();
    Bytes table = annotated(3, structure(fields));
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

}  // namespace ionbytes

#endif
