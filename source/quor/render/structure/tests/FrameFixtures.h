// A document over the scripted book of the page state set tests and a view of it whose
// loader works inline: a section asked for is laid out at once and handed back as a
// finished result of the view's revision; waited-for requests lay the next page out.
// A recording handler writes the navigation callbacks with page ids ("-": no page).
#ifndef QUOR_STRUCTURE_TESTS_FRAMEFIXTURES_H
#define QUOR_STRUCTURE_TESTS_FRAMEFIXTURES_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PageSetBook.h"
#include "ViewFixtures.h"
#include "services/testing/FakeViewObjects.h"

namespace frame_test {

using quor::DocumentPage;
using quor::PageObjectBase;
using quor::PageStateSet;
using quorsdk::SharedPtr;

// A non-null token, not an object: the scripted services below accept it and ignore it, so nothing
// may dereference it.
inline quor::Preloader::AsyncLoader *loader() { return reinterpret_cast<quor::Preloader::AsyncLoader *>(0x30); }

// A view that can put a page on screen and shows its reading position.
class TestView : public quor::DocRenderImpl {
public:
    using DocRenderImpl::DocRenderImpl;
    bool show(const DocumentPage &page) { return showPage(page, 1, true); }
    quorsdk::Position &position() { return m_currentPosition; }
    int64_t idleTimeout() const { return m_idleTimeout; }
};

class RecordingHandler : public quor::Callbacks::Navigation::Handler {
public:
    typedef std::function<std::string(const DocumentPage &)> Namer;
    // Given a log, the handler appends to it, so several handlers can share one sequence of
    // events; that log must outlive them. Without one, events go to the handler's own vector
    // through a pointer into itself, so the object must stay where it was built.
    explicit RecordingHandler(Namer namer, std::vector<std::string> *log = nullptr)
        : m_name(std::move(namer)), m_log(log ? log : &own)
    {
    }

    void nextPage(const DocumentPage &from, const DocumentPage &to) override { two("nextPage", from, to); }
    void beforeNextPage(const DocumentPage &page) override { one("beforeNextPage", page); }
    void previousPage(const DocumentPage &from, const DocumentPage &to) override { two("previousPage", from, to); }
    void beforePreviousPage(const DocumentPage &page) override { one("beforePreviousPage", page); }
    void beforeGoToPosition(const quorsdk::Position &p) override
    {
        record("beforeGoToPosition(" + std::to_string(p.elementId) + ")");
    }
    void goToPage(const DocumentPage &from, const DocumentPage &to) override
    {
        // The event is written before the hook runs, so whatever the hook triggers is logged after
        // it.
        two("goToPage", from, to);
        if (onGoToPage) onGoToPage();
    }
    void beforeGoToPage(const DocumentPage &page) override { one("beforeGoToPage", page); }
    void closeViewer() override { record("closeViewer"); }
    void relayoutPage(const DocumentPage &from, const DocumentPage &to) override { two("relayoutPage", from, to); }
    void beforeRelayout(const DocumentPage &page) override { one("beforeRelayout", page); }
    void zoomEnded() override { record("zoomEnded"); }

    std::vector<std::string> &events() { return *m_log; }
    std::function<void()> onGoToPage;
    std::vector<std::string> own;

private:
    void record(const std::string &event) { m_log->push_back(event); }
    void one(const char *name, const DocumentPage &page) { record(std::string(name) + "(" + m_name(page) + ")"); }
    // Gives entries such as "nextPage(1000,1001)", or "goToPage(-,1000)" when the namer writes "-"
    // for an absent page.
    void two(const char *name, const DocumentPage &from, const DocumentPage &to)
    {
        record(std::string(name) + "(" + m_name(from) + "," + m_name(to) + ")");
    }

    Namer m_name;
    std::vector<std::string> *m_log;
};

class FrameTest : public ::testing::Test {
protected:
    // The defaults read the view, the placeholders and the finished results when they are called,
    // not when they are set, so a test can still change these after this has run.
    void SetUp() override
    {
        using ::testing::_;
        using ::testing::Return;
        quorsdk::BookFactory::initialize();
        quor::testing::FakeServiceSet<::testing::NiceMock> &f = fakes();
        ON_CALL(f.resources, createPreloader(_, _)).WillByDefault(Return(loader()));
        // The loader's work happens inside the call, but its result only waits in the finished
        // list until the view takes it. An unknown section gives no result, and neither does a
        // request made while the view is still being constructed, since the pointer is not
        // assigned yet.
        ON_CALL(f.resources, layoutSection(_, _, _)).WillByDefault([this](quor::Preloader::AsyncLoader *, int32_t id, int32_t) {
            std::shared_ptr<quor::__RenderDocSection> s = scripted.section(id);
            if (!s || !view) return;
            std::shared_ptr<quor::__LayoutState> state = fakes().pages.createLayoutState(s);
            std::shared_ptr<PageObjectBase> first =
                scripted.layOut(quor::testing::unwrap<quor::testing::LayoutDouble>(*state));
            // A section with no pages lays out to null, fails this cast and so leaves no result.
            auto set = std::dynamic_pointer_cast<PageStateSet>(first);
            if (!set) return;
            // The set needs the layout state to go on from its first page; the later layout
            // requests take the state from the set.
            set->setLayoutState(state);
            // Keyed by section id, and only the first page of the section is marked.
            if (placeholders.count(id)) set->getPage()->markPlaceholder();
            quor::LoaderResult result;
            result.section = s;
            result.sectionId = id;
            result.set = first;
            result.owner = view.get();
            // The revision is stamped at layout time, so a result left waiting across a revision
            // change still carries the old number.
            result.revision = view->getRevision().second;
            finished.push_back(result);
        });
        // The swap hands over everything waiting and the clear drops whatever the caller's vector
        // held before, so each result is delivered once.
        ON_CALL(f.resources, takeResults(_, _))
            .WillByDefault([this](quor::Preloader::AsyncLoader *, std::vector<quor::LoaderResult> &out) {
                out.swap(finished);
                finished.clear();
            });
        // The new page's set takes over the same layout state, which keeps the chain going page by
        // page. At the section's end there is no next set, the cast gives null and nothing
        // happens.
        auto layOutNext = [](const std::shared_ptr<PageStateSet> &set) {
            std::shared_ptr<PageObjectBase> next = set->layoutNextPage();
            if (auto made = std::dynamic_pointer_cast<PageStateSet>(next)) made->setLayoutState(set->getLayoutState());
        };
        ON_CALL(f.resources, layoutPages(_, _, _))
            .WillByDefault([layOutNext](quor::Preloader::AsyncLoader *, const std::shared_ptr<PageStateSet> &set,
                                        int32_t) { layOutNext(set); });
        // Only requests of kind 0 that carry a set lay a page out; others are ignored.
        ON_CALL(f.resources, performNow(_)).WillByDefault([layOutNext](const quor::PageLayoutRequest &request) {
            if (request.kind == 0 && request.set) layOutNext(request.set);
        });
        ON_CALL(f.pages, prepareContent(_, _, _, _, _)).WillByDefault(Return(true));
        canvas = std::make_shared<::testing::NiceMock<quor::testing::FakeCanvas>>();
    }
    void TearDown() override
    {
        // The view goes first because it was built on the document, then the document is closed,
        // and the factory that SetUp initialized is terminated last.
        view.reset();
        if (document) {
            EXPECT_EQ(document->close(), 1001);
        }
        quorsdk::BookFactory::terminate();
    }
    quor::testing::FakeServiceSet<::testing::NiceMock> &fakes() { return scripted.fakes; }

    // Sections in reading order (an id may repeat) with their page counts; blank pages by
    // position id.
    TestView &open(const std::vector<std::pair<int32_t, int>> &sections, std::set<int32_t> blanks = {},
                   const quor::Settings &settings = view_test::validSettings())
    {
        // The order matters: the scripted book fills its section order first, the reading order is
        // made from it, and only then are the document and the view built on that content. The
        // returned reference is valid until TearDown or another call replaces the view.
        scripted.setBook(sections, std::move(blanks));
        book->content->order = view_test::readingOrder(scripted.order);
        document = new quor::Document(book);
        view.reset(new TestView(settings, *document, document->getReadingOrder()));
        return *view;
    }
    // Gives section id * 1000 + page index, so 2001 is the second page of section 2, or -1 for a
    // page the script did not lay out.
    int32_t idOf(const DocumentPage &page) { return scripted.pageId(page.getPageObject()); }
    int32_t onScreen() { return idOf(view->getCurrentPage()); }
    std::string nameOf(const DocumentPage &page) { return page.isEmpty() ? "-" : std::to_string(idOf(page)); }
    RecordingHandler &record()
    {
        // The fixture owns the handler and the view is given a bare pointer. Holding it by
        // unique_ptr keeps that pointer and the returned reference valid when the vector grows,
        // and TearDown drops the view before the handlers are destroyed.
        handlers.emplace_back(new RecordingHandler([this](const DocumentPage &p) { return nameOf(p); }));
        view->addNavigationHandler(handlers.back().get());
        return *handlers.back();
    }

    quor::testing::PageSetBook scripted;
    SharedPtr<view_test::Book> book{new view_test::Book};
    quor::Document *document = nullptr;
    std::unique_ptr<TestView> view;
    std::vector<quor::LoaderResult> finished;
    // Ids must be added before their section is laid out, since the mark is made during layout.
    std::set<int32_t> placeholders;
    std::shared_ptr<::testing::NiceMock<quor::testing::FakeCanvas>> canvas;
    std::vector<std::unique_ptr<RecordingHandler>> handlers;
};

}  // namespace frame_test

#endif
