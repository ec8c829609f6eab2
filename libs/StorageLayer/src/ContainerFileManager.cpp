/*
 * Keeps files open under small numeric ids and gives out streams over byte ranges of them. A path
 * must go through registerFile before openRange or getFileSize accepts its id, and
 * addContainerFile then shields that id from releaseFile. One mutex guards both the file table and
 * the list of shielded ids; opened streams work on a shared file handle outside it.
 */
#include "ContainerFileManager.h"

#include <limits>
#include <new>

#include "FileSystemUtils.h"
#include "SDKResult.h"

namespace quorsdk {

namespace {
const int kRangeOutsideFile = 4;
}

IContainerFileManager::~IContainerFileManager() {}

ContainerFileManager::ContainerFileManager() {}

ContainerFileManager::~ContainerFileManager() {}

// Registering a path again returns the id it already has. Registrations are not counted, so a
// single releaseFile ends them all.
int ContainerFileManager::registerFile(const char *path, uint16_t &fileId)
{
    if (!path || !*path) return kResultMissingArgument;
    std::string native = FileSystemUtils::nativePath(path);
    try {
        ScopedMutexLock lock(&m_mutex);
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            if (m_files[i].path == native) {
                // Ids are the index plus one, which leaves 0 free to mean no file: index 0 gives
                // id 1.
                fileId = static_cast<uint16_t>(i + 1);
                return QUORSDK_OK;
            }
        }
        // A released id is taken again before a new one.
        std::size_t slot = m_files.size();
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            if (!m_files[i].file) {
                slot = i;
                break;
            }
        }
        // The last usable slot is 65534, whose id 65535 still fits in 16 bits; slot 65535 would
        // wrap round to id 0.
        if (slot >= std::numeric_limits<uint16_t>::max()) return kResultFileNotOpened;
        FILE *handle = FileSystemUtils::openFile(path, "rb");
        if (!handle) return kResultFileNotOpened;
        MultiAccessFile *shared = new MultiAccessFile(handle);
        if (!shared) {
            std::fclose(handle);
            return kResultFileNotOpened;
        }
        File file;
        file.path = native;
        file.file = SharedPtr<MultiAccessFile>(shared);
        int64_t size = shared->getSize();
        // A negative size is stored as 0, so openRange then accepts just the empty range at offset
        // 0.
        file.size = size > 0 ? static_cast<uint64_t>(size) : 0;
        if (slot == m_files.size())
            m_files.push_back(file);
        else
            m_files[slot] = file;
        fileId = static_cast<uint16_t>(slot + 1);
    } catch (const std::bad_alloc &) {
        return kResultFileNotOpened;
    }
    return QUORSDK_OK;
}

// Pass null for file when the size alone is wanted. The pointer is copied under the lock, so the
// caller's file outlives a releaseFile that follows.
bool ContainerFileManager::find(uint16_t fileId, SharedPtr<MultiAccessFile> *file, uint64_t &size)
{
    ScopedMutexLock lock(&m_mutex);
    if (fileId == 0 || fileId > m_files.size()) return false;
    const File &found = m_files[fileId - 1];
    if (!found.file) return false;
    if (file) *file = found.file;
    size = found.size;
    return true;
}

int ContainerFileManager::openRange(uint16_t fileId, uint64_t offset, uint64_t length,
                                    SharedPtr<__ISimpleIStream> &out)
{
    SharedPtr<MultiAccessFile> file;
    uint64_t size = 0;
    if (!find(fileId, &file, size)) return kResultMissingArgument;
    // Written as a subtraction so that offset plus length can't overflow; the first test keeps
    // size - offset from going below zero. With size 100 and offset 90, length 10 passes and 11
    // fails.
    if (offset > size || length > size - offset) return kRangeOutsideFile;
    __ISimpleIStream *stream =
        new __SimpleIStream_Chunk(file, static_cast<int64_t>(offset), static_cast<int64_t>(length));
    if (!stream) return kResultFileNotOpened;
    try {
        out = SharedPtr<__ISimpleIStream>(stream);
    } catch (const std::bad_alloc &) {
        return kResultFileNotOpened;
    }
    return QUORSDK_OK;
}

int ContainerFileManager::getFileSize(uint16_t fileId, uint64_t &size)
{
    return find(fileId, nullptr, size) ? QUORSDK_OK : kResultMissingArgument;
}

void ContainerFileManager::addContainerFile(uint16_t fileId)
{
    ScopedMutexLock lock(&m_mutex);
    try {
        m_containerFiles.push_back(fileId);
    } catch (const std::bad_alloc &) {
    }
}

// Shielded, zero and unknown ids are left alone. After a release the caller must forget the id,
// since registerFile may give it to another file.
void ContainerFileManager::releaseFile(uint16_t fileId)
{
    ScopedMutexLock lock(&m_mutex);
    if (fileId == 0 || fileId > m_files.size()) return;
    for (uint16_t attached : m_containerFiles)
        if (attached == fileId) return;
    // Streams still open over the file keep it until they go.
    m_files[fileId - 1] = File();
}

// Returns a copy made under the lock, so the caller can walk it while other threads add ids.
std::vector<uint16_t> ContainerFileManager::getContainerFiles()
{
    ScopedMutexLock lock(&m_mutex);
    return m_containerFiles;
}

}  // namespace quorsdk
