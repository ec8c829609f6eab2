// The Ion text form of a book kept in a fragment database: one file with the whole-book
// entities and every object reachable from the cover image and the default reading order,
// and, on request, the resource files copied into the folder "resource" beside it.
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "BookContent.h"
#include "BookNavigationInfo.h"
#include "DigitalBook.h"
#include "DocumentData.h"
#include "FileSystemUtils.h"
#include "IBookStorage.h"
#include "IIonWriter.h"
#include "IMetadata.h"
#include "IReadingOrder.h"
#include "PropertyList.h"
#include "Resource.h"
#include "SDKLog.h"
#include "SDKResult.h"
#include "SimpleOStream.h"
#include "StorageCapability.h"
#include "StringTable.h"

namespace fs = boost::filesystem;

namespace quorsdk {

namespace {

const char *const kResourceFolder = "resource";

// One file name and nothing else: no folder part, no drive, not "." or "..".
bool isPlainName(const std::string &name)
{
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    return true;
}

// Puts a resource's location back when it goes out of scope, whatever happened meanwhile.
class LocationRestorer {
public:
    LocationRestorer(Resource *resource, const PropertyValue &previous) : m_resource(resource), m_previous(previous) {}
    ~LocationRestorer() { m_resource->setProperty(kSym_location, m_previous); }
    LocationRestorer(const LocationRestorer &) = delete;
    LocationRestorer &operator=(const LocationRestorer &) = delete;

private:
    Resource *m_resource;
    PropertyValue m_previous;
};

// A file written beside its target and put in place only when complete.
class PendingFile {
public:
    // The temporary name does not grow the target's, which may be as long as a name can be.
    explicit PendingFile(const fs::path &target)
        : m_target(target), m_temporary(target.parent_path() / fs::unique_path(".%%%%-%%%%-%%%%.tmp")), m_done(false)
    {
    }
    ~PendingFile()
    {
        if (m_done) return;
        boost::system::error_code ec;
        fs::remove(m_temporary, ec);
    }
    const fs::path &temporary() const { return m_temporary; }
    // The written file's bytes go to the disk before it takes the target's name, so a crash
    // cannot leave the name without them; the caller syncs the folder, once for all its files.
    bool commit()
    {
        if (FileSystemUtils::syncToDisk(m_temporary.c_str(), false) != 0) return false;
        boost::system::error_code ec;
        fs::rename(m_temporary, m_target, ec);
        m_done = !ec;
        return m_done;
    }

private:
    fs::path m_target;
    fs::path m_temporary;
    bool m_done;
};

// The new names in the folder are on the disk with its entries.
bool syncFolder(const fs::path &folder)
{
    return FileSystemUtils::syncToDisk(folder.c_str(), true) == 0;
}

}  // namespace

int DigitalBook::serialize(const char *path, bool copyResources)
{
    if (!m_storage || m_storage->getStorageType() != kOvrStorage) return kResultMissingArgument;
    if (!path || !*path) return kResultMissingArgument;
    std::unique_lock<boost::shared_mutex> lock(m_writeLock);

    fs::path output(FileSystemUtils::nativePath(path));
    fs::path folder = output.parent_path();
    if (folder.empty()) folder = ".";
    fs::path resources = folder / kResourceFolder;

    boost::system::error_code ec;
    fs::file_status status = fs::status(resources, ec);
    if (ec && status.type() != fs::file_not_found) {
        sdkLog(0, __FILE__, __LINE__, "%s:DigitalBook::serialize Unable to check folder: [%s] for resources existence\r",
               kLogError, resources.string().c_str());
        return kResultFileSystem;
    }
    if (status.type() == fs::file_not_found) {
        ec.clear();
        bool created = fs::create_directory(resources, ec);
        if (ec) return kResultMissingArgument;
        if (!created) {
            sdkLog(0, __FILE__, __LINE__, "%s:DigitalBook::serialize Unable to create folder: [%s] for resources\r",
                   kLogError, resources.string().c_str());
            return kResultFileSystem;
        }
    }

    try {
        PendingFile pending(output);
        SharedPtr<__SimpleOStream_File> file(new __SimpleOStream_File(pending.temporary().string().c_str()));
        if (!file->isValid()) return kResultFileNotOpened;
        SharedPtr<IIonWriter> writer;
        int rc = createWriter(writer, file, false);
        if (rc != 0) return rc;
        if ((rc = serializeInto(writer, folder.string(), copyResources)) != 0) return rc;
        if ((rc = writer->close()) != 0) return rc;
        if (!file->close() || !pending.commit() || !syncFolder(folder)) return kResultFileNotOpened;
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    } catch (const fs::filesystem_error &) {
        return kResultFileSystem;
    }
    return 0;
}

int DigitalBook::serializeInto(const SharedPtr<IIonWriter> &writer, const std::string &folder, bool copyResources)
{
    int rc = writer->writeSymbol(0, kSym_ZunaroDigitalBook);
    if (rc != 0) return rc;

    SharedPtr<IMetadata> metadata;
    if ((rc = getMetadata(metadata)) != 0) return rc;
    SharedPtr<IBookContent> content;
    if ((rc = getBookContent(content)) != 0) return rc;
    if (!m_content) return kResultMissingArgument;
    SharedPtr<IDocumentData> documentData;
    if ((rc = m_content->getDocumentData(documentData)) != 0) return rc;
    UlxObject *documentObject = dynamic_cast<UlxObject *>(documentData.get());
    if (!documentObject) return kResultMissingArgument;
    if ((rc = documentObject->serialize(writer, false)) != 0) return rc;
    if ((rc = writeBookMetadata(writer)) != 0) return rc;
    SharedPtr<IBookNavigationInfo> navigation;
    if ((rc = getBookNavigationInfo(navigation)) != 0) return rc;
    if (navigation && (rc = navigation->serialize(writer, false)) != 0) return rc;

    VisitedObjectMap visited;
    SymbolID cover = coverImageId(metadata);
    if (cover != 0) {
        if ((rc = collectReferences(visited, SharedPtr<UlxObjectInfo>(new UlxObjectInfo(cover, kSym_external_resource)))) != 0)
            return rc;
    }
    SharedPtr<IReadingOrder> order;
    if ((rc = m_content->getDefaultReadingOrder(order)) != 0) return rc;
    for (int32_t i = 0, count = order ? order->getSectionCount() : 0; i < count; ++i) {
        int32_t section = order->getSectionAt(i);
        if (section == 0) continue;
        if ((rc = collectReferences(visited, SharedPtr<UlxObjectInfo>(new UlxObjectInfo(section, kSym_section)))) != 0)
            return rc;
    }

    // Locations already copied, with the name each was copied under.
    std::map<std::string, std::string> copied;
    for (const VisitedObjectMap::value_type &entry : visited) {
        if (entry.first.second == kSym_structure) continue;
        SharedPtr<IUlxObject> object;
        if (getObject(object, *entry.second) != 0 || !object) continue;
        UlxObject *serializable = dynamic_cast<UlxObject *>(object.get());
        if (!serializable) continue;
        Resource *resource = entry.first.second == kSym_external_resource ? dynamic_cast<Resource *>(object.get()) : nullptr;
        PropertyValue location;
        if (resource) resource->getProperty(kSym_location, location);
        if (!copyResources || !resource || location.isUnset()) {
            if ((rc = serializable->serialize(writer, true)) != 0) return rc;
            continue;
        }

        const char *text = resource->getLocation();
        std::string key = text ? text : "";
        std::map<std::string, std::string>::iterator known = copied.find(key);
        std::string name;
        if (known != copied.end()) {
            name = known->second;
        } else {
            std::string id;
            symbolText(static_cast<SymbolID>(entry.first.first), id);
            // The id comes from the book: only a plain file name may become a file here.
            if (!isPlainName(id)) {
                sdkLog(0, __FILE__, __LINE__, "%s:DigitalBook::serialize Resource id [%s] is not a plain file name\r",
                       kLogError, id.c_str());
                return kResultFileNotOpened;
            }
            name = std::string(kResourceFolder) + "\\" + id;
            SharedPtr<__ISimpleIStream> stream;
            if (resource->getContentStream(stream) != 0 || !stream) return kResultFileNotOpened;
            PendingFile copy(fs::path(folder) / kResourceFolder / id);
            if (!FileSystemUtils::writeStreamToFile(stream, copy.temporary().string().c_str()) || !copy.commit())
                return kResultFileNotOpened;
            copied.emplace(key, name);
        }
        LocationRestorer restore(resource, location);
        resource->setProperty(kSym_location, PropertyValue::makeString(m_stringTable, name.c_str(), -1));
        if ((rc = serializable->serialize(writer, true)) != 0) return rc;
    }
    // The copies' names reach the disk before the book file that points at them takes its own.
    if (!copied.empty() && !syncFolder(fs::path(folder) / kResourceFolder)) return kResultFileNotOpened;
    return 0;
}

}  // namespace quorsdk
