/*
 * Creates the objects of one book and gives many of them a fresh id symbol. Each id starts as a
 * random name added to the book's symbol table; one path wraps the symbol in an id object and the
 * other returns the bare value. Both take the same lock, while the creating methods build their
 * objects outside it. Auxiliary data goes through a chain of helpers that ends in one method,
 * which refuses id 0. Results come back through an out parameter with 0 for success, or directly
 * as the return value.
 */
#include "ObjectFactory.h"

#include <mutex>
#include <new>
#include <string>

#include <boost/make_shared.hpp>

#include "AuxiliaryData.h"
#include "BookMetadata.h"
#include "DocSection.h"
#include "IBookStorage.h"
#include "IDigitalBook.h"
#include "Navigation.h"
#include "PageLayouts.h"
#include "PropertyList.h"
#include "Resource.h"
#include "StoryLine.h"
#include "StringTable.h"
#include "Structure.h"
#include "SymbolTable.h"
#include "UlxId.h"

namespace quorsdk {

namespace {

// A new random name made a symbol of the book (0 without a symbol table).
SymbolID newIdSymbol(IDigitalBook *book)
{
    char name[kIdNameLength];
    generateIdName(name);
    ISymbolTable *symbols = book ? book->getSymbolTable() : nullptr;
    return symbols ? symbols->addSymbol(name, kIdNameLength) : 0;
}

}  // namespace

// Succeeds even without a book or symbol table: the caller then gets an id object holding symbol
// 0, so a return of 0 does not prove that the id is usable.
int ObjectFactory::generateId(SharedPtr<IUlxId> &out)
{
    std::lock_guard<std::mutex> lock(m_lock);
    out = SharedPtr<IUlxId>(new UlxIdBase(newIdSymbol(m_book), m_book));
    return 0;
}

// The value alone: no id object is made for it.
SymbolID ObjectFactory::newIdValue()
{
    // The mutex is not recursive, so a method that already holds m_lock must call newIdSymbol
    // directly instead of this one.
    std::lock_guard<std::mutex> lock(m_lock);
    return newIdSymbol(m_book);
}

SharedPtr<IStructure> ObjectFactory::createStructure()
{
    return SharedPtr<IStructure>(boost::make_shared<Structure>(m_book, newIdValue()));
}

StringTable *ObjectFactory::createStringTable()
{
    return StringTable::create();
}

// No id is drawn here; the layout builds its inner structure with id 0.
int ObjectFactory::createLayout(SharedPtr<IConditionalLayout> &out)
{
    out = SharedPtr<IConditionalLayout>(new LayoutImpl(m_book));
    return 0;
}

// Id 0 is not checked, so a book without a symbol table still yields a section, with id 0.
// createStoryLine and createStructure behave the same way.
int ObjectFactory::createDocSection(SharedPtr<IDocSection> &out)
{
    out = SharedPtr<IDocSection>(new DocSection(m_book, newIdValue()));
    return 0;
}

int ObjectFactory::createStoryLine(SharedPtr<IStoryLine> &out)
{
    out = SharedPtr<IStoryLine>(new StoryLine(m_book, newIdValue()));
    return 0;
}

int ObjectFactory::createResource(SharedPtr<IResource> &out)
{
    SymbolID value = newIdValue();
    out = SharedPtr<IResource>(new Resource(value, __PropertyList::create(m_book), m_book));
    return 0;
}

// Stores the data under a freshly generated id name and hands that name back as the location. The
// location is written only after the storage has accepted the data, so on a return of 1 the
// caller's string is unchanged.
int ObjectFactory::addResourceData(const SharedPtr<__ISimpleIStream> &data, std::string &location)
{
    SharedPtr<IUlxId> id;
    generateId(id);
    std::string name = id ? id->toString() : std::string();
    SharedPtr<IBookStorage> storage;
    if (!m_book || m_book->getBookStorage(storage) != 0 || !storage || name.empty()) return 1;
    // Storages that cannot keep resources (book files) answer 19.
    if (storage->insertResource(data, name.c_str()) != 0) return 1;
    location = name;
    return 0;
}

int ObjectFactory::createCategorisedMetadatum(SharedPtr<ICategorisedMetadatum> &out, const char *key,
                                              const PropertyValue &value)
{
    SharedPtr<__Metadatum> record(new __Metadatum());
    record->value = value;
    IStringTable *strings = m_book ? m_book->getStringTable() : nullptr;
    // Without a string table or a key the record keeps the key it was constructed with, and the
    // call still returns 0.
    if (strings && key) strings->internString(record->key, key, -1);
    out = SharedPtr<ICategorisedMetadatum>(new CategorisedMetadatum(record));
    return 0;
}

// Id 0 is turned into error 1 here. This is where a missing symbol table shows up for auxiliary
// data, because newIdValue itself reports no failure.
int ObjectFactory::createAuxiliaryDataWithId(SymbolID auxiliaryId, SymbolID ownerId, SharedPtr<AuxiliaryData> &out)
{
    if (auxiliaryId == 0) return 1;
    SharedPtr<AuxiliaryData> data(new AuxiliaryData(m_book, ownerId));
    data->setId(SharedPtr<IUlxId>(new UlxIdBase(auxiliaryId, m_book)));
    out = data;
    return 0;
}

// With newId set, a new symbol is drawn; otherwise the id is looked up from the owner. A 0 from
// either source fails in createAuxiliaryDataWithId.
int ObjectFactory::createAuxiliaryDataFor(SymbolID ownerId, SharedPtr<AuxiliaryData> &out, bool newId)
{
    SymbolID auxiliaryId = newId ? newIdValue() : getAuxiliaryDataId(ownerId, m_book);
    return createAuxiliaryDataWithId(auxiliaryId, ownerId, out);
}

int ObjectFactory::createAuxiliaryData(SharedPtr<IAuxiliaryData> &out)
{
    // A local of the concrete type is needed because the helper fills a SharedPtr<AuxiliaryData>,
    // which cannot bind to the interface pointer. The caller's pointer changes only on success.
    SharedPtr<AuxiliaryData> data;
    int rc = createAuxiliaryDataFor(0, data, true);
    if (rc == 0) out = data;
    return rc;
}

int ObjectFactory::attachAuxiliaryData(const SharedPtr<IUlxObject> &object, SharedPtr<IAuxiliaryData> &out)
{
    if (!object) return 1;
    // The property goes through the object's common part; an object without one cannot
    // carry it, and gets no data.
    UlxObject *common = dynamic_cast<UlxObject *>(object.get());
    if (!common) return 15;
    SharedPtr<IUlxId> ownerId;
    // An object without an id is still accepted: the owner stays 0 and the data is created for
    // owner 0.
    SymbolID owner = 0;
    if (object->getId(ownerId) == 0 && ownerId) ownerId->getValue(owner);
    SharedPtr<AuxiliaryData> data;
    int rc = createAuxiliaryDataFor(owner, data, true);
    if (rc != 0) return rc;
    SharedPtr<IUlxId> dataId;
    SymbolID value = 0;
    if (data->getId(dataId) == 0 && dataId) dataId->getValue(value);
    // The object refers to its data by id symbol, not by pointer. The property is set last, so a
    // failed creation leaves the object as it was.
    common->setProperty(kSym_auxiliary_data, PropertyValue::initSymbol(value));
    out = data;
    return 0;
}

// The factory passes itself along with the book, and out is assigned only when the container
// reports 0.
int ObjectFactory::createNavigationContainer(SharedPtr<INavigationContainer> &out, SymbolID navType)
{
    SharedPtr<__NavigationContainer> container;
    int rc = __NavigationContainer::create(m_book, *this, navType, container);
    if (rc == 0) out = container;
    return rc;
}

int ObjectFactory::createNavigationUnit(SharedPtr<INavigationUnit> &out, const Position &target)
{
    SharedPtr<__NavigationUnit> unit(new __NavigationUnit(m_book));
    unit->setTargetPosition(target);
    out = unit;
    return 0;
}

}  // namespace quorsdk
