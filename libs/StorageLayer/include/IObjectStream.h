// One stored object as a typed byte stream, what a storage's lookups hand out; the
// storage stream implementation; and the record with which objects are written.
#ifndef QUORSDK_IOBJECTSTREAM_H
#define QUORSDK_IOBJECTSTREAM_H

#include <vector>

#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SimpleIStream.h"
#include "UlxSymbols.h"

namespace quorsdk {

class QUORSDK_API IObjectStream {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IObjectStream();
    // The object's bytes, positioned at its first byte: 0, or 1 when there are none.
    virtual int getStream(SharedPtr<__ISimpleIStream> &out) = 0;
    virtual SymbolID getType() = 0;
    virtual SymbolID getId() = 0;
};

typedef std::vector<SharedPtr<IObjectStream>> ObjectStreamVector;

// An object stream made of an id, a type and a stream given at construction.
class QUORSDK_API StorageStream : public IObjectStream {
public:
    StorageStream(SymbolID id, SymbolID type, const SharedPtr<__ISimpleIStream> &stream);
    ~StorageStream() override;

    int getStream(SharedPtr<__ISimpleIStream> &out) override;
    SymbolID getType() override { return m_type; }
    SymbolID getId() override { return m_id; }

private:
    SymbolID m_id;
    SymbolID m_type;
    SharedPtr<__ISimpleIStream> m_stream;
};

// An object as the digital book writes it: its id, its type and the ids of the objects
// it contains.
struct QUORSDK_API ObjectRecord {
    QUORSDK_DECLARE_ALLOCATION
    ObjectRecord() : id(0), type(0) {}
    ObjectRecord(SymbolID i, SymbolID t) : id(i), type(t) {}

    SymbolID id;
    SymbolID type;
    std::vector<int> children;
};

}  // namespace quorsdk

#endif
