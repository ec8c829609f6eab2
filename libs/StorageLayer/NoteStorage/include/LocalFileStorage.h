// The fragment storage that keeps every fragment in a file of its own inside the storage
// folder: one byte of payload type, then the payload bytes. Ids may name sub-folders
// ("x/y" is the file y in the folder x). The index file "notes" lists the known ids.
// Properties are not stored. Not locked: callers serialise writers.
#ifndef QUORSDK_LOCALFILESTORAGE_H
#define QUORSDK_LOCALFILESTORAGE_H

#include <set>
#include <string>

#include "IDBStorage.h"
#include "ion_types.h"

namespace quorsdk {

class IStringTable;

class QUORSDK_API LocalFileStorage : public IDBStorage {
public:
    LocalFileStorage(const std::string &folder, const std::string &name);
    ~LocalFileStorage() override;
    LocalFileStorage(const LocalFileStorage &) = delete;
    LocalFileStorage &operator=(const LocalFileStorage &) = delete;

    const char *getName() override;
    // 3 for a missing, empty or unreadable file and for an id that is not a relative path of
    // normal parts.
    int getFragment(const char *id, SharedPtr<IFragment> &out) override;
    // 3 when the folder is missing, the id is not a relative path of normal parts or the file
    // cannot be made; 7 when the bytes cannot all be written (the previous file then stays).
    int putFragment(const SharedPtr<IFragment> &fragment) override;
    // The storage's own name deletes the whole book: the folder when it is named after the
    // storage, else only the known fragments' files and the index (7 when one stays).
    int deleteFragment(const char *id) override;
    int getAllFragmentIds(std::vector<std::string> &out) override;
    boost::filesystem::path getLocation() override;
    int type() override { return kLocalFileStorage; }
    // Writes the id set to "notes" as an Ion text list of strings: 0, an Ion writer code, or
    // 7 when the file cannot be written.
    int saveIndex() override;

    // Reads "notes" into an empty id set: 0 (also when the set already has ids), 7 when the
    // file does not open or cannot be read.
    int loadIndex();

private:
    bool ownsFolder() const;
    int deleteBook();
    // Empty for an id that is not a relative path of normal parts.
    boost::filesystem::path fragmentPath(const char *id);

    std::string m_folder;
    std::string m_name;
    std::set<std::string> m_ids;
    ION_SYMBOL_TABLE *m_symbolTable;
    IStringTable *m_stringTable;
};

}  // namespace quorsdk

#endif
