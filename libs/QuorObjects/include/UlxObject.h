// The common part of every book object: its id, its book, a state word (dirty, deleted)
// and what the book needs to cache, save and clean up objects of any kind.
#ifndef QUORSDK_ULXOBJECT_H
#define QUORSDK_ULXOBJECT_H

#include <cstdint>

#include <boost/enable_shared_from_this.hpp>

#include "PropertyValue.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "UlxId.h"
#include "UlxSymbols.h"

namespace quorsdk {

class IDigitalBook;
class IIonWriter;

// A reference to an object: its id and entity type.
class QUORSDK_API UlxObjectInfo {
public:
    QUORSDK_DECLARE_ALLOCATION
    UlxObjectInfo(int32_t id, int32_t type) : id(id), type(type) {}
    int32_t id;
    int32_t type;
    Vector<int32_t> references;
};

typedef Vector<SharedPtr<UlxObjectInfo>> UlxObjectInfoList;

class QUORSDK_API IUlxObject {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual int getId(SharedPtr<IUlxId> &out) = 0;
    // The symbol id of the entity type.
    virtual SymbolID getObjectType() = 0;
    virtual int getObjectInfo(SharedPtr<UlxObjectInfo> &out) = 0;
    // Enters the book's object manager and becomes dirty: 0; 1 without a manager or when
    // the object is not held by a shared pointer.
    virtual int registerObject() = 0;
    // Leaves the manager and becomes clean: 0; 1 without a manager or when not registered.
    virtual int unregisterObject() = 0;
    // Appends the references to the objects this one needs.
    virtual int getReferences(UlxObjectInfoList &out) = 0;
    virtual void markAsDirty() = 0;
    virtual void resetState() = 0;
    virtual void markAsDeleted() = 0;
    virtual bool isDirty() = 0;
    virtual bool isDeleted() = 0;
    virtual bool isClean() = 0;
    virtual ~IUlxObject() {}
};

class QUORSDK_API UlxObject : public virtual IUlxObject, public boost::enable_shared_from_this<UlxObject> {
public:
    // kStateWritten: stored by a save that is still open and unchanged since; a change
    // takes it away, so that the save writes the object again.
    enum : uint32_t { kStateDirty = 1, kStateDeleted = 2, kStateWritten = 4 };

    // Without an id (given later with setId), or with one. The book is not owned.
    explicit UlxObject(IDigitalBook *book) : m_book(book), m_state(0) {}
    UlxObject(IDigitalBook *book, const SharedPtr<IUlxId> &id) : m_book(book), m_id(id), m_state(0) {}
    ~UlxObject() override {}

    int getId(SharedPtr<IUlxId> &out) override
    {
        out = m_id;
        return 0;
    }
    int getObjectInfo(SharedPtr<UlxObjectInfo> &out) override;
    int registerObject() override;
    int unregisterObject() override;
    void markAsDirty() override { m_state = (m_state | kStateDirty) & ~uint32_t(kStateWritten); }
    void resetState() override { m_state = 0; }
    void markAsDeleted() override { m_state |= kStateDeleted; }
    bool isDirty() override { return (m_state & kStateDirty) != 0; }
    bool isDeleted() override { return (m_state & kStateDeleted) != 0; }
    bool isClean() override { return m_state == 0; }
    bool isWritten() const { return (m_state & kStateWritten) != 0; }
    void setWritten(bool written)
    {
        m_state = written ? (m_state | kStateWritten) : (m_state & ~uint32_t(kStateWritten));
    }

    virtual int setId(const SharedPtr<IUlxId> &id)
    {
        m_id = id;
        return 0;
    }
    // Writes the object's entity.
    virtual int serialize(const SharedPtr<IIonWriter> &writer, bool flag) = 0;
    virtual IDigitalBook *getBook() { return m_book; }
    virtual int setProperty(SymbolID property, const PropertyValue &value) = 0;
    virtual int getProperty(SymbolID property, PropertyValue &out) = 0;
    // Appends a reference to the auxiliary data named after this object's id.
    virtual int addNamedAuxiliaryDataReference(UlxObjectInfoList &out);
    // Appends a reference to the auxiliary data in the `auxiliary_data` property, if any.
    virtual int addAuxiliaryDataReference(UlxObjectInfoList &out);

protected:
    // 0 with the id's value; 1 without an id.
    int idValue(SymbolID &out) const;

    IDigitalBook *m_book;
    SharedPtr<IUlxId> m_id;
    uint32_t m_state;
};

}  // namespace quorsdk

#endif
