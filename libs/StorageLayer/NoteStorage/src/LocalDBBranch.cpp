// Operations of the book database on the database as a whole: branches, transactions,
// vacuum and save-as.
#include <new>
#include <set>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <sqlite3.h>

#include "FileSystemUtils.h"
#include "LocalDBStorage.h"
#include "SDKLog.h"
#include "SqlStatements.h"
#include "StoragePaths.h"

namespace fs = boost::filesystem;

namespace quorsdk {

int LocalDBStorage::hasBranch(bool &out)
{
    out = false;
    if (!m_connection) return kDBFailure;
    const bool known = m_ownTransaction && !sqlite3_get_autocommit(m_connection);
    if (known && m_branchKnown >= 0) {
        out = m_branchKnown != 0;
        return 0;
    }
    StatementHandle handle;
    int rc = m_pool.checkOut(kQueryHasBranch, handle);
    if (rc != 0) return rc;
    rc = step(handle.get());
    if (rc == kDBRow) rc = 0, out = true;
    if (rc == 0 && known) m_branchKnown = out ? 1 : 0;
    return rc;
}

int LocalDBStorage::vacuum()
{
    if (!m_connection) return kDBFailure;
    return runQuery(kQueryVacuum);
}

int LocalDBStorage::createBranch()
{
    if (!m_connection) return kDBFailure;
    bool branch = false;
    int rc = hasBranch(branch);
    if (rc != 0) return rc;
    if (branch) return kDBBranchExists;

    bool outermost = false;
    m_branchKnown = -1;
    if ((rc = beginWrite(outermost)) != 0) return rc;
    sdkLog(0, __FILE__, __LINE__, "%s:gSqlCreateTempFragmentTableQuery :- %s\r", kLogInfo,
           gSqlCreateTempFragmentTableQuery);
    rc = execute(gSqlCreateTempFragmentTableQuery);
    if (rc == 0) {
        sdkLog(0, __FILE__, __LINE__, "%s:gSqlCreateTempFragmentPropertiesTableQuery :- %s\r", kLogInfo,
               gSqlCreateTempFragmentPropertiesTableQuery);
        rc = execute(gSqlCreateTempFragmentPropertiesTableQuery);
    }
    return endWrite(outermost, rc);
}

int LocalDBStorage::commitBranch()
{
    if (!m_connection) return kDBFailure;
    bool branch = false;
    int rc = hasBranch(branch);
    if (rc != 0) return rc;
    if (!branch) return kDBNoBranch;

    // Merge and removal of the branch tables commit together or not at all.
    static const int kMerge[] = {
        kQueryMergeWrites,     kQueryMergeDeletions,         kQueryMergeClearProperties,
        kQueryMergeProperties, kQueryMergeDeletedProperties, kQueryDropBranchFragments,
        kQueryDropBranchProperties,
    };
    bool outermost = false;
    m_branchKnown = -1;
    // The merge brings properties into the main table.
    m_propertiesKnown = 0;
    if ((rc = beginWrite(outermost)) != 0) return rc;
    std::vector<std::string> files;
    {
        StatementHandle handle;
        rc = m_pool.checkOut(kQueryBranchRemovedFiles, handle);
        if (rc == 0) rc = collectIds(handle.get(), files);
    }
    if (rc == 0) {
        for (int query : kMerge) {
            // Before the properties of rewritten fragments are cleared.
            if (query == kQueryMergeClearProperties && !m_name.empty()) {
                StatementHandle handle;
                rc = m_pool.checkOut(kQueryMergeClearAllProperties, handle);
                if (rc == 0) rc = bindText(handle.get(), 1, m_name.c_str());
                if (rc == 0) rc = runStatement(handle.get());
                if (rc != 0) break;
            }
            if ((rc = runQuery(query)) != 0) break;
        }
    }
    if ((rc = endWrite(outermost, rc)) != 0) return rc;
    if (outermost) {
        removeFiles(files);
    } else {
        try {
            m_filesAfterCommit.insert(m_filesAfterCommit.end(), files.begin(), files.end());
        } catch (const std::bad_alloc &) {
            // The files stay: nothing of the book is lost.
        }
    }
    return 0;
}

void LocalDBStorage::removeFiles(const std::vector<std::string> &files)
{
    fs::path location = getLocation();
    for (const std::string &text : files) {
        // Only files below the book's folder.
        if (location.empty() || !storagepaths::isSafeRelativePath(text)) continue;
        fs::path file = location / storagepaths::systemPath(text);
        boost::system::error_code ec;
        if (fs::is_regular_file(file, ec) && fs::remove(file, ec))
            sdkLog(0, __FILE__, __LINE__, "%s:Deleting External Resource File :%s\r", kLogInfo, file.string().c_str());
    }
}

int LocalDBStorage::dropBranch()
{
    if (!m_connection) return kDBFailure;
    bool outermost = false;
    m_branchKnown = -1;
    int rc = beginWrite(outermost);
    if (rc != 0) return rc;
    rc = runQuery(kQueryDropBranchFragments);
    if (rc == 0) rc = runQuery(kQueryDropBranchProperties);
    return endWrite(outermost, rc);
}

int LocalDBStorage::hasPendingChanges(bool &out)
{
    out = false;
    bool branch = false;
    int rc = hasBranch(branch);
    if (rc != 0 || !branch) return rc;
    StatementHandle handle;
    if ((rc = m_pool.checkOut(kQueryHasPendingChanges, handle)) != 0) return rc;
    rc = step(handle.get());
    if (rc == kDBRow) {
        out = sqlite3_column_int(handle.get(), 0) != 0;
        return 0;
    }
    return rc;
}

// ---- transactions

int LocalDBStorage::beginTransaction()
{
    if (!m_connection) return kDBFailure;
    if (!sqlite3_get_autocommit(m_connection)) return kDBNotSupported;
    m_filesAfterCommit.clear();
    // Each fragment's savepoint keeps the earlier bytes of the pages it changes in a
    // sub-journal: in memory (emptied at each release) instead of a temporary file that
    // took two writes per page. Set before the transaction begins, which is when SQLite reads it.
    m_tempStore = pragmaValue("temp_store");
    if (m_tempStore != 2) execute("PRAGMA temp_store = MEMORY");
    int rc = runQuery(kQueryBegin);
    if (rc != 0) {
        if (m_tempStore != 2) execute(("PRAGMA temp_store = " + std::to_string(m_tempStore)).c_str());
        return rc;
    }
    m_ownTransaction = true;
    m_branchKnown = -1;
    m_batch = false;
    m_batchPaths.clear();
    m_propertiesKnown = -1;
    m_propertyIds.clear();
    // A save writes every page it touches once, at the commit, instead of spilling pages to
    // the file and writing them again whenever the default cache of 2 MiB is full.
    m_cacheSize = pragmaValue("cache_size");
    if (m_cacheSize != 0 && m_cacheSize > -kTransactionCacheKiB)
        execute(("PRAGMA cache_size = " + std::to_string(-kTransactionCacheKiB)).c_str());
    return 0;
}

int LocalDBStorage::pragmaValue(const char *name)
{
    sqlite3_stmt *statement = nullptr;
    int value = 0;
    if (sqlite3_prepare_v2(m_connection, ("PRAGMA " + std::string(name)).c_str(), -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

int LocalDBStorage::beginBatchTransaction()
{
    int rc = beginTransaction();
    if (rc == 0) m_batch = true;
    return rc;
}

void LocalDBStorage::restorePaths(std::vector<SharedPtr<IFragment>> &paths)
{
    std::vector<SharedPtr<IFragment>> taken;
    taken.swap(paths);
    for (const SharedPtr<IFragment> &fragment : taken) {
        int rc = putFragment(fragment);
        if (rc != 0)
            sdkLog(0, __FILE__, __LINE__, "%s:the row of resource file %s could not be written again: %d\r", kLogError,
                   fragment->getId(), rc);
    }
}

void LocalDBStorage::endOwnTransaction()
{
    if (!m_ownTransaction) return;
    m_batchFragmentStatement.reset();
    m_batchPropertyStatement.reset();
    m_ownTransaction = false;
    m_branchKnown = -1;
    m_batch = false;
    m_propertiesKnown = -1;
    m_propertyIds.clear();
    // Lowering the size frees the cached pages above it.
    if (m_connection && m_cacheSize != 0 && m_cacheSize > -kTransactionCacheKiB)
        execute(("PRAGMA cache_size = " + std::to_string(m_cacheSize)).c_str());
    if (m_connection && m_tempStore != 2 && sqlite3_get_autocommit(m_connection))
        execute(("PRAGMA temp_store = " + std::to_string(m_tempStore)).c_str());
}

int LocalDBStorage::commitTransaction()
{
    if (!m_connection) return kDBFailure;
    int rc = runQuery(kQueryCommit);
    // A commit that could not finish would leave the edits in an open transaction that
    // later dies with the connection: end it now and tell the caller.
    if (rc != 0 && m_connection && !sqlite3_get_autocommit(m_connection)) runQuery(kQueryRollback);
    endOwnTransaction();
    std::vector<SharedPtr<IFragment>> paths;
    paths.swap(m_batchPaths);
    if (rc != 0) restorePaths(paths);
    std::vector<std::string> files;
    files.swap(m_filesAfterCommit);
    if (rc == 0) removeFiles(files);
    return rc;
}

int LocalDBStorage::rollbackTransaction()
{
    if (!m_connection) return kDBFailure;
    m_filesAfterCommit.clear();
    int rc = runQuery(kQueryRollback);
    endOwnTransaction();
    std::vector<SharedPtr<IFragment>> paths;
    paths.swap(m_batchPaths);
    restorePaths(paths);
    return rc;
}

// ---- save-as

namespace {

fs::path folderOf(const fs::path &file)
{
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

bool sameFile(const fs::path &a, const fs::path &b)
{
    boost::system::error_code ec;
    bool same = fs::equivalent(a.empty() ? fs::path(".") : a, b.empty() ? fs::path(".") : b, ec);
    return !ec && same;
}

}  // namespace

int LocalDBStorage::saveAs(SharedPtr<IDBStorage> &target)
{
    if (!target) return kDBFailure;
    if (target->type() != kLocalSqlLiteDB) return kDBNotDatabase;
    LocalDBStorage *other = dynamic_cast<LocalDBStorage *>(target.get());
    if (!other) return kDBNotDatabase;
    if (!m_connection) return kDBFailure;

    fs::path here = getLocation();
    fs::path there = other->getLocation();
    // The same file also when this one's folder was renamed since it was opened.
    if (other == this || sameFile(here, there) || sameFile(fs::path(m_path), fs::path(other->m_path)) ||
        isOpenedFile(other->m_path))
        return 0;
    // Closing a connection rolls its open transaction back: the copy would miss those edits
    // and this book would lose them.
    if (!sqlite3_get_autocommit(m_connection) || (other->m_connection && !sqlite3_get_autocommit(other->m_connection)))
        return kDBNotSupported;

    DBStorageConfig targetConfig;
    int rc = other->getConfig(targetConfig);
    if (rc != 0) return rc;
    bool hadBranch = false;
    if ((rc = hasBranch(hadBranch)) != 0) return rc;

    // The resource files: path payloads name files below this folder. An absolute stored path,
    // or one that would leave the folder (also through a symbolic link), is neither copied nor
    // read.
    std::vector<std::string> ids;
    if ((rc = getFragmentIdsByPayloadType("path", ids)) != 0) return rc;
    std::vector<fs::path> resources;
    fs::path root;
    const bool resolved = ids.empty() || storagepaths::canonicalFolder(here, root);
    for (const std::string &id : ids) {
        SharedPtr<IFragment> fragment;
        if ((rc = getFragment(id.c_str(), fragment)) != 0) return rc;
        SharedPtr<IPayload> payload;
        fragment->getPayload(payload);
        if (!payload || payload->getSize() <= 0) continue;
        std::string text(reinterpret_cast<const char *>(payload->getData()), static_cast<std::size_t>(payload->getSize()));
        fs::path inside;
        if (!resolved || !storagepaths::fileInside(here, root, text, inside)) continue;
        fs::path path = storagepaths::systemPath(text);
        try {
            resources.push_back(path);
        } catch (const std::bad_alloc &) {
            return kDBNoMemory;
        }
    }

    if ((rc = close()) != 0) {
        reopen();
        return rc;
    }
    std::string targetPath = other->m_path;
    std::string targetName = other->m_name;
    // A target made only to receive the copy has no file yet, and gets none on failure.
    const bool targetWasOpen = other->isOpen();
    if ((rc = other->close()) != 0) {
        other->reopen();
        reopen();
        return rc;
    }

    // The resources and the database are copied, the database beside its target, and go to
    // the disk together; the resources' names follow. Only then does the database take the
    // target's name (a failed copy leaves the target as it was), and its folder's entries
    // reach the disk before this answers.
    bool copied = true;
    std::set<fs::path> folders;
    FileSystemUtils::DiskCopies copies;
    for (const fs::path &resource : resources) {
        fs::path folder = (there / resource).parent_path();
        boost::system::error_code ec;
        fs::create_directories(folder, ec);
        if (!fs::is_regular_file(here / resource, ec) ||
            copies.add((here / resource).c_str(), (folder / resource.filename()).c_str()) != 0) {
            copied = false;
            break;
        }
        // Each folder down to the file may be new, its entry in the one above with it.
        for (fs::path made = folder; made != there && made.native().size() > there.native().size();
             made = made.parent_path())
            folders.insert(made);
    }
    const fs::path temporary = storagepaths::temporaryBeside(fs::path(targetPath));
    if (copied) copied = copies.add(m_path.c_str(), temporary.c_str()) == 0 && copies.finish() == 0;
    for (const fs::path &folder : folders)
        if (copied && folder != folderOf(fs::path(targetPath))) copied = FileSystemUtils::syncToDisk(folder.c_str(), true) == 0;
    copied = storagepaths::replaceWith(temporary, fs::path(targetPath), copied);
    if (!copied) {
        if (targetWasOpen) other->reopen();
        reopen();
        return kDBIOError;
    }

    target.reset();
    if ((rc = openLocalDBStorage(target, targetPath, targetName, targetConfig)) != 0) {
        reopen();
        return rc;
    }

    // This book's own file goes back to its last committed state; this object stays closed.
    // Without a branch it is there already: closed with no transaction open.
    if (!hadBranch) return 0;
    SharedPtr<IDBStorage> own;
    rc = openLocalDBStorage(own, m_path, m_name, m_config);
    if (rc == 0) rc = own->dropBranch();
    return rc;
}

}  // namespace quorsdk
