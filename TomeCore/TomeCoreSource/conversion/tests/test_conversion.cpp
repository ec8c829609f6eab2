// The conversion workflow: one completion event per run with the status of what happened,
// pages inserted into the project's book at the asked position, and exceptions of the PDF
// layer and of the authoring model turned into an event instead of ending the thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "ConversionTestSupport.h"
#include "ConversionWorkflow.h"
#include "SilqWorkspaceBook.h"
#include "TomeEvents.h"
#include "Workspace.h"
#include "fskit_testhooks.h"
#include "pdfwrapper/PDFPage.h"

using namespace tomecore;
using quorsdk::SharedPtr;

namespace {

// Keeps each published event in order and delivers none; subscriptions are ignored, so no handler
// runs during a conversion.
class RecordingDispatcher : public EventDispatcher {
public:
    void publishEvent(const SharedPtr<Event> &aEvent) override { events.push_back(aEvent); }
    void subscribe(int, EventHandler *) override {}
    void unsubscribe(int, EventHandler *) override {}
    void registerHandler(EventHandler *) override {}
    void unregisterHandler(EventHandler *) override {}
    std::vector<SharedPtr<Event>> events;
};

// Runs conversions against a workspace whose own book has been swapped for a HookedBook over
// target. A test can then look at the resulting sections through target, and count saves or inject
// failures through hooked.
class WorkflowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // New projects go below the system's temporary folder: keep them in ours.
        const char *tmp = std::getenv("TMPDIR");
        // The value is copied because the setenv below may invalidate the pointer from getenv. An
        // empty oldTmp tells TearDown to unset the variable again.
        if (tmp) oldTmp = tmp;
        setenv("TMPDIR", files.path().c_str(), 1);
        hooked.reset(new convtest::HookedBook(target.book));
        ASSERT_EQ(0, createWorkspace(workspace, boost::shared_ptr<IBookFactory>(new SilqBookFactory())));
        // Replaces the book the new project opened for itself, so that the conversion's calls
        // reach the hooks.
        workspace->setBook(boost::shared_ptr<IWorkspaceBook>(new SilqWorkspaceBook(hooked)));
    }
    void TearDown() override
    {
        workspace.reset();
        if (oldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", oldTmp.c_str(), 1);
    }

    // Runs the conversion and answers its only event.
    boost::shared_ptr<tomeevents::ConversionCompleteEvent> convert(const std::string &path, uint32_t position,
                                                                   bool save)
    {
        // recorder is a plain pointer to the object dispatcher holds, so it is read only while
        // dispatcher is in scope.
        RecordingDispatcher *recorder = new RecordingDispatcher();
        SharedPtr<EventDispatcher> dispatcher(recorder);
        ConversionWorkflow().convert(dispatcher, workspace, path, position, save);
        EXPECT_EQ(1u, recorder->events.size());
        // EXPECT_EQ does not end the function, so this return keeps events[0] from being read when
        // nothing was published. Callers check the null answer with ASSERT_TRUE.
        if (recorder->events.size() != 1) return nullptr;
        EXPECT_EQ(kEventConversionComplete, recorder->events[0]->getId());
        auto event = boost::dynamic_pointer_cast<tomeevents::ConversionCompleteEvent>(recorder->events[0]);
        EXPECT_TRUE(event);
        if (event) {
            EXPECT_EQ(path, event->fPath);
        }
        return event;
    }

    // Members are destroyed in reverse order: being first, files outlives the books and the
    // workspace that may still use its folder.
    folimor_test::TempDir files{"convflow"};
    convtest::TestBook target;
    boost::shared_ptr<convtest::HookedBook> hooked;
    boost::shared_ptr<IWorkspace> workspace;
    std::string oldTmp;
};

}  // namespace

TEST_F(WorkflowTest, FilesThatCannotBeConvertedPublishTheirStatusOnceWithNoPages)
{
    const std::string empty = files.file("empty.pdf");
    convtest::writePdf(empty, 0);
    // Each case asks for a save, so the zero saves checked at the end show that a failed run does
    // not reach that step.
    struct Case {
        std::string path;
        int status;
    } cases[] = {{files.file("missing.pdf"), 8},
                 {convtest::writeEncryptedPdf(files), 7},
                 {convtest::writeDamagedPdf(files.file("damaged.pdf")), 6},
                 {empty, 1}};
    for (const Case &c : cases) {
        auto event = convert(c.path, 0, true);
        ASSERT_TRUE(event) << c.path;
        EXPECT_EQ(c.status, event->fStatus) << c.path;
        EXPECT_EQ(0, event->fPageCount) << c.path;
    }
    EXPECT_EQ(0, target.order->getSectionCount());
    EXPECT_EQ(0, hooked->saves);
}

TEST_F(WorkflowTest, TwelvePagesAtPositionFourBecomeSectionsFourToFifteenUnsaved)
{
    // Six sections and twelve pages make 18. Old sections 0 to 3 stay in place, the new ones take
    // 4 to 15, and old sections 4 and 5 move to 16 and 17.
    target.addSections(6);
    const std::vector<uint32_t> before = target.sectionIds();
    auto event = convert(convtest::writePdf(files.file("twelve.pdf"), 12), 4, false);
    ASSERT_TRUE(event);
    EXPECT_EQ(0, event->fStatus);
    EXPECT_EQ(12, event->fPageCount);
    const std::vector<uint32_t> after = target.sectionIds();
    ASSERT_EQ(18u, after.size());
    EXPECT_EQ(std::vector<uint32_t>(before.begin(), before.begin() + 4),
              std::vector<uint32_t>(after.begin(), after.begin() + 4));
    EXPECT_EQ(std::vector<uint32_t>(before.begin() + 4, before.end()),
              std::vector<uint32_t>(after.begin() + 16, after.end()));
    EXPECT_EQ(0, hooked->saves);
}

TEST_F(WorkflowTest, ANewBookIsSavedWithEveryPage)
{
    auto event = convert(convtest::writePdf(files.file("three.pdf"), 3), 0, true);
    ASSERT_TRUE(event);
    EXPECT_EQ(0, event->fStatus);
    EXPECT_EQ(3, event->fPageCount);
    EXPECT_EQ(1, hooked->saves);
    // The workspace and hooked both refer to the book, so both let go of it before target opens it
    // again.
    workspace.reset();
    hooked.reset();
    target.reopen();
    ASSERT_TRUE(target.order);
    EXPECT_EQ(3, target.order->getSectionCount());
}

TEST_F(WorkflowTest, AFailedSaveReportsOneWithThePagesLeftInTheBook)
{
    // The save fails after the pages have gone in. The event then reports 0 pages although three
    // sections remain, so a failed save does not undo the insertion.
    hooked->saveResult = silq::kError_Book;
    auto event = convert(convtest::writePdf(files.file("three.pdf"), 3), 0, true);
    ASSERT_TRUE(event);
    EXPECT_EQ(1, event->fStatus);
    EXPECT_EQ(0, event->fPageCount);
    EXPECT_EQ(1, hooked->saves);
    EXPECT_EQ(3, target.order->getSectionCount());
}

TEST_F(WorkflowTest, AnExceptionOfThePdfLayerOrTheAuthoringModelStillGivesOneEvent)
{
    const std::string pdf = convtest::writePdf(files.file("two.pdf"), 2);
    // The wrapper's own exception maps to 6 and everything else to 1. The thrown int does not
    // derive from std::exception, so a handler for that class alone would miss it.
    struct Case {
        std::function<void()> thrower;
        int status;
    } cases[] = {
        {[] { throw FSPDFWrapper::FoxitWrapperException(FSPDFWrapper::PDF_SDK_ERROR, "FSPDF_Page_GetSize"); }, 6},
        {[] { throw std::runtime_error("authoring model"); }, 1},
        {[] { throw std::bad_alloc(); }, 1},
        {[] { throw 7; }, 1}};
    for (const Case &c : cases) {
        // Set anew for each case; the section count after the loop shows that none of the four
        // runs left a page behind.
        hooked->throwInFactory = c.thrower;
        auto event = convert(pdf, 0, false);
        ASSERT_TRUE(event);
        EXPECT_EQ(c.status, event->fStatus);
        EXPECT_EQ(0, event->fPageCount);
    }
    EXPECT_EQ(0, target.order->getSectionCount());
}

TEST_F(WorkflowTest, TheLayerFailingToStartWhileOpeningIsUnreadable)
{
    const std::string pdf = convtest::writePdf(files.file("one.pdf"), 1);
    // The PDF layer is shut down first, so that opening the file has to start it again and meets
    // the injected failure.
    FSPDFWrapper::finalizeLibrary();
    FSKitTest_FailNext("FSCRT_Library_CreateDefaultMgr", -1);
    auto event = convert(pdf, 0, false);
    // Cleared before the assertions, since a failing ASSERT would return early and leave the
    // failure armed for later tests.
    FSKitTest_ClearFailures();
    ASSERT_TRUE(event);
    EXPECT_EQ(6, event->fStatus);
    EXPECT_EQ(0, target.order->getSectionCount());
}

TEST_F(WorkflowTest, WithoutAnAuthoringBookTheRunFailsWithOneEvent)
{
    workspace->setBook(boost::shared_ptr<IWorkspaceBook>());
    auto event = convert(convtest::writePdf(files.file("one.pdf"), 1), 0, false);
    ASSERT_TRUE(event);
    EXPECT_EQ(6, event->fStatus);  // the task's answer for a missing book
    // And no project at all.
    RecordingDispatcher *recorder = new RecordingDispatcher();
    SharedPtr<EventDispatcher> dispatcher(recorder);
    // Called directly because the fixture's convert passes its own workspace. Here only the number
    // of events is checked, not the status.
    ConversionWorkflow().convert(dispatcher, nullptr, files.file("one.pdf"), 0, true);
    ASSERT_EQ(1u, recorder->events.size());
}

// The application's project forms open their books with the authoring model, and the
// pointer keeps the workspace whatever initialisation answers.
TEST_F(WorkflowTest, ProjectsAreMadeWithTheAuthoringModelsBooks)
{
    // The pointer starts out as the fixture's workspace, so the inequality below proves that
    // createWorkspace replaced it.
    boost::shared_ptr<IWorkspace> made = workspace;
    ASSERT_EQ(0, createWorkspace(made));
    ASSERT_TRUE(made);
    EXPECT_NE(workspace, made);
    EXPECT_TRUE(made->isNew());
    EXPECT_TRUE(made->isValid());
    EXPECT_TRUE(getDigitalBook(made));
    ASSERT_EQ(0, made->saveAs(files.file("Biology")));
    const std::string manifest = made->getManifestPath();
    made.reset();

    boost::shared_ptr<IWorkspace> reopened = workspace;
    ASSERT_EQ(0, createWorkspace(reopened, manifest));
    EXPECT_NE(workspace, reopened);
    EXPECT_FALSE(reopened->isNew());
    EXPECT_TRUE(reopened->isValid());
    EXPECT_TRUE(getDigitalBook(reopened));
    // Lets go of the project before its book file is removed below.
    reopened.reset();

    ASSERT_TRUE(folimor_test::TempDir::write(files.file("broken.tomeb"), "{"));
    // Biology's manifest stays while its book file goes, so the last case gets past the manifest
    // and answers 17. A missing manifest, a malformed one and a folder in its place answer 14.
    ASSERT_TRUE(boost::filesystem::remove(files.file("Biology/resources/book.ovlb")));
    struct Case {
        std::string manifest;
        int expected;
    } cases[] = {{files.file("missing/Biology.tomeb"), 14}, {files.file("broken.tomeb"), 14}, {files.path(), 14}, {manifest, 17}};
    for (const Case &c : cases) {
        boost::shared_ptr<IWorkspace> failed = workspace;
        EXPECT_EQ(c.expected, createWorkspace(failed, c.manifest)) << c.manifest;
        ASSERT_TRUE(failed) << c.manifest;
        EXPECT_NE(workspace, failed) << c.manifest;
        EXPECT_FALSE(failed->isValid()) << c.manifest;
    }
}

TEST(ConversionStatusTest, CodesMapToEventStatuses)
{
    // The index is the code: 3, 6 and 7 give 6, code 4 gives 8, code 5 gives 7, and the rest give
    // 1. The loop's bound of 14 must match the number of entries.
    const int expected[] = {1, 1, 1, 6, 8, 7, 6, 6, 1, 1, 1, 1, 1, 1};
    for (int code = 0; code < 14; ++code)
        EXPECT_EQ(expected[code], ConversionWorkflow::statusForCode(code)) << code;
}
