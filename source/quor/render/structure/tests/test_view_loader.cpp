// A view with preloading on and the composition root's loader: its sections and the pages
// after a set are laid out on the loader thread and come back into the view.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "PageSetBook.h"
#include "ViewFixtures.h"
#include "interface/Composition.h"

namespace {

using ::testing::_;

class ViewLoaderTest : public view_test::ViewTest {
protected:
    ViewLoaderTest()
    {
        book.setBook({{11, 2}, {22, 3}, {33, 1}});
        ON_CALL(book.fakes.pages, layoutNextPage(_)).WillByDefault([this](quor::__LayoutState &state) {
            {
                std::lock_guard<std::mutex> hold(lock);
                layoutThreads.insert(std::this_thread::get_id());
            }
            return book.layOut(quor::testing::unwrap<quor::testing::LayoutDouble>(state));
        });
        quor::Services root;
        root.resources = &quor::rootResourceServices();
        installer.reset(new quor::ScopedServices(root));
    }
    ~ViewLoaderTest() override { views.clear(); }

    std::set<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> hold(lock);
        return layoutThreads;
    }

    quor::testing::PageSetBook book;
    std::unique_ptr<quor::ScopedServices> installer;
    std::mutex lock;
    std::set<std::thread::id> layoutThreads;
};

}  // namespace

TEST_F(ViewLoaderTest, SectionsAndFollowingPagesAreLaidOutOnTheLoaderThread)
{
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(true);
    quor::DocRenderImpl &view = makeView(settings);
    quor::ResourceServices &resources = *quor::services().resources;
    ASSERT_TRUE(resources.isPreloaderRunning(view.getPreloader()));
    EXPECT_FALSE(resources.isLoaderThread(view.getPreloader()));

    std::shared_ptr<quor::__RenderDocSection> section = view.getSection(22, true);
    ASSERT_NE(nullptr, section);
    std::shared_ptr<quor::PageStateSet> first = view.getPageState(section);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(22000, book.pageId(first));
    std::shared_ptr<quor::PageObjectBase> second = first->getNext(quor::PageStateSet::kLayoutInSection);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(22001, book.pageId(second));
    std::set<std::thread::id> seen = threads();
    EXPECT_EQ(0u, seen.count(std::this_thread::get_id()));
    EXPECT_FALSE(seen.empty());
}

TEST_F(ViewLoaderTest, WithoutPreloadingTheIdleLoaderLaysOutOnTheCallersThread)
{
    quor::Settings settings = view_test::validSettings();
    settings.setPreloading(false);
    quor::DocRenderImpl &view = makeView(settings);
    ASSERT_NE(nullptr, view.getPreloader());
    EXPECT_FALSE(quor::services().resources->isPreloaderRunning(view.getPreloader()));
    std::shared_ptr<quor::__RenderDocSection> section = view.getSection(11, true);
    ASSERT_NE(nullptr, section);
    std::shared_ptr<quor::PageStateSet> first = view.getPageState(section);
    ASSERT_NE(nullptr, first);
    std::shared_ptr<quor::PageObjectBase> second = first->getNext(quor::PageStateSet::kLayoutInSection);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(11001, book.pageId(second));
    EXPECT_EQ(std::set<std::thread::id>{std::this_thread::get_id()}, threads());
}
