// An opened book: its storage, tables and per-book services, its folder, containers,
// observers, objects and edit transactions. Operations a book does not offer answer 15.
#ifndef QUORSDK_IDIGITALBOOK_H
#define QUORSDK_IDIGITALBOOK_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "StringTable.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IBookContent;
class ICategorisedMetadata;
class IClientVersionProvider;
class IContentFeatures;
class IDBStorage;
class IUlxObject;
class IMetadata;
class IBookNavigationInfo;
class IBookNotifier;
class IBookPositionInfo;
class IBookStorage;
class IObjectFactory;
class ObjectManager;
class ISymbolTable;
class IStringTable;
struct Position;

class QUORSDK_API IDigitalBook {
public:
    QUORSDK_DECLARE_ALLOCATION
    // Inline, as the other members: the property lists use this interface without linking
    // its library.
    virtual ~IDigitalBook() {}
    // 0 with the metadata, parsed on first use (an empty one when the book has none); 18
    // with out empty when a content feature of the book is not supported by the client.
    virtual int getMetadata(SharedPtr<IMetadata> &out) { (void)out; return 15; }
    // 0 with the category of that name, created empty when the book has none.
    virtual int getCategorisedMetadata(const char *name, SharedPtr<ICategorisedMetadata> &out)
    {
        (void)name;
        (void)out;
        return 15;
    }
    // Adds a reading order to the content (name, title, section ids in order).
    virtual int addReadingOrder(SymbolID name, const ImmutableString &title, const Vector<int32_t> &sections)
    {
        (void)name;
        (void)title;
        (void)sections;
        return 15;
    }
    // Registers the resource under the search path (and its lower-case form) in the
    // content's path table.
    virtual int addResourcePath(const char *path, int32_t resourceId)
    {
        (void)path;
        (void)resourceId;
        return 15;
    }
    // The client's features, the feature namespaces to check and the client's version
    // provider; replaces the three. 0.
    virtual int setClientCapabilities(const SharedPtr<IContentFeatures> &features,
                                      const Vector<ImmutableString> &namespaces,
                                      const SharedPtr<IClientVersionProvider> &provider)
    {
        (void)features;
        (void)namespaces;
        (void)provider;
        return 15;
    }
    // The client's version provider; empty when none was given.
    virtual SharedPtr<IClientVersionProvider> getClientVersionProvider() { return SharedPtr<IClientVersionProvider>(); }
    // 0 with the book's storage; 1 with out untouched when the book has none.
    virtual int getBookStorage(SharedPtr<IBookStorage> &out) = 0;
    // 0 with the shared content (loaded on first use); 18 when it cannot be loaded. Out is
    // empty when there is none.
    virtual int getBookContent(SharedPtr<IBookContent> &out) = 0;
    // 0 with the position info; 1 (out untouched) when the book has none.
    virtual int getBookPositionInfo(SharedPtr<IBookPositionInfo> &out) { (void)out; return 15; }
    // 0 with the navigation info, initialised on the first call; 1 when the book has none.
    virtual int getBookNavigationInfo(SharedPtr<IBookNavigationInfo> &out) { (void)out; return 15; }
    // The book's symbol table, owned by the book.
    virtual ISymbolTable *getSymbolTable() = 0;
    // The book's string table, owned by the book.
    virtual IStringTable *getStringTable() = 0;
    // Locations and position ids ("pids"), answered by the book's position info; 1 when
    // the book has none. Location numbers start at 1.
    virtual int getLocation(uint32_t location, Position &out)
    {
        (void)location;
        (void)out;
        return 15;
    }
    virtual int getLocationForPosition(const Position &position, uint32_t &out)
    {
        (void)position;
        (void)out;
        return 15;
    }
    virtual int getLocationCount(uint32_t &out) { (void)out; return 15; }
    virtual int getPositionFromPid(uint32_t pid, Position &out)
    {
        (void)pid;
        (void)out;
        return 15;
    }
    virtual int getPidFromPosition(const Position &position, uint32_t &out)
    {
        (void)position;
        (void)out;
        return 15;
    }
    virtual int getMaxPid(uint32_t &out) { (void)out; return 15; }
    // The location the section starts in; 1 when it is not recorded (or there is no
    // position info).
    virtual uint32_t getPositionIdEntry(uint32_t sectionId) { (void)sectionId; return 1; }
    // The folder (backslash-separated) and the file name of a book file; empty otherwise.
    virtual const char *getBookFolder() { return ""; }
    virtual const char *getBookFileName() { return ""; }
    // The relative path joined to the book folder in out (2048 bytes); null when it does
    // not fit.
    virtual const char *resolvePath(char *out, const char *relativePath)
    {
        (void)out;
        (void)relativePath;
        return nullptr;
    }
    // Attaches a further container and tells the observers of event 0 the result.
    virtual int attachContainer(const char *path) { (void)path; return 15; }
    // 0 when a container of that name is attached; 1 for a null name.
    virtual int isContainerAttached(const char *name) { (void)name; return 15; }
    // The container entity map's answer for the entity and relation.
    virtual int queryEntityMap(std::vector<ImmutableString> &out, SymbolID entityId, int relation)
    {
        (void)out;
        (void)entityId;
        (void)relation;
        return 15;
    }
    // The container that holds the resource's location: 0, or 1 when the resource, its
    // location or the container is not found.
    virtual int getResourceContainerName(ImmutableString &out, SymbolID resourceId)
    {
        (void)out;
        (void)resourceId;
        return 15;
    }
    virtual int getObjectFactory(SharedPtr<IObjectFactory> &out) { (void)out; return 15; }
    // 0 with the notifier; 1 when the book has none.
    virtual int getBookNotifier(SharedPtr<IBookNotifier> &out) { (void)out; return 15; }
    // 0 with the object manager of an editable book; 1 (out untouched) without one.
    virtual int getObjectManager(SharedPtr<ObjectManager> &out) { (void)out; return 1; }
    virtual int purgeObjects(int mode) { (void)mode; return 15; }
    virtual void dumpObjects() {}
    // No changed object waits to be written and no edit transaction is open.
    virtual bool isClean() { return true; }
    // Edit transactions of a book kept in a fragment database (19 for other books).
    virtual int beginTransaction() { return 19; }
    virtual int rollback() { return 19; }
    virtual bool supportsTransactions() { return false; }
    // 33 when the book meets the container schema, 34 when not.
    virtual int validate(int unused) { (void)unused; return 15; }

    // Writing a book kept in a fragment database (1 for other books). flush writes the
    // changed objects; commit first ends an open edit transaction and afterwards forgets
    // every registered object.
    virtual int flush(bool binary) { (void)binary; return 15; }
    virtual int commit(bool binary) { (void)binary; return 15; }
    // The book reachable from its default reading order and cover image as one Ion text
    // file, resources copied into the folder "resource" beside it on request.
    virtual int serialize(const char *path, bool copyResources)
    {
        (void)path;
        (void)copyResources;
        return 15;
    }
    // The number of stored fragments that no reading-order section reaches (each logged).
    virtual int findOrphans(int32_t &count) { (void)count; return 15; }
    // Deletes the stored fragments that neither the book's roots nor the extra root names
    // depend on; only on a clean book (1 otherwise).
    virtual int collectGarbage(const std::set<std::string> &extraRoots) { (void)extraRoots; return 15; }
    // Registers the object as deleted, with every object it reaches when recursive; the
    // next write deletes their fragments.
    virtual int markDeleted(const SharedPtr<IUlxObject> &object, bool recursive)
    {
        (void)object;
        (void)recursive;
        return 15;
    }
    // Copies the book's database to the target and goes on with the copy (19 for a book
    // that is not kept in one).
    virtual int relocateDatabase(const SharedPtr<IDBStorage> &target) { (void)target; return 19; }
};

}  // namespace quorsdk

#endif
