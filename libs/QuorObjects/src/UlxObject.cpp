/*
 * Ties an object to its book: describes it by id and type, enters it in the book's object manager
 * or takes it out, and lists the auxiliary data it refers to. Registering needs a book with a
 * manager, an id, and a shared pointer that already owns the object.
 */
#include "UlxObject.h"

#include <new>

#include "IDigitalBook.h"
#include "ObjectManager.h"

namespace quorsdk {

namespace {

SharedPtr<UlxObjectInfo> newInfo(int32_t id, int32_t type)
{
    try {
        return SharedPtr<UlxObjectInfo>(new UlxObjectInfo(id, type));
    } catch (const std::bad_alloc &) {
        // Turned into a null pointer: getObjectInfo then answers 17, while the two reference
        // methods add nothing and still return 0.
        return SharedPtr<UlxObjectInfo>();
    }
}

}  // namespace

int UlxObject::idValue(SymbolID &out) const
{
    if (!m_id) return 1;
    return m_id->getValue(out);
}

int UlxObject::getObjectInfo(SharedPtr<UlxObjectInfo> &out)
{
    SymbolID id = 0;
    int rc = idValue(id);
    if (rc != 0) return rc;
    SharedPtr<UlxObjectInfo> info = newInfo(static_cast<int32_t>(id), static_cast<int32_t>(getObjectType()));
    if (!info) return 17;
    // Assigned only after every check, so a failed call leaves the caller's pointer as it was.
    out = info;
    return 0;
}

int UlxObject::registerObject()
{
    SharedPtr<ObjectManager> manager;
    if (!m_book || m_book->getObjectManager(manager) != 0 || !manager) return 1;
    SymbolID id = 0;
    int rc = idValue(id);
    if (rc != 0) return rc;
    // An object that no shared pointer holds cannot be kept by the manager.
    boost::shared_ptr<UlxObject> self = weak_from_this().lock();
    if (!self) return 1;
    if (manager->addObject(id, SharedPtr<IUlxObject>(self)) != 0) return 1;
    // Marked only once the manager has accepted the object; a refused one keeps its state.
    markAsDirty();
    return 0;
}

int UlxObject::unregisterObject()
{
    SharedPtr<ObjectManager> manager;
    if (!m_book || m_book->getObjectManager(manager) != 0 || !manager) return 1;
    SymbolID id = 0;
    int rc = idValue(id);
    if (rc != 0) return rc;
    if (manager->removeObject(id) != 0) return 1;
    resetState();
    return 0;
}

int UlxObject::addNamedAuxiliaryDataReference(UlxObjectInfoList &out)
{
    SymbolID id = 0;
    idValue(id);
    SharedPtr<UlxObjectInfo> info =
        newInfo(static_cast<int32_t>(getAuxiliaryDataId(id, m_book)), static_cast<int32_t>(kSym_auxiliary_data));
    if (info) out.push_back(info);
    return 0;
}

int UlxObject::addAuxiliaryDataReference(UlxObjectInfoList &out)
{
    PropertyValue value;
    // A property that is missing or not a symbol adds no entry, and that is not an error.
    if (getProperty(kSym_auxiliary_data, value) == 0 && value.isSymbol()) {
        SharedPtr<UlxObjectInfo> info =
            newInfo(value.getPayload(), static_cast<int32_t>(kSym_auxiliary_data));
        if (info) out.push_back(info);
    }
    return 0;
}

}  // namespace quorsdk
