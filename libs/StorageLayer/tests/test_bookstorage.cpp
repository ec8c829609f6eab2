/*
 * Checks the parts that book storages have in common: the reader pool, the symbol and string
 * tables, the Ion memory owner and lookups built on other lookups. A small storage in memory
 * supplies three lookups of its own and leaves the rest to what it inherits. The last test opens
 * many such storages on several threads and reads a number back from each through its pool, while
 * also querying the process-wide capability and error tables.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "EmptyBookStorage.h"
#include "IBookStorage.h"
#include "IonReaderPool.h"
#include "IonTestData.h"
#include "StorageCapability.h"

using namespace quorsdk;
using namespace storage_test;

namespace {

// A storage over objects kept in memory, keyed by (type, id).
class MemoryStorage : public folimor_test::EmptyBookStorage {
public:
    // A second object with the same type and id is ignored, since emplace keeps the entry already
    // in the map.
    void add(SymbolID type, SymbolID id, const std::vector<BYTE> &bytes)
    {
        SharedPtr<__ISimpleIStream> stream(
            new __SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
        m_objects.emplace(std::make_pair(type, id), SharedPtr<IObjectStream>(new StorageStream(id, type, stream)));
    }

    int getObjectsByType(ObjectStreamVector &out, SymbolID type) override
    {
        // Found objects are appended, so success is judged by growth. Testing for an empty vector
        // would report a hit whenever the caller passed in a filled one.
        std::size_t before = out.size();
        for (auto &o : m_objects)
            if (o.first.first == type) out.push_back(o.second);
        return out.size() > before ? 0 : 13;
    }
    int getObject(SharedPtr<IObjectStream> &out, SymbolID id) override
    {
        // The map is ordered by type and then id, so if two types share an id, the object with the
        // lower type number is returned.
        for (auto &o : m_objects)
            if (o.first.second == id) {
                out = o.second;
                return 0;
            }
        return 13;
    }
    int getObjects(ObjectStreamVector &out, SymbolID type, SymbolID id) override
    {
        // The pair is the map's key, so at most one object is appended.
        auto found = m_objects.find(std::make_pair(type, id));
        if (found == m_objects.end()) return 13;
        out.push_back(found->second);
        return 0;
    }

private:
    std::map<std::pair<SymbolID, SymbolID>, SharedPtr<IObjectStream>> m_objects;
};

class BookStorageTest : public testing::Test {
protected:
    // Storages are locals of the test bodies, so they are made after this call and gone before
    // TearDown ends the tables.
    void SetUp() override { SymbolTable::initialize(); }
    void TearDown() override { SymbolTable::terminate(); }
};

}  // namespace

TEST_F(BookStorageTest, ReaderPoolIsMadeOnRequest)
{
    MemoryStorage storage;
    // Asking for the pool does not make it; until createIonReaderPool is called the answer is
    // null.
    EXPECT_EQ(storage.getIonReaderPool(), nullptr);
    IonReaderPool *pool = storage.createIonReaderPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(storage.getIonReaderPool(), pool);
    EXPECT_EQ(pool->getLimit(), 5);
    EXPECT_EQ(pool->getSymbolTable(), storage.getSymbolTable()->getIonSymbolTable());
    EXPECT_EQ(storage.createIonReaderPool(), pool);  // made once

    // The reader gets this source by pointer and fills itself from it, so the source must stay
    // alive while the reader is in use.
    ByteSource data(binaryInt(7));
    ION_READER *reader = nullptr;
    ASSERT_EQ(pool->acquire(&reader, &data, &ByteSource::fill), 0);
    EXPECT_EQ(firstInt(reader), 7);
    pool->release(reader);  // closed with the storage
}

TEST_F(BookStorageTest, TablesAndOwnerOfTheBook)
{
    MemoryStorage storage;
    ASSERT_NE(storage.getStringTable(), nullptr);
    ASSERT_NE(storage.getIonMemoryOwner(), nullptr);
    EXPECT_NE(storage.getIonMemoryOwner()->getOwner(), nullptr);
    VersionedSymbolTable *symbols = storage.getSymbolTable();
    ASSERT_NE(symbols, nullptr);
    EXPECT_EQ(symbols->findSymbol("book_metadata", -1), 490);  // the vocabulary is there
    int32_t id = 0;
    EXPECT_EQ(storage.getStringTable()->getId(id, "text", -1, true), 1);

    // No symbol table in an empty stream.
    SharedPtr<__ISimpleIStream> empty(new __SimpleIStream_Buffer("", 0, true));
    EXPECT_EQ(storage.importSymbols(empty), 23);
}

TEST_F(BookStorageTest, ObjectLookupsThroughTheCommonBodies)
{
    MemoryStorage storage;
    storage.add(164, 700, binaryInt(1));
    storage.add(274, 701, binaryInt(2));

    SharedPtr<IObjectStream> out;
    // MemoryStorage does not override this call, so it tests the inherited body.
    EXPECT_EQ(storage.getObjectOfType(out, 164, 700), 0);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->getType(), 164);
    EXPECT_EQ(out->getId(), 700);
    SharedPtr<__ISimpleIStream> bytes;
    EXPECT_EQ(out->getStream(bytes), 0);
    EXPECT_EQ(bytes->getSize(), static_cast<int64_t>(binaryInt(1).size()));

    SharedPtr<IObjectStream> kept = out;
    // 701 exists, but under type 274, so a matching id alone is not enough.
    EXPECT_EQ(storage.getObjectOfType(out, 164, 701), 13);
    EXPECT_EQ(out.get(), kept.get());  // untouched on a miss
    EXPECT_EQ(storage.getObjectByName(out, "anything"), 15);
    EXPECT_EQ(out.get(), kept.get());

    // Starts with one entry to show both sides of the rule: a miss leaves the size at 1, a hit
    // appends and makes it 2.
    ObjectStreamVector list(1, kept);
    EXPECT_EQ(storage.getObjectsByType(list, 999), 13);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(storage.getObjectsByType(list, 274), 0);
    EXPECT_EQ(list.size(), 2u);

    // A stream object can exist without bytes; asking it for them gives 1.
    StorageStream noBytes(1, 2, SharedPtr<__ISimpleIStream>());
    SharedPtr<__ISimpleIStream> none;
    EXPECT_EQ(noBytes.getStream(none), 1);
}

// Books opened and read on several threads at once, each checking the process-wide tables.
TEST_F(BookStorageTest, BooksOpenedOnSeveralThreads)
{
    // Each thread writes only its own element, and the vector is sized in advance, so no lock is
    // needed.
    std::vector<int> failures(6, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&failures, t] {
            for (int round = 0; round < 20; ++round) {
                MemoryStorage storage;
                // The value is different for each thread and round: thread 3 in round 7 stores
                // 307. Bytes mixed up between threads would therefore be noticed.
                storage.add(538, 538, binaryInt(t * 100 + round));
                if (!StorageCapabilityManager::isSupported(StorageCapability("db.schema", 1))) ++failures[t];
                std::vector<StorageCapability> caps;
                StorageCapabilityManager::getCapabilities(caps);
                if (caps.size() != 1) ++failures[t];
                if (mapStorageError(7) != 28) ++failures[t];
                IonReaderPool *pool = storage.createIonReaderPool();
                SharedPtr<IObjectStream> object;
                SharedPtr<__ISimpleIStream> stream;
                // The conditions run in order, so each call is made only if those before it
                // succeeded. On a failure the rest of the round is skipped, as there would be no
                // stream to read.
                if (!pool || storage.getObjectOfType(object, 538, 538) != 0 || object->getStream(stream) != 0) {
                    ++failures[t];
                    continue;
                }
                std::vector<BYTE> bytes(static_cast<std::size_t>(stream->getSize()));
                stream->read(bytes.data(), static_cast<int>(bytes.size()));
                ByteSource source(bytes);
                ION_READER *reader = nullptr;
                if (pool->acquire(&reader, &source, &ByteSource::fill) != 0 ||
                    firstInt(reader) != t * 100 + round)
                    ++failures[t];
                // A reader is given back before the round ends, because the storage that owns the
                // pool is destroyed there.
                if (reader) pool->release(reader);
            }
        });
    }
    // All threads must be finished before the counters are read.
    for (auto &th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}
