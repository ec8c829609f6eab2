/*
 * Builds a container file in memory, in the layout BinaryContainer reads. Callers collect names
 * with symbol and entities with addEntity, then build lays out magic, fixed header, information
 * struct, index, document symbols and entities, in that order. The Ion parts are produced by
 * ionBytes, which runs a function against a writer over a growing buffer. Nothing is written to
 * disk, and the output vector is replaced only on success.
 */
#include "BinaryContainerWriter.h"

#include <cstring>
#include <utility>

#include "BinaryContainer.h"
#include "UlxVocabulary.h"

namespace quorsdk {
namespace {

// Ion's system symbols of a local symbol table.
constexpr SID kIonSymbolTable = 3;
constexpr SID kIonName = 4;
constexpr SID kIonVersion = 5;
constexpr SID kIonImports = 6;
constexpr SID kIonSymbols = 7;
constexpr SID kIonMaxId = 8;

// A 4-byte signature, a 2-byte field and the 4-byte header length itself.
constexpr uint32_t kEntityHeaderLength = 10;

// The low byte goes first, matching the readers in BinaryContainer.cpp: put32 of 0x01020304
// appends 04 03 02 01.
void put16(BinaryContainerWriter::Bytes &out, uint16_t v)
{
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}
void put32(BinaryContainerWriter::Bytes &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}
void put64(BinaryContainerWriter::Bytes &out, uint64_t v)
{
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

iERR writeString(ION_WRITER *w, const std::string &text)
{
    ION_STRING s;
    s.length = static_cast<SIZE>(text.size());
    // The ION_STRING points at the text's own bytes, without a copy, so the text has to outlive
    // the call. The cast is needed because the struct has no const pointer.
    s.value = reinterpret_cast<BYTE *>(const_cast<char *>(text.data()));
    return ion_writer_write_string(w, &s);
}

iERR writeIntField(ION_WRITER *w, SID field, int64_t value)
{
    iERR err = ion_writer_write_field_sid(w, field);
    return err ? err : ion_writer_write_int64(w, value);
}

}  // namespace

BinaryContainerWriter::BinaryContainerWriter(std::string containerId) : m_containerId(std::move(containerId)) {}

// Ids count on from the vocabulary in the order of first request: the first new name gets
// kUlxLastVocabularyId + 1, the second + 2, and asking for the first again gives + 1 once more.
// documentSymbols lists the names in this same order, so m_names must not be sorted or thinned
// out.
SymbolID BinaryContainerWriter::symbol(const std::string &name)
{
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name) return static_cast<SymbolID>(kUlxLastVocabularyId + 1 + i);
    m_names.push_back(name);
    return static_cast<SymbolID>(kUlxLastVocabularyId + m_names.size());
}

// The order of adding is the order of both the index and the bodies. Ids are not compared, so
// adding one twice gives two index entries.
void BinaryContainerWriter::addEntity(uint32_t id, uint32_t type, const Bytes &payload)
{
    m_entities.push_back(Entity{id, type, payload});
}

// Runs steps against a binary writer and returns what it wrote. steps may be run several times,
// each time from the start with a new writer, so it must write the same values again and change
// nothing outside.
bool BinaryContainerWriter::ionBytes(const std::function<iERR(ION_WRITER *)> &steps, Bytes &out)
{
    // The writer needs its whole output in one buffer: grown until it fits.
    for (size_t capacity = 4096; capacity <= (size_t(1) << 26); capacity *= 4) {
        // Capacities go from 4096 by factors of 4 up to 67108864, which makes 8 tries. An error in
        // steps is not told apart from a full buffer, so it too leads to the larger tries before
        // false is returned.
        Bytes buffer(capacity);
        ION_WRITER_OPTIONS options;
        std::memset(&options, 0, sizeof options);
        options.output_as_binary = 1;
        ION_WRITER *w = nullptr;
        if (ion_writer_open_buffer(&w, buffer.data(), static_cast<SIZE>(buffer.size()), &options) != IERR_OK) return false;
        POSITION size = 0;
        const bool written = steps(w) == IERR_OK && ion_writer_finish(w, &size) == IERR_OK;
        // Closed whether or not the writing worked, since each round opens a writer of its own.
        const bool closed = ion_writer_close(w) == IERR_OK;
        // Steps that write nothing leave a size of 0 and count as a failure.
        if (written && closed && size > 0 && static_cast<size_t>(size) <= capacity) {
            buffer.resize(static_cast<size_t>(size));
            out.swap(buffer);
            return true;
        }
    }
    return false;
}

// Writes an Ion local symbol table: a struct annotated as such that imports the shared vocabulary
// and then lists the new names. The first error sticks in err and the steps after it are skipped,
// so the chain needs no early returns.
bool BinaryContainerWriter::documentSymbols(Bytes &out) const
{
    return ionBytes(
        [this](ION_WRITER *w) {
            iERR err = ion_writer_add_annotation_sid(w, kIonSymbolTable);
            if (!err) err = ion_writer_start_container(w, tid_STRUCT);
            if (!err) err = ion_writer_write_field_sid(w, kIonImports);
            if (!err) err = ion_writer_start_container(w, tid_LIST);
            if (!err) err = ion_writer_start_container(w, tid_STRUCT);
            if (!err) err = ion_writer_write_field_sid(w, kIonName);
            if (!err) err = writeString(w, kUlxSharedTableName);
            if (!err) err = writeIntField(w, kIonVersion, kUlxSharedTableVersion);
            // The import states its max_id, so the number of ids set aside for the vocabulary does
            // not depend on the reader's copy of the shared table.
            if (!err) err = writeIntField(w, kIonMaxId, kUlxLastVocabularyId);
            if (!err) err = ion_writer_finish_container(w);
            if (!err) err = ion_writer_finish_container(w);
            if (!err) err = ion_writer_write_field_sid(w, kIonSymbols);
            if (!err) err = ion_writer_start_container(w, tid_LIST);
            for (const std::string &name : m_names)
                if (!err) err = writeString(w, name);
            if (!err) err = ion_writer_finish_container(w);
            if (!err) err = ion_writer_finish_container(w);
            // The table applies to the value after it.
            if (!err) err = ion_writer_write_int(w, 0);
            return err;
        },
        out);
}

bool BinaryContainerWriter::build(Bytes &out) const
{
    Bytes symbols;
    // Without names of its own, the container gets no document symbols, and the two fields for
    // them are left out of the information struct below.
    if (!m_names.empty() && !documentSymbols(symbols)) return false;
    const uint64_t indexLength = m_entities.size() * kIndexEntrySize;
    const uint64_t infoOffset = kContainerFixedHeaderOffset + kContainerFixedHeaderSize;

    // The information struct locates the parts after it, so its own length is found by
    // writing it until it stops changing.
    Bytes info;
    uint64_t indexOffset = 0;
    for (int round = 0; round < 8; ++round) {
        // Ion integers take as many bytes as their value needs, so a larger offset can lengthen
        // the struct. Say infoOffset is 18: the first round writes offset 18 and yields perhaps 60
        // bytes, the second writes 78 and again yields 60, and the sizes agree.
        indexOffset = infoOffset + info.size();
        const uint64_t symbolsOffset = indexOffset + indexLength;
        Bytes next;
        const bool written = ionBytes(
            [&](ION_WRITER *w) {
                iERR err = ion_writer_start_container(w, tid_STRUCT);
                if (!err) err = ion_writer_write_field_sid(w, kSym_bcContId);
                // An empty id can be built here, but BinaryStorage refuses to attach such a
                // container.
                if (!err) err = writeString(w, m_containerId);
                if (!err) err = writeIntField(w, kSym_bcIndexTabOffset, static_cast<int64_t>(indexOffset));
                if (!err) err = writeIntField(w, kSym_bcIndexTabLength, static_cast<int64_t>(indexLength));
                if (!symbols.empty()) {
                    if (!err) err = writeIntField(w, kSym_bcDocSymbolOffset, static_cast<int64_t>(symbolsOffset));
                    if (!err) err = writeIntField(w, kSym_bcDocSymbolLength, static_cast<int64_t>(symbols.size()));
                }
                if (!err) err = ion_writer_finish_container(w);
                return err;
            },
            next);
        if (!written) return false;
        const bool settled = next.size() == info.size();
        info.swap(next);
        if (settled) break;
    }
    // Catches a length that was still changing after the last round; the offsets in the struct
    // would then miss the index.
    if (infoOffset + info.size() != indexOffset) return false;
    const uint64_t headerLength = indexOffset + indexLength + symbols.size();
    // The fixed header stores this length in 32 bits. infoOffset and the info's size are parts of
    // it, so they fit as well.
    if (headerLength > UINT32_MAX) return false;

    Bytes file(kContainerMagic, kContainerMagic + sizeof kContainerMagic);
    put16(file, kHighestContainerVersion);
    put32(file, static_cast<uint32_t>(headerLength));
    put32(file, static_cast<uint32_t>(infoOffset));
    put32(file, static_cast<uint32_t>(info.size()));
    file.insert(file.end(), info.begin(), info.end());
    // Runs from the end of the header, as openEntity expects. Payloads of 5 and 20 bytes give the
    // entries offset 0, length 15 and offset 15, length 30; the entity header counts in the
    // length.
    uint64_t at = 0;
    for (const Entity &e : m_entities) {
        put32(file, e.id);
        put32(file, e.type);
        put64(file, at);
        put64(file, kEntityHeaderLength + e.payload.size());
        at += kEntityHeaderLength + e.payload.size();
    }
    // Directly after the index, where symbolsOffset said they would be.
    file.insert(file.end(), symbols.begin(), symbols.end());
    // Same order as the index loop above, because the offsets written there depend on it.
    for (const Entity &e : m_entities) {
        const char signature[4] = {'E', 'N', 'T', 'Y'};
        file.insert(file.end(), signature, signature + 4);
        put16(file, 0);
        // Lies at byte 6 of the entity, after the signature and the 16-bit field, which is where
        // openEntity looks for it.
        put32(file, kEntityHeaderLength);
        file.insert(file.end(), e.payload.begin(), e.payload.end());
    }
    out.swap(file);
    return true;
}

}  // namespace quorsdk
