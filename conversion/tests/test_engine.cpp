// The PDF engine and its factory: what opening a file answers, page counts and sizes, the
// engine types of a path and the range checks of a new task.
#include <gtest/gtest.h>

#include "ConversionEngineFactory.h"
#include "ConversionTestSupport.h"
#include "QuorOPConversionEngine.h"

using namespace quorconversion;

namespace {

// Checks the result code but returns the engine in any case, because a file that does not open
// still yields an engine that carries the status.
boost::shared_ptr<AbstractConversionEngine> engineFor(const std::string &path, int32_t expected)
{
    boost::shared_ptr<AbstractConversionEngine> engine;
    EXPECT_EQ(expected, ConversionEngineFactory::createEngine(path, kEnginePdf, engine).code) << path;
    return engine;
}

}  // namespace

TEST(ConversionEngineTest, AnotherTypeIsNotSupportedAndLeavesThePointer)
{
    folimor_test::TempDir dir("conv");
    const std::string pdf = convtest::writePdf(dir.file("a.pdf"), 1);
    boost::shared_ptr<AbstractConversionEngine> kept = engineFor(pdf, 0);
    // Both pointers start on the same working engine, so the last check shows that a refused type
    // neither clears nor replaces what the caller already had.
    boost::shared_ptr<AbstractConversionEngine> engine = kept;
    ConversionResult result = ConversionEngineFactory::createEngine(pdf, 1, engine);
    EXPECT_EQ(12, result.code);
    EXPECT_EQ(0, result.detail);
    EXPECT_EQ(kept, engine);
}

TEST(ConversionEngineTest, FilesThatDoNotOpenGiveAnEngineWithTheirStatus)
{
    folimor_test::TempDir dir("conv");
    struct Case {
        std::string path;
        int32_t code;
    } cases[] = {{dir.file("missing.pdf"), 4},
                 {convtest::writeEncryptedPdf(dir), 5},
                 {convtest::writeDamagedPdf(dir.file("damaged.pdf")), 3},
                 {dir.path(), 4}};
    // The codes separate the causes: 4 for a path that cannot be read as a file, whether missing
    // or a directory, 5 for a file that needs a password, and 3 for damaged content.
    for (const Case &c : cases) {
        boost::shared_ptr<AbstractConversionEngine> engine = engineFor(c.path, c.code);
        ASSERT_TRUE(engine) << c.path;
        EXPECT_EQ(c.code, engine->getStatus());
        EXPECT_FALSE(engine->isReady());
        // The odd starting values show how the outputs behave on failure: the page count keeps its
        // 77, while width and height are set to 0.
        uint32_t count = 77;
        EXPECT_EQ(c.code, engine->getPageCount(count).code);
        EXPECT_EQ(77u, count);
        float width = 5, height = 5;
        EXPECT_EQ(c.code, engine->getPageSize(0, width, height).code);
        EXPECT_EQ(0, width);
        EXPECT_EQ(0, height);
    }
}

TEST(ConversionEngineTest, PagesAreCountedAndMeasured)
{
    folimor_test::TempDir dir("conv");
    boost::shared_ptr<AbstractConversionEngine> engine =
        engineFor(convtest::writePdf(dir.file("a.pdf"), {{612, 792}, {842.5f, 595.25f}}), 0);
    ASSERT_TRUE(engine && engine->isReady());
    uint32_t count = 0;
    ASSERT_EQ(0, engine->getPageCount(count).code);
    EXPECT_EQ(2u, count);
    float width = 0, height = 0;
    // Pages count from 0, so index 1 is the second page. Its fractional sizes show that nothing is
    // rounded to whole points.
    ASSERT_EQ(0, engine->getPageSize(1, width, height).code);
    EXPECT_FLOAT_EQ(842.5f, width);
    EXPECT_FLOAT_EQ(595.25f, height);
    // Past the end: the layer's argument check, mapped to 6.
    width = height = 9;
    EXPECT_EQ(6, engine->getPageSize(2, width, height).code);
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
}

TEST(ConversionEngineTest, EngineTypesFollowThePdfExtensionInAnyCase)
{
    struct Case {
        const char *path;
        int32_t code;
    } cases[] = {{"/x/book.PDF", 0}, {"/x/book.pdf", 0}, {"rel/a.Pdf", 0},   {"/x/book.pdfx", 11},
                 {"/x/book.pd", 11}, {"/x/book", 11},    {"/x/pdf", 11},     {"", 11}};
    for (const Case &c : cases) {
        // Starts with unrelated types to show that the set is replaced, not added to: a PDF path
        // leaves exactly {0} and any other path leaves it empty. A file named just pdf, without a
        // dot, has no extension and is refused.
        std::set<int32_t> types = {5, 6};
        EXPECT_EQ(c.code, ConversionEngineFactory::getEngineTypes(c.path, types).code) << c.path;
        EXPECT_EQ(c.code == 0 ? std::set<int32_t>{0} : std::set<int32_t>{}, types) << c.path;
    }
}

TEST(ConversionEngineTest, CreateTaskChecksTheRangeAndTheBook)
{
    folimor_test::TempDir dir("conv");
    boost::shared_ptr<AbstractConversionEngine> engine = engineFor(convtest::writePdf(dir.file("a.pdf"), 4), 0);
    convtest::TestBook target;
    struct Case {
        bool withBook;
        uint32_t first, last;
        int32_t code;
    } cases[] = {{true, 3, 2, 1}, {true, 0, 4, 2}, {false, 0, 3, 10}, {true, 0, 3, 0}, {true, 3, 3, 0}};
    // With 4 pages, 3 to 2 runs backwards and answers 1, 0 to 4 passes the end and answers 2, and
    // a missing book answers 10. The full range 0 to 3 and the last page alone succeed. The task's
    // own run gives one code for both range errors, so the two checks are not interchangeable.
    for (const Case &c : cases) {
        boost::shared_ptr<IConversionTask> task;
        quorsdk::SharedPtr<silq::ISilqDigitalBook> book = c.withBook ? target.book : nullptr;
        EXPECT_EQ(c.code, engine->createTask(task, book, c.first, c.last, 0, false).code);
        EXPECT_EQ(c.code == 0, bool(task));
    }
    // The task is made, not run.
    EXPECT_EQ(0, target.order->getSectionCount());

    // An engine that did not open answers its status first.
    boost::shared_ptr<AbstractConversionEngine> missing = engineFor(dir.file("none.pdf"), 4);
    // The range and the book are passable here, so the 4 can only come from the engine's status.
    boost::shared_ptr<IConversionTask> task;
    EXPECT_EQ(4, missing->createTask(task, target.book, 0, 0, 0, false).code);
    EXPECT_FALSE(task);
}
