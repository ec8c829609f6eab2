#include "ObjectFactory.h"

#include <mutex>
#include <string>

#include "IDigitalBook.h"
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

}  // namespace quorsdk
