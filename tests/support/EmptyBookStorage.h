// Test helper: a book storage that holds nothing. Lookups miss (13), writes are refused
// (19) and container calls are not supported (15); tests override what they serve.
#ifndef FOLIMOR_TESTS_EMPTYBOOKSTORAGE_H
#define FOLIMOR_TESTS_EMPTYBOOKSTORAGE_H

#include <vector>

#include "IBookStorage.h"

namespace folimor_test {

// Answers each storage call with a fixed code, keeping no state and leaving the arguments
// untouched, so results do not depend on the order of calls: an object put here is still missing
// when asked for. A test derives from it and overrides just the calls its subject needs, while the
// rest keep failing in a predictable way.
class EmptyBookStorage : public quorsdk::BookStorage {
public:
    using SymbolID = quorsdk::SymbolID;
    using ObjectStreamVector = quorsdk::ObjectStreamVector;
    template <class T> using SharedPtr = quorsdk::SharedPtr<T>;

    int getStorageType() override { return 1; }
    // The vector is neither filled nor cleared, so entries the caller already had in it remain.
    int getObjectsByType(ObjectStreamVector &, SymbolID) override { return 13; }
    int getObject(SharedPtr<quorsdk::IObjectStream> &, SymbolID) override { return 13; }
    int getObjects(ObjectStreamVector &, SymbolID, SymbolID) override { return 13; }
    int attachContainer(const char *) override { return 15; }
    int isContainerAttached(const char *) override { return 15; }
    int insertResource(const SharedPtr<quorsdk::__ISimpleIStream> &, const char *) override { return 19; }
    int readResource(unsigned char *&, int &, const quorsdk::ImmutableString &) override { return 19; }
    int getResourceStream(SharedPtr<quorsdk::__ISimpleIStream> &, const quorsdk::ImmutableString &) override
    {
        return 13;
    }
    int resolveResourceLocation(quorsdk::ImmutableString &, const quorsdk::ImmutableString &) override { return 13; }
    int getEntityDependencies(std::vector<quorsdk::ImmutableString> &, SymbolID, int) override { return 15; }
    int putObjectData(const SharedPtr<quorsdk::ObjectRecord> &, const SharedPtr<quorsdk::ByteVector> &) override
    {
        return 19;
    }
    // The buffer is neither read nor freed here.
    int putObjectBytes(const SharedPtr<quorsdk::ObjectRecord> &, void *, int, int) override { return 19; }
    int deleteObject(SymbolID) override { return 19; }
};

}  // namespace folimor_test

#endif
