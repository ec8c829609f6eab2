// The binary container reader over any bytes as a container file: attached to a binary
// storage, then every indexed entity looked up by id and by type and read whole, and the
// entity map's dependencies asked for.
#include <cstdint>
#include <vector>

#include "BinaryContainer.h"
#include "BinaryStorage.h"
#include "SDKLog.h"
#include "SDKResult.h"
#include "SymbolTable.h"

#include "FuzzCheck.h"
#include "FuzzFiles.h"

namespace {

fuzz::MemoryFile *g_file = nullptr;

// Reads the stream to its end: exactly the size it states.
void readWhole(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream)
{
    if (!stream) return;
    const int64_t size = stream->getSize();
    int64_t total = 0;
    char buffer[512];
    for (int n; (n = stream->read(buffer, sizeof buffer)) > 0;) total += n;
    FUZZ_CHECK(size < 0 || total == size);
}

void readObject(const quorsdk::SharedPtr<quorsdk::IObjectStream> &object)
{
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream;
    if (object && object->getStream(stream) == quorsdk::QUORSDK_OK) readWhole(stream);
}

void readObjects(const quorsdk::ObjectStreamVector &objects)
{
    for (const auto &object : objects) readObject(object);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quorsdk::setSdkLogSink(fuzz::formattingLogSink);
    quorsdk::SymbolTable::initialize();
    g_file = new fuzz::MemoryFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace quorsdk;
    g_file->write(data, size);
    BinaryStorage storage;
    if (storage.attachContainer(g_file->path()) != QUORSDK_OK) {
        FUZZ_CHECK(storage.containerCount() == 0);
        return 0;
    }
    FUZZ_CHECK(storage.containerCount() == 1);

    // A second reader of the attached file lists what the storage indexed.
    const std::vector<uint16_t> files = storage.getFileManager()->getContainerFiles();
    FUZZ_CHECK(files.size() == 1);
    BinaryContainer container(files[0], &storage);
    FUZZ_CHECK(container.readHeader() == QUORSDK_OK);
    FUZZ_CHECK(container.readIndex() == QUORSDK_OK);

    for (const auto &entry : container.getIdIndex()) {
        const SymbolID id = static_cast<SymbolID>(entry.first);
        ObjectStreamVector byId;
        if (storage.getObjectsById(byId, id) == QUORSDK_OK) readObjects(byId);
        SharedPtr<IObjectStream> first;
        if (storage.getObject(first, id) == QUORSDK_OK) readObject(first);
        for (int mode = 0; mode < 3; ++mode) {
            std::vector<ImmutableString> containers;
            storage.getEntityDependencies(containers, id, mode);
        }
        for (const EntityLocation &location : entry.second) {
            ObjectStreamVector exact;
            if (storage.getObjects(exact, static_cast<SymbolID>(location.type), id) == QUORSDK_OK) readObjects(exact);
        }
    }
    for (const auto &entry : container.getTypeIndex()) {
        ObjectStreamVector byType;
        if (storage.getObjectsByType(byType, static_cast<SymbolID>(entry.first)) == QUORSDK_OK) readObjects(byType);
    }
    SharedPtr<__ISimpleIStream> symbols;
    if (container.getDocumentSymbolsStream(symbols) == QUORSDK_OK) readWhole(symbols);
    return 0;
}
