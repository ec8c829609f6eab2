/*
 * Offers a book's objects and resource files on top of a fragment database. A lookup turns a
 * symbol into its text, fetches the fragment of that name, and opens either the payload's own
 * bytes or the file inside the book folder that a path payload names. A write turns a record and a
 * payload into a fragment whose properties carry the texts of the record's type and children, then
 * puts it in the database. Resource files live in a subfolder and are written before the fragment
 * that points to them. One mutex guards the database pointer, the settings and the cached
 * canonical folder; a second lock covers making the resource folder.
 */
#include "OvrStorage.h"

#include <cstring>
#include <new>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "FileSystemUtils.h"
#include "LocalDBStorage.h"
#include "NoteFragmentProperty.h"
#include "SDKLog.h"
#include "SDKResult.h"
#include "StoragePaths.h"
#include "StorageWriterOptions.h"
#include "UlxVocabulary.h"

namespace fs = boost::filesystem;

namespace quorsdk {

namespace {

// Names the folder on disk and also begins the paths stored in fragments, so a new value would no
// longer match the paths in existing books.
const char *const kResourceFolder = "res";

}  // namespace

int createOvrStorage(SharedPtr<IBookStorage> &out, const char *folder, const SharedPtr<IDBStorage> &database)
{
    SharedPtr<IBookStorage> made;
    if (!adoptShared<IBookStorage>(made, new OvrStorage(folder, database))) return kResultOutOfMemory;
    // The caller's pointer changes only once the storage is made, so a failure leaves it as it
    // was.
    out = made;
    return 0;
}

int openStorageForDatabase(SharedPtr<IBookStorage> &out, const char *folder, const SharedPtr<IDBStorage> &database)
{
    return createOvrStorage(out, folder, database);
}

OvrStorage::OvrStorage(const char *folder, const SharedPtr<IDBStorage> &database) : m_database(database)
{
    // A null folder is kept as an empty text. Without a string table the member stays unset, which
    // getFolder allows for.
    if (IStringTable *strings = getStringTable()) strings->internString(m_folder, folder ? folder : "", -1);
}

OvrStorage::~OvrStorage() {}

SharedPtr<IDBStorage> OvrStorage::database()
{
    // Callers get their own reference, taken under the lock. A method should call this once and
    // keep the result, so that a setDBStorage on another thread cannot switch the database halfway
    // through its work.
    std::lock_guard<std::mutex> guard(m_memberLock);
    return m_database;
}

bool OvrStorage::symbolText(SymbolID id, std::string &out)
{
    int32_t length = 0;
    const char *name = getSymbolTable()->getSymbolName(id, &length);
    // False stands both for a symbol without text and for a failed allocation below; callers
    // cannot tell the two apart.
    if (!name) return false;
    try {
        out.assign(name, static_cast<std::size_t>(length > 0 ? length : 0));
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool OvrStorage::canonicalLocation(const fs::path &location, fs::path &out)
{
    {
        std::lock_guard<std::mutex> guard(m_memberLock);
        // Only the last location is remembered, together with the folder it resolved to. A
        // database with another location misses here and is resolved afresh, so setDBStorage need
        // not clear the cache.
        if (!m_canonical.empty() && m_canonicalOf == location) {
            out = m_canonical;
            return true;
        }
    }
    fs::path root;
    if (!storagepaths::canonicalFolder(location, root)) return false;
    // The lock is not held while the file system is asked. Two threads may therefore resolve the
    // same location at once, which costs time but not correctness, as both members are set
    // together under the lock.
    std::lock_guard<std::mutex> guard(m_memberLock);
    m_canonicalOf = location;
    m_canonical = root;
    out = root;
    return true;
}

bool OvrStorage::payloadFile(const SharedPtr<IPayload> &payload, const SharedPtr<IDBStorage> &db, std::string &out)
{
    if (!payload || payload->getSize() <= 0 || !payload->getData()) return false;
    // The text is built from the payload's size because a stored path has no closing zero.
    std::string text(reinterpret_cast<const char *>(payload->getData()), static_cast<std::size_t>(payload->getSize()));
    // The book may come from anywhere: its paths name files in its own folder only.
    const fs::path location = db->getLocation();
    fs::path root, file;
    if (!canonicalLocation(location, root) || !storagepaths::fileInside(location, root, text, file)) {
        sdkLog(0, __FILE__, __LINE__, "%s:stored path refused: it does not name a file inside the book folder\r",
               kLogError);
        return false;
    }
    out = file.string();
    return true;
}

// ---- lookups

int OvrStorage::getObjectsByType(ObjectStreamVector &out, SymbolID type)
{
    // These types name a single object each, stored under the type's own name, so the type also
    // serves as the id in the next call. Other types cannot be listed here.
    if (type != kSym_book_navigation && type != kSym_book_metadata && type != kSym_document_data)
        return kResultNotSupported;
    // The qualified name keeps the call in this class even where a derived class overrides
    // getObjects.
    return OvrStorage::getObjects(out, type, type);
}

int OvrStorage::getObject(SharedPtr<IObjectStream> &out, SymbolID id)
{
    std::string name;
    if (!symbolText(id, name)) return kResultNotFound;
    return getObjectByName(out, name.c_str());
}

int OvrStorage::getObjects(ObjectStreamVector &out, SymbolID, SymbolID id)
{
    SharedPtr<IObjectStream> stream;
    // The id alone decides what is found; the type is not compared. At most one stream is
    // appended, and earlier entries in out stay.
    int rc = getObject(stream, id);
    if (rc != 0) return rc;
    try {
        out.push_back(stream);
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    return 0;
}

int OvrStorage::getObjectByName(SharedPtr<IObjectStream> &out, const char *name)
{
    SharedPtr<IDBStorage> db = database();
    if (!db || !name) return kResultNotFound;
    SharedPtr<IFragment> fragment;
    int rc = db->getFragment(name, fragment);
    if (rc != 0 || !fragment) {
        sdkLog(0, __FILE__, __LINE__, "%s:could not get fragment for fragment id : %s, error %d \n\r", kLogError, name,
               rc);
        return kResultNotFound;
    }
    SharedPtr<IPayload> payload;
    fragment->getPayload(payload);
    if (!payload) return kResultNotFound;

    SharedPtr<__ISimpleIStream> stream;
    // An object payload is read from memory and a path payload from the file it names; any other
    // kind is reported as not found.
    if (payload->getType() == kPayloadObject) {
        if (!adoptShared<__ISimpleIStream>(stream, new __SimpleIStream_NotePayload_Buffer(payload)))
            return kResultOutOfMemory;
    } else if (payload->getType() == kPayloadPath) {
        std::string file;
        if (!payloadFile(payload, db, file)) return kResultNotFound;
        if (!adoptShared<__ISimpleIStream>(stream, new __SimpleIStream_File(file.c_str()))) return kResultOutOfMemory;
    } else {
        return kResultNotFound;
    }
    // Creating a stream object does not prove that it can be read, so one that is not valid, for
    // example over a file that cannot be opened, ends as not found.
    if (!stream->isValid()) return kResultNotFound;
    SharedPtr<IObjectStream> object;
    if (!adoptShared<IObjectStream>(object, new StorageStream(0, 0, stream))) return kResultOutOfMemory;
    out = object;
    return 0;
}

// ---- resources

int OvrStorage::getLocationForRawMedia(const char *name, std::string &out)
{
    SharedPtr<IDBStorage> db = database();
    if (!db || !name || !storagepaths::isResourceName(name)) return kResultMissingArgument;
    fs::path location = db->getLocation();
    if (location.empty()) return kResultMissingArgument;
    fs::path folder = location / kResourceFolder;

    boost::system::error_code ec;
    // The folder is looked for first without the lock, as it usually needs making only once. If
    // two threads both miss it, the first to get the lock makes it and the second finds it in the
    // repeated check, so it does not try to make it again.
    fs::file_status status = fs::status(folder, ec);
    if (status.type() == fs::file_not_found) {
        std::unique_lock<boost::shared_mutex> lock(m_lock);
        status = fs::status(folder, ec);
        if (status.type() == fs::file_not_found) {
            fs::create_directory(folder, ec);
            if (ec) {
                sdkLog(0, __FILE__, __LINE__,
                       "%s:OvrStorage::getLocationForRawMedia Unable to create folder: [%s] for resources\r", kLogError,
                       folder.string().c_str());
                return kResultFileSystem;
            }
            // The check after this block reads the same variable, so it must hold no error once
            // the folder is there.
            ec.clear();
        }
    }
    if (ec) {
        sdkLog(0, __FILE__, __LINE__, "%s:OvrStorage::getLocationForRawMedia Unable to check folder: [%s] for resources\r",
               kLogError, folder.string().c_str());
        return kResultFileSystem;
    }
    try {
        // Only the folder is sure to exist at this point; the file itself may not, since
        // insertResource asks for the path before writing it.
        out = (folder / name).string();
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    return 0;
}

int OvrStorage::insertResource(const SharedPtr<__ISimpleIStream> &content, const char *name)
{
    if (!content) return kResultMissingArgument;
    std::string file;
    int rc = getLocationForRawMedia(name, file);
    if (rc != 0) return rc;
    if (file.empty()) return kResultMissingArgument;

    fs::path path(file);
    boost::system::error_code ec;
    if (!fs::is_directory(path.parent_path(), ec)) {
        sdkLog(0, __FILE__, __LINE__, "%s:resource location to insert doesn't exist [%s]\r", kLogError,
               path.parent_path().string().c_str());
        return kResultFileSystem;
    }
    // Written beside the target first, so a failed write leaves any earlier file whole, and
    // its bytes are on the disk before it takes the target's name: a crash after the commit
    // cannot leave the name without them.
    fs::path temporary = storagepaths::temporaryBeside(path);
    bool written = FileSystemUtils::writeStreamToFile(content, temporary.string().c_str()) &&
                   FileSystemUtils::syncToDisk(temporary.string().c_str(), false) == 0;
    // Called after a failed write as well, with written false, so the temporary is dealt with on
    // both outcomes and the failure is returned here.
    if (!storagepaths::replaceWith(temporary, path, written)) return kResultFileSystem;

    // The stored path keeps the backslash form that existing books use.
    std::string relative = std::string(kResourceFolder) + "\\" + name;
    // Copied without a closing zero, as payloadFile goes by the size: the name "a.png" gives
    // "res\a.png", 9 bytes.
    void *bytes = sdkAlloc(relative.size(), __FILE__, __LINE__);
    if (!bytes) return kResultOutOfMemory;
    std::memcpy(bytes, relative.data(), relative.size());
    SharedPtr<IPayload> payload;
    if ((rc = createNotePayload(payload, bytes, static_cast<int>(relative.size()), kPayloadPath)) != 0) return rc;
    SharedPtr<NoteFragment> fragment;
    SharedPtr<IFragmentProperty> property;
    if (!adoptShared(fragment, new NoteFragment(name, payload)) ||
        !adoptShared<IFragmentProperty>(property, new NoteFragmentProperty(kFragmentElementType,
                                                                     ulxVocabularyName(kSym_bcRawMedia))))
        return kResultOutOfMemory;
    fragment->addProperty(property);

    SharedPtr<IDBStorage> db = database();
    if (!db) return kResultMissingArgument;
    // The fragment goes in last. If this fails, a file may be left that no fragment names, but a
    // new fragment never points to a file that was not written.
    rc = db->putFragment(fragment);
    return rc ? mapStorageError(rc) : 0;
}

int OvrStorage::resolveResourceLocation(ImmutableString &out, const ImmutableString &location)
{
    const char *text = location.c_str();
    if (!text || !*text) return kResultNotFound;
    // An absolute location needs no lookup and is returned unchanged; any other text is taken as a
    // fragment id.
    if (storagepaths::systemPath(text).is_absolute()) {
        out = location;
        return 0;
    }
    SharedPtr<IDBStorage> db = database();
    if (!db) return kResultNotFound;
    SharedPtr<IFragment> fragment;
    if (db->getFragment(text, fragment) != 0 || !fragment) return kResultNotFound;
    SharedPtr<IPayload> payload;
    fragment->getPayload(payload);
    // A fragment that holds object bytes has no file of its own, so it has no location to give.
    if (!payload || payload->getType() != kPayloadPath) return kResultNotFound;
    std::string file;
    if (!payloadFile(payload, db, file)) return kResultNotFound;
    try {
        out = ImmutableString(file);
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    return 0;
}

int OvrStorage::getResourceStream(SharedPtr<__ISimpleIStream> &out, const ImmutableString &location)
{
    ImmutableString resolved;
    int rc = resolveResourceLocation(resolved, location);
    if (rc != 0) return rc;
    fs::path path = storagepaths::systemPath(resolved.c_str());
    fs::path folder = path.parent_path();
    boost::system::error_code ec;
    // A bare file name has an empty parent, which is not a missing folder, so the check is skipped
    // for it.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        sdkLog(0, __FILE__, __LINE__, "%s:resource location for reading doesn't exist [%s]\r", kLogError,
               folder.string().c_str());
        return kResultFileSystem;
    }
    // Opened and closed at once, only to report an unreadable file now. The stream made below is
    // given just the path, so the file can still vanish before it is read.
    FILE *file = FileSystemUtils::openFile(path.string().c_str(), "rb");
    if (!file) return kResultNotFound;
    std::fclose(file);
    SharedPtr<__ISimpleIStream> stream;
    if (!adoptShared<__ISimpleIStream>(stream, new __SimpleIStream_LazyFileLoad(path.string().c_str())))
        return kResultOutOfMemory;
    out = stream;
    return 0;
}

// ---- writes

int OvrStorage::putObjectData(const SharedPtr<ObjectRecord> &record, const SharedPtr<ByteVector> &data)
{
    SharedPtr<IPayload> payload;
    int rc = createVectorNotePayload(payload, data);
    if (rc != 0) return rc;
    return putObject(record, payload);
}

int OvrStorage::putObjectBytes(const SharedPtr<ObjectRecord> &record, void *data, int size, int payloadType)
{
    SharedPtr<IPayload> payload;
    int rc = createNotePayload(payload, data, size, payloadType);
    if (rc != 0) return rc;
    return putObject(record, payload);
}

int OvrStorage::putObject(const SharedPtr<ObjectRecord> &record, const SharedPtr<IPayload> &payload)
{
    if (!record || !payload) return kResultMissingArgument;
    SharedPtr<IDBStorage> db = database();
    if (!db) return kResultMissingArgument;
    SharedPtr<IFragment> fragment;
    int rc = makeFragment(record, payload, fragment);
    if (rc != 0) return rc;
    rc = db->putFragment(fragment);
    // Database codes are translated here, so callers of this class deal with result codes alone.
    return rc ? mapStorageError(rc) : 0;
}

namespace {

// The fragment out holds when it can be filled again: nothing else holds it, its payload or
// its properties, and each property is a NoteFragmentProperty.
NoteFragment *refillable(const SharedPtr<IFragment> &out)
{
    // A count of one means that the caller's pointer is the only owner. With a second owner,
    // refilling would change a fragment that someone else still reads.
    if (!out || out.use_count() != 1) return nullptr;
    NoteFragment *fragment = dynamic_cast<NoteFragment *>(out.get());
    if (!fragment || !fragment->heldAlone()) return nullptr;
    // refillFragment casts the properties without checking them, so a single one of another class
    // must rule out reuse here. A fragment without properties passes, because refillFragment makes
    // room for them.
    SharedPtr<FragmentPropertyVector> properties = fragment->getProperties();
    if (properties)
        for (const SharedPtr<IFragmentProperty> &property : *properties)
            if (!dynamic_cast<NoteFragmentProperty *>(property.get())) return nullptr;
    return fragment;
}

}  // namespace

int OvrStorage::makeObjectFragment(const SharedPtr<ObjectRecord> &record, const SharedPtr<ByteVector> &data,
                                   SharedPtr<IFragment> &out)
{
    if (!record) return kResultMissingArgument;
    // A fragment of a save before that nothing else holds is filled again: its texts and
    // property objects keep their room, and its payload stays when it wraps these bytes.
    SharedPtr<IPayload> payload;
    // The out argument is also an input: a caller that passes the same pointer for save after save
    // lets the fragment be reused.
    NoteFragment *again = refillable(out);
    if (again) {
        again->getPayload(payload);
        VectorNotePayload *vector = dynamic_cast<VectorNotePayload *>(payload.get());
        // Compares the pointers to the byte vectors, not their contents. A different vector with
        // equal bytes still gets a new payload.
        if (!vector || vector->bytes() != data) payload.reset();
    }
    if (!payload) {
        int rc = createVectorNotePayload(payload, data);
        if (rc != 0) return rc;
    }
    if (!payload) return kResultMissingArgument;
    if (!again) return makeFragment(record, payload, out);
    int rc = refillFragment(*again, *record, payload);
    // A refill can fail after the id has changed but before the properties have, so the
    // half-filled fragment is dropped rather than left with the caller.
    if (rc != 0) out.reset();
    return rc;
}

int OvrStorage::refillFragment(NoteFragment &fragment, const ObjectRecord &record, const SharedPtr<IPayload> &payload)
{
    VersionedSymbolTable *symbols = getSymbolTable();
    int32_t length = 0;
    const char *text = symbols->getSymbolName(record.id, &length);
    // Checked before anything is changed, so a record without an id text leaves the fragment's
    // content alone.
    if (!text) return mapStorageError(kDBFailure);
    fragment.setId(text, static_cast<std::size_t>(length > 0 ? length : 0));
    fragment.setPayload(payload);
    SharedPtr<FragmentPropertyVector> properties = fragment.getProperties();
    if (!properties) {
        // Room for the type and the children: a record with 3 children reserves 4 places.
        fragment.reserveProperties(1 + record.children.size());
        properties = fragment.getProperties();
        if (!properties) return kResultOutOfMemory;
    }
    // The properties in place, as makeFragment adds them; the ones left over go.
    std::size_t used = 0;
    // Overwrites the property at position used while there is one, then appends. With 3 properties
    // in place, a record with 4 children needs 5, so 3 are assigned again and 2 are added; a
    // record with 1 child needs 2, and the third is left for the resize below.
    auto put = [&](const char *key, SymbolID id) {
        const char *value = symbols->getSymbolName(id, &length);
        // A symbol without text is skipped and is no error. The position does not advance, so the
        // next symbol takes the place and no gap arises.
        if (!value) return true;
        const std::size_t size = static_cast<std::size_t>(length > 0 ? length : 0);
        try {
            if (used < properties->size()) {
                static_cast<NoteFragmentProperty *>((*properties)[used].get())->assign(key, value, size);
            } else {
                SharedPtr<IFragmentProperty> property;
                if (!adoptShared<IFragmentProperty>(property,
                                                    new NoteFragmentProperty(key, std::string(value, size))))
                    return false;
                properties->push_back(property);
            }
        } catch (const std::bad_alloc &) {
            return false;
        }
        ++used;
        return true;
    };
    if (!put(kFragmentElementType, record.type)) return kResultOutOfMemory;
    for (int child : record.children)
        if (!put(kFragmentChild, child)) return kResultOutOfMemory;
    // This can only shrink the list, as used never passes its size. Without it, children of the
    // earlier record would remain.
    properties->resize(used);
    return 0;
}

int OvrStorage::makeFragment(const SharedPtr<ObjectRecord> &record, const SharedPtr<IPayload> &payload,
                             SharedPtr<IFragment> &out)
{
    std::string id;
    // The id must have a text, because it becomes the fragment's name; a type or child without one
    // is merely left out further down.
    if (!symbolText(record->id, id)) return mapStorageError(kDBFailure);

    SharedPtr<NoteFragment> fragment;
    if (!adoptShared(fragment, new NoteFragment(std::move(id), payload))) return kResultOutOfMemory;
    fragment->reserveProperties(1 + record->children.size());
    // Each text is handed over to its property and read anew for the next.
    std::string text;
    if (symbolText(record->type, text)) {
        SharedPtr<IFragmentProperty> property;
        if (!adoptShared<IFragmentProperty>(property, new NoteFragmentProperty(kFragmentElementType, std::move(text))))
            return kResultOutOfMemory;
        fragment->addProperty(property);
    }
    for (int child : record->children) {
        if (!symbolText(child, text)) continue;
        SharedPtr<IFragmentProperty> property;
        if (!adoptShared<IFragmentProperty>(property, new NoteFragmentProperty(kFragmentChild, std::move(text))))
            return kResultOutOfMemory;
        fragment->addProperty(property);
    }
    // Set last, so any failure above leaves the caller's pointer untouched.
    out = fragment;
    return 0;
}

int OvrStorage::deleteObject(SymbolID id)
{
    std::string name;
    if (!symbolText(id, name)) return mapStorageError(kDBFailure);
    SharedPtr<IDBStorage> db = database();
    if (!db) return kResultMissingArgument;
    // Only a plain file name can be a resource file; nothing outside "res" is touched.
    bool resource = storagepaths::isResourceName(name);
    // Inside a branch of the book database the file goes only when the branch is committed.
    LocalDBStorage *local = resource ? dynamic_cast<LocalDBStorage *>(db.get()) : nullptr;
    bool deferred = false;
    // The path handed over has the same form as the one insertResource stores. When the call sets
    // deferred, the file must stay for now, and the method returns before the removal below.
    int rc = local ? local->deleteFragmentAndFile(name.c_str(), std::string(kResourceFolder) + "\\" + name, deferred)
                   : db->deleteFragment(name.c_str());
    if (rc != 0) return mapStorageError(rc);
    if (!resource || deferred) return 0;

    fs::path location = db->getLocation();
    if (location.empty()) return kResultMissingArgument;
    fs::path file = location / kResourceFolder / name;
    boost::system::error_code ec;
    // Many objects have names that could be file names but no file in the folder, so finding none
    // is no error. The fragment is already gone by now, and the result no longer depends on the
    // file.
    if (fs::is_regular_file(file, ec) && fs::remove(file, ec))
        sdkLog(0, __FILE__, __LINE__, "%s:Deleting External Resource File :%s\r", kLogInfo, file.string().c_str());
    return 0;
}

// ---- settings

const char *OvrStorage::getFolder()
{
    const char *text = m_folder.c_str();
    // The text is null when the constructor could not store a folder, and callers get an empty
    // string instead.
    return text ? text : "";
}

int OvrStorage::getDBStorage(SharedPtr<IDBStorage> &out)
{
    // Succeeds even when there is no database, so the caller has to test the pointer.
    out = database();
    return 0;
}

int OvrStorage::setDBStorage(const SharedPtr<IDBStorage> &database)
{
    // Null is refused here but not by the constructor, which is why the other methods still test
    // the database they get.
    if (!database) return kResultMissingArgument;
    std::lock_guard<std::mutex> guard(m_memberLock);
    m_database = database;
    return 0;
}

int OvrStorage::getSerializerSettings(SharedPtr<SerializerSettings> &out)
{
    std::lock_guard<std::mutex> guard(m_memberLock);
    // Hands out a shared reference, so the caller's settings stay alive when setSerializerSettings
    // installs new ones.
    out = m_settings;
    return 0;
}

int OvrStorage::setSerializerSettings(ISymbolTable *symbolTable, IStringTable *stringTable, const char *text,
                                      bool binary)
{
    ION_WRITER_OPTIONS options = storageWriterOptions();
    options.output_as_binary = binary ? 1 : 0;
    SharedPtr<SerializerSettings> settings;
    try {
        if (!adoptShared(settings, new SerializerSettings(options, symbolTable, stringTable, text ? text : "")))
            return kResultOutOfMemory;
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    // The settings are built completely before the lock is taken, so it is held just for the
    // exchange, and a failed allocation leaves the earlier settings in force.
    std::lock_guard<std::mutex> guard(m_memberLock);
    m_settings = settings;
    return 0;
}

}  // namespace quorsdk
