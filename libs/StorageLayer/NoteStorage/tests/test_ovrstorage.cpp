/*
 * The tests check a book storage that keeps objects as fragments in a database, and resources as
 * files in the book's res folder with a fragment holding each file's path. The fixture makes a new
 * book in a temporary folder for each test and tears down the storage before the symbol table.
 * Tests act through the storage or put fragments straight into the database, which can plant paths
 * the storage's own writer would refuse. Results are then checked from outside as well: by SQL on
 * the database file, by reading the folder, by captured log lines and by counters of disk syncs
 * and folder resolutions. Those counters are running totals, so tests compare differences.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/filesystem.hpp>

#include "FileSystemUtils.h"
#include "LocalDBStorage.h"
#include "LogCapture.h"
#include "NoteStorageTestSupport.h"
#include "OvrStorage.h"
#include "StoragePaths.h"
#include "StorageTempDir.h"
#include "SymbolTable.h"

using namespace quorsdk;
using namespace notestorage_test;
namespace fs = boost::filesystem;

namespace {

class OvrStorageTest : public testing::Test {
protected:
    // The symbol table has to be initialized before the database and storage are made. The storage
    // is opened on the same db object the tests hold, so a fragment put through db can be read
    // through storage at once. A failed ASSERT here makes gtest skip the test body, but TearDown
    // still runs.
    void SetUp() override
    {
        SymbolTable::initialize();
        book = dir.file("book");
        ASSERT_EQ(StorageFactory::createStorage(db, dir.path(), "book", 1, nullptr, 3), 0);
        ASSERT_EQ(openStorageForDatabase(storage, book.c_str(), db), 0);
        // A borrowed pointer for calls that need the concrete type. It owns nothing and is valid
        // only as long as storage holds the object.
        ovr = dynamic_cast<OvrStorage *>(storage.get());
        ASSERT_TRUE(ovr);
    }
    void TearDown() override
    {
        // The storage goes while the symbol table is still initialized; swapping the two lines
        // would let it be destroyed after terminate(). From here on ovr must not be used.
        storage.reset();
        SymbolTable::terminate();
    }

    // The length is passed along with the pointer, so bytes after an embedded zero are part of the
    // stream.
    static SharedPtr<__ISimpleIStream> streamOf(const std::string &bytes)
    {
        return SharedPtr<__ISimpleIStream>(
            new __SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
    }
    static std::string readAll(const SharedPtr<__ISimpleIStream> &stream)
    {
        std::string out;
        // The small buffer forces several reads for most contents used here: the 8 bytes of "PNG
        // DATA" do not fit into 7, so at least two reads must be joined correctly. The loop ends
        // on zero or a negative result, so a read error shows up as text that is too short.
        char buffer[7];
        for (int n; (n = stream->read(buffer, sizeof buffer)) > 0;) out.append(buffer, n);
        return out;
    }
    static std::string readObject(const SharedPtr<IObjectStream> &object)
    {
        SharedPtr<__ISimpleIStream> stream;
        EXPECT_EQ(object->getStream(stream), 0);
        // The marker keeps a missing stream apart from a stream that is there but empty.
        return stream ? readAll(stream) : std::string("<none>");
    }
    SymbolID symbol(const char *text) { return storage->getSymbolTable()->addSymbol(text, -1); }
    // Opens the database file anew for each call instead of asking the storage, so it shows what
    // has really been written. The queries have no ORDER BY, so comparisons with a list also
    // depend on the order in which SQLite returns the rows.
    std::vector<std::string> rows(const std::string &sql)
    {
        RawDatabase raw(book + "/book.ovlb");
        return raw.rows(sql);
    }

    // Members are destroyed in reverse order, so dir goes last, after db and storage have given up
    // their references.
    storage_test::TempDir dir;
    std::string book;
    SharedPtr<IDBStorage> db;
    SharedPtr<IBookStorage> storage;
    OvrStorage *ovr = nullptr;
};

}  // namespace

// The tests mix these names with fragment ids written as text, such as "max_id" and "bcRawMedia".
// If the vocabulary is renumbered, the build stops here instead of tests failing in less obvious
// ways.
static_assert(kSym_book_metadata == 490 && kSym_max_id == 8 && kSym_bcRawMedia == 417, "vocabulary ids");

TEST_F(OvrStorageTest, ObjectsByTypeAreTheNamedFragments)
{
    const struct {
        SymbolID type;
        const char *id;
    } cases[] = {{kSym_book_navigation, "book_navigation"},
                 {kSym_book_metadata, "book_metadata"},
                 {kSym_document_data, "document_data"}};
    for (const auto &c : cases) {
        // The fragment's id is the text of the type's symbol, and that alone is how the type finds
        // it: no element_type property is given here.
        ASSERT_EQ(db->putFragment(fragmentOf(c.id, std::string("bytes of ") + c.id)), 0);
        ObjectStreamVector out;
        ASSERT_EQ(storage->getObjectsByType(out, c.type), 0) << c.id;
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(readObject(out[0]), std::string("bytes of ") + c.id);
        // The object does not carry the type it was asked for; both its id and its type read as 0.
        EXPECT_EQ(out[0]->getId(), 0);
        EXPECT_EQ(out[0]->getType(), 0);
    }
    ObjectStreamVector out;
    // A type outside the three above is answered with an error, not with success and an empty
    // list.
    EXPECT_EQ(storage->getObjectsByType(out, 164), kResultNotSupported);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(storage->getStorageType(), kOvrStorage);
}

TEST_F(OvrStorageTest, MaxIdIsReadBySystemSymbol)
{
    // The storage is asked for the symbol's number, 8, and has to turn it into the text "max_id"
    // to find this fragment. The value comes back as the stored characters, not as a number.
    ASSERT_EQ(db->putFragment(fragmentOf("max_id", "700")), 0);
    SharedPtr<IObjectStream> object;
    ASSERT_EQ(storage->getObject(object, kSym_max_id), 0);
    EXPECT_EQ(readObject(object), "700");

    SharedPtr<IObjectStream> untouched;
    quorsdk_test::LogCapture log;
    // This symbol has text but no fragment: the miss is logged with the fragment id and the
    // caller's pointer stays null. The id 99999 further down has no text at all and gives the same
    // result.
    EXPECT_EQ(storage->getObject(untouched, kSym_book_metadata), kResultNotFound);
    EXPECT_FALSE(untouched);
    EXPECT_EQ(log.taken(), (std::vector<std::string>{
                               "ERROR::could not get fragment for fragment id : book_metadata, error 3 \n\r"}));
    EXPECT_EQ(storage->getObject(untouched, 99999), kResultNotFound);
}

TEST_F(OvrStorageTest, PutObjectWritesTypeAndChildren)
{
    SharedPtr<ObjectRecord> record(new ObjectRecord(symbol("section_1"), kSym_book_metadata));
    // The middle child has no text, so it is left out of the stored properties while its
    // neighbours keep their order. One unknown child does not fail the whole write.
    record->children = {symbol("story_1"), 99999, symbol("story_2")};
    SharedPtr<ByteVector> data(new ByteVector{'i', 'o', 'n'});
    ASSERT_EQ(storage->putObjectData(record, data), 0);
    EXPECT_EQ(rows("select id, payload_type, payload_value from fragments"),
              (std::vector<std::string>{"section_1|blob|ion"}));
    EXPECT_EQ(rows("select key, value from fragment_properties"),
              (std::vector<std::string>{"child|story_1", "child|story_2", "element_type|book_metadata"}));

    // A type without text writes no element_type.
    SharedPtr<ObjectRecord> untyped(new ObjectRecord(symbol("loose"), 99999));
    void *bytes = sdkAlloc(2, __FILE__, __LINE__);
    std::memcpy(bytes, "hi", 2);
    ASSERT_EQ(storage->putObjectBytes(untyped, bytes, 2, kPayloadObject), 0);
    EXPECT_EQ(rows("select key from fragment_properties where id = 'loose'"), std::vector<std::string>());
    SharedPtr<IObjectStream> object;
    ASSERT_EQ(storage->getObjectByName(object, "loose"), 0);
    EXPECT_EQ(readObject(object), "hi");

    EXPECT_EQ(storage->putObjectData(SharedPtr<ObjectRecord>(), data), kResultMissingArgument);
    EXPECT_EQ(ovr->putObject(record, SharedPtr<IPayload>()), kResultMissingArgument);
    // Without text for the record's id there is no name to store the fragment under. The result is
    // 25, not kResultMissingArgument, and deleteObject answers the same for such an id.
    EXPECT_EQ(storage->putObjectData(SharedPtr<ObjectRecord>(new ObjectRecord(99999, 0)), data), 25);
}

namespace {

// The id, payload bytes and (key, value) properties of a fragment.
std::vector<std::string> describe(const SharedPtr<IFragment> &fragment)
{
    // Flattens a fragment into copied strings: the id at index 0, the payload at 1, the properties
    // from 2 on. Two fragments can then be compared with ==, and the result does not change when
    // the fragment is filled again later.
    std::vector<std::string> out{fragment->getId()};
    SharedPtr<IPayload> payload;
    fragment->getPayload(payload);
    // A missing payload and one of size 0 both become an empty string, so a comparison cannot tell
    // them apart.
    out.push_back(payload && payload->getSize() > 0
                      ? std::string(reinterpret_cast<const char *>(payload->getData()), payload->getSize())
                      : std::string());
    if (SharedPtr<FragmentPropertyVector> properties = fragment->getProperties())
        for (const SharedPtr<IFragmentProperty> &property : *properties)
            out.push_back(property->getKey() + "|" + property->getValue());
    return out;
}

}  // namespace

// A fragment made before that nothing else holds is filled again in place, as a new one of the
// same record would be (more, fewer or no children; the same or other bytes); one held
// elsewhere, or whose payload or a property is held elsewhere, stays as it was and a new one
// is made.
TEST_F(OvrStorageTest, AFragmentHeldByNoOneElseIsFilledAgainLikeANewOne)
{
    struct Case {
        const char *name;
        std::vector<const char *> firstChildren, children;
        // When true, the second call gets the very same ByteVector object as the first, with its
        // content changed in place from "old" to "same". This covers a payload that already points
        // at the buffer it is given again.
        bool sameBytes;
        int holdElsewhere;  // 0 none, 1 the fragment, 2 its payload, 3 a property
    };
    const Case cases[] = {
        {"fewer children", {"c_1", "c_2", "c_3"}, {"c_4"}, false, 0},
        {"more children", {"c_1"}, {"c_2", "a_much_longer_child_name_3", "c_4"}, false, 0},
        {"no children", {"c_1", "c_2"}, {}, false, 0},
        {"the same bytes", {"c_1"}, {"c_5"}, true, 0},
        {"fragment held", {"c_1"}, {"c_2"}, false, 1},
        {"payload held", {"c_1"}, {"c_2"}, false, 2},
        {"property held", {"c_1", "c_2"}, {"c_3"}, false, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SharedPtr<ObjectRecord> first(new ObjectRecord(symbol("first_fragment_with_a_long_id"), kSym_book_metadata));
        for (const char *child : c.firstChildren) first->children.push_back(symbol(child));
        SharedPtr<ByteVector> firstBytes(new ByteVector{'o', 'l', 'd'});
        SharedPtr<IFragment> fragment;
        ASSERT_EQ(ovr->makeObjectFragment(first, firstBytes, fragment), 0);
        // Both must be taken before the second call. The strings are copies, and made is a raw
        // pointer on purpose: a SharedPtr would count as another holder and prevent the reuse
        // under test.
        const std::vector<std::string> before = describe(fragment);
        IFragment *made = fragment.get();

        SharedPtr<IFragment> elsewhere;
        SharedPtr<IPayload> payload;
        SharedPtr<IFragmentProperty> property;
        // At most one of the three pointers is set, so each case adds a single extra reference and
        // shows that this one alone is enough to prevent reuse.
        if (c.holdElsewhere == 1) elsewhere = fragment;
        if (c.holdElsewhere == 2) fragment->getPayload(payload);
        if (c.holdElsewhere == 3) property = fragment->getProperties()->back();

        SharedPtr<ObjectRecord> second(new ObjectRecord(symbol("second"), kSym_section));
        for (const char *child : c.children) second->children.push_back(symbol(child));
        SharedPtr<ByteVector> bytes = c.sameBytes ? firstBytes : SharedPtr<ByteVector>(new ByteVector{'n', 'e', 'w'});
        if (c.sameBytes) *bytes = ByteVector{'s', 'a', 'm', 'e'};
        // fresh starts out null, so the call has to build a new fragment, which serves as the
        // model. The next call passes the old fragment for the same record and bytes; leftovers
        // such as c_2 and c_3 from the "fewer children" case would show up as a difference.
        SharedPtr<IFragment> fresh;
        ASSERT_EQ(ovr->makeObjectFragment(second, bytes, fresh), 0);
        ASSERT_EQ(ovr->makeObjectFragment(second, bytes, fragment), 0);
        EXPECT_EQ(describe(fragment), describe(fresh));
        // The same address means the old object was refilled. It is expected exactly when nothing
        // else held the fragment or its parts.
        EXPECT_EQ(fragment.get() == made, c.holdElsewhere == 0);
        if (elsewhere) {
            EXPECT_EQ(describe(elsewhere), before);
        }
        if (payload) {
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(payload->getData()), 3), "old");
        }
        if (property) {
            EXPECT_EQ(property->getKey() + "|" + property->getValue(), before.back());
        }
    }
}

// A stored fragment and its buffer go round again only when nothing but the caller and the
// fragment's own payload hold them.
TEST_F(OvrStorageTest, AFragmentAndItsBytesAreReusableOnlyWhenHeldByNoOneElse)
{
    // Holder 0 adds no reference and is the one reusable case. 1 copies the fragment pointer, 2
    // the buffer pointer and 3 the property list pointer, while 4 asks with a different buffer.
    for (int holder = 0; holder < 5; ++holder) {
        SCOPED_TRACE(holder);
        SharedPtr<ObjectRecord> record(new ObjectRecord(symbol("held"), kSym_section));
        SharedPtr<ByteVector> bytes(new ByteVector{'b'});
        SharedPtr<IFragment> fragment;
        ASSERT_EQ(ovr->makeObjectFragment(record, bytes, fragment), 0);
        SharedPtr<IFragment> fragmentCopy;
        // other has the same content as bytes but is another object, so holder 4 shows that the
        // buffer is matched by identity and not by its bytes.
        SharedPtr<ByteVector> bytesCopy, other(new ByteVector{'b'});
        SharedPtr<FragmentPropertyVector> properties;
        if (holder == 1) fragmentCopy = fragment;
        if (holder == 2) bytesCopy = bytes;
        if (holder == 3) properties = fragment->getProperties();
        EXPECT_EQ(reusableWithBytes(fragment, holder == 4 ? other : bytes), holder == 0);
    }
    EXPECT_FALSE(reusableWithBytes(SharedPtr<IFragment>(), SharedPtr<ByteVector>(new ByteVector())));
}

TEST_F(OvrStorageTest, InsertedResourceIsAFileAndAPathFragment)
{
    EXPECT_FALSE(fs::exists(book + "/res"));
    const long fileSyncs = FileSystemUtils::fileSyncs(), folderSyncs = FileSystemUtils::folderSyncs();
    ASSERT_EQ(storage->insertResource(streamOf("PNG DATA"), "img.png"), 0);
    // The file's bytes and its name are on the disk once it answers.
    EXPECT_EQ(FileSystemUtils::fileSyncs() - fileSyncs, 1);
    EXPECT_EQ(FileSystemUtils::folderSyncs() - folderSyncs, 1);
    EXPECT_EQ(storage_test::TempDir::read(book + "/res/img.png"), "PNG DATA");
    // The stored path is relative to the book folder and uses a backslash, although the file
    // itself lies at res/img.png. Readers therefore have to convert the separator and add the
    // folder.
    EXPECT_EQ(rows("select id, payload_type, payload_value from fragments"),
              (std::vector<std::string>{"img.png|path|res\\img.png"}));
    EXPECT_EQ(rows("select id, key, value from fragment_properties"),
              (std::vector<std::string>{"img.png|element_type|bcRawMedia"}));

    // Read through the fragment, from another current folder.
    std::string previous = fs::current_path().string();
    // The current folder belongs to the whole process. The results are collected first and
    // asserted after it is restored, because a failing ASSERT returns at once and would leave
    // later tests running in the temporary folder.
    fs::current_path(dir.path());
    SharedPtr<IObjectStream> object;
    int rc = storage->getObjectByName(object, "img.png");
    SharedPtr<__ISimpleIStream> stream;
    int streamRc = storage->getResourceStream(stream, ImmutableString(std::string("img.png")));
    ImmutableString resolved;
    int resolveRc = storage->resolveResourceLocation(resolved, ImmutableString(std::string("img.png")));
    fs::current_path(previous);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(readObject(object), "PNG DATA");
    ASSERT_EQ(streamRc, 0);
    EXPECT_EQ(readAll(stream), "PNG DATA");
    ASSERT_EQ(resolveRc, 0);
    EXPECT_EQ(fs::path(resolved.c_str()), fs::path(book) / "res/img.png");

    std::string location;
    EXPECT_EQ(ovr->getLocationForRawMedia("img.png", location), 0);
    EXPECT_EQ(fs::path(location), fs::path(book) / "res" / "img.png");
}

TEST_F(OvrStorageTest, ResourceNamesAreOnePlainFileName)
{
    storage_test::TempDir::write(dir.file("victim"), "safe");
    // Both separators are refused on every platform, since stored paths use the backslash. The two
    // dot names, the empty name and null are refused too, and the checks after the loop show that
    // a refused name leaves neither a fragment nor a changed file.
    const char *bad[] = {"../victim", "..", ".", "", "a/b", "a\\b", "/abs", "..\\victim", nullptr};
    for (const char *name : bad) {
        EXPECT_EQ(storage->insertResource(streamOf("evil"), name), kResultMissingArgument) << (name ? name : "null");
        std::string location;
        EXPECT_EQ(ovr->getLocationForRawMedia(name, location), kResultMissingArgument);
    }
    EXPECT_EQ(storage_test::TempDir::read(dir.file("victim")), "safe");
    EXPECT_TRUE(rows("select id from fragments").empty());
    EXPECT_EQ(storage->insertResource(SharedPtr<__ISimpleIStream>(), "ok.png"), kResultMissingArgument);
}

TEST_F(OvrStorageTest, StoredPathsMayNotLeaveTheBookFolder)
{
    storage_test::TempDir::write(dir.file("victim"), "outside secret");
    fs::create_directories(book + "/res");
    storage_test::TempDir::write(book + "/res/img.png", "inside");
    // Three kinds of link: link.png leads to a file outside the book, up leads to the folder above
    // it, and alias.png stays inside. The first two must be refused although their stored paths
    // look harmless as text.
    fs::create_symlink(dir.file("victim"), book + "/res/link.png");
    fs::create_directory_symlink(dir.path(), book + "/res/up");
    fs::create_symlink(book + "/res/img.png", book + "/res/alias.png");
    // Each path would leave the book or is malformed. For example res\..\..\victim enters res,
    // climbs back to the book, climbs again to the folder above and names victim there. The path
    // with an empty part is refused even though res\img.png exists, and a missing file behind an
    // outward link gets the same answer as an existing one.
    const struct {
        const char *id;
        std::string path;
    } refused[] = {
        {"absolute", dir.file("victim")},
        {"absoluteBackslashes", "\\" + dir.file("victim").substr(1)},
        {"parents", "..\\victim"},
        {"deepParents", "..\\..\\x"},
        {"climbBack", "res\\..\\..\\victim"},
        {"slashParents", "res/../../victim"},
        {"drive", "C:\\victim"},
        {"driveRelative", "c:victim"},
        {"emptyPart", "res\\\\img.png"},
        {"linkOut", "res\\link.png"},
        {"folderLinkOut", "res\\up\\victim"},
        {"missingBehindFolderLink", "res\\up\\none.png"},
    };
    for (const auto &c : refused) {
        // Put directly into the database, because insertResource accepts only plain file names and
        // would never store such paths.
        ASSERT_EQ(db->putFragment(fragmentOf(c.id, c.path, {}, kPayloadPath)), 0) << c.id;
        quorsdk_test::LogCapture log;
        SharedPtr<IObjectStream> object;
        EXPECT_EQ(storage->getObjectByName(object, c.id), kResultNotFound) << c.id;
        EXPECT_FALSE(object) << c.id;
        ImmutableString resolved;
        EXPECT_EQ(storage->resolveResourceLocation(resolved, ImmutableString(std::string(c.id))), kResultNotFound)
            << c.id;
        SharedPtr<__ISimpleIStream> stream;
        EXPECT_EQ(storage->getResourceStream(stream, ImmutableString(std::string(c.id))), kResultNotFound) << c.id;
        EXPECT_FALSE(stream) << c.id;
        // One line for each refusal, naming neither the file nor its content.
        std::vector<std::string> lines = log.taken();
        // One line each from getObjectByName, resolveResourceLocation and getResourceStream, so
        // all three readers apply the check.
        ASSERT_EQ(lines.size(), 3u) << c.id;
        for (const std::string &line : lines) {
            EXPECT_EQ(line, "ERROR::stored path refused: it does not name a file inside the book folder\r") << c.id;
        }
    }

    // What our own writer stores still reads, also through a link that stays in the folder.
    ASSERT_EQ(db->putFragment(fragmentOf("img.png", "res\\img.png", {}, kPayloadPath)), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("alias.png", "res\\alias.png", {}, kPayloadPath)), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("slashes.png", "res/img.png", {}, kPayloadPath)), 0);
    for (const char *id : {"img.png", "alias.png", "slashes.png"}) {
        SharedPtr<IObjectStream> object;
        ASSERT_EQ(storage->getObjectByName(object, id), 0) << id;
        EXPECT_EQ(readObject(object), "inside") << id;
    }
    // An absolute location is answered without the database.
    ImmutableString resolved;
    // This file does not exist: an absolute location is handed back as given, without a look at
    // the disk.
    ASSERT_EQ(storage->resolveResourceLocation(resolved, ImmutableString(std::string("/no/such/file.png"))), 0);
    EXPECT_STREQ(resolved.c_str(), "/no/such/file.png");
}

// The book folder is resolved once for all reads of one database, and again for another.
TEST_F(OvrStorageTest, ReadsResolveTheBookFolderOnceForEachDatabase)
{
    ASSERT_EQ(storage->insertResource(streamOf("one"), "one.png"), 0);
    ASSERT_EQ(storage->insertResource(streamOf("two"), "two.png"), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("out", "..\\victim", {}, kPayloadPath)), 0);
    // Taken after the inserts, so folder resolutions made while writing are not counted.
    const long before = storagepaths::folderResolutions();
    // Each round makes two reads for each of the two images and one refused read, which is 5, so
    // three rounds make 15 reads. The expected difference of 1 shows that refusals use the
    // remembered folder as well.
    for (int round = 0; round < 3; ++round) {
        for (const char *id : {"one.png", "two.png"}) {
            SharedPtr<IObjectStream> object;
            ASSERT_EQ(storage->getObjectByName(object, id), 0) << id;
            ImmutableString resolved;
            EXPECT_EQ(storage->resolveResourceLocation(resolved, ImmutableString(std::string(id))), 0) << id;
        }
        quorsdk_test::LogCapture log;
        SharedPtr<IObjectStream> object;
        EXPECT_EQ(storage->getObjectByName(object, "out"), kResultNotFound);
    }
    EXPECT_EQ(storagepaths::folderResolutions() - before, 1);

    // Another database in another folder: its paths are checked against its own folder.
    fs::create_directories(dir.file("elsewhere/res"));
    storage_test::TempDir::write(dir.file("elsewhere/res/three.png"), "three");
    // The link leads into the first book's folder. If the storage still checked against the folder
    // it had remembered before setDBStorage, this path would pass; its refusal below proves that
    // the new folder is used.
    fs::create_symlink(book + "/res/one.png", dir.file("elsewhere/res/back.png"));
    SharedPtr<IDBStorage> other;
    ASSERT_EQ(openLocalDBStorage(other, dir.file("elsewhere/book.ovlb"), "book", DBStorageConfig()), 0);
    ASSERT_EQ(other->putFragment(fragmentOf("three.png", "res\\three.png", {}, kPayloadPath)), 0);
    ASSERT_EQ(other->putFragment(fragmentOf("back.png", "res\\back.png", {}, kPayloadPath)), 0);
    ASSERT_EQ(ovr->setDBStorage(other), 0);
    SharedPtr<IObjectStream> object;
    ASSERT_EQ(storage->getObjectByName(object, "three.png"), 0);
    EXPECT_EQ(readObject(object), "three");
    quorsdk_test::LogCapture log;
    EXPECT_EQ(storage->getObjectByName(object, "back.png"), kResultNotFound);
    EXPECT_EQ(storagepaths::folderResolutions() - before, 2);
}

TEST_F(OvrStorageTest, MissingResourceFilesAndFolders)
{
    ASSERT_EQ(storage->insertResource(streamOf("bytes"), "img.png"), 0);
    // The fragment stays and only its file goes. With the res folder still there this is a plain
    // "not found"; once the folder is gone too, the same call reports a file system error and logs
    // it.
    fs::remove(book + "/res/img.png");
    SharedPtr<__ISimpleIStream> stream;
    EXPECT_EQ(storage->getResourceStream(stream, ImmutableString(std::string("img.png"))), kResultNotFound);
    EXPECT_FALSE(stream);

    fs::remove_all(book + "/res");
    quorsdk_test::LogCapture log;
    EXPECT_EQ(storage->getResourceStream(stream, ImmutableString(std::string("img.png"))), kResultFileSystem);
    ASSERT_EQ(log.taken().size(), 1u);
    // rfind with position 0 tests for a prefix, which leaves the path after the bracket unchecked.
    // taken() is called twice here, so the test relies on it keeping the captured lines.
    EXPECT_EQ(log.taken()[0].rfind("ERROR::resource location for reading doesn't exist [", 0), 0u);
    // The folder is still missing, yet an id without a fragment gives "not found": the missing
    // folder matters only once a fragment has been found.
    EXPECT_EQ(storage->getResourceStream(stream, ImmutableString(std::string("unknown"))), kResultNotFound);
}

TEST_F(OvrStorageTest, ResourceFolderThatCannotBeMade)
{
    // A regular file already has the name res, so the folder cannot be created. The insert must
    // stop there, without leaving a fragment that points to a file never written.
    storage_test::TempDir::write(book + "/res", "a file where the folder should be");
    quorsdk_test::LogCapture log;
    EXPECT_EQ(storage->insertResource(streamOf("bytes"), "img.png"), kResultFileSystem);
    EXPECT_EQ(log.taken(), (std::vector<std::string>{"ERROR::resource location to insert doesn't exist [" + book +
                                                     "/res]\r"}));
    EXPECT_TRUE(rows("select id from fragments").empty());
}

TEST_F(OvrStorageTest, DeleteObjectRemovesFragmentAndResourceFile)
{
    ASSERT_EQ(storage->insertResource(streamOf("bytes"), "img.png"), 0);
    ASSERT_EQ(db->putFragment(fragmentOf("section_1", "s")), 0);
    quorsdk_test::LogCapture log;
    EXPECT_EQ(storage->deleteObject(symbol("img.png")), 0);
    EXPECT_FALSE(fs::exists(book + "/res/img.png"));
    std::vector<std::string> deleting;
    // Other log lines are ignored, so the test fixes the wording and number of the deletion
    // messages without depending on what else is logged.
    for (const std::string &line : log.taken())
        if (line.rfind("INFO::Deleting External Resource File :", 0) == 0) deleting.push_back(line);
    EXPECT_EQ(deleting, (std::vector<std::string>{"INFO::Deleting External Resource File :" + book + "/res/img.png\r"}));

    // No resource file: the fragment goes and the result is still 0.
    EXPECT_EQ(storage->deleteObject(symbol("section_1")), 0);
    EXPECT_TRUE(rows("select id from fragments").empty());
    EXPECT_EQ(storage->deleteObject(99999), 25);
}

TEST_F(OvrStorageTest, DeleteObjectNeverLeavesTheResourceFolder)
{
    storage_test::TempDir::write(dir.file("victim"), "keep");
    storage_test::TempDir::write(book + "/keep.txt", "keep");
    // Seen from book/res, ../../victim climbs to the folder above the book, and ../keep.txt to the
    // book folder itself. Both files exist, so a delete that simply joined the name to res would
    // remove them. The result is still 0, as for an object without a resource file.
    EXPECT_EQ(storage->deleteObject(symbol("../../victim")), 0);
    EXPECT_EQ(storage->deleteObject(symbol("../keep.txt")), 0);
    EXPECT_EQ(storage_test::TempDir::read(dir.file("victim")), "keep");
    EXPECT_EQ(storage_test::TempDir::read(book + "/keep.txt"), "keep");
}

TEST_F(OvrStorageTest, ContainerOperationsAreNotSupported)
{
    unsigned char *buffer = nullptr;
    int size = 0;
    std::vector<ImmutableString> dependencies;
    EXPECT_EQ(storage->attachContainer("x"), kResultNotSupported);
    EXPECT_EQ(storage->isContainerAttached("x"), kResultNotSupported);
    EXPECT_EQ(storage->readResource(buffer, size, ImmutableString(std::string("x"))), kResultNotSupported);
    EXPECT_EQ(storage->getEntityDependencies(dependencies, 10, 0), kResultNotSupported);
}

TEST_F(OvrStorageTest, SettingsAndDatabase)
{
    EXPECT_STREQ(ovr->getFolder(), book.c_str());
    SharedPtr<IDBStorage> out;
    EXPECT_EQ(ovr->getDBStorage(out), 0);
    EXPECT_EQ(out.get(), db.get());
    // A refused null leaves the earlier database in place, as the next two checks show.
    EXPECT_EQ(ovr->setDBStorage(SharedPtr<IDBStorage>()), kResultMissingArgument);
    EXPECT_EQ(ovr->getDBStorage(out), 0);
    EXPECT_EQ(out.get(), db.get());

    SharedPtr<SerializerSettings> settings;
    // Before any settings are made the call succeeds with a null pointer, so a caller has to test
    // the pointer and not just the result.
    EXPECT_EQ(ovr->getSerializerSettings(settings), 0);
    EXPECT_FALSE(settings);
    EXPECT_EQ(ovr->setSerializerSettings(storage->getSymbolTable(), storage->getStringTable(), ovr->getFolder(), true),
              0);
    ASSERT_EQ(ovr->getSerializerSettings(settings), 0);
    ASSERT_TRUE(settings);
    const ION_WRITER_OPTIONS &options = settings->getWriterOptions();
    EXPECT_EQ(options.output_as_binary, 1);
    EXPECT_EQ(options.pretty_print, 1);
    EXPECT_EQ(options.indent_size, 2);
    EXPECT_EQ(options.max_container_depth, 10);
    EXPECT_EQ(options.max_annotation_count, 10);
    EXPECT_EQ(options.temp_buffer_size, 1024);
    EXPECT_EQ(options.allocation_page_size, 4096);
    EXPECT_EQ(settings->getText(), book);
    EXPECT_EQ(settings->getSymbolTable(), storage->getSymbolTable());

    SharedPtr<IDBStorage> other;
    ASSERT_EQ(openLocalDBStorage(other, dir.file("other.ovlb"), "other", DBStorageConfig()), 0);
    EXPECT_EQ(ovr->setDBStorage(other), 0);
    ovr->getDBStorage(out);
    EXPECT_EQ(out.get(), other.get());
}

// A resource deleted inside a branch keeps its file until the branch is committed for good.
TEST_F(OvrStorageTest, ResourceDeletedInABranchKeepsItsFileUntilTheCommit)
{
    // The length is given because the literal contains a zero byte: without it the string would
    // end after "PNG". The 9 bytes are three letters, the zero, four letters and \xff.
    const std::string bytes("PNG\0DATA\xff", 9);
    const struct {
        const char *name;
        // The steps run in order after the deletion, and each must return 0. In the rollback case
        // commitBranch runs inside a transaction that is then rolled back, so the branch is there
        // again and dropBranch can end it; the file must have survived the undone commit.
        std::vector<int (*)(IDBStorage &)> ending;
        bool reinsert;
        // "kept" is a marker for the original bytes, while "new" is the literal content expected.
        const char *after;  // the resource's bytes afterwards, "" when it is gone
    } cases[] = {
        {"dropped", {[](IDBStorage &d) { return d.dropBranch(); }}, false, "kept"},
        {"committed", {[](IDBStorage &d) { return d.commitBranch(); }}, false, ""},
        {"committed in a transaction",
         {[](IDBStorage &d) { return d.beginTransaction(); }, [](IDBStorage &d) { return d.commitBranch(); },
          [](IDBStorage &d) { return d.commitTransaction(); }},
         false, ""},
        {"rolled back with its transaction",
         {[](IDBStorage &d) { return d.beginTransaction(); }, [](IDBStorage &d) { return d.commitBranch(); },
          [](IDBStorage &d) { return d.rollbackTransaction(); }, [](IDBStorage &d) { return d.dropBranch(); }},
         false, "kept"},
        {"inserted again", {[](IDBStorage &d) { return d.commitBranch(); }}, true, "new"},
    };
    for (const auto &c : cases) {
        // The cases share one book. This insert replaces what the case before left behind, whether
        // that is an existing resource or none.
        ASSERT_EQ(storage->insertResource(streamOf(bytes), "img.png"), 0) << c.name;
        ASSERT_EQ(db->createBranch(), 0) << c.name;
        EXPECT_EQ(storage->deleteObject(symbol("img.png")), 0) << c.name;
        EXPECT_EQ(storage_test::TempDir::read(book + "/res/img.png"), bytes) << c.name;
        // The name is written again while its deletion is still pending in the branch. The commit
        // must then not remove the file, which now belongs to the new fragment.
        if (c.reinsert) { ASSERT_EQ(storage->insertResource(streamOf("new"), "img.png"), 0) << c.name; }
        for (auto step : c.ending) ASSERT_EQ(step(*db), 0) << c.name;

        // Starts as true so that the check below passes only if hasBranch really writes false.
        bool branch = true;
        EXPECT_EQ(db->hasBranch(branch), 0);
        EXPECT_FALSE(branch) << c.name;
        SharedPtr<IObjectStream> object;
        int rc = storage->getObjectByName(object, "img.png");
        if (*c.after) {
            std::string expected = std::string(c.after) == "kept" ? bytes : std::string(c.after);
            ASSERT_EQ(rc, 0) << c.name;
            EXPECT_EQ(readObject(object), expected) << c.name;
        } else {
            EXPECT_EQ(rc, kResultNotFound) << c.name;
            EXPECT_FALSE(fs::exists(book + "/res/img.png")) << c.name;
            EXPECT_TRUE(rows("select id from fragments").empty()) << c.name;
        }
    }
}
