#include "ObjectFactory.h"

#include <mutex>
#include <string>

#include "AuxiliaryData.h"
#include "IDigitalBook.h"
#include "PropertyList.h"
#include "Resource.h"
#include "SymbolTable.h"
#include "UlxId.h"

namespace quorsdk {

int ObjectFactory::generateId(SharedPtr<IUlxId> &out)
{
    std::lock_guard<boost::shared_mutex> lock(m_lock);
    std::string name = generateIdName();
    ISymbolTable *symbols = m_book ? m_book->getSymbolTable() : nullptr;
    SymbolID id = symbols ? symbols->addSymbol(name.c_str(), static_cast<int32_t>(name.size())) : 0;
    out = SharedPtr<IUlxId>(new UlxIdBase(id, m_book));
    return 0;
}

int ObjectFactory::createResource(SharedPtr<IResource> &out)
{
    SharedPtr<IUlxId> id;
    generateId(id);
    SymbolID value = 0;
    if (id) id->getValue(value);
    out = SharedPtr<IResource>(new Resource(value, __PropertyList::create(m_book), m_book));
    return 0;
}

int ObjectFactory::createAuxiliaryDataWithId(SymbolID auxiliaryId, SymbolID ownerId, SharedPtr<AuxiliaryData> &out)
{
    if (auxiliaryId == 0) return 1;
    SharedPtr<AuxiliaryData> data(new AuxiliaryData(m_book, ownerId));
    data->setId(SharedPtr<IUlxId>(new UlxIdBase(auxiliaryId, m_book)));
    out = data;
    return 0;
}

int ObjectFactory::createAuxiliaryDataFor(SymbolID ownerId, SharedPtr<AuxiliaryData> &out, bool newId)
{
    SymbolID auxiliaryId = 0;
    if (newId) {
        SharedPtr<IUlxId> id;
        if (generateId(id) == 0 && id) id->getValue(auxiliaryId);
    } else {
        auxiliaryId = getAuxiliaryDataId(ownerId, m_book);
    }
    return createAuxiliaryDataWithId(auxiliaryId, ownerId, out);
}

}  // namespace quorsdk
