// Test helper: builds binary container files. A fixed little-endian header, the information
// struct, the index table, the document symbols and the capability list, then the entity
// records; the Ion parts come from the Ion writer. Every part can be broken on purpose.
#ifndef QUORSDK_TESTS_CONTAINERBUILDER_H
#define QUORSDK_TESTS_CONTAINERBUILDER_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IonWriterBytes.h"
#include "StorageTempDir.h"
#include "UlxSymbols.h"
#include "ion.h"

namespace container_test {

typedef std::vector<unsigned char> Bytes;
// Writes one Ion value (its field name, when any, is already set).
typedef std::function<void(ION_WRITER *)> IonValue;

using folimor_test::ionText;

// Binary Ion from the Ion writer, fields and symbols by id, no local symbol table.
inline Bytes ionBytes(const std::function<void(ION_WRITER *)> &body)
{
    return folimor_test::binaryIon(body, 1 << 20);
}

inline IonValue ionInt(int64_t v)
{
    // The value is captured by copy and written when the function runs, so an IonValue can be
    // stored in a list or a map and used long after the call that made it.
    return [v](ION_WRITER *w) { ion_writer_write_int64(w, v); };
}
inline IonValue ionFloat(double v)
{
    return [v](ION_WRITER *w) { ion_writer_write_double(w, v); };
}
inline IonValue ionString(const std::string &s)
{
    // The lambda keeps its own copy of the string, because callers pass temporaries that are gone
    // by the time the value is written.
    return [s](ION_WRITER *w) {
        ION_STRING t = ionText(s);
        ion_writer_write_string(w, &t);
    };
}
inline IonValue ionSymbol(SID sid)
{
    return [sid](ION_WRITER *w) { ion_writer_write_symbol_sid(w, sid); };
}
inline IonValue ionSymbolList(const std::vector<SID> &sids)
{
    return [sids](ION_WRITER *w) {
        ion_writer_start_container(w, tid_LIST);
        for (SID s : sids) ion_writer_write_symbol_sid(w, s);
        ion_writer_finish_container(w);
    };
}
// A struct of (field, value) pairs; a null value writes nothing for that field.
inline IonValue ionStruct(const std::vector<std::pair<SID, IonValue>> &fields)
{
    // The pairs are written in the order given, and a repeated field id is written twice. Callers
    // that need unique fields have to see to that first, as infoStruct() does with a map.
    return [fields](ION_WRITER *w) {
        ion_writer_start_container(w, tid_STRUCT);
        for (const auto &f : fields) {
            // An empty std::function marks a field to leave out. The test comes before the field
            // id is written, so no field name is left waiting for a value.
            if (!f.second) continue;
            ion_writer_write_field_sid(w, f.first);
            f.second(w);
        }
        ion_writer_finish_container(w);
    };
}
inline IonValue ionList(const std::vector<IonValue> &values)
{
    // Unlike ionStruct(), this calls each element without a test, so an empty IonValue in the list
    // throws std::bad_function_call.
    return [values](ION_WRITER *w) {
        ion_writer_start_container(w, tid_LIST);
        for (const IonValue &v : values) v(w);
        ion_writer_finish_container(w);
    };
}
inline Bytes ionDocument(const IonValue &value)
{
    return ionBytes([&value](ION_WRITER *w) { value(w); });
}

// Document symbols: a local symbol table importing the shared vocabulary with the given
// max id and adding the names, followed by one value.
inline Bytes documentSymbols(int32_t importMaxId, const std::vector<std::string> &names)
{
    // The numeric field ids are Ion system symbols: 6 imports, 7 symbols, 4 name, 5 version, 8
    // max_id. Ion's own symbols end at 9, so with importMaxId 609 the import covers ids 10 to 618
    // and the first added name becomes 619.
    return ionBytes([&](ION_WRITER *w) {
        ion_writer_add_annotation_sid(w, 3);  // $ion_symbol_table
        std::vector<IonValue> texts;
        for (const std::string &n : names) texts.push_back(ionString(n));
        ionStruct({{6, ionList({ionStruct({{4, ionString("Quor_symbols")}, {5, ionInt(10)}, {8, ionInt(importMaxId)}})})},
                   {7, ionList(texts)}})(w);
        // Ion readers take in a symbol table while looking for the next value, so this plain value
        // gives them something to stop at behind the table.
        ion_writer_write_int(w, 0);
    });
}

// One capability struct: key and version, each left out when null.
inline IonValue capability(const IonValue &key, const IonValue &version)
{
    return ionStruct({{quorsdk::kSym_key, key}, {quorsdk::kSym_version, version}});
}
inline Bytes capabilityList(const std::vector<IonValue> &entries)
{
    return ionDocument(ionList(entries));
}

struct MapContainer {
    IonValue id;  // null: no id field
    std::vector<SID> contains;
};
struct MapDependency {
    SID id;  // 0: no id field
    std::vector<SID> mandatory;
    std::vector<SID> optional;
};
// Empty lists are treated differently in the two halves: a container with nothing in it still gets
// an empty contains list, while a dependency with no mandatory or optional ids lacks that field
// altogether.
inline Bytes entityMap(const std::vector<MapContainer> &containers, const std::vector<MapDependency> &dependencies)
{
    using namespace quorsdk;
    std::vector<IonValue> list;
    for (const MapContainer &c : containers)
        list.push_back(ionStruct({{kSym_id, c.id}, {kSym_contains, ionSymbolList(c.contains)}}));
    std::vector<IonValue> deps;
    for (const MapDependency &d : dependencies) {
        deps.push_back(ionStruct({{kSym_id, d.id ? ionSymbol(d.id) : IonValue()},
                                  {kSym_mandatory_dependencies, d.mandatory.empty() ? IonValue() : ionSymbolList(d.mandatory)},
                                  {kSym_optional_dependencies, d.optional.empty() ? IonValue() : ionSymbolList(d.optional)}}));
    }
    return ionDocument(ionStruct({{kSym_container_list, ionList(list)}, {kSym_entity_dependencies, ionList(deps)}}));
}

struct Entity {
    uint32_t id;
    uint32_t type;
    Bytes payload;
    // record() makes this exactly four bytes, cutting a longer text and filling a shorter one with
    // spaces.
    std::string signature = "ENTY";
    uint16_t version = 0;
    uint32_t headerExtra = 4;    // bytes of the entity header after its fixed 10
    // Changes only the number written into the record, not the bytes that follow, so it can
    // contradict headerExtra. With the default of 4 extra bytes, -1 stores 14.
    int64_t headerLength = -1;   // the stored header length; -1: 10 + headerExtra
};

// One index row of 24 bytes: two 32-bit numbers, then two 64-bit ones.
struct IndexEntry {
    uint32_t id;
    uint32_t type;
    uint64_t offset;  // from the header length
    uint64_t length;
};

// Where build() put each part.
struct Layout {
    std::size_t infoOffset = 0, infoLength = 0;
    std::size_t indexOffset = 0, indexLength = 0;
    std::size_t docOffset = 0, docLength = 0;
    std::size_t capOffset = 0, capLength = 0;
    // The real end of the header parts, even when headerLengthOverride makes the file state
    // another number.
    std::size_t headerLength = 0;
    // Absolute file positions, one for each of the builder's entities; extraEntries add none.
    std::vector<std::size_t> entityStarts;
    std::size_t size = 0;
};

// Set the public fields, then call build(), which returns the file and records its layout. Changes
// made after that show up in neither until build() runs again.
class ContainerBuilder {
public:
    std::string magic = "CONT";
    uint16_t version = 2;
    std::string containerId = "C1";
    std::vector<Entity> entities;
    // Index rows without a record behind them, written after the rows of the real entities. Their
    // offsets and lengths go out as given, so they may point anywhere.
    std::vector<IndexEntry> extraEntries;
    std::size_t indexPadding = 0;  // bytes after the last entry, counted in the index length
    Bytes docSymbols;
    Bytes capabilities;
    int64_t headerLengthOverride = -1;
    std::map<SID, IonValue> infoOverrides;  // replace or add fields of the information struct
    std::set<SID> infoDropped;              // leave fields out
    Layout layout;

    ContainerBuilder &entity(uint32_t id, uint32_t type, const Bytes &payload)
    {
        Entity e;
        e.id = id;
        e.type = type;
        e.payload = payload;
        entities.push_back(e);
        return *this;
    }
    ContainerBuilder &entity(uint32_t id, uint32_t type, const std::string &payload)
    {
        // The explicit Bytes selects the other overload; passing the string on would call this one
        // again.
        return entity(id, type, Bytes(payload.begin(), payload.end()));
    }

    // The record is 10 fixed bytes, headerExtra filler bytes and the payload. A payload of
    // "abcdef" with the default header gives 10 + 4 + 6 = 20 bytes.
    static Bytes record(const Entity &e)
    {
        Bytes out;
        std::string sig = e.signature;
        sig.resize(4, ' ');
        out.insert(out.end(), sig.begin(), sig.end());
        put16(out, e.version);
        put32(out, static_cast<uint32_t>(e.headerLength >= 0 ? e.headerLength : 10 + e.headerExtra));
        for (uint32_t i = 0; i < e.headerExtra; ++i) out.push_back(0xAB);
        out.insert(out.end(), e.payload.begin(), e.payload.end());
        return out;
    }

    Bytes build()
    {
        // Records are made first because the index needs their sizes, although they come last in
        // the file.
        std::vector<Bytes> records;
        for (const Entity &e : entities) records.push_back(record(e));
        std::size_t entryCount = entities.size() + extraEntries.size();
        Layout l;
        l.indexLength = entryCount * 24 + indexPadding;
        l.docLength = docSymbols.size();
        l.capLength = capabilities.size();

        Bytes info;
        // The information struct holds offsets that depend on its own length, and Ion integers
        // take more bytes as they grow: 255 fits in one byte, 256 needs two. So the struct is
        // rebuilt with the offsets of the previous size until its size stops changing.
        for (int round = 0; round < 10; ++round) {
            l.infoOffset = 18;
            l.infoLength = info.size();
            l.indexOffset = l.infoOffset + l.infoLength;
            l.docOffset = l.indexOffset + l.indexLength;
            l.capOffset = l.docOffset + l.docLength;
            l.headerLength = l.capOffset + l.capLength;
            Bytes next = infoStruct(l);
            // Equal sizes mean the offsets in l were computed for the very size the struct now
            // has.
            if (next.size() == info.size()) break;
            info = next;
        }
        info = infoStruct(l);
        l.infoLength = info.size();

        Bytes out(magic.begin(), magic.end());
        put16(out, version);
        // An override replaces only the stored number. The parts stay where they are, and the
        // index offsets still count from the real header length.
        put32(out, static_cast<uint32_t>(headerLengthOverride >= 0 ? headerLengthOverride : l.headerLength));
        put32(out, static_cast<uint32_t>(l.infoOffset));
        put32(out, static_cast<uint32_t>(l.infoLength));
        out.insert(out.end(), info.begin(), info.end());

        // Offsets run from the end of the header. Payloads "first" and "second" give records of 19
        // and 20 bytes, so their rows hold offsets 0 and 19.
        uint64_t at = 0;
        for (std::size_t i = 0; i < entities.size(); ++i) {
            put32(out, entities[i].id);
            put32(out, entities[i].type);
            put64(out, at);
            put64(out, records[i].size());
            l.entityStarts.push_back(l.headerLength + at);
            at += records[i].size();
        }
        for (const IndexEntry &e : extraEntries) {
            put32(out, e.id);
            put32(out, e.type);
            put64(out, e.offset);
            put64(out, e.length);
        }
        out.insert(out.end(), indexPadding, 0xEE);
        out.insert(out.end(), docSymbols.begin(), docSymbols.end());
        out.insert(out.end(), capabilities.begin(), capabilities.end());
        for (const Bytes &r : records) out.insert(out.end(), r.begin(), r.end());
        l.size = out.size();
        layout = l;
        return out;
    }

    // Every place where one part of the file ends and the next begins.
    std::vector<std::size_t> boundaries() const
    {
        // Uses the layout of the last build(); before any build the size is 0 and the result is
        // empty. The set sorts the cuts and merges equal ones, such as the ends of absent symbols
        // and capabilities. Besides the real borders, 3 falls inside the magic and start + 10 ends
        // the fixed part of a record header.
        const Layout &l = layout;
        std::set<std::size_t> cuts = {0, 3, 4, 6, 10, 14, 18, l.infoOffset + l.infoLength, l.indexOffset + l.indexLength,
                                      l.docOffset + l.docLength, l.capOffset + l.capLength};
        for (std::size_t start : l.entityStarts) {
            cuts.insert(start);
            cuts.insert(start + 10);
        }
        std::vector<std::size_t> out;
        // The full size is left out, so cutting the file at any returned position loses at least
        // one byte.
        for (std::size_t c : cuts)
            if (c < l.size) out.push_back(c);
        return out;
    }

    static std::string write(const storage_test::TempDir &dir, const std::string &name, const Bytes &bytes)
    {
        std::string path = dir.file(name);
        // Building the string from a range keeps zero bytes, which a C string would end at.
        storage_test::TempDir::write(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

private:
    Bytes infoStruct(const Layout &l) const
    {
        using namespace quorsdk;
        // A map holds one value per field id, so an override replaces the computed value instead
        // of adding a second field, and the fields are written in ascending id order.
        std::map<SID, IonValue> fields;
        fields[kSym_bcContId] = ionString(containerId);
        fields[kSym_bcIndexTabOffset] = ionInt(static_cast<int64_t>(l.indexOffset));
        fields[kSym_bcIndexTabLength] = ionInt(static_cast<int64_t>(l.indexLength));
        // Without symbols both fields are missing, rather than present with length 0. The
        // capabilities below follow the same rule.
        if (!docSymbols.empty()) {
            fields[kSym_bcDocSymbolOffset] = ionInt(static_cast<int64_t>(l.docOffset));
            fields[kSym_bcDocSymbolLength] = ionInt(static_cast<int64_t>(l.docLength));
        }
        if (!capabilities.empty()) {
            fields[kSym_bcFCapabilitiesOffset] = ionInt(static_cast<int64_t>(l.capOffset));
            fields[kSym_bcFCapabilitiesLength] = ionInt(static_cast<int64_t>(l.capLength));
        }
        for (const auto &o : infoOverrides) fields[o.first] = o.second;
        // Dropping comes after overriding, so a field named in both is left out.
        for (SID d : infoDropped) fields.erase(d);
        std::vector<std::pair<SID, IonValue>> list(fields.begin(), fields.end());
        return ionDocument(ionStruct(list));
    }

    static void put16(Bytes &out, uint16_t v)
    {
        out.push_back(static_cast<unsigned char>(v & 0xFF));
        out.push_back(static_cast<unsigned char>(v >> 8));
    }
    static void put32(Bytes &out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
    }
    static void put64(Bytes &out, uint64_t v)
    {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
    }
};

// The whole content of a stream.
inline std::string readAll(quorsdk::__ISimpleIStream *stream)
{
    std::string out;
    char buffer[256];
    // Reads on from the stream's current position. A negative result ends the loop just as 0 does,
    // so a read error looks like a shorter content.
    for (int n; (n = stream->read(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

}  // namespace container_test

#endif
