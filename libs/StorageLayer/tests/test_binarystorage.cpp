/*
 * Exercises BinaryStorage on container files that ContainerBuilder builds and the fixture writes
 * to a temporary directory, together with the file manager underneath. The fixture gives a test
 * initialized symbol tables, a counting file manager and a storage holding a pointer to that
 * manager, so the manager has to outlive the storage. A test typically builds bytes, writes them,
 * attaches the path, then compares result codes, payloads read back by lookup and sometimes the
 * log. Others use the open counts to see whether a file was read again, cut or shorten what is
 * read, or attach and look up from several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>

#include "BinaryStorage.h"
#include "ContainerBuilder.h"
#include "IonReaderPool.h"
#include "LogCapture.h"
#include "SymbolTable.h"

using namespace quorsdk;
using namespace container_test;
using quorsdk_test::LogCapture;

namespace {

typedef std::vector<std::string> Texts;

// The default file manager, counting the ranges opened per file (lookups on several threads
// open ranges at once); optionally handing out streams one byte short of the range asked
// for, for ranges of one length.
class TestFileManager : public IContainerFileManager {
public:
    int registerFile(const char *path, uint16_t &fileId) override { return m_files.registerFile(path, fileId); }
    // The count is taken before the request is passed on, so a range that then fails is counted
    // too. The lock covers just the map update and not the file access, so lookups on other
    // threads can still open ranges side by side.
    int openRange(uint16_t fileId, uint64_t offset, uint64_t length, SharedPtr<__ISimpleIStream> &out) override
    {
        {
            std::lock_guard<std::mutex> lock(m_countLock);
            ++m_opened[fileId];
        }
        // With shortenLength 14, a request for 14 bytes is passed on as 13, while one for 15 goes
        // through whole. The test against 0 also matters for empty ranges: without it, a length of
        // 0 would match the default and wrap to the largest uint64_t.
        if (shortenLength != 0 && length == shortenLength) --length;
        return m_files.openRange(fileId, offset, length, out);
    }
    int getFileSize(uint16_t fileId, uint64_t &size) override { return m_files.getFileSize(fileId, size); }
    void addContainerFile(uint16_t fileId) override { m_files.addContainerFile(fileId); }
    std::vector<uint16_t> getContainerFiles() override { return m_files.getContainerFiles(); }
    void releaseFile(uint16_t fileId) override { m_files.releaseFile(fileId); }

    // The subscript inserts a zero for a file that was not opened before, so even this read
    // changes the map and needs the lock.
    int opened(uint16_t fileId)
    {
        std::lock_guard<std::mutex> lock(m_countLock);
        return m_opened[fileId];
    }

    // openRange reads this without the lock, so set it before other threads use the storage.
    uint64_t shortenLength = 0;

private:
    std::mutex m_countLock;
    std::map<uint16_t, int> m_opened;
    ContainerFileManager m_files;
};

std::string payloadOf(const SharedPtr<IObjectStream> &object)
{
    SharedPtr<__ISimpleIStream> stream;
    if (!object || object->getStream(stream) != 0) return "<none>";
    return readAll(stream.get());
}

class StorageTest : public testing::Test {
protected:
    // The symbol tables must exist before the storage is made, and TearDown undoes the two steps
    // in reverse.
    void SetUp() override
    {
        SymbolTable::initialize();
        m_storage.reset(new BinaryStorage(&m_files));
    }
    void TearDown() override
    {
        // Members are destroyed only after TearDown has returned. Without this reset the storage
        // would outlive the symbol tables terminated on the next line.
        m_storage.reset();
        SymbolTable::terminate();
    }

    std::string write(const std::string &name, const Bytes &bytes) { return ContainerBuilder::write(m_dir, name, bytes); }
    std::string write(const std::string &name, ContainerBuilder &builder) { return write(name, builder.build()); }
    int attach(const std::string &path) { return m_storage->attachContainer(path.c_str()); }

    // Folds the result code and the payload into one string, so a table of cases can expect
    // either: a missing object reads "<13>", a found one reads as its bytes.
    std::string objectPayload(SymbolID id)
    {
        SharedPtr<IObjectStream> object;
        int rc = m_storage->getObject(object, id);
        return rc == 0 ? payloadOf(object) : "<" + std::to_string(rc) + ">";
    }

    storage_test::TempDir m_dir;
    // Declared before m_storage, hence destroyed after it. Tests that replace m_storage in a loop
    // keep this manager, so its registered files and counts carry over from case to case.
    TestFileManager m_files;
    std::unique_ptr<BinaryStorage> m_storage;
};

// Sets the id alone; the other fields keep the builder's defaults, so a test shows just the parts
// it cares about.
ContainerBuilder container(const std::string &id)
{
    ContainerBuilder b;
    b.containerId = id;
    return b;
}

}  // namespace

TEST_F(StorageTest, FilesThatAreNotContainersAreRefused)
{
    // The label doubles as the file name, giving each case its own path, and the message is a
    // printf format that receives that path. The first four bytes settle the format check: "CON"
    // is refused with 1, while "CONT" passes it and fails one step later, in initialization, with
    // 4.
    struct Case {
        const char *what;
        std::string bytes;
        int result;
        const char *message;
    } cases[] = {
        {"CONX", "CONX rest of the file", 1, "ERROR::Unsupported file passed to attach container, filePath %s\r"},
        {"lower case", "cont rest of the file", 1, "ERROR::Unsupported file passed to attach container, filePath %s\r"},
        {"three bytes", "CON", 1, "ERROR::Unsupported file passed to attach container, filePath %s\r"},
        {"empty", "", 1, "ERROR::Unsupported file passed to attach container, filePath %s\r"},
        {"only the magic", "CONT", 4, "ERROR::Container initialization for [%s] failed!\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = write(c.what, Bytes(c.bytes.begin(), c.bytes.end()));
        // A new capture for each case, so the comparison below demands exactly one message, with
        // nothing left from the case before.
        LogCapture log;
        EXPECT_EQ(attach(path), c.result);
        char expected[1024];
        std::snprintf(expected, sizeof expected, c.message, path.c_str());
        EXPECT_EQ(log.taken(), Texts{expected});
    }
    LogCapture log;
    std::string missing = m_dir.file("missing");
    // A path that can't be opened is told apart from a file of the wrong kind by its code, 12
    // instead of 1, and by its own message.
    EXPECT_EQ(attach(missing), 12);
    EXPECT_EQ(log.taken(), Texts{"ERROR::Container filePath [" + missing + "] couldn't be attached, ErrorCode 12\r"});
    // The storage is shared by all the cases above, so this also shows that none of them left a
    // container behind.
    EXPECT_EQ(m_storage->containerCount(), 0u);
}

TEST_F(StorageTest, VersionAndContainerIdDecideTheAttach)
{
    // Each case alters one thing in a container that is otherwise the same, so the result can be
    // put down to that change. The index length 2^31 is one more than a signed 32-bit integer can
    // hold.
    struct Case {
        const char *what;
        std::function<void(ContainerBuilder &)> change;
        int result;
    } cases[] = {
        {"version 0", [](ContainerBuilder &b) { b.version = 0; }, 0},
        {"version 3", [](ContainerBuilder &b) { b.version = 3; }, 18},
        {"no container id", [](ContainerBuilder &b) { b.infoDropped.insert(kSym_bcContId); }, 4},
        {"numeric container id", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcContId] = ionInt(7); }, 4},
        {"index length 2^31", [](ContainerBuilder &b) { b.infoOverrides[kSym_bcIndexTabLength] = ionInt(int64_t(1) << 31); }, 4},
        {"document symbols outside the file",
         [](ContainerBuilder &b) {
             b.docSymbols = documentSymbols(609, {"x"});
             // The override claims 1,048,576 bytes of symbols while the builder holds a few, so
             // the range runs past the end of the file.
             b.infoOverrides[kSym_bcDocSymbolLength] = ionInt(1 << 20);
         },
         4},
        {"document symbols cut short",
         [](ContainerBuilder &b) { b.docSymbols = Bytes{0xE0, 0x01, 0x00, 0xEA, 0xEE, 0x90, 0x81, 0x83}; }, 23},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh storage is needed because the first case succeeds: with C1 still attached, later
        // cases could be refused for their id instead of for the change under test.
        m_storage.reset(new BinaryStorage(&m_files));
        ContainerBuilder b = container("C1");
        b.entity(700, kSym_bcRawMedia, "media");
        c.change(b);
        std::string path = write(c.what, b);
        LogCapture log;
        EXPECT_EQ(attach(path), c.result);
        // isContainerAttached answers like a result code, not like a bool: 0 means attached, 1
        // means not attached.
        EXPECT_EQ(m_storage->isContainerAttached("C1"), c.result == 0 ? 0 : 1);
        EXPECT_EQ(objectPayload(700), c.result == 0 ? "media" : "<13>");
        EXPECT_EQ(log.taken().size(), c.result == 0 ? 0u : 1u);
    }
}

TEST_F(StorageTest, TheSameContainerTwiceIsRefused)
{
    ContainerBuilder first = container("C1");
    first.entity(700, kSym_bcRawMedia, "first");
    std::string path = write("first", first);
    // The twin has the same id but another path and another entity, so a refusal must come from
    // the id and not from the file name.
    ContainerBuilder twin = container("C1");
    twin.entity(701, kSym_bcRawMedia, "twin");
    std::string twinPath = write("twin", twin);

    ASSERT_EQ(attach(path), 0);
    for (const std::string &again : {path, twinPath}) {
        SCOPED_TRACE(again);
        LogCapture log;
        EXPECT_EQ(attach(again), 3);
        EXPECT_EQ(log.taken(), Texts{"ERROR::Container with ACR [C1], is already attached!\r"});
    }
    EXPECT_EQ(m_storage->containerCount(), 1u);
    // 701 exists only in the twin, so finding it would mean that the refused container had been
    // partly indexed.
    EXPECT_EQ(objectPayload(701), "<13>");
    EXPECT_EQ(m_storage->isContainerAttached("C1"), 0);
    EXPECT_EQ(m_storage->isContainerAttached("C2"), 1);
}

TEST_F(StorageTest, DocumentSymbolsReindexTheContainersAttachedBefore)
{
    // First: no document symbols; its entity is stored as 601.
    ContainerBuilder first = container("C1");
    first.entity(601, kSym_bcRawMedia, "first");
    std::string firstPath = write("first", first);
    ASSERT_EQ(attach(firstPath), 0);
    uint16_t firstFile = 0;
    // Registering a known path again returns the id it already has, which is how the test learns
    // the id that the attach used.
    ASSERT_EQ(m_files.registerFile(firstPath.c_str(), firstFile), 0);
    EXPECT_EQ(objectPayload(601), "first");

    // Second: no document symbols either; the first is not read again.
    ContainerBuilder second = container("C2");
    second.entity(602, kSym_bcRawMedia, "second");
    // Attaching has already opened ranges of this file, so the counts are compared with this value
    // and not with zero.
    int before = m_files.opened(firstFile);
    ASSERT_EQ(attach(write("second", second)), 0);
    EXPECT_EQ(m_files.opened(firstFile), before);

    // Third: a book table importing the vocabulary with max id 600, so stored ids above 600
    // move up by 9, in every container indexed again.
    ContainerBuilder third = container("C3");
    third.docSymbols = documentSymbols(600, {"local_a"});
    third.entity(603, kSym_bcRawMedia, "third");
    // Made before the third attach on purpose: the check below shows that an existing pool is
    // moved to the symbol table that this attach brings in.
    IonReaderPool *pool = m_storage->createIonReaderPool();
    ASSERT_EQ(attach(write("third", third)), 0);
    EXPECT_GT(m_files.opened(firstFile), before);
    EXPECT_EQ(m_storage->getSymbolTable()->idShift(), 9);
    EXPECT_EQ(pool->getSymbolTable(), m_storage->getSymbolTable()->getIonSymbolTable());

    // With a shift of 9, stored id 601 is found as 610, 602 as 611 and 603 as 612. The old ids
    // must miss, or an entity would be reachable under two ids.
    struct Case {
        SymbolID id;
        const char *payload;
    } cases[] = {{601, "<13>"}, {602, "<13>"}, {603, "<13>"}, {610, "first"}, {611, "second"}, {612, "third"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(objectPayload(c.id), c.payload);
    }
    std::vector<uint16_t> files = m_files.getContainerFiles();
    EXPECT_EQ(files.size(), 3u);
    // Indexing again must not reorder the containers, since lookups prefer the one attached first.
    EXPECT_EQ(files[0], firstFile);
}

TEST_F(StorageTest, LookupsOverSeveralContainers)
{
    ContainerBuilder one = container("C1");
    one.entity(700, kSym_bcRawMedia, "a").entity(701, kSym_bcRawFont, "font");
    ContainerBuilder two = container("C2");
    // One id may occur several times in a container, under the same type or another. The payload
    // letters tell the four entities with id 700 apart.
    two.entity(700, kSym_bcRawMedia, "b").entity(700, kSym_bcRawMedia, "c").entity(700, kSym_bcRawFont, "d");
    ASSERT_EQ(attach(write("one", one)), 0);
    ASSERT_EQ(attach(write("two", two)), 0);

    ObjectStreamVector media;
    EXPECT_EQ(m_storage->getObjects(media, kSym_bcRawMedia, 700), 0);
    Texts payloads;
    for (auto &o : media) payloads.push_back(payloadOf(o));
    // The order is part of the contract: containers in the order they were attached, and within
    // one container the entities in the order they were added.
    EXPECT_EQ(payloads, (Texts{"a", "b", "c"}));

    // A lookup for a single object takes the first match of that same order, so C1 wins over C2.
    EXPECT_EQ(objectPayload(700), "a");
    ObjectStreamVector fonts;
    EXPECT_EQ(m_storage->getObjectsByType(fonts, kSym_bcRawFont), 0);
    // One font from each container: 701 from C1 and 700 from C2.
    EXPECT_EQ(fonts.size(), 2u);
    ObjectStreamVector byId;
    EXPECT_EQ(m_storage->getObjectsById(byId, 700), 0);
    // Without a type to narrow it, id 700 matches a, b, c and d.
    EXPECT_EQ(byId.size(), 4u);

    ObjectStreamVector none;
    EXPECT_EQ(m_storage->getObjectsByType(none, kSym_section), 13);
    EXPECT_TRUE(none.empty());
    // Two kinds of miss give the same code: a type that no container holds, and below it a known
    // type with an unknown id. Neither may add to the vector.
    EXPECT_EQ(m_storage->getObjects(none, kSym_section, 700), 13);
    EXPECT_EQ(m_storage->getObjects(none, kSym_bcRawMedia, 999), 13);
    EXPECT_TRUE(none.empty());

    SharedPtr<IObjectStream> found;
    EXPECT_EQ(m_storage->getObjectOfType(found, kSym_bcRawFont, 700), 0);
    EXPECT_EQ(payloadOf(found), "d");
    // Starts out filled, so the failed lookup below can be seen to leave the caller's pointer
    // alone.
    SharedPtr<IObjectStream> kept = found;
    EXPECT_EQ(m_storage->getObjectOfType(kept, kSym_bcRawFont, 999), 13);
    EXPECT_EQ(kept, found);
}

TEST_F(StorageTest, ResourcesByName)
{
    ContainerBuilder b = container("C1");
    // Local symbols are numbered from 610, one above the imported maximum of 609: res_empty is
    // 610, res_ten 611 and res_missing 612. No entity is stored under 612.
    b.docSymbols = documentSymbols(609, {"res_empty", "res_ten", "res_missing"});
    b.entity(610, kSym_bcRawMedia, "").entity(611, kSym_bcRawMedia, "0123456789");
    std::string path = write("resources", b);
    ASSERT_EQ(attach(path), 0);
    uint16_t file = 0;
    ASSERT_EQ(m_files.registerFile(path.c_str(), file), 0);

    unsigned char *buffer = nullptr;
    int size = -1;
    ASSERT_EQ(m_storage->readResource(buffer, size, ImmutableString(std::string("res_ten"))), 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 10), "0123456789");
    // The buffer belongs to the caller after a successful read and has to be released with
    // sdkFree.
    sdkFree(buffer);

    // The codes separate two situations. res_empty has an entity without bytes and gives 1;
    // res_missing has a symbol but no entity, and "unknown" has no symbol at all, yet both give
    // 13.
    struct Case {
        const char *name;
        int result;
    } cases[] = {{"res_empty", 1}, {"res_missing", 13}, {"unknown", 13}, {"", 13}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        buffer = nullptr;
        EXPECT_EQ(m_storage->readResource(buffer, size, ImmutableString(std::string(c.name))), c.result);
        EXPECT_EQ(buffer, nullptr);
    }

    // An unknown name is answered from the symbol table alone.
    int opened = m_files.opened(file);
    SharedPtr<__ISimpleIStream> stream;
    EXPECT_EQ(m_storage->getResourceStream(stream, ImmutableString(std::string("unknown"))), 13);
    EXPECT_EQ(m_files.opened(file), opened);
    EXPECT_FALSE(stream);
    EXPECT_EQ(m_storage->getResourceStream(stream, ImmutableString(std::string("res_ten"))), 0);
    EXPECT_EQ(readAll(stream.get()), "0123456789");
}

TEST_F(StorageTest, ReadOnlyOperations)
{
    SharedPtr<__ISimpleIStream> content(new __SimpleIStream_Buffer("x", 1, true));
    SharedPtr<ObjectRecord> record(new ObjectRecord(538, 538));
    SharedPtr<ByteVector> data(new ByteVector());
    EXPECT_EQ(m_storage->getStorageType(), 0);
    // Calls that would change the storage answer 19 and do so with no container attached, so the
    // code does not depend on the contents.
    EXPECT_EQ(m_storage->insertResource(content, "name"), 19);
    EXPECT_EQ(m_storage->putObjectData(record, data), 19);
    char bytes[4] = {};
    EXPECT_EQ(m_storage->putObjectBytes(record, bytes, 4, 0), 19);
    EXPECT_EQ(m_storage->deleteObject(700), 19);
    ImmutableString out;
    EXPECT_EQ(m_storage->resolveResourceLocation(out, ImmutableString(std::string("a"))), 13);
    SharedPtr<IObjectStream> object;
    EXPECT_EQ(m_storage->getObjectByName(object, "a"), 15);
}

TEST_F(StorageTest, CreateKeepsTheStorageWhenTheAttachFails)
{
    ContainerBuilder b = container("C1");
    b.entity(700, kSym_bcRawMedia, "made");
    std::string path = write("made", b);
    SharedPtr<IBookStorage> storage;
    // No file manager is passed here, so the fixture's m_files plays no part in this test.
    ASSERT_EQ(BinaryStorage::create(storage, path.c_str()), 0);
    ASSERT_TRUE(storage);
    SharedPtr<IObjectStream> object;
    ASSERT_EQ(storage->getObject(object, 700), 0);
    EXPECT_EQ(payloadOf(object), "made");

    SharedPtr<IBookStorage> failed;
    EXPECT_EQ(BinaryStorage::create(failed, m_dir.file("missing").c_str()), 12);
    // A failed attach still hands back a usable storage with nothing attached. Callers must
    // therefore judge by the result code and not by whether the pointer is set.
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->isContainerAttached("C1"), 1);
}

TEST_F(StorageTest, DefaultFileManager)
{
    ContainerFileManager files;
    std::string path = write("ten", Bytes(10, 'x'));
    uint16_t id = 0, again = 0;
    ASSERT_EQ(files.registerFile(path.c_str(), id), 0);
    // Ids start at 1, and 0 is treated as an unknown file in the table below.
    EXPECT_EQ(id, 1);
    ASSERT_EQ(files.registerFile(path.c_str(), again), 0);
    EXPECT_EQ(again, id);
    uint64_t size = 0;
    ASSERT_EQ(files.getFileSize(id, size), 0);
    EXPECT_EQ(size, 10u);
    uint16_t unused = 0;
    // A path that names no file gives 12, whereas a null or empty path is a bad argument and gives
    // 1.
    EXPECT_EQ(files.registerFile(m_dir.file("missing").c_str(), unused), 12);
    EXPECT_EQ(files.registerFile(nullptr, unused), 1);
    EXPECT_EQ(files.registerFile("", unused), 1);

    // The file has 10 bytes. An empty range at offset 10 is allowed, one at 11 is not. In the two
    // cases with ~0, offset plus length wraps round to 1, so a check that simply adds them would
    // accept the range. Unknown file ids give 1 and bad ranges give 4.
    struct Case {
        uint16_t file;
        uint64_t offset;
        uint64_t length;
        int result;
    } cases[] = {
        {1, 0, 10, 0}, {1, 10, 0, 0}, {1, 3, 7, 0}, {1, 3, 8, 4}, {1, 11, 0, 4}, {1, ~uint64_t(0), 2, 4},
        {1, 2, ~uint64_t(0), 4}, {0, 0, 1, 1}, {9, 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.file) + " " + std::to_string(c.offset) + " " + std::to_string(c.length));
        SharedPtr<__ISimpleIStream> stream;
        EXPECT_EQ(files.openRange(c.file, c.offset, c.length, stream), c.result);
        if (c.result == 0) {
            EXPECT_EQ(stream->getSize(), static_cast<int64_t>(c.length));
            EXPECT_EQ(readAll(stream.get()).size(), c.length);
        }
    }
    files.addContainerFile(1);
    // No registration in this test returned id 3, yet it is listed: the call records ids in the
    // order given without needing a registered file.
    files.addContainerFile(3);
    EXPECT_EQ(files.getContainerFiles(), (std::vector<uint16_t>{1, 3}));
}

TEST_F(StorageTest, TruncationAtEveryBoundary)
{
    ContainerBuilder b = container("C1");
    b.docSymbols = documentSymbols(609, {"res_a"});
    b.capabilities = capabilityList({capability(ionString("ulxgen.textBlock"), ionInt(1))});
    b.entity(610, kSym_bcRawMedia, "first payload").entity(700, kSym_bcRawFont, "second payload");
    // Must run before boundaries() and layout are used, as they describe the bytes built here.
    Bytes whole = b.build();
    for (std::size_t cut : b.boundaries()) {
        SCOPED_TRACE(cut);
        m_storage.reset(new BinaryStorage(&m_files));
        std::string path = write("cut" + std::to_string(cut), Bytes(whole.begin(), whole.begin() + cut));
        int rc = attach(path);
        // A cut inside the header fails the attach. From headerLength on it succeeds even with no
        // entity present, because entities are read only when looked up.
        if (cut < b.layout.headerLength) {
            EXPECT_NE(rc, 0);
            EXPECT_EQ(m_storage->containerCount(), 0u);
            continue;
        }
        ASSERT_EQ(rc, 0);
        // Entities that lie wholly before the cut are read; the others give 4.
        std::size_t firstEnd = b.layout.entityStarts[1];
        EXPECT_EQ(objectPayload(610), cut >= firstEnd ? "first payload" : "<4>");
        // Even the last boundary is expected to fall short of the second entity's end, so this
        // lookup fails for every cut.
        EXPECT_EQ(objectPayload(700), "<4>");
    }
}

TEST_F(StorageTest, ShortReadsAreNotUsed)
{
    ContainerBuilder b = container("C1");
    b.entity(700, kSym_bcRawMedia, "payload").entity(701, kSym_bcRawMedia, "more");
    Bytes whole = b.build();
    // The code shows when each part is read. The fixed header and the index table are needed by
    // the attach, which fails with 4 and leaves the id unknown (13). The entity header is first
    // read by the lookup, so there the attach succeeds and the lookup gives 4.
    struct Case {
        const char *what;
        uint64_t shortened;
        int attachResult;
        const char *payload;
    } cases[] = {
        {"fixed header", 14, 4, "<13>"},
        {"index table", b.layout.indexLength, 4, "<13>"},
        {"entity header", 10, 0, "<4>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Has to be set before the attach, whose own reads are the ones shortened in the first two
        // cases.
        m_files.shortenLength = c.shortened;
        m_storage.reset(new BinaryStorage(&m_files));
        EXPECT_EQ(attach(write(c.what, whole)), c.attachResult);
        EXPECT_EQ(objectPayload(700), c.payload);
    }
}

TEST_F(StorageTest, LookupsWhileContainersAttachOnOtherThreads)
{
    ContainerBuilder base = container("C0");
    for (SymbolID id = 700; id < 710; ++id) base.entity(id, kSym_bcRawMedia, "base " + std::to_string(id));
    // The entity map is built by whichever reader asks first, while attaches go on.
    base.entity(720, kSym_container_entity_map,
                entityMap({{ionString("C0"), {700, 701}}, {ionString("elsewhere"), {702}}}, {{700, {701, 702}, {}}}));
    // Attached before any thread starts, so its objects stay first in every lookup, whatever is
    // attached later.
    ASSERT_EQ(attach(write("base", base)), 0);
    m_storage->createIonReaderPool();

    const int attachThreads = 3;
    const int perThread = 4;
    std::vector<std::vector<std::string>> paths(attachThreads);
    for (int t = 0; t < attachThreads; ++t) {
        for (int i = 0; i < perThread; ++i) {
            // Numbers the containers without gaps across threads: thread 2 with i = 3 gives 11, so
            // n runs from 0 to 11, the ids from C1 to C12 and the entities from 800 to 811.
            int n = t * perThread + i;
            ContainerBuilder b = container("C" + std::to_string(n + 1));
            // Importing with max id 609 leaves stored ids where they are, so the readers can go on
            // asking for 700 to 709 throughout.
            b.docSymbols = documentSymbols(609, {"local_" + std::to_string(n)});
            b.entity(800 + n, kSym_bcRawMedia, "added " + std::to_string(n));
            // Adds another 700 with each attach, so the list grows while the readers insist that
            // "base 700" stays in front.
            b.entity(700, kSym_bcRawMedia, "again " + std::to_string(n));
            paths[t].push_back(write("added" + std::to_string(n), b));
        }
    }
    // The same container id from several threads at once: one attach wins.
    ContainerBuilder twin = container("twin");
    twin.entity(900, kSym_bcRawFont, "twin");
    std::vector<std::string> twins;
    for (int i = 0; i < attachThreads; ++i) twins.push_back(write("twin" + std::to_string(i), twin));

    std::atomic<bool> done(false);
    // Threads only count what went wrong; the totals are checked once all of them have been
    // joined.
    std::atomic<int> wrong(0);
    std::atomic<int> twinWins(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < attachThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run; the rest
        // outlives the threads and is captured by reference.
        threads.emplace_back([&, t] {
            for (const std::string &p : paths[t])
                if (attach(p) != 0) ++wrong;
            // The losers must get 3, the code for an id already attached. Any other failure counts
            // as wrong.
            int rc = attach(twins[t]);
            if (rc == 0) ++twinWins;
            else if (rc != 3) ++wrong;
        });
    }
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&, r] {
            // Readers go on while attaches are running, for at most 2000 rounds. Once done is set
            // they stop at round 51, so each does at least 51 rounds even if the attaches finish
            // at once.
            for (int round = 0; round < 2000 && !(done && round > 50); ++round) {
                SymbolID id = 700 + (round + r) % 10;
                if (objectPayload(id) != "base " + std::to_string(id)) ++wrong;
                ObjectStreamVector found;
                // front() is reached only after a successful lookup, which the order of the two
                // conditions ensures.
                if (m_storage->getObjects(found, kSym_bcRawMedia, 700) != 0 || payloadOf(found.front()) != "base 700")
                    ++wrong;
                ObjectStreamVector media;
                // The ten objects of C0 are always there; how many more are seen depends on the
                // attaches finished so far.
                if (m_storage->getObjectsByType(media, kSym_bcRawMedia) != 0 || media.size() < 10) ++wrong;
                if (m_storage->isContainerAttached("C0") != 0) ++wrong;
                std::vector<ImmutableString> needed;
                Texts texts;
                if (m_storage->getEntityDependencies(needed, 700, kDependenciesMandatory) != 0) ++wrong;
                for (const ImmutableString &n : needed) texts.push_back(n.c_str() ? n.c_str() : "<null>");
                if (texts != Texts{"C0", "elsewhere"}) ++wrong;
            }
        });
    }
    // The order matters: done is set only after the last attach, so the readers overlap with all
    // of them, and the readers are joined before the totals are read.
    for (std::thread &t : threads) t.join();
    done = true;
    for (std::thread &t : readers) t.join();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(twinWins.load(), 1);
    // The base, twelve added containers and one twin make 14.
    EXPECT_EQ(m_storage->containerCount(), static_cast<std::size_t>(1 + attachThreads * perThread + 1));
    for (int n = 0; n < attachThreads * perThread; ++n) EXPECT_EQ(objectPayload(800 + n), "added " + std::to_string(n));
    ObjectStreamVector all;
    EXPECT_EQ(m_storage->getObjects(all, kSym_bcRawMedia, 700), 0);
    EXPECT_EQ(all.size(), static_cast<std::size_t>(1 + attachThreads * perThread));
    EXPECT_EQ(objectPayload(900), "twin");
}

namespace {

// Works where /proc is available, as on Linux. The iterator may hold a descriptor of its own while
// counting, but it does so in every call, so two counts can still be compared.
std::size_t openDescriptors()
{
    std::size_t count = 0;
    for (boost::filesystem::directory_iterator it("/proc/self/fd"), end; it != end; ++it) ++count;
    return count;
}

}  // namespace

// A failed attach keeps no file open, whatever step refused it.
TEST_F(StorageTest, FailedAttachesKeepNoFileOpen)
{
    ContainerBuilder attached = container("C1");
    attached.entity(700, kSym_bcRawMedia, "first");
    std::string attachedPath = write("attached", attached);
    ASSERT_EQ(attach(attachedPath), 0);

    // The bytes come from a function, so each of the twenty files per case is built afresh. The
    // case with the same id relies on C1 having been attached above.
    struct Case {
        const char *what;
        std::function<Bytes()> bytes;
        int result;
    } cases[] = {
        {"not a container", [] { return Bytes{'t', 'e', 'x', 't'}; }, 1},
        {"only the magic", [] { return Bytes{'C', 'O', 'N', 'T'}; }, 4},
        {"version 3", [] { ContainerBuilder b = container("C2"); b.version = 3; return b.build(); }, 18},
        {"header length 5", [] { ContainerBuilder b = container("C2"); b.headerLengthOverride = 5; return b.build(); }, 4},
        {"same container id", [] { return container("C1").build(); }, 3},
        {"document symbols cut short",
         [] {
             ContainerBuilder b = container("C2");
             b.docSymbols = Bytes{0xE0, 0x01, 0x00, 0xEA, 0xEE, 0x90, 0x81, 0x83};
             return b.build();
         },
         23},
    };
    LogCapture quiet;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> paths;
        for (int i = 0; i < 20; ++i) paths.push_back(write(std::string(c.what) + std::to_string(i), c.bytes()));
        // Taken after the files are written, so only the attaches lie between the two counts. With
        // twenty of them, one descriptor kept per failure would show as a difference of 20.
        std::size_t before = openDescriptors();
        for (const std::string &path : paths) EXPECT_EQ(attach(path), c.result);
        EXPECT_EQ(openDescriptors(), before);
    }
    // The attached container and its file are untouched, also by a failed attach of its own path.
    EXPECT_EQ(attach(attachedPath), 3);
    EXPECT_EQ(objectPayload(700), "first");
    EXPECT_EQ(m_storage->containerCount(), 1u);
    // A file given back can be attached later.
    ContainerBuilder second = container("C2");
    second.entity(701, kSym_bcRawMedia, "second");
    std::string secondPath = write("second", Bytes{'x'});
    EXPECT_EQ(attach(secondPath), 1);
    // Replaces the contents under the same path, so secondPath now names a valid container. The
    // attach below must look at the file anew and not remember the refusal.
    write("second", second);
    EXPECT_EQ(attach(secondPath), 0);
    EXPECT_EQ(objectPayload(701), "second");
}
