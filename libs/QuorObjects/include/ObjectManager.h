// The register of a book's live objects by id, for a book kept in a fragment database.
// Objects enter it when registered and leave it when unregistered or purged; it holds
// them strongly.
#ifndef QUORSDK_OBJECTMANAGER_H
#define QUORSDK_OBJECTMANAGER_H

#include <shared_mutex>
#include <unordered_map>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IDigitalBook;
class IUlxObject;

class QUORSDK_API ObjectManager {
public:
    QUORSDK_DECLARE_ALLOCATION
    typedef std::unordered_map<SymbolID, SharedPtr<IUlxObject>> ObjectMap;

    // The registered entries, with the manager's lock held shared while the view lives.
    class ReadView {
    public:
        explicit ReadView(const ObjectManager &manager) : m_lock(manager.m_lock), m_objects(manager.m_objects) {}
        const ObjectMap &objects() const { return m_objects; }

    private:
        std::shared_lock<std::shared_mutex> m_lock;
        const ObjectMap &m_objects;
    };

    // The book is not owned.
    explicit ObjectManager(IDigitalBook *book = nullptr) : m_book(book) {}
    virtual ~ObjectManager() {}
    ObjectManager(const ObjectManager &) = delete;
    ObjectManager &operator=(const ObjectManager &) = delete;

    // 0 with the stored pointer (possibly empty); 13 with out untouched when the id has no
    // entry.
    int findObject(SymbolID id, SharedPtr<IUlxObject> &out) const;
    // Inserts or replaces the entry of the id; 0.
    int addObject(SymbolID id, const SharedPtr<IUlxObject> &object);
    // 0 when an entry was erased, 13 when there was none.
    int removeObject(SymbolID id);
    // Mode 0 erases everything; mode 1 the empty and clean entries; any other mode the
    // empty entries. 0.
    int purge(int mode);
    // Reads every registered object's id.
    void dumpObjects() const;
    // No registered object is dirty or deleted.
    bool checkAllObjects() const;
    SharedPtr<ReadView> getReadView() const;
    std::size_t size() const;
    IDigitalBook *getBook() const { return m_book; }

private:
    IDigitalBook *m_book;
    ObjectMap m_objects;
    // A reader-writer lock without the condition variables of Boost's: look-ups and
    // changes here are many and short.
    mutable std::shared_mutex m_lock;
};

}  // namespace quorsdk

#endif
