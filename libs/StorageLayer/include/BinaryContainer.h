// The binary container file and its reader. A container file begins with "CONT", a 16-bit
// version, the header length (the base of every entity offset) and the position and length
// of an Ion information struct, which locates the index table of 24-byte entries, the
// container's document symbols and its format capability list. All integers are
// little-endian. Every position and length read from the file is checked against the file
// before it is used.
#ifndef QUORSDK_BINARYCONTAINER_H
#define QUORSDK_BINARYCONTAINER_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "AbstractCreator.h"
#include "AbstractParserHandler.h"
#include "IObjectStream.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"
#include "UlxSymbols.h"

namespace quorsdk {

class BinaryStorage;
class IBookStorage;
class IonReaderPool;

// Results of the container layer besides the SDK's common ones.
enum {
    kResultAlreadyAttached = 3,
    // Ion that cannot be parsed, or a position, length or count that does not fit the file.
    kResultUnreadable = 4,
    kResultUnsupportedContainer = 18,
};

// The four bytes a container file begins with.
constexpr char kContainerMagic[4] = {'C', 'O', 'N', 'T'};

// Sizes of the fixed records.
constexpr uint64_t kContainerFixedHeaderOffset = 4;
constexpr uint64_t kContainerFixedHeaderSize = 14;
constexpr uint64_t kIndexEntrySize = 24;
constexpr uint64_t kEntityFixedHeaderSize = 10;
constexpr uint16_t kHighestContainerVersion = 2;
constexpr int32_t kDefaultChunkSize = 4096;

// The information struct.
struct QUORSDK_API ContainerInfo {
    ContainerInfo();

    bool hasContainerId;
    std::string containerId;
    int32_t compressionType;
    int32_t drmScheme;
    int32_t chunkSize;
    int32_t indexOffset;
    int32_t indexLength;
    int32_t docSymbolsOffset;
    int32_t docSymbolsLength;
    int32_t capabilitiesOffset;
    int32_t capabilitiesLength;
};

struct QUORSDK_API ContainerHeader {
    ContainerHeader() : version(0), headerLength(0), infoOffset(0), infoLength(0) {}

    uint16_t version;
    uint32_t headerLength;
    uint32_t infoOffset;
    uint32_t infoLength;
    ContainerInfo info;
};

// One index entry; the id already in the storage's id space, the offset counted from the
// header length.
struct QUORSDK_API EntityLocation {
    uint32_t id;
    uint32_t type;
    uint64_t offset;
    uint64_t length;
};

struct QUORSDK_API CompressionSettings {
    CompressionSettings() : compressionType(0), drmScheme(0), chunkSize(kDefaultChunkSize) {}

    int32_t compressionType;
    int32_t drmScheme;
    int32_t chunkSize;
};

// One entity: its location and a stream over its payload.
class QUORSDK_API BinaryObjectStream : public IObjectStream {
public:
    BinaryObjectStream(const EntityLocation &location, const SharedPtr<__ISimpleIStream> &payload);
    ~BinaryObjectStream() override;

    int getStream(SharedPtr<__ISimpleIStream> &out) override;
    SymbolID getType() override { return static_cast<SymbolID>(m_location.type); }
    SymbolID getId() override { return static_cast<SymbolID>(m_location.id); }

    const EntityLocation &getLocation() const { return m_location; }

private:
    EntityLocation m_location;
    SharedPtr<__ISimpleIStream> m_payload;
};

// Entries of one key in file order.
typedef std::unordered_map<uint32_t, std::vector<EntityLocation>> EntityIndex;

// The reader of one container file of a binary storage, which owns it. Every operation
// answers an SDK result code; lookups into a vector only append to it.
class QUORSDK_API BinaryContainer {
public:
    QUORSDK_DECLARE_ALLOCATION
    BinaryContainer(uint16_t fileId, BinaryStorage *storage);
    virtual ~BinaryContainer();
    BinaryContainer(const BinaryContainer &) = delete;
    BinaryContainer &operator=(const BinaryContainer &) = delete;

    // The fixed header and the information struct: 18 for a version above 2; 4 for a short
    // header, a header length below the fixed header's end, an information range outside
    // the file, Ion that cannot be parsed or an information integer wider than 32 bits.
    int readHeader();
    // 0 without a capability list; 18 when this build lacks a declared capability.
    int checkFormatCapabilities();
    // Rebuilds both indexes, translating ids with the storage's symbol table as it is now.
    // 4 when the table does not lie inside the file or cannot be read whole; the indexes
    // are then empty.
    int readIndex();
    // 1 when the container has no document symbols; 4 for a range outside the file.
    int getDocumentSymbolsStream(SharedPtr<__ISimpleIStream> &out);
    // 4 when the record or its header does not fit the file or the entry.
    int openEntity(const EntityLocation &location, SharedPtr<IObjectStream> &out);
    int getEntities(ObjectStreamVector &out, SymbolID type, SymbolID id);
    int getEntitiesByType(ObjectStreamVector &out, SymbolID type);
    int getEntitiesById(ObjectStreamVector &out, SymbolID id);
    // The first entity with the id, in file order.
    int getEntityById(SymbolID id, SharedPtr<IObjectStream> &out);

    const ContainerHeader &getHeader() const { return m_header; }
    const ContainerInfo &getInfo() const { return m_header.info; }
    void setInfo(const ContainerInfo &info) { m_header.info = info; }
    uint16_t getFileId() const { return m_fileId; }
    BinaryStorage *getStorage() const { return m_storage; }
    const EntityIndex &getIdIndex() const { return m_byId; }
    const EntityIndex &getTypeIndex() const { return m_byType; }

private:
    // 0 when (offset, length) lies inside the file; 4 when not (or negative); the file
    // manager's error when the size is unknown.
    int checkRange(int64_t offset, int64_t length);
    int openRange(uint64_t offset, uint64_t length, SharedPtr<__ISimpleIStream> &out);
    int collect(ObjectStreamVector &out, const EntityIndex &index, uint32_t key, bool matchType, uint32_t type);

    ContainerHeader m_header;
    uint16_t m_fileId;
    BinaryStorage *m_storage;
    EntityIndex m_byId;
    EntityIndex m_byType;
};

// Reads the information struct of a container.
class QUORSDK_API FileMetadataCreator : public AbstractCreator {
public:
    FileMetadataCreator() : AbstractCreator(nullptr) {}
    // 0 with the container's information replaced; 4 (information unchanged) when the
    // stream has no first struct or it cannot be parsed.
    virtual int create(BinaryContainer *container, SharedPtr<__ISimpleIStream> stream);
    // The compression fields of a struct into the record ({0, 0, 4096} before); 4 on failure.
    virtual int readCompressionSettings(CompressionSettings &settings, SharedPtr<__ISimpleIStream> stream);
};

// Numbers of the information struct: a float truncated toward zero, an integer as it is.
QUORSDK_API int32_t containerNumber(const PropertyValue &value);

class QUORSDK_API handler_FileMetadata : public AbstractParserHandler {
public:
    explicit handler_FileMetadata(ContainerInfo &info) : m_info(info) {}
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;
    // A number of the struct that does not fit 32 bits ends the walk with 4.
    int handleInteger(StreamParser *parser, SymbolID field, int64_t value) override;

private:
    ContainerInfo &m_info;
};

class QUORSDK_API handler_StreamCatalog : public AbstractParserHandler {
public:
    explicit handler_StreamCatalog(CompressionSettings &settings) : m_settings(settings) {}
    int handleValue(StreamParser *parser, SymbolID field, PropertyValue value) override;

private:
    CompressionSettings &m_settings;
};

// Reads exactly length bytes (looping over short reads); false when fewer arrive.
QUORSDK_API bool readFully(__ISimpleIStream *stream, void *buffer, uint64_t length);

// Walks the stream's first value, which must be of the type, with the handler; ids and
// strings go to the tables of the storage and readers come from the pool (either may be
// null). 0; 4 when the stream is missing or empty, its first value is of another type or
// the walk fails (the reader is then closed, not pooled).
QUORSDK_API int parseFirstValue(const SharedPtr<__ISimpleIStream> &stream, IBookStorage *storage, IonReaderPool *pool,
                                ION_TYPE type, AbstractParserHandler *handler);

}  // namespace quorsdk

#endif
