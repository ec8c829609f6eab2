// The index of a text-form book over any bytes: scanned from a stream handing out short
// pieces and from one handing out everything, which must list the same records, each inside
// the data; then a text storage over the bytes as a file serves every listed entity, which
// is read whole and walked as Ion.
#include <cstdint>
#include <cstring>
#include <string>

#include "QuorTextStorage.h"
#include "SDKLog.h"
#include "SDKResult.h"
#include "SimpleIStream.h"
#include "SymbolTable.h"
#include "TextEntityIndex.h"

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "FuzzIon.h"

namespace {

using namespace quorsdk;

fuzz::MemoryFile *g_file = nullptr;

// A memory stream that hands out at most `piece` bytes per read.
class PieceStream : public __SimpleIStream_Buffer {
public:
    PieceStream(const uint8_t *data, int length, int piece) : __SimpleIStream_Buffer(data, length, false), m_piece(piece)
    {
    }
    int read(void *buffer, int length) override
    {
        return __SimpleIStream_Buffer::read(buffer, length < m_piece ? length : m_piece);
    }

private:
    int m_piece;
};

bool sameRecords(const TextEntityRecordVector &a, const TextEntityRecordVector &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].id != b[i].id || a[i].offset != b[i].offset || a[i].length != b[i].length)
            return false;
    }
    return true;
}

// The holder's symbol table takes the book's symbols; a second scan finds them there.
bool scan(QuorTextStorage &holder, const uint8_t *data, size_t size, int piece, TextEntityRecordVector &out)
{
    SharedPtr<__ISimpleIStream> stream(
        piece > 0 ? static_cast<__ISimpleIStream *>(new PieceStream(data, static_cast<int>(size), piece))
                  : new __SimpleIStream_Buffer(data, static_cast<int>(size), false));
    SimpleIonParser parser(&holder);
    return parser.buildIndex(stream, out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setSdkLogSink(fuzz::formattingLogSink);
    SymbolTable::initialize();
    g_file = new fuzz::MemoryFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20)) return 0;
    fuzz::Choices choices(data, size);
    const int piece = 1 + static_cast<int>(choices.next(64));

    QuorTextStorage holder(nullptr);
    TextEntityRecordVector whole, pieces;
    const bool wholeComplete = scan(holder, data, size, 0, whole);
    const bool piecesComplete = scan(holder, data, size, piece, pieces);
    FUZZ_CHECK(wholeComplete == piecesComplete);
    FUZZ_CHECK(sameRecords(whole, pieces));
    uint64_t end = 0;
    for (const TextEntityRecord &record : whole) {
        FUZZ_CHECK(record.offset >= end);
        FUZZ_CHECK(record.length > 0 && record.offset + record.length <= size);
        end = record.offset + record.length;
    }

    g_file->write(data, size);
    QuorTextStorage storage(g_file->path());
    if (wholeComplete) FUZZ_CHECK(sameRecords(storage.getIndex(), whole));
    for (const TextEntityRecord &record : storage.getIndex()) {
        ObjectStreamVector objects;
        if (storage.getObjects(objects, static_cast<SymbolID>(record.type), static_cast<SymbolID>(record.id)) !=
            QUORSDK_OK)
            continue;
        for (const auto &object : objects) {
            SharedPtr<__ISimpleIStream> stream;
            if (object->getStream(stream) != QUORSDK_OK || !stream) continue;
            std::string bytes;
            char buffer[512];
            for (int n; (n = stream->read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
            FUZZ_CHECK(stream->getSize() < 0 || bytes.size() == static_cast<uint64_t>(stream->getSize()));
            ION_READER *reader = nullptr;
            if (ion_reader_open_bytes(&reader, reinterpret_cast<BYTE *>(&bytes[0]), static_cast<SIZE>(bytes.size()),
                                      nullptr) == IERR_OK) {
                std::string walked;
                fuzz::walk(reader, choices, walked);
            }
            if (reader) ion_reader_close(reader);
        }
    }
    return 0;
}
