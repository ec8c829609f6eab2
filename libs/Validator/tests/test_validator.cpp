/*
 * Runs the schema validator against books built in memory and checks both its result code and the
 * exact log lines it writes. A StorageDouble holds small Ion objects by type, a BookDouble hands
 * that storage and a symbol table to the validator, and infoLinesThrough builds the log expected
 * for the given counts. The storage also notes the types it is asked for, so a test can tell how
 * far a run got. The fixture creates its storage after SymbolTable::initialize and drops it before
 * SymbolTable::terminate, an order that new tests must keep.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "EmptyBookStorage.h"
#include "IBookStorage.h"
#include "IDigitalBook.h"
#include "IonWriterBytes.h"
#include "LogCapture.h"
#include "SchemaParser.h"
#include "SymbolTable.h"
#include "Validator.h"
#include "ion.h"

using namespace quorsdk;

namespace {

// The annotations of the built-in schema in byte-wise order.
const std::vector<std::string> kAnnotations = {
    "anchor",           "auxiliary_data",   "book_metadata",   "book_navigation",
    "component",        "component_layout", "conditional_nav_group_unit",
    "content_features", "document_data",    "external_resource", "font",
    "gradient",         "location_map",     "metadata",        "nav_container",
    "nav_unit",         "plugin",           "position_id_map", "position_map",
    "preview_images",   "section",          "section_metadata", "section_navigation",
    "storyline",        "structure",        "style",           "style_group",
};

// One small object, as the Ion writer writes it: {n:<number>}.
std::vector<BYTE> objectBytes(int number)
{
    return folimor_test::binaryIon(
        [number](ION_WRITER *w) {
            ION_STRING field = folimor_test::ionText("n");
            EXPECT_EQ(ion_writer_start_container(w, tid_STRUCT), 0);
            EXPECT_EQ(ion_writer_write_field_name(w, &field), 0);
            EXPECT_EQ(ion_writer_write_int(w, number), 0);
            EXPECT_EQ(ion_writer_finish_container(w), 0);
        },
        256);
}

// Objects kept in memory by type; notes every type it is asked for.
class StorageDouble : public folimor_test::EmptyBookStorage {
public:
    // Stores {n:0} up to {n:count-1} under the type. A count of 0 creates no map entry at all, so
    // getObjectsByType then answers 13 and not an empty success.
    void add(SymbolID type, int count)
    {
        for (int i = 0; i < count; ++i) {
            std::vector<BYTE> bytes = objectBytes(i);
            // The stream outlives bytes, which is destroyed at the end of each turn, so it must
            // not go on pointing into the vector.
            SharedPtr<__ISimpleIStream> stream(
                new __SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
            m_objects[type].push_back(SharedPtr<IObjectStream>(new StorageStream(0, type, stream)));
        }
    }
    // Resolves the name in the storage's own table, which is also the one BookDouble hands out by
    // default, so the validator looks up the same ids.
    void add(const char *typeName, int count) { add(getSymbolTable()->findSymbol(typeName, -1), count); }

    // In order of the calls and including types without objects, because the call is noted before
    // the lookup.
    std::vector<SymbolID> asked;

    int getObjectsByType(ObjectStreamVector &out, SymbolID type) override
    {
        asked.push_back(type);
        auto found = m_objects.find(type);
        // A type without objects gives 13 and leaves out untouched; the tests expect the validator
        // to log this as "Count: 0" and carry on, not to fail.
        if (found == m_objects.end()) return 13;
        out.insert(out.end(), found->second.begin(), found->second.end());
        return 0;
    }

private:
    std::map<SymbolID, ObjectStreamVector> m_objects;
};

// A book over a storage (or none) whose symbol table is the storage's unless another is given.
class BookDouble : public IDigitalBook {
public:
    explicit BookDouble(const SharedPtr<StorageDouble> &storage, int noStorageCode = 1)
        : m_storage(storage), m_symbols(storage ? storage->getSymbolTable() : nullptr), m_noStorageCode(noStorageCode)
    {
    }
    // The table is held as a plain pointer, so the caller keeps it alive while the book is in use.
    // Null is allowed and makes the book answer with no table.
    void useSymbolTable(ISymbolTable *symbols) { m_symbols = symbols; }

    int getBookStorage(SharedPtr<IBookStorage> &out) override
    {
        if (!m_storage) return m_noStorageCode;
        out = m_storage;
        return 0;
    }
    int getBookContent(SharedPtr<IBookContent> &) override { return 18; }
    ISymbolTable *getSymbolTable() override { return m_symbols; }
    IStringTable *getStringTable() override { return m_storage ? m_storage->getStringTable() : nullptr; }

private:
    SharedPtr<StorageDouble> m_storage;
    ISymbolTable *m_symbols;
    int m_noStorageCode;
};

std::string infoLine(const std::string &annotation, int count)
{
    // The carriage return belongs to the line, since the captured log is compared as whole
    // strings.
    return "INFO::Entity: " + annotation + " Count: " + std::to_string(count) + "\r";
}

// INFO lines for the annotations up to and including the given one, each with count 0
// except those in counts.
std::vector<std::string> infoLinesThrough(const std::string &last, const std::map<std::string, int> &counts)
{
    std::vector<std::string> lines;
    for (const std::string &a : kAnnotations) {
        auto found = counts.find(a);
        lines.push_back(infoLine(a, found == counts.end() ? 0 : found->second));
        // Tested after the push, so the named annotation gets its line too: "font" yields 11
        // lines, from anchor to font. A name that is not in the list yields all 27.
        if (a == last) break;
    }
    return lines;
}

class ValidatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        SymbolTable::initialize();
        storage = SharedPtr<StorageDouble>(new StorageDouble());
    }
    void TearDown() override
    {
        // The storage goes first, while the global symbol table still exists.
        storage.reset();
        SymbolTable::terminate();
    }
    int validate(IDigitalBook *book)
    {
        // A new validator for each call starts with an empty entity table, so loading the schema
        // adds no "Replacing properties" warnings to the captured log.
        SharedPtr<Validator> validator(new Validator());
        return validator->validate(book, 0);
    }

    SharedPtr<StorageDouble> storage;
};

TEST_F(ValidatorTest, AnnotationsAreSortedByteWise)
{
    // The expected logs rely on this order: infoLinesThrough stops at a name and takes everything
    // before it as already counted. A name that is a prefix of another comes first, as "style"
    // before "style_group".
    std::vector<std::string> sorted = kAnnotations;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, kAnnotations);
    EXPECT_EQ(kAnnotations.size(), 27u);
}

TEST_F(ValidatorTest, OneDocumentDataIsValid)
{
    quorsdk_test::LogCapture log;
    storage->add("document_data", 1);
    BookDouble book(storage);
    EXPECT_EQ(validate(&book), kResultSchemaValid);
    EXPECT_EQ(log.taken(), infoLinesThrough("style_group", {{"document_data", 1}}));
    // One query for each annotation. The schema table has 28 entries, but the one with the empty
    // name is not looked up in the storage.
    EXPECT_EQ(storage->asked.size(), 27u);
}

TEST_F(ValidatorTest, CountsWithinBoundsAreValid)
{
    // Unbounded types and a type without a maximum take any number.
    quorsdk_test::LogCapture log;
    // Present in every valid book here, as document_data is the entry whose absence alone makes a
    // book invalid.
    storage->add("document_data", 1);
    storage->add("book_metadata", 1);
    storage->add("section", 40);
    storage->add("position_map", 3);
    storage->add("style", 2);
    BookDouble book(storage);
    EXPECT_EQ(validate(&book), kResultSchemaValid);
    EXPECT_EQ(log.taken(), infoLinesThrough("style_group", {{"document_data", 1},
                                                            {"book_metadata", 1},
                                                            {"section", 40},
                                                            {"position_map", 3},
                                                            {"style", 2}}));
}

TEST_F(ValidatorTest, BoundViolations)
{
    struct Case {
        const char *what;
        std::map<std::string, int> counts;
        // The annotation at which the run must stop, which is also the last one with an INFO line.
        const char *failing;
        const char *message;
    };
    // Each case breaks one bound first in byte-wise order. The location_map and section_navigation
    // cases need their one document_data, because that entry is checked earlier and would
    // otherwise fail before them.
    const Case cases[] = {
        {"no document_data", {}, "document_data",
         "ERROR::Entity document_data has not met admissible mininum occurrence 1\r"},
        {"two document_data", {{"document_data", 2}}, "document_data",
         "ERROR::Entity document_data has exceeded admissible max occurrence 1\r"},
        {"two book_metadata", {{"document_data", 1}, {"book_metadata", 2}}, "book_metadata",
         "ERROR::Entity book_metadata has exceeded admissible max occurrence 1\r"},
        {"two location_map", {{"document_data", 1}, {"location_map", 2}}, "location_map",
         "ERROR::Entity location_map has exceeded admissible max occurrence 1\r"},
        {"two section_navigation", {{"document_data", 1}, {"section_navigation", 2}}, "section_navigation",
         "ERROR::Entity section_navigation has exceeded admissible max occurrence 1\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new storage for each case, so that neither objects nor noted queries carry over.
        SharedPtr<StorageDouble> s(new StorageDouble());
        for (const auto &count : c.counts) s->add(count.first.c_str(), count.second);
        BookDouble book(s);
        quorsdk_test::LogCapture log;
        EXPECT_EQ(validate(&book), kResultSchemaNotValid);
        // Counted up to the failing entry; nothing after it.
        std::vector<std::string> expected = infoLinesThrough(c.failing, c.counts);
        expected.push_back(c.message);
        EXPECT_EQ(log.taken(), expected);
        // Each INFO line stands for one query and the ERROR line for none. For "two book_metadata"
        // that is 3 INFO lines and 1 ERROR line, hence 3 queries.
        EXPECT_EQ(s->asked.size(), expected.size() - 1);
    }
}

TEST_F(ValidatorTest, UnknownAnnotationIsNotValid)
{
    // A book table without "gradient" and "plugin": the first missing name in byte-wise order.
    IonOwnerHolder holder;
    // The holder is declared before the table that gets its address, so it is destroyed after it.
    MasterSymbolTable symbols(&holder, true);
    for (const std::string &a : kAnnotations) {
        if (a != "gradient" && a != "plugin") {
            ASSERT_NE(symbols.addSymbol(a.c_str(), -1), 0);
        }
    }
    // The id must come from this table, since the validator will look names up in it; adding by
    // name would use the storage's own table, where the id may differ.
    storage->add(symbols.findSymbol("document_data", -1), 1);
    BookDouble book(storage);
    book.useSymbolTable(&symbols);

    quorsdk_test::LogCapture log;
    EXPECT_EQ(validate(&book), kResultSchemaNotValid);
    // Eleven entries are counted before gradient stops the run, so plugin, which is missing too,
    // is not reported.
    std::vector<std::string> expected = infoLinesThrough("font", {{"document_data", 1}});
    expected.push_back("ERROR::Unknown annotation gradient\r");
    EXPECT_EQ(log.taken(), expected);
}

TEST_F(ValidatorTest, BookWithoutStorage)
{
    struct Case {
        const char *what;
        int bookCode;
    };
    // Without a storage the book has no symbol table either, and a missing table gives 1. The code
    // 18 therefore shows that the storage is asked for first and its code passed on unchanged.
    const Case cases[] = {{"no storage", 1}, {"the book's own code", 18}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        quorsdk_test::LogCapture log;
        BookDouble book(SharedPtr<StorageDouble>(), c.bookCode);
        Validator validator;
        EXPECT_EQ(validator.validate(&book, 0), c.bookCode);
        // Returned before the schema is parsed.
        EXPECT_TRUE(validator.getEntityTable().empty());
        EXPECT_TRUE(log.taken().empty());
    }
}

TEST_F(ValidatorTest, MissingBookOrSymbolTable)
{
    Validator validator;
    EXPECT_EQ(validator.validate(nullptr, 0), 1);

    // This book does have a storage, so the 1 can only come from the missing symbol table.
    BookDouble book(storage);
    book.useSymbolTable(nullptr);
    EXPECT_EQ(validator.validate(&book, 0), 1);
}

TEST_F(ValidatorTest, ValidateThroughTheBaseClass)
{
    class Counting : public Validator {
    public:
        int validate(IDigitalBook *book, int unused) override
        {
            ++calls;
            return Validator::validate(book, unused);
        }
        int calls = 0;
    };
    storage->add("document_data", 1);
    BookDouble book(storage);
    Counting counting;
    Validator *validator = &counting;
    // Called through a base pointer, so the count below proves that the override is reached. The
    // second argument is 7 here and 0 elsewhere, and the result stays the same.
    EXPECT_EQ(validator->validate(&book, 7), kResultSchemaValid);
    EXPECT_EQ(counting.calls, 1);
}

TEST_F(ValidatorTest, LoadSchemaTwiceReplacesEveryEntry)
{
    Validator validator;
    EXPECT_EQ(validator.loadSchema(), kResultSchemaValid);
    // The 27 annotations plus the entry with the empty name.
    EXPECT_EQ(validator.getEntityTable().size(), 28u);

    // Opened after the first load, so the capture holds the lines of the second load alone.
    quorsdk_test::LogCapture log;
    EXPECT_EQ(validator.loadSchema(), kResultSchemaValid);
    EXPECT_EQ(validator.getEntityTable().size(), 28u);
    std::vector<std::string> expected;
    expected.push_back("WARN::Replacing properties for entity \r");  // the unannotated first element
    // Loading warns in this order, unlike validate, which walks the entries sorted. With the empty
    // name in front, 28 warnings are expected, one for each entry.
    std::vector<std::string> inTextOrder = {
        "metadata", "document_data", "book_metadata", "section_metadata", "auxiliary_data",
        "content_features", "font", "gradient", "style", "style_group", "component_layout", "component",
        "section", "storyline", "structure", "anchor", "nav_unit", "conditional_nav_group_unit",
        "nav_container", "book_navigation", "section_navigation", "external_resource", "plugin",
        "preview_images", "position_map", "position_id_map", "location_map"};
    for (const std::string &a : inTextOrder) expected.push_back("WARN::Replacing properties for entity " + a + "\r");
    EXPECT_EQ(log.taken(), expected);
}

}  // namespace
