// The factory of a book's objects: new structures, sections, storylines, resources,
// navigation containers and auxiliary data named by fresh ids, navigation units, page
// templates, string tables and categorised metadata entries. Nothing it makes is
// registered with the object manager; callers do that.
#ifndef QUORSDK_OBJECTFACTORY_H
#define QUORSDK_OBJECTFACTORY_H

#include <mutex>
#include <string>

#include "PropertyValue.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IDigitalBook;
class IUlxId;
class IUlxObject;
class AuxiliaryData;
class IAuxiliaryData;
class IResource;
class IStructure;
class IConditionalLayout;
class IDocSection;
class IStoryLine;
class ICategorisedMetadatum;
class StringTable;
class INavigationContainer;
class INavigationUnit;
struct Position;

class QUORSDK_API IObjectFactory {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IObjectFactory() {}
    // A new structure named by a fresh id.
    virtual SharedPtr<IStructure> createStructure() = 0;
    // A new empty string table holding the caller's reference; null when memory is short.
    virtual StringTable *createStringTable() = 0;
    // A new page template over a structure without id; 0.
    virtual int createLayout(SharedPtr<IConditionalLayout> &out) = 0;
    // A new section or storyline named by a fresh id; 0.
    virtual int createDocSection(SharedPtr<IDocSection> &out) = 0;
    virtual int createStoryLine(SharedPtr<IStoryLine> &out) = 0;
    // A new resource with a fresh id as its resource_name and an empty property list; 0.
    virtual int createResource(SharedPtr<IResource> &out) = 0;
    // Stores the data in the book's storage under a fresh id's text, which becomes the
    // location: 0, or 1 (location untouched) when the storage cannot keep it.
    virtual int addResourceData(const SharedPtr<__ISimpleIStream> &data, std::string &location) = 0;
    // A new entry of the key (interned in the book's string table) with a copy of the value.
    virtual int createCategorisedMetadatum(SharedPtr<ICategorisedMetadatum> &out, const char *key,
                                           const PropertyValue &value) = 0;
    // New auxiliary data without owner, named by a fresh id.
    virtual int createAuxiliaryData(SharedPtr<IAuxiliaryData> &out) = 0;
    // New auxiliary data of the object, named by a fresh id that becomes the object's
    // auxiliary_data property: 0; 1 for a null object, 15 for an object without
    // properties (nothing is made then).
    virtual int attachAuxiliaryData(const SharedPtr<IUlxObject> &object, SharedPtr<IAuxiliaryData> &out) = 0;
    // A new navigation container of the type (its nav_type symbol), named by a fresh id: 0,
    // or the code of the id's making (out untouched).
    virtual int createNavigationContainer(SharedPtr<INavigationContainer> &out, SymbolID navType) = 0;
    // A new navigation unit with a copy of the target and no name; 0.
    virtual int createNavigationUnit(SharedPtr<INavigationUnit> &out, const Position &target) = 0;
    // 0 with a new id, named by a fresh 22-character symbol of the book.
    virtual int generateId(SharedPtr<IUlxId> &out) = 0;
};

class QUORSDK_API ObjectFactory : public IObjectFactory {
public:
    // The book is not owned.
    explicit ObjectFactory(IDigitalBook *book) : m_book(book) {}
    SharedPtr<IStructure> createStructure() override;
    StringTable *createStringTable() override;
    int createLayout(SharedPtr<IConditionalLayout> &out) override;
    int createDocSection(SharedPtr<IDocSection> &out) override;
    int createStoryLine(SharedPtr<IStoryLine> &out) override;
    int createResource(SharedPtr<IResource> &out) override;
    int addResourceData(const SharedPtr<__ISimpleIStream> &data, std::string &location) override;
    int createCategorisedMetadatum(SharedPtr<ICategorisedMetadatum> &out, const char *key,
                                   const PropertyValue &value) override;
    int createAuxiliaryData(SharedPtr<IAuxiliaryData> &out) override;
    int attachAuxiliaryData(const SharedPtr<IUlxObject> &object, SharedPtr<IAuxiliaryData> &out) override;
    int createNavigationContainer(SharedPtr<INavigationContainer> &out, SymbolID navType) override;
    int createNavigationUnit(SharedPtr<INavigationUnit> &out, const Position &target) override;
    int generateId(SharedPtr<IUlxId> &out) override;
    // New auxiliary data of the owner with the given id: 0, or 1 (out untouched) for id 0.
    int createAuxiliaryDataWithId(SymbolID auxiliaryId, SymbolID ownerId, SharedPtr<AuxiliaryData> &out);
    // The same with a fresh id, or with the owner's name followed by "-ad".
    int createAuxiliaryDataFor(SymbolID ownerId, SharedPtr<AuxiliaryData> &out, bool newId);
    IDigitalBook *getBook() const { return m_book; }

private:
    // The value of a fresh id (0 when the book has no symbol table).
    SymbolID newIdValue();

    IDigitalBook *m_book;
    // Taken only exclusively, around making an id: a plain mutex.
    std::mutex m_lock;
};

}  // namespace quorsdk

#endif
