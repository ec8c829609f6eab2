// Clean-up of a book kept in a fragment database: the fragments that no reading-order
// section reaches are reported, and those that no root depends on are deleted.
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "BookContent.h"
#include "DigitalBook.h"
#include "IBookStorage.h"
#include "IDBStorage.h"
#include "IMetadata.h"
#include "IReadingOrder.h"
#include "SDKLog.h"
#include "SDKResult.h"
#include "StorageCapability.h"
#include "SymbolTable.h"

namespace quorsdk {

namespace {

// These entities concern the whole book and not one section, so they are kept whether or not a
// reference leads to them. findOrphans matches them by symbol, markReachable by name.
const SymbolID kWholeBookEntities[] = {kSym_document_data, kSym_book_metadata, kSym_book_navigation};

}  // namespace

// Appends to out without clearing it. Zero ids are dropped but repeats stay, so a section used by
// two reading orders is listed twice; the callers gather the results in sets.
int DigitalBook::readingOrderSections(std::vector<int32_t> &out)
{
    if (!m_content) return kResultMissingArgument;
    // Every reading order is a root, not only the default one.
    Vector<std::pair<int32_t, SharedPtr<IReadingOrder>>> orders = m_content->getReadingOrders();
    // With no listed orders the default one is the only source of roots. A failure to get it is
    // returned, so that it can't pass for a book without sections.
    if (orders.empty()) {
        SharedPtr<IReadingOrder> order;
        int rc = m_content->getDefaultReadingOrder(order);
        if (rc != 0) return rc;
        orders.emplace_back(static_cast<int32_t>(kSym_default), order);
    }
    for (const auto &entry : orders) {
        const SharedPtr<IReadingOrder> &order = entry.second;
        for (int32_t i = 0, count = order ? order->getSectionCount() : 0; i < count; ++i) {
            int32_t section = order->getSectionAt(i);
            if (section != 0) out.push_back(section);
        }
    }
    return 0;
}

// Only reports and deletes nothing. The cover image and extra roots that markReachable adds are
// not roots here, so a fragment counted as an orphan may still be kept by collectGarbage.
int DigitalBook::findOrphans(int32_t &count)
{
    count = 0;
    SharedPtr<IDBStorage> db = database();
    if (!db) return kResultMissingArgument;
    try {
        std::vector<std::string> stored;
        int rc = db->getAllFragmentIds(stored);
        if (rc != 0) return mapStorageError(rc);
        SharedPtr<IBookContent> content;
        if ((rc = getBookContent(content)) != 0) return rc;

        std::set<int32_t> reached(std::begin(kWholeBookEntities), std::end(kWholeBookEntities));
        std::vector<int32_t> sections;
        if ((rc = readingOrderSections(sections)) != 0) return rc;
        reached.insert(sections.begin(), sections.end());
        for (int32_t section : sections) {
            // Each section is walked with a fresh map, so fragments shared by sections are visited
            // again and merged in the reached set.
            VisitedObjectMap visited;
            if ((rc = collectReferences(visited, SharedPtr<UlxObjectInfo>(new UlxObjectInfo(section, kSym_section)))) != 0)
                return rc;
            for (const VisitedObjectMap::value_type &entry : visited) reached.insert(entry.first.first);
        }

        std::set<std::string> orphans;
        for (const std::string &id : stored) {
            // Stored ids are text while reached holds symbols. An id without a symbol gives 0 and
            // counts as an orphan, and without a symbol table every stored id does.
            SymbolID symbol = m_symbolTable ? m_symbolTable->findSymbol(id.c_str(), static_cast<int32_t>(id.size())) : 0;
            if (symbol != 0 && reached.count(static_cast<int32_t>(symbol))) continue;
            sdkLog(0, __FILE__, __LINE__, "%s:Orphan Object with id %s\r", kLogWarn, id.c_str());
            orphans.insert(id);
        }
        // Set only here, so each failing return leaves the count at 0.
        count = static_cast<int32_t>(orphans.size());
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    return 0;
}

// Marks first, then deletes whatever was not marked. A failure in marking returns before anything
// is deleted, because an incomplete keep set would make needed fragments look unused.
int DigitalBook::collectGarbage(const std::set<std::string> &extraRoots)
{
    SharedPtr<IDBStorage> db = database();
    if (!db) return kResultMissingArgument;
    if (db->type() != kLocalSqlLiteDB) return kResultNotSupported;
    if (!isClean()) {
        sdkLog(0, __FILE__, __LINE__, "%s:Unable to perform garbage collection due to isClean : %d\r", kLogError, 0);
        return kResultMissingArgument;
    }
    // No write of this book runs while fragments are deleted.
    std::unique_lock<boost::shared_mutex> lock(m_writeLock);
    std::set<std::string> keep;
    int rc = markReachable(extraRoots, keep);
    if (rc != 0) return rc;
    return deleteUnreachable(keep);
}

// Fills keep step by step, so after an error it is only partly filled and must not be used for
// deletion.
int DigitalBook::markReachable(const std::set<std::string> &extraRoots, std::set<std::string> &keep)
{
    SharedPtr<IDBStorage> db = database();
    if (!db) return kResultMissingArgument;
    try {
        for (SymbolID entity : kWholeBookEntities) {
            std::string name;
            if (symbolText(entity, name)) keep.insert(name);
        }
        // Without the metadata or the reading orders the roots are not known: nothing may
        // be deleted then.
        SharedPtr<IMetadata> metadata;
        int rc = getMetadata(metadata);
        if (rc != 0) return rc;
        // A zero result from getMetadata is not enough: the recorded load result must be zero too,
        // or the cover root could be missed.
        if (m_metadataLoadResult != 0) return m_metadataLoadResult;
        SharedPtr<IBookContent> content;
        if ((rc = getBookContent(content)) != 0) return rc;
        if (!m_content) return kResultMissingArgument;
        rc = m_content->documentDataLoadResult();
        // A book without document data may go on; any other load failure stops the marking.
        if (rc != 0 && rc != kResultNotFound) return rc;

        std::set<std::string> roots(extraRoots);
        std::string name;
        if (symbolText(coverImageId(metadata), name)) roots.insert(name);
        std::vector<int32_t> sections;
        if ((rc = readingOrderSections(sections)) != 0) return rc;
        for (int32_t section : sections)
            if (symbolText(static_cast<SymbolID>(section), name)) roots.insert(name);

        for (const std::string &root : roots) {
            std::vector<std::string> closure;
            // One failed lookup ends the marking, since the fragments below that root would
            // otherwise be missing from keep.
            if ((rc = db->getDependencies(root.c_str(), kRelationChild, closure)) != 0) return mapStorageError(rc);
            keep.insert(closure.begin(), closure.end());
        }
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    return 0;
}

// A failed delete does not stop the others. The first error is the one returned: results 0, 5, 7
// give 5.
int DigitalBook::deleteUnreachable(const std::set<std::string> &keep)
{
    SharedPtr<IDBStorage> db = database();
    if (!db || !m_storage || !m_symbolTable) return kResultMissingArgument;
    std::set<std::string> stored;
    try {
        std::vector<std::string> ids;
        int rc = db->getAllFragmentIds(ids);
        if (rc != 0) return mapStorageError(rc);
        // The set removes repeated ids, so each fragment is handled once.
        stored.insert(ids.begin(), ids.end());
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    }
    const char *databaseName = db->getName();
    int first = 0;
    for (const std::string &id : stored) {
        if (keep.count(id)) continue;
        int rc;
        // The database reads its own name as "every fragment".
        if (databaseName && id == databaseName) {
            sdkLog(0, __FILE__, __LINE__, "%s:Fragment %s has the database's name and is not deleted\r", kLogError,
                   id.c_str());
            rc = kResultStorageFailure;
        } else {
            // deleteObject takes a symbol, so an id that has none yet is added to the table;
            // findOrphans only looks symbols up.
            SymbolID symbol = m_symbolTable->addSymbol(id.c_str(), static_cast<int32_t>(id.size()));
            rc = symbol != 0 ? m_storage->deleteObject(symbol) : kResultStorageFailure;
        }
        if (rc != 0 && first == 0) first = rc;
    }
    return first;
}

}  // namespace quorsdk
