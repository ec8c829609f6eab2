// The frame-creation task over a real book database: what one page becomes, where the
// sections go, the PDF stored once for all pages, and the range and position checks.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <boost/filesystem/operations.hpp>

#include "ConversionEngineFactory.h"
#include "ConversionTestSupport.h"
#include "PropertyList.h"
#include "QuorOPConversionEngine.h"
#include "QuorOPFrameCreationTask.h"
#include "UlxSymbols.h"

using namespace quorconversion;
using quorsdk::PropertyValue;
using quorsdk::SharedPtr;

namespace {

// gtest builds a new fixture for each test, so each one starts with an empty book and an empty
// folder for its PDF. A test makes an engine, runs a task into target and then reads the result
// back through the reading order and the factory.
class TaskTest : public testing::Test {
protected:
    // Both overloads write to the same in.pdf, so a test that needs two different documents at
    // once has to write the second one under another name.
    boost::shared_ptr<AbstractConversionEngine> engine(const std::vector<std::pair<float, float>> &sizes)
    {
        boost::shared_ptr<AbstractConversionEngine> out;
        EXPECT_EQ(0, ConversionEngineFactory::createEngine(convtest::writePdf(files.file("in.pdf"), sizes),
                                                           kEnginePdf, out)
                         .code);
        return out;
    }
    boost::shared_ptr<AbstractConversionEngine> engine(int pages)
    {
        boost::shared_ptr<AbstractConversionEngine> out;
        EXPECT_EQ(0, ConversionEngineFactory::createEngine(convtest::writePdf(files.file("in.pdf"), pages),
                                                           kEnginePdf, out)
                         .code);
        return out;
    }
    // Builds the task directly instead of through the engine's createTask, so that the checks
    // inside run are the ones tested. The task is gone on return; what carries over to a next call
    // is the record of the stored file kept by the engine.
    ConversionResult run(const boost::shared_ptr<AbstractConversionEngine> &source, uint32_t first, uint32_t last,
                         uint32_t position, bool save = false)
    {
        tamsor::QuorOPFrameCreationTask task(source, target.book, first, last, position, save);
        return task.run();
    }

    SharedPtr<silq::ISilqSection> sectionAt(int index)
    {
        SharedPtr<silq::ISilqSection> section = target.order->getSectionAt(index);
        EXPECT_TRUE(section) << index;
        return section;
    }
    // The page resource shown by the section's only frame.
    SharedPtr<silq::ISilqResource> pageResource(const SharedPtr<silq::ISilqSection> &section)
    {
        return pageResource(section, target.factory);
    }
    // Follows the path a page takes through the book: first template, storyline, frame, the
    // frame's first child, and the resource that child shows. The portrait template is enough
    // because the landscape one shares its storyline. The factory must belong to the section's
    // book, which is why a test with another TestBook passes its own.
    SharedPtr<silq::ISilqResource> pageResource(const SharedPtr<silq::ISilqSection> &section,
                                                const SharedPtr<silq::ISilqObjectFactory> &factory)
    {
        SharedPtr<silq::ISilqStoryline> storyline;
        EXPECT_EQ(silq::kError_Success, section->getTemplates()[0]->getStoryline(storyline));
        SharedPtr<silq::ISilqContainerIterator> frames, children;
        EXPECT_EQ(silq::kError_Success, factory->createContainerIterator(frames, storyline));
        SharedPtr<silq::ISilqContainer> frame = frames->getCurrent();
        EXPECT_TRUE(frame);
        // Passing the frame makes the iterator walk that frame's children instead of the top level
        // of the storyline.
        EXPECT_EQ(silq::kError_Success, factory->createContainerIterator(children, storyline, frame));
        auto image = boost::dynamic_pointer_cast<silq::ISilqImageContainer>(children->getCurrent());
        SharedPtr<silq::ISilqResource> resource;
        EXPECT_TRUE(image);
        // A child of another kind is recorded as a failure and gives a null resource, so callers
        // test the result before using it.
        if (image) {
            EXPECT_EQ(silq::kError_Success, image->getImage(resource));
        }
        return resource;
    }
    // Lists the names in reading order. A section without a name gives an empty entry, so
    // positions still match.
    std::vector<std::string> sectionNames()
    {
        std::vector<std::string> out;
        for (int i = 0; i < target.order->getSectionCount(); ++i) {
            SharedPtr<silq::ISilqSection> section = sectionAt(i);
            out.push_back(section && section->getName() ? section->getName() : "");
        }
        return out;
    }
    PropertyValue property(const SharedPtr<silq::ISilqResource> &resource, quorsdk::SymbolID id)
    {
        PropertyValue out;
        EXPECT_EQ(silq::kError_Success, resource->getProperty(id, out)) << id;
        return out;
    }

    folimor_test::TempDir files{"convtask"};
    convtest::TestBook target;
};

PropertyValue symbol(quorsdk::SymbolID id) { return PropertyValue::initSymbol(id); }
PropertyValue number(float v) { return PropertyValue::setNumber(v, quorsdk::kUnitNone); }
PropertyValue percent(float v) { return PropertyValue::setNumber(v, quorsdk::kUnitPercent); }

}  // namespace

TEST_F(TaskTest, OnePageBecomesOneSectionWithTheFullStructureAndThePageSize)
{
    // The width of 612.5 has a fraction that a float holds exactly, so the sizes can be compared
    // for equality further down and any rounding on the way would show.
    ConversionResult result = run(engine({{612.5f, 791}}), 0, 0, 0);
    ASSERT_EQ(0, result.code) << result.detail;
    ASSERT_EQ(1, target.order->getSectionCount());
    SharedPtr<silq::ISilqSection> section = sectionAt(0);

    // Two templates over one storyline: portrait vertical, landscape overflow at full width.
    silq::SilqTemplateVector &templates = section->getTemplates();
    ASSERT_EQ(2u, templates.size());
    quorsdk::__PropertyList *portrait = templates[0]->peekProperties();
    quorsdk::__PropertyList *landscape = templates[1]->peekProperties();
    ASSERT_TRUE(portrait && landscape);
    EXPECT_EQ(symbol(quorsdk::kSym_vertical), portrait->getProperty(quorsdk::kSym_layout));
    EXPECT_EQ(symbol(quorsdk::kSym_container), portrait->getProperty(quorsdk::kSym_type));
    EXPECT_EQ(symbol(quorsdk::kSym_overflow), landscape->getProperty(quorsdk::kSym_layout));
    EXPECT_EQ(symbol(quorsdk::kSym_container), landscape->getProperty(quorsdk::kSym_type));
    EXPECT_EQ(percent(100), landscape->getProperty(quorsdk::kSym_width));
    EXPECT_EQ(percent(100), landscape->getProperty(quorsdk::kSym_fixed_width));
    // Only the presence of a condition is checked on each template, not which orientation it
    // names.
    EXPECT_TRUE(portrait->getProperty(quorsdk::kSym_condition).getCondition());
    EXPECT_TRUE(landscape->getProperty(quorsdk::kSym_condition).getCondition());
    SharedPtr<silq::ISilqStoryline> first, second;
    ASSERT_EQ(silq::kError_Success, templates[0]->getStoryline(first));
    ASSERT_EQ(silq::kError_Success, templates[1]->getStoryline(second));
    ASSERT_TRUE(first && second);
    // Compares the underlying objects, so the check does not depend on both calls handing out the
    // same wrapper.
    EXPECT_EQ(first->getUlxObject(), second->getUlxObject());

    // One frame of the page's size, scaled to fit, holding one image container.
    SharedPtr<silq::ISilqContainerIterator> frames, children;
    ASSERT_EQ(silq::kError_Success, target.factory->createContainerIterator(frames, first));
    SharedPtr<silq::ISilqContainer> frame = frames->getCurrent();
    ASSERT_TRUE(frame);
    PropertyValue value;
    ASSERT_EQ(silq::kError_Success, frame->getLayout(value));
    EXPECT_EQ(symbol(quorsdk::kSym_scale_fit), value);
    struct Expected {
        quorsdk::SymbolID id;
        PropertyValue value;
    } frameProperties[] = {{quorsdk::kSym_fixed_width, number(612.5f)},
                           {quorsdk::kSym_fixed_height, number(791)},
                           {quorsdk::kSym_float, symbol(quorsdk::kSym_center)},
                           {quorsdk::kSym_fit_text, symbol(quorsdk::kSym_force)}};
    for (const Expected &e : frameProperties) {
        ASSERT_EQ(silq::kError_Success, frame->getProperty(e.id, value)) << e.id;
        EXPECT_EQ(e.value, value) << e.id;
    }
    // One step has to reach the end, which proves that the storyline holds a single frame. The
    // children are checked the same way below.
    ASSERT_EQ(silq::kError_Success, frames->next());
    EXPECT_TRUE(frames->isAtEnd());
    ASSERT_EQ(silq::kError_Success, target.factory->createContainerIterator(children, first, frame));
    ASSERT_TRUE(boost::dynamic_pointer_cast<silq::ISilqImageContainer>(children->getCurrent()));
    ASSERT_EQ(silq::kError_Success, children->next());
    EXPECT_TRUE(children->isAtEnd());

    // The resource: page 0 of the stored PDF, of the page's size.
    SharedPtr<silq::ISilqResource> resource = pageResource(section);
    ASSERT_TRUE(resource);
    EXPECT_EQ(symbol(quorsdk::kSym_pdf), property(resource, quorsdk::kSym_format));
    EXPECT_EQ(number(612.5f), property(resource, quorsdk::kSym_resource_width));
    EXPECT_EQ(number(791), property(resource, quorsdk::kSym_resource_height));
    EXPECT_EQ(PropertyValue::setInteger(0, quorsdk::kUnitNone), property(resource, quorsdk::kSym_page_index));
    // Only the kind of value is checked, since the name of the stored file is chosen by the
    // import.
    EXPECT_TRUE(property(resource, quorsdk::kSym_location).isString());

    // The book is marked fixed-layout with graphical highlights, pan and zoom on.
    PropertyValue flag;
    // The task keeps these numbers in its unnamed namespace, so the test spells them out; a change
    // there has to be repeated here.
    ASSERT_TRUE(target.book->getMetadataValue(3, 2, &flag));
    EXPECT_EQ(PropertyValue::setInteger(1, quorsdk::kUnitNone), flag);
    ASSERT_TRUE(target.book->getMetadataValue(3, 1, &flag));
    EXPECT_EQ(PropertyValue::setInteger(1, quorsdk::kUnitNone), flag);
    SharedPtr<silq::ISilqBookContent> content;
    SharedPtr<silq::ISilqDocumentData> data;
    ASSERT_EQ(silq::kError_Success, target.book->getBookContent(content));
    ASSERT_EQ(silq::kError_Success, content->getDocumentData(data));
    ASSERT_EQ(silq::kError_Success, data->getProperty(quorsdk::kSym_pan_zoom, value));
    EXPECT_EQ(symbol(quorsdk::kSym_enabled), value);
}

// Three pages go into a book of five sections at position 2. Of the eight sections afterwards, 0
// and 1 are the former first two, 2 to 4 are the new pages, and 5 to 7 are the former 2 to 4.
TEST_F(TaskTest, PagesInsertedInTheMiddleLandInOrderBeforeTheFormerSections)
{
    target.addSections(5);
    const std::vector<uint32_t> before = target.sectionIds();
    ASSERT_EQ(0, run(engine(3), 0, 2, 2).code);
    const std::vector<uint32_t> after = target.sectionIds();
    ASSERT_EQ(8u, after.size());
    EXPECT_EQ(std::vector<uint32_t>(before.begin(), before.begin() + 2),
              std::vector<uint32_t>(after.begin(), after.begin() + 2));
    EXPECT_EQ(std::vector<uint32_t>(before.begin() + 2, before.end()),
              std::vector<uint32_t>(after.begin() + 5, after.end()));
    // The page index of each new section shows that the pages also keep their order among
    // themselves.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PropertyValue::setInteger(i, quorsdk::kUnitNone),
                  property(pageResource(sectionAt(2 + i)), quorsdk::kSym_page_index));
}

TEST_F(TaskTest, PagesShareOneStoredFileAndOneRecordAcrossTasksOfAnEngine)
{
    boost::shared_ptr<AbstractConversionEngine> source = engine(3);
    // The first task stores pages 0 and 1 and imports the file. The second, below, adds page 2 at
    // position 2 and must find the import in the engine's record.
    ASSERT_EQ(0, run(source, 0, 1, 0).code);
    // A later task of the same engine refers to the same stored file.
    ASSERT_EQ(0, run(source, 2, 2, 2).code);
    ASSERT_EQ(3, target.order->getSectionCount());
    PropertyValue location, record;
    for (int i = 0; i < 3; ++i) {
        SharedPtr<silq::ISilqResource> resource = pageResource(sectionAt(i));
        ASSERT_TRUE(resource);
        EXPECT_EQ(PropertyValue::setInteger(i, quorsdk::kUnitNone), property(resource, quorsdk::kSym_page_index));
        // The first section sets the reference that the location and the record of all three are
        // compared with.
        if (i == 0) {
            location = property(resource, quorsdk::kSym_location);
            record = property(resource, quorsdk::kSym_auxiliary_data);
        }
        EXPECT_EQ(location, property(resource, quorsdk::kSym_location)) << i;
        EXPECT_EQ(record, property(resource, quorsdk::kSym_auxiliary_data)) << i;
    }
    auto *pdf = dynamic_cast<tamsor::QuorOPConversionEngine *>(source.get());
    ASSERT_TRUE(pdf);
    EXPECT_FALSE(pdf->getSourceResource().streamName.empty());
    // The record property refers to the same id that the engine remembers, which ties what the
    // book holds to what a later task will reuse.
    EXPECT_EQ(record.getPayload(), pdf->getSourceResource().recordId);
    std::vector<std::string> records;
    SharedPtr<silq::ISilqBookContent> content;
    ASSERT_EQ(silq::kError_Success, target.book->getBookContent(content));
    ASSERT_EQ(silq::kError_Success, content->listObjectIds(quorsdk::kSym_auxiliary_data, records));
    // A second import would have left a second record in the book.
    EXPECT_EQ(1u, records.size());
}

// The PDF file a streamed save stores with its first page keeps its row when the save fails
// half way: the pages made stay in the book, and the next save stores them beside it.
TEST_F(TaskTest, AStreamedSaveThatFailsKeepsTheStoredFileForTheNextSave)
{
    boost::shared_ptr<AbstractConversionEngine> source = engine(4);
    SharedPtr<convtest::HookedBook> hooked(new convtest::HookedBook(target.book));
    hooked->streamSaves = true;
    // The third createSection call is refused, so pages 0 and 1 are complete and page 2 is never
    // made.
    hooked->failSectionFrom = 3;
    hooked->sectionError = silq::kError_RegisterFailed;
    EXPECT_EQ(8, tamsor::QuorOPFrameCreationTask(source, hooked, 0, 3, 0, true).run().code);
    const std::string stream = dynamic_cast<tamsor::QuorOPConversionEngine &>(*source).getSourceResource().streamName;
    ASSERT_FALSE(stream.empty());
    SharedPtr<quorsdk::IFragment> row;
    // Read straight from the storage, not through the book, to see what the failed save left in
    // the database.
    ASSERT_EQ(0, target.storage->getFragment(stream.c_str(), row));
    ASSERT_TRUE(row);
    SharedPtr<quorsdk::IPayload> payload;
    row->getPayload(payload);
    ASSERT_TRUE(payload);
    // The row holds a path to the stored file, not the file's bytes.
    EXPECT_EQ(quorsdk::kPayloadPath, payload->getType());

    // Zero turns the refusal off. The count goes on from 3, which does not matter then.
    hooked->failSectionFrom = 0;
    // Only the missing pages 2 and 3 are converted, placed behind the two that stayed in the book.
    // The engine's record is already filled, so nothing is imported this time.
    ASSERT_EQ(0, tamsor::QuorOPFrameCreationTask(source, hooked, 2, 3, 2, true).run().code);
    // The wrapper holds the old book, so it has to go before the database is opened again.
    hooked.reset();
    target.reopen();
    // Four sections on disk mean that this save also wrote the two pages left over from the failed
    // run.
    ASSERT_EQ(4, target.order->getSectionCount());
    for (int i = 0; i < 4; ++i) {
        SharedPtr<silq::ISilqResource> resource = pageResource(sectionAt(i));
        ASSERT_TRUE(resource) << i;
        EXPECT_EQ(PropertyValue::setInteger(i, quorsdk::kUnitNone), property(resource, quorsdk::kSym_page_index));
        // The location resolves through the file's row to the stored file.
        std::string location;
        EXPECT_EQ(silq::kError_Success, resource->getLocation(location)) << i;
        EXPECT_EQ(stream, boost::filesystem::path(location).filename().string()) << i;
        EXPECT_TRUE(boost::filesystem::is_regular_file(location)) << i;
    }
}

TEST_F(TaskTest, RangeAndPositionOutsideAnswerOneBeforeAnyPageIsAdded)
{
    target.addSections(5);
    boost::shared_ptr<AbstractConversionEngine> source = engine(3);
    // Each case breaks one rule: position 6 lies beyond the 5 sections, page 3 does not exist in a
    // PDF of 3 pages, and the range from 2 to 1 runs backwards.
    struct Case {
        uint32_t first, last, position;
    } cases[] = {{0, 0, 6}, {0, 3, 0}, {2, 1, 0}};
    for (const Case &c : cases) EXPECT_EQ(1, run(source, c.first, c.last, c.position).code);
    EXPECT_EQ(5, target.order->getSectionCount());
    // Position equal to the count appends.
    ASSERT_EQ(0, run(source, 1, 1, 5).code);
    EXPECT_EQ(6, target.order->getSectionCount());
    EXPECT_EQ(PropertyValue::setInteger(1, quorsdk::kUnitNone),
              property(pageResource(sectionAt(5)), quorsdk::kSym_page_index));
}

TEST_F(TaskTest, AnEngineThatDidNotOpenOrNoBookStopsTheRun)
{
    boost::shared_ptr<AbstractConversionEngine> missing;
    // The result is not looked at because the engine is wanted for its failed status; run has to
    // notice it by itself.
    ConversionEngineFactory::createEngine(files.file("none.pdf"), kEnginePdf, missing);
    ConversionResult result = run(missing, 0, 0, 0);
    // The code and the detail are both 3 by coincidence: the code is the task's format error, the
    // detail the status of the PDF layer.
    EXPECT_EQ(3, result.code);
    EXPECT_EQ(3, result.detail);  // the file error of the PDF layer
    // The engine is good here, so the answer comes from the book check, which run makes first.
    tamsor::QuorOPFrameCreationTask noBook(engine(1), nullptr, 0, 0, 0, false);
    EXPECT_EQ(6, noBook.run().code);
    EXPECT_EQ(0, target.order->getSectionCount());
}

TEST_F(TaskTest, ASavedConversionIsInTheBookDatabase)
{
    // Runs on the real book without hooks, so the book itself decides whether the save is streamed
    // or done at the end.
    ASSERT_EQ(0, run(engine(2), 0, 1, 0, true).code);
    // Ids are the book's symbols, numbered anew on opening: compare names.
    const std::vector<std::string> names = sectionNames();
    ASSERT_EQ(2u, names.size());
    target.reopen();
    ASSERT_TRUE(target.book);
    EXPECT_EQ(names, sectionNames());
    SharedPtr<silq::ISilqResource> resource = pageResource(sectionAt(1));
    ASSERT_TRUE(resource);
    EXPECT_EQ(PropertyValue::setInteger(1, quorsdk::kUnitNone), property(resource, quorsdk::kSym_page_index));
    // Page 1 of the generated PDF is 400 + 1 high, so the size is shown to have survived the save
    // as well.
    EXPECT_EQ(number(401), property(resource, quorsdk::kSym_resource_height));
}

TEST_F(TaskTest, MetadataThatCannotBeSetStopsTheRunBeforeAnyPage)
{
    boost::shared_ptr<AbstractConversionEngine> source = engine(2);
    SharedPtr<convtest::HookedBook> hooked(new convtest::HookedBook(target.book));
    // Makes the first metadata call answer false, so run returns before it even looks at the
    // engine.
    hooked->failMetadata = true;
    tamsor::QuorOPFrameCreationTask task(source, hooked, 0, 1, 0, false);
    EXPECT_EQ(6, task.run().code);
    EXPECT_EQ(0, hooked->sectionsMade);
    EXPECT_EQ(0, target.order->getSectionCount());
    // The stream name is still empty, so the PDF was not imported either.
    EXPECT_TRUE(dynamic_cast<tamsor::QuorOPConversionEngine &>(*source).getSourceResource().streamName.empty());
}

TEST_F(TaskTest, AFailureOnTheThirdPageKeepsTheFirstTwoAndGivesTheAuthoringError)
{
    SharedPtr<convtest::HookedBook> hooked(new convtest::HookedBook(target.book));
    // streamSaves stays off, so the task would save once after the last page. The refusal on the
    // third page returns before that, which is why the save count stays 0 although saving was
    // asked for.
    hooked->failSectionFrom = 3;
    hooked->sectionError = silq::kError_RegisterFailed;
    tamsor::QuorOPFrameCreationTask task(engine(5), hooked, 0, 4, 0, true);
    ConversionResult result = task.run();
    EXPECT_EQ(8, result.code);
    // The silq error arrives unchanged as the detail, beside the general code 8.
    EXPECT_EQ(silq::kError_RegisterFailed, result.detail);
    EXPECT_EQ(2, target.order->getSectionCount());
    EXPECT_EQ(0, hooked->saves);
}

// A saving task stores each page while it makes the next. Either side failing half way
// stops both: the book on disk stays as it was (here: without any section), and the pages
// made so far stay in the book, unsaved.
TEST_F(TaskTest, ASavingTaskKeepsTheBookOnDiskAsItWasWhenEitherSideFailsHalfWay)
{
    // Has to be large enough for the writer to fail while pages are still being made; with a few
    // pages the converting side could finish first and the check on sectionsMade would fail.
    const int kPages = 200;
    boost::shared_ptr<AbstractConversionEngine> source = engine(kPages);
    struct Case {
        const char *name;
        int failSectionFrom;   // the converting side fails from this page on (1-based)
        const char *trigger;   // the database fails once this holds
        int32_t code, detail;
    } cases[] = {
        {"everything stored", 0, nullptr, 0, 0},
        {"converting side fails", 150, nullptr, 8, silq::kError_RegisterFailed},
        {"writing side fails", 0, "(select count(*) from fragments) >= 300", 8, silq::kError_Book},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A book for each case, so that the trigger planted in one database cannot disturb another
        // case.
        convtest::TestBook book;
        if (c.trigger) {
            sqlite3 *raw = nullptr;
            // A second connection to the database file of the open book. The flags leave out
            // creation, so a wrong path fails here instead of quietly making a new file.
            ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(book.dir.file("book/book.ovlb").c_str(), &raw, SQLITE_OPEN_READWRITE,
                                                 nullptr));
            // The trigger becomes part of the database and so also acts on the book's own
            // connection. Once fragments holds 300 rows, the next insert into fragment_properties
            // is aborted, and the writer reports that as kError_Book.
            const std::string sql = std::string("create trigger poison before insert on fragment_properties when ") +
                                    c.trigger + " begin select raise(abort, 'poison'); end;";
            EXPECT_EQ(SQLITE_OK, sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr));
            sqlite3_close_v2(raw);
        }
        SharedPtr<convtest::HookedBook> hooked(new convtest::HookedBook(book.book));
        // Lets the wrapper pass on the real book's stream; without this the task would fall back
        // to the single save at the end.
        hooked->streamSaves = true;
        hooked->failSectionFrom = c.failSectionFrom;
        hooked->sectionError = silq::kError_RegisterFailed;
        tamsor::QuorOPFrameCreationTask task(source, hooked, 0, kPages - 1, 0, true);
        const ConversionResult result = task.run();
        EXPECT_EQ(c.code, result.code);
        EXPECT_EQ(c.detail, result.detail);
        // Streamed: the one-off save is never called.
        EXPECT_EQ(0, hooked->saves);
        if (c.failSectionFrom) {
            // Refusing call 150 leaves 149 sections in the open book. None of them may appear on
            // disk, which is checked after reopening.
            EXPECT_EQ(c.failSectionFrom - 1, book.order->getSectionCount());
        }
        // The writer's failure stopped the converting long before the last page.
        if (c.trigger) {
            // sectionsMade counts the createSection calls, so fewer than 200 means that the loop
            // ended early.
            EXPECT_LT(hooked->sectionsMade, kPages);
        }

        // Releases the wrapper's hold on the old book, so that what is read next comes from the
        // database.
        hooked.reset();
        book.reopen();
        ASSERT_TRUE(book.order);
        if (c.code != 0) {
            // Pages written before the failure must have gone with the transaction, so the order
            // is empty and not merely shorter.
            EXPECT_EQ(0, book.order->getSectionCount());
            continue;
        }
        ASSERT_EQ(kPages, book.order->getSectionCount());
        // The last page is the one most easily lost if the final commit came too early, so it
        // stands for the rest: section 199 has to show page 199.
        SharedPtr<silq::ISilqSection> last = book.order->getSectionAt(kPages - 1);
        ASSERT_TRUE(last);
        // Needs this case's own factory, because the fixture's target is a different book.
        SharedPtr<silq::ISilqResource> resource = pageResource(last, book.factory);
        ASSERT_TRUE(resource);
        EXPECT_EQ(PropertyValue::setInteger(kPages - 1, quorsdk::kUnitNone),
                  property(resource, quorsdk::kSym_page_index));
    }
}
