// The read-only book storage of a book kept as one Ion text file. The file is indexed once
// when the storage is made; lookups scan the index and read each object's bytes from the
// file on demand. Resource locations are relative to the book file's folder.
#ifndef QUORSDK_QUORTEXTSTORAGE_H
#define QUORSDK_QUORTEXTSTORAGE_H

#include <string>
#include <vector>

#include "IBookStorage.h"
#include "TextEntityIndex.h"

namespace quorsdk {

// A text-form book whose index could not be completed.
enum { kResultTextIndexFailed = 4 };

class QUORSDK_API QuorTextStorage : public BookStorage {
public:
    // A missing, unreadable or foreign file gives a storage with an empty index; a text-form
    // book whose scan failed gives a partial one (indexFailed tells).
    explicit QuorTextStorage(const char *path);
    ~QuorTextStorage() override;

    int getStorageType() override { return kQuorTextStorage; }
    int getObjectsByType(ObjectStreamVector &out, SymbolID type) override;
    int getObject(SharedPtr<IObjectStream> &out, SymbolID id) override;
    int getObjects(ObjectStreamVector &out, SymbolID type, SymbolID id) override;
    int attachContainer(const char *path) override;
    int isContainerAttached(const char *containerId) override;
    int insertResource(const SharedPtr<__ISimpleIStream> &content, const char *name) override;
    // Whole resolved file in a new buffer: 0; 13 for a refused location, 12 when the file
    // cannot be opened, 1 when it is too large or the buffer cannot be had.
    int readResource(unsigned char *&buffer, int &size, const ImmutableString &location) override;
    // A lazily loading stream over the resolved file: 0; 13 when refused or not readable.
    int getResourceStream(SharedPtr<__ISimpleIStream> &out, const ImmutableString &location) override;
    // The location joined to the book's folder (backslash-separated), in the storage's
    // string table: 0. Absolute locations, locations that climb out of the folder and
    // locations too long to join give 13.
    int resolveResourceLocation(ImmutableString &out, const ImmutableString &location) override;
    int getEntityDependencies(std::vector<ImmutableString> &out, SymbolID entityId, int mode) override;
    int putObjectData(const SharedPtr<ObjectRecord> &record, const SharedPtr<ByteVector> &data) override;
    int putObjectBytes(const SharedPtr<ObjectRecord> &record, void *data, int size, int payloadType) override;
    int deleteObject(SymbolID id) override;

    const TextEntityRecordVector &getIndex() const { return m_index; }
    // Whether the file is a text-form book whose index stops short of its end.
    bool indexFailed() const { return m_indexFailed; }
    const std::string &getFolder() const { return m_folder; }
    const std::string &getFileName() const { return m_fileName; }

private:
    // Appends a stream for every listed entity of the type (and of the id when matchId):
    // 0, or 13 when there is none.
    int collect(ObjectStreamVector &out, SymbolID type, bool matchId, SymbolID id);
    // The resolved path of a location, or an empty string when it is refused.
    std::string resolvedPath(const ImmutableString &location);
    // Whether the path, with links followed, is a regular file inside the book's folder;
    // canonical then holds its path with every link resolved.
    bool insideFolder(const std::string &path, std::string &canonical);

    SharedPtr<MultiAccessFile> m_file;
    std::string m_folder;
    std::string m_fileName;
    bool m_pathSplit;  // false when the book path did not fit: no resource is resolved
    bool m_indexFailed;
    TextEntityRecordVector m_index;
};

// A new text storage for the path in out: 0; 1 when none could be made; 4 (out untouched)
// for a text-form book that cannot be indexed to its end.
QUORSDK_API int createQuorTextStorage(SharedPtr<IBookStorage> &out, const char *path);

}  // namespace quorsdk

#endif
