// The book storage over a fragment database: every object of the book is a fragment whose
// id is the text of the object's id symbol; resource files live in the folder "res" beside
// the database and are fragments whose payload is the path "res\<name>". The only book
// storage that can be written.
#ifndef QUORSDK_OVRSTORAGE_H
#define QUORSDK_OVRSTORAGE_H

#include <mutex>
#include <string>

#include <boost/filesystem/path.hpp>
#include <boost/thread/shared_mutex.hpp>

#include "IBookStorage.h"
#include "IDBStorage.h"
#include "SDKResult.h"
#include "SerializerSettings.h"

namespace quorsdk {

class QUORSDK_API OvrStorage : public BookStorage {
public:
    OvrStorage(const char *folder, const SharedPtr<IDBStorage> &database);
    ~OvrStorage() override;

    int getStorageType() override { return kOvrStorage; }
    // Only book_navigation, book_metadata and document_data (one fragment named after the
    // type each); 19 for any other type.
    int getObjectsByType(ObjectStreamVector &out, SymbolID type) override;
    int getObject(SharedPtr<IObjectStream> &out, SymbolID id) override;
    // The type is not checked.
    int getObjects(ObjectStreamVector &out, SymbolID type, SymbolID id) override;
    // The fragment's bytes, or the file its path payload names (a relative path taken from
    // the database's folder that may not leave it, also not through a symbolic link): 13
    // when there is none or the path is refused.
    int getObjectByName(SharedPtr<IObjectStream> &out, const char *name) override;
    int attachContainer(const char *) override { return kResultNotSupported; }
    int isContainerAttached(const char *) override { return kResultNotSupported; }
    // Writes the file res/<name> and its fragment. The name must be one plain file name (1
    // otherwise); 28 when the folder is missing or the file cannot be written.
    int insertResource(const SharedPtr<__ISimpleIStream> &content, const char *name) override;
    int readResource(unsigned char *&, int &, const ImmutableString &) override { return kResultNotSupported; }
    int getResourceStream(SharedPtr<__ISimpleIStream> &out, const ImmutableString &location) override;
    int resolveResourceLocation(ImmutableString &out, const ImmutableString &location) override;
    int getEntityDependencies(std::vector<ImmutableString> &, SymbolID, int) override { return kResultNotSupported; }
    int putObjectData(const SharedPtr<ObjectRecord> &record, const SharedPtr<ByteVector> &data) override;
    int putObjectBytes(const SharedPtr<ObjectRecord> &record, void *data, int size, int payloadType) override;
    // Deletes the fragment and a resource file of the same name, if there is one. Inside a
    // branch of the book database the file stays until the branch is committed.
    int deleteObject(SymbolID id) override;
    // The fragment of the record (element_type and child properties) with the payload.
    virtual int putObject(const SharedPtr<ObjectRecord> &record, const SharedPtr<IPayload> &payload);
    // The fragment putObjectData stores, made without storing it (for the database's
    // putFragment, on whichever thread writes the database). A fragment out holds that
    // nothing else does (one stored before) is filled again.
    int makeObjectFragment(const SharedPtr<ObjectRecord> &record, const SharedPtr<ByteVector> &data,
                           SharedPtr<IFragment> &out);

    const char *getFolder();
    int getDBStorage(SharedPtr<IDBStorage> &out);
    // 1 for an empty database.
    int setDBStorage(const SharedPtr<IDBStorage> &database);
    int getSerializerSettings(SharedPtr<SerializerSettings> &out);
    int setSerializerSettings(ISymbolTable *symbolTable, IStringTable *stringTable, const char *text, bool binary);
    // The file of the resource (the folder "res" is made when missing): 1 without a database
    // location or for a name that is not one plain file name, 28 when the folder cannot be
    // checked or made.
    int getLocationForRawMedia(const char *name, std::string &out);

private:
    SharedPtr<IDBStorage> database();
    // The text of the symbol; false when it has none.
    bool symbolText(SymbolID id, std::string &out);
    // The fragment of the record with the payload (both given).
    int makeFragment(const SharedPtr<ObjectRecord> &record, const SharedPtr<IPayload> &payload,
                     SharedPtr<IFragment> &out);
    // Fills the fragment as the fragment of the record with the payload.
    int refillFragment(NoteFragment &fragment, const ObjectRecord &record, const SharedPtr<IPayload> &payload);
    // The file named by a stored path payload; false, with one logged line, for an absolute
    // path or one that leaves the database's folder.
    bool payloadFile(const SharedPtr<IPayload> &payload, const SharedPtr<IDBStorage> &db, std::string &out);
    // The database's folder with its links resolved, kept for as long as the database's
    // location stays the same; false when it cannot be resolved.
    bool canonicalLocation(const boost::filesystem::path &location, boost::filesystem::path &out);

    ImmutableString m_folder;
    SharedPtr<SerializerSettings> m_settings;
    SharedPtr<IDBStorage> m_database;
    boost::shared_mutex m_lock;
    std::mutex m_memberLock;
    boost::filesystem::path m_canonicalOf;
    boost::filesystem::path m_canonical;
};

// 0; 31 when memory is short.
QUORSDK_API int createOvrStorage(SharedPtr<IBookStorage> &out, const char *folder, const SharedPtr<IDBStorage> &database);
// The book storage of a book kept in a fragment database: createOvrStorage's result.
QUORSDK_API int openStorageForDatabase(SharedPtr<IBookStorage> &out, const char *folder,
                                       const SharedPtr<IDBStorage> &database);

}  // namespace quorsdk

#endif
