/*
 * Reads one container file: a fixed header, an Ion information struct that locates the other
 * parts, the entity index, and the entities themselves. readHeader has to run first, because the
 * later steps take their offsets and lengths from the information struct it stores. readIndex then
 * fills two maps, by id and by type, and the entity lookups search those maps and open what they
 * find as payload streams. Offsets and lengths taken from the file are compared with the file's
 * size before a range is opened. The parsing helpers at the end turn the information struct's
 * fields into a ContainerInfo.
 */
#include "BinaryContainer.h"

#include <cstring>
#include <limits>
#include <new>

#include "BinaryStorage.h"
#include "FormatCapabilities.h"
#include "IonReaderPool.h"
#include "SDKResult.h"
#include "StreamParser.h"
#include "StringTable.h"
#include "SymbolTable.h"

namespace quorsdk {

namespace {

// Little-endian, assembled byte by byte, so neither the host's byte order nor the alignment of p
// matters: the bytes 02 01 give 0x0102.
uint16_t readU16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t readU32(const unsigned char *p)
{
    // Each byte is widened to 32 unsigned bits before the shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t readU64(const unsigned char *p)
{
    // The low word comes first, as put64 in the container writer lays it out.
    return static_cast<uint64_t>(readU32(p)) | (static_cast<uint64_t>(readU32(p + 4)) << 32);
}

}  // namespace

// Succeeds only when the whole length has arrived, so callers may use the full buffer after true.
// A length of 0 succeeds without a read. After false the buffer may be partly filled.
bool readFully(__ISimpleIStream *stream, void *buffer, uint64_t length)
{
    if (!stream) return false;
    auto *at = static_cast<unsigned char *>(buffer);
    while (length > 0) {
        // read takes an int, so a longer request goes out in pieces of at most INT_MAX bytes.
        int chunk = length > static_cast<uint64_t>(std::numeric_limits<int>::max())
                        ? std::numeric_limits<int>::max()
                        : static_cast<int>(length);
        int count = stream->read(at, chunk);
        // A count of 0 or less ends the attempt, since bytes are still owed. A count above the
        // request is refused too: it would move the write position past the buffer and wrap the
        // unsigned length.
        if (count <= 0 || count > chunk) return false;
        at += count;
        length -= static_cast<uint64_t>(count);
    }
    return true;
}

// These values stand for fields the information struct leaves out. A length of 0 means that the
// part is absent: no index entries, no document symbols, no required capabilities.
ContainerInfo::ContainerInfo()
    : hasContainerId(false), compressionType(0), drmScheme(0), chunkSize(kDefaultChunkSize), indexOffset(0),
      indexLength(0), docSymbolsOffset(0), docSymbolsLength(0), capabilitiesOffset(0), capabilitiesLength(0)
{
}

// ---- BinaryObjectStream

BinaryObjectStream::BinaryObjectStream(const EntityLocation &location, const SharedPtr<__ISimpleIStream> &payload)
    : m_location(location), m_payload(payload)
{
}

BinaryObjectStream::~BinaryObjectStream() {}

// Calls share one payload stream, and with it one read position: a second caller goes on where the
// first stopped unless it seeks.
int BinaryObjectStream::getStream(SharedPtr<__ISimpleIStream> &out)
{
    if (!m_payload) return kResultMissingArgument;
    out = m_payload;
    return QUORSDK_OK;
}

// ---- BinaryContainer

BinaryContainer::BinaryContainer(uint16_t fileId, BinaryStorage *storage) : m_fileId(fileId), m_storage(storage) {}

BinaryContainer::~BinaryContainer() {}

// Tells whether length bytes from offset lie inside the file. The values are signed because the
// information struct's numbers are, so negative ones must be turned away before the casts below
// make them huge.
int BinaryContainer::checkRange(int64_t offset, int64_t length)
{
    if (offset < 0 || length < 0) return kResultUnreadable;
    uint64_t size = 0;
    if (!m_storage) return kResultMissingArgument;
    int rc = m_storage->getFileSize(m_fileId, size);
    if (rc != QUORSDK_OK) return rc;
    uint64_t o = static_cast<uint64_t>(offset);
    uint64_t l = static_cast<uint64_t>(length);
    // Written as a subtraction because o + l could wrap. In a file of 100 bytes, offset 90 with
    // length 10 passes and length 11 fails; offset 100 with length 0 passes as an empty range.
    if (o > size || l > size - o) return kResultUnreadable;
    return QUORSDK_OK;
}

int BinaryContainer::openRange(uint64_t offset, uint64_t length, SharedPtr<__ISimpleIStream> &out)
{
    if (!m_storage) return kResultMissingArgument;
    return m_storage->openFileRange(m_fileId, offset, length, out);
}

// Reads the fixed header, checks it, then parses the information struct it points to. The
// container's info is set only when that parse succeeds, so the other methods have something to
// work on only after this one returned OK.
int BinaryContainer::readHeader()
{
    SharedPtr<__ISimpleIStream> stream;
    int rc = checkRange(kContainerFixedHeaderOffset, kContainerFixedHeaderSize);
    if (rc != QUORSDK_OK) return rc;
    rc = openRange(kContainerFixedHeaderOffset, kContainerFixedHeaderSize, stream);
    if (rc != QUORSDK_OK) return rc;
    unsigned char fixed[kContainerFixedHeaderSize];
    if (!readFully(stream.get(), fixed, sizeof fixed)) return kResultUnreadable;
    // The fields are packed without padding, version at 0, header length at 2, info offset at 6
    // and info length at 10, so they are picked out one by one instead of being copied into a
    // struct.
    m_header.version = readU16(fixed);
    m_header.headerLength = readU32(fixed + 2);
    m_header.infoOffset = readU32(fixed + 6);
    m_header.infoLength = readU32(fixed + 10);

    // Older versions are accepted. A newer one gets its own result, which tells a file this reader
    // does not support from a damaged one.
    if (m_header.version > kHighestContainerVersion) return kResultUnsupportedContainer;
    // Entity offsets count from the header's end, which cannot lie inside the fixed header.
    if (m_header.headerLength < kContainerFixedHeaderOffset + kContainerFixedHeaderSize) return kResultUnreadable;
    // The entity records lie after the header: a header longer than the file holds none.
    if ((rc = checkRange(m_header.headerLength, 0)) != QUORSDK_OK) return rc;
    if ((rc = checkRange(m_header.infoOffset, m_header.infoLength)) != QUORSDK_OK) return rc;

    SharedPtr<__ISimpleIStream> info;
    if ((rc = openRange(m_header.infoOffset, m_header.infoLength, info)) != QUORSDK_OK) return rc;
    FileMetadataCreator creator;
    return creator.create(this, info);
}

// Compares the capabilities the container lists with those of the device; a single unsupported one
// refuses the container. Needs the info from readHeader, and a container without a list asks for
// nothing.
int BinaryContainer::checkFormatCapabilities()
{
    const ContainerInfo &info = m_header.info;
    if (info.capabilitiesLength == 0) return QUORSDK_OK;
    int rc = checkRange(info.capabilitiesOffset, info.capabilitiesLength);
    if (rc != QUORSDK_OK) return rc;
    SharedPtr<__ISimpleIStream> stream;
    rc = openRange(static_cast<uint64_t>(info.capabilitiesOffset), static_cast<uint64_t>(info.capabilitiesLength),
                   stream);
    if (rc != QUORSDK_OK) return rc;
    std::vector<FormatCapability> capabilities;
    FormatCapabilitiesCreator creator;
    rc = creator.create(capabilities, this, stream);
    if (rc != QUORSDK_OK) return rc;
    for (const FormatCapability &capability : capabilities) {
        if (!DeviceCapabilityManager::isSupported(capability)) return kResultUnsupportedContainer;
    }
    return QUORSDK_OK;
}

// Builds both maps from the index table, starting from empty ones, so it can be called again
// whenever the symbol table has changed and the ids have to be mapped anew.
int BinaryContainer::readIndex()
{
    m_byId.clear();
    m_byType.clear();
    const ContainerInfo &info = m_header.info;
    int rc = checkRange(info.indexOffset, info.indexLength);
    if (rc != QUORSDK_OK) return rc;
    // The division drops an incomplete last entry: with entries of 24 bytes, a length of 50 gives
    // a count of 2 and leaves the last 2 bytes unread.
    uint64_t count = static_cast<uint64_t>(info.indexLength) / kIndexEntrySize;
    if (count == 0) return QUORSDK_OK;
    // Only whole entries are read; the count is bounded by the file's size.
    uint64_t bytes = count * kIndexEntrySize;
    SharedPtr<__ISimpleIStream> stream;
    rc = openRange(static_cast<uint64_t>(info.indexOffset), bytes, stream);
    if (rc != QUORSDK_OK) return rc;
    auto *table = static_cast<unsigned char *>(sdkAlloc(static_cast<std::size_t>(bytes), __FILE__, __LINE__));
    if (!table) return kResultUnreadable;
    // Frees the raw table on every way out, the early returns included. The maps keep decoded
    // copies, so nothing points into it afterwards.
    struct Release {
        unsigned char *p;
        ~Release() { sdkFree(p); }
    } release{table};
    if (!readFully(stream.get(), table, bytes)) return kResultUnreadable;

    VersionedSymbolTable *symbols = m_storage ? m_storage->getSymbolTable() : nullptr;
    try {
        m_byId.reserve(static_cast<std::size_t>(count));
        for (uint64_t i = 0; i < count; ++i) {
            const unsigned char *entry = table + i * kIndexEntrySize;
            // An entry is id, type, offset and length at 0, 4, 8 and 16. The id goes through the
            // storage's symbol table, so that it can be compared with ids from there; the type is
            // kept as stored.
            uint32_t stored = readU32(entry);
            EntityLocation location;
            location.id = stored;
            if (symbols) location.id = static_cast<uint32_t>(symbols->mapSymbolID(static_cast<SymbolID>(stored)));
            location.type = readU32(entry + 4);
            location.offset = readU64(entry + 8);
            location.length = readU64(entry + 16);
            // An id may occur more than once, for example with different types, so each key holds
            // a list in the order of the index. Both maps receive the same locations.
            m_byId[location.id].push_back(location);
            m_byType[location.type].push_back(location);
        }
    } catch (const std::bad_alloc &) {
        // A half-filled index would make entities look absent, so nothing is kept when memory runs
        // out.
        m_byId.clear();
        m_byType.clear();
        return kResultUnreadable;
    }
    return QUORSDK_OK;
}

int BinaryContainer::getDocumentSymbolsStream(SharedPtr<__ISimpleIStream> &out)
{
    const ContainerInfo &info = m_header.info;
    // This result means that the container has no document symbols. BinaryStorage::attachContainer
    // relies on it to go on without them, while other failures end the attach.
    if (info.docSymbolsLength == 0) return kResultMissingArgument;
    int rc = checkRange(info.docSymbolsOffset, info.docSymbolsLength);
    if (rc != QUORSDK_OK) return rc;
    return openRange(static_cast<uint64_t>(info.docSymbolsOffset), static_cast<uint64_t>(info.docSymbolsLength), out);
}

// Turns an index entry into an object stream over the entity's payload. The entry comes straight
// from the file, so its numbers are checked here, at the time of use, and not when the index is
// read.
int BinaryContainer::openEntity(const EntityLocation &location, SharedPtr<IObjectStream> &out)
{
    uint64_t base = m_header.headerLength;
    // Entity offsets count from the end of the container header: with a header of 100 bytes,
    // offset 40 is position 140 in the file. The test keeps that sum from wrapping.
    if (location.offset > std::numeric_limits<uint64_t>::max() - base) return kResultUnreadable;
    uint64_t position = base + location.offset;
    if (location.length < kEntityFixedHeaderSize) return kResultUnreadable;
    // checkRange takes signed values; anything above INT64_MAX would turn negative in the casts.
    if (position > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ||
        location.length > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return kResultUnreadable;
    int rc = checkRange(static_cast<int64_t>(position), static_cast<int64_t>(location.length));
    if (rc != QUORSDK_OK) return rc;

    SharedPtr<__ISimpleIStream> head;
    if ((rc = openRange(position, kEntityFixedHeaderSize, head)) != QUORSDK_OK) return rc;
    unsigned char fixed[kEntityFixedHeaderSize];
    if (!readFully(head.get(), fixed, sizeof fixed)) return kResultUnreadable;
    // The entity header states its own length, at byte 6, and may be longer than the fixed part.
    // The payload starts after the stated length: an entity of 30 bytes with a header of 10 has 20
    // bytes of payload. A header as long as the entity leaves an empty payload.
    uint64_t headerLength = readU32(fixed + 6);
    if (headerLength < kEntityFixedHeaderSize || headerLength > location.length) return kResultUnreadable;

    SharedPtr<__ISimpleIStream> payload;
    if ((rc = openRange(position + headerLength, location.length - headerLength, payload)) != QUORSDK_OK) return rc;
    BinaryObjectStream *object = new BinaryObjectStream(location, payload);
    if (!object) return kResultUnreadable;
    try {
        out = SharedPtr<IObjectStream>(object);
    } catch (const std::bad_alloc &) {
        return kResultUnreadable;
    }
    return QUORSDK_OK;
}

// The common part of the lookups: opens the locations listed under key and appends them to out.
// matchType narrows an id lookup to one type. On an error, the objects appended before it stay in
// out.
int BinaryContainer::collect(ObjectStreamVector &out, const EntityIndex &index, uint32_t key, bool matchType,
                             uint32_t type)
{
    auto found = index.find(key);
    if (found != index.end()) {
        for (const EntityLocation &location : found->second) {
            if (matchType && location.type != type) continue;
            SharedPtr<IObjectStream> object;
            int rc = openEntity(location, object);
            if (rc != QUORSDK_OK) return rc;
            try {
                out.push_back(object);
            } catch (const std::bad_alloc &) {
                return kResultUnreadable;
            }
        }
    }
    // Judged by the whole of out, not by what this container added. When a storage passes the same
    // vector through several containers, one without a match still answers OK if an earlier one
    // had some.
    return out.empty() ? kResultNotFound : QUORSDK_OK;
}

int BinaryContainer::getEntities(ObjectStreamVector &out, SymbolID type, SymbolID id)
{
    // Goes by id and filters by type, because one id can stand for entities of several types.
    return collect(out, m_byId, static_cast<uint32_t>(id), true, static_cast<uint32_t>(type));
}

int BinaryContainer::getEntitiesByType(ObjectStreamVector &out, SymbolID type)
{
    return collect(out, m_byType, static_cast<uint32_t>(type), false, 0);
}

int BinaryContainer::getEntitiesById(ObjectStreamVector &out, SymbolID id)
{
    return collect(out, m_byId, static_cast<uint32_t>(id), false, 0);
}

// Gives the first entity in index order when several share the id. The others are opened as well
// on the way, so one that cannot be opened fails the call.
int BinaryContainer::getEntityById(SymbolID id, SharedPtr<IObjectStream> &out)
{
    ObjectStreamVector found;
    int rc = getEntitiesById(found, id);
    if (rc != QUORSDK_OK) return rc;  // 13 when nothing was found
    out = found.front();
    return QUORSDK_OK;
}

// ---- information struct

int32_t containerNumber(const PropertyValue &value)
{
    // getInt truncates float kinds toward zero and answers the payload word otherwise.
    return value.getInt();
}

// Stores the fields it knows and passes over the rest with 0, so a struct with further fields
// still parses. The numbers are only stored here; their ranges are checked where they are used.
int handler_FileMetadata::handleValue(StreamParser *parser, SymbolID field, PropertyValue value)
{
    switch (field) {
    case kSym_bcContId: {
        // A value that is not a string counts as no id, the same as an empty text.
        const char *text = value.isString() && parser ? value.getCString(parser->getStringTable()) : nullptr;
        // An empty text names no container.
        m_info.hasContainerId = text && *text;
        m_info.containerId = text ? text : "";
        break;
    }
    case kSym_bcComprType:
        m_info.compressionType = containerNumber(value);
        break;
    case kSym_bcDRMScheme:
        m_info.drmScheme = containerNumber(value);
        break;
    case kSym_bcChunkSize:
        m_info.chunkSize = containerNumber(value);
        break;
    case kSym_bcIndexTabOffset:
        m_info.indexOffset = containerNumber(value);
        break;
    case kSym_bcIndexTabLength:
        m_info.indexLength = containerNumber(value);
        break;
    case kSym_bcDocSymbolOffset:
        m_info.docSymbolsOffset = containerNumber(value);
        break;
    case kSym_bcDocSymbolLength:
        m_info.docSymbolsLength = containerNumber(value);
        break;
    case kSym_bcFCapabilitiesOffset:
        m_info.capabilitiesOffset = containerNumber(value);
        break;
    case kSym_bcFCapabilitiesLength:
        m_info.capabilitiesLength = containerNumber(value);
        break;
    default:
        break;
    }
    return 0;
}

// Integers arrive here with 64 bits, while ContainerInfo is filled from 32-bit numbers. Values
// that fit go on to handleValue; wider ones are sorted out below.
int handler_FileMetadata::handleInteger(StreamParser *parser, SymbolID field, int64_t value)
{
    bool wide = value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max();
    if (!wide) return handleValue(parser, field, PropertyValue::setInteger(static_cast<int32_t>(value), kUnitNone));
    // Cutting a wide number down could yield a plausible wrong one: an index offset of 4294967396
    // would become 100 and pass the range check. The parse fails instead. Other fields keep the
    // base class's handling.
    switch (field) {
    case kSym_bcComprType:
    case kSym_bcDRMScheme:
    case kSym_bcChunkSize:
    case kSym_bcIndexTabOffset:
    case kSym_bcIndexTabLength:
    case kSym_bcDocSymbolOffset:
    case kSym_bcDocSymbolLength:
    case kSym_bcFCapabilitiesOffset:
    case kSym_bcFCapabilitiesLength:
        // A number of the struct that would wrap.
        return kResultUnreadable;
    default:
        return AbstractParserHandler::handleInteger(parser, field, value);
    }
}

// Takes the three compression settings and ignores the other fields of the struct.
int handler_StreamCatalog::handleValue(StreamParser *, SymbolID field, PropertyValue value)
{
    switch (field) {
    case kSym_bcComprType:
        m_settings.compressionType = containerNumber(value);
        break;
    case kSym_bcDRMScheme:
        m_settings.drmScheme = containerNumber(value);
        break;
    case kSym_bcChunkSize:
        m_settings.chunkSize = containerNumber(value);
        break;
    default:
        break;
    }
    return 0;
}

// Parses the stream's first value, which must have the given type, into the handler. The storage
// and the pool may be null; the parser then works without the storage's tables. Whatever goes
// wrong is reported as kResultUnreadable, so callers cannot tell a wrong type from broken Ion.
int parseFirstValue(const SharedPtr<__ISimpleIStream> &stream, IBookStorage *storage, IonReaderPool *pool,
                    ION_TYPE type, AbstractParserHandler *handler)
{
    if (!stream) return kResultUnreadable;
    StreamParser parser(stream, storage ? storage->getStringTable() : nullptr,
                        storage ? storage->getSymbolTable() : nullptr, pool);
    int rc = parser.next();
    if (rc == 0 && parser.getType() != type) rc = kResultUnreadable;
    if (rc == 0) {
        try {
            // The handler copies text while parsing, so running out of memory can surface here as
            // an exception; it becomes a result like the other failures.
            rc = parser.parseContainer(handler);
        } catch (const std::bad_alloc &) {
            rc = kResultUnreadable;
        }
    }
    if (rc != 0) {
        parser.nextStream();
        return kResultUnreadable;
    }
    return QUORSDK_OK;
}

int FileMetadataCreator::create(BinaryContainer *container, SharedPtr<__ISimpleIStream> stream)
{
    if (!container) return kResultMissingArgument;
    // Parsed into a local first: a parse that fails halfway leaves the container's earlier info as
    // it was.
    ContainerInfo info;
    handler_FileMetadata handler(info);
    BinaryStorage *storage = container->getStorage();
    int rc = parseFirstValue(stream, storage, storage ? storage->getIonReaderPool() : nullptr, tid_STRUCT, &handler);
    if (rc != QUORSDK_OK) return rc;
    container->setInfo(info);
    return QUORSDK_OK;
}

// Reads the settings without a container or storage, so neither symbol table nor reader pool is at
// hand. settings changes only on success.
int FileMetadataCreator::readCompressionSettings(CompressionSettings &settings, SharedPtr<__ISimpleIStream> stream)
{
    CompressionSettings read;
    handler_StreamCatalog handler(read);
    int rc = parseFirstValue(stream, nullptr, nullptr, tid_STRUCT, &handler);
    if (rc != QUORSDK_OK) return rc;
    settings = read;
    return QUORSDK_OK;
}

}  // namespace quorsdk
