// The file manager through which a binary storage reads its container files: files are
// registered under 16-bit ids and read as byte ranges; the ids of attached container files
// are listed.
#ifndef QUORSDK_CONTAINERFILEMANAGER_H
#define QUORSDK_CONTAINERFILEMANAGER_H

#include <cstdint>
#include <string>
#include <vector>

#include "Mutex.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"

namespace quorsdk {

class QUORSDK_API IContainerFileManager {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IContainerFileManager();

    // 0 with the file's id, else an error code.
    virtual int registerFile(const char *path, uint16_t &fileId) = 0;
    // 0 with a stream over (offset, length) of the registered file, else an error code.
    virtual int openRange(uint16_t fileId, uint64_t offset, uint64_t length, SharedPtr<__ISimpleIStream> &out) = 0;
    // 0 with the size in bytes of the registered file, else an error code.
    virtual int getFileSize(uint16_t fileId, uint64_t &size) = 0;
    // Appends to the list of container files, under the manager's mutex.
    virtual void addContainerFile(uint16_t fileId) = 0;
    // A copy of that list, in the order of adding.
    virtual std::vector<uint16_t> getContainerFiles() = 0;
    // Gives up a registered file that did not become a container file (its attach failed):
    // the manager may close it. The default keeps it.
    virtual void releaseFile(uint16_t fileId) { (void)fileId; }
};

// Files opened once for reading and shared by every range stream over them. A path
// registered again gets the id it had (unless it was released).
class QUORSDK_API ContainerFileManager : public IContainerFileManager {
public:
    ContainerFileManager();
    ~ContainerFileManager() override;

    // 1 for a null or empty path, 12 when the file cannot be opened or no id is left.
    int registerFile(const char *path, uint16_t &fileId) override;
    // 1 for an unknown id; 4 for a range that does not lie inside the file.
    int openRange(uint16_t fileId, uint64_t offset, uint64_t length, SharedPtr<__ISimpleIStream> &out) override;
    // 1 for an unknown id.
    int getFileSize(uint16_t fileId, uint64_t &size) override;
    void addContainerFile(uint16_t fileId) override;
    std::vector<uint16_t> getContainerFiles() override;
    // Closes the file unless it is a container file; its id is then unknown until a later
    // registration takes it again.
    void releaseFile(uint16_t fileId) override;

private:
    struct File {
        std::string path;
        SharedPtr<MultiAccessFile> file;  // null once released
        uint64_t size = 0;
    };
    // Ids start at 1; the file of id n is files[n - 1]. Its shared file (when asked for)
    // and size; false for an unknown id.
    bool find(uint16_t fileId, SharedPtr<MultiAccessFile> *file, uint64_t &size);

    Mutex m_mutex;
    std::vector<File> m_files;
    std::vector<uint16_t> m_containerFiles;
};

}  // namespace quorsdk

#endif
