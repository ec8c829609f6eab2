// Writing a page's node tree back into a book database: a page container of 20 groups of
// 10 leaves, every node keeping the id of its structure, so that each pass reuses all 220
// structures. Beside it, the walk of the same node tree alone (what the depth check costs).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BookFactory.h"
#include "DocSection.h"
#include "IBookContent.h"
#include "IDBStorage.h"
#include "IDigitalBook.h"
#include "ObjectFactory.h"
#include "PageLayouts.h"
#include "PropertyList.h"
#include "StoryLine.h"
#include "TestTempDir.h"
#include "interaction/vorta/dom/PageCommit.h"
#include "interaction/vorta/dom/RenderNode.h"
#include "interaction/vorta/dom/Vorta.h"
#include "render/container/ContentNode.h"
#include "render/container/Container.h"

namespace {

using quorsdk::SharedPtr;

// Lets the bench build a container tree by hand: adopt() links both ways, m_children downward and
// m_parent upward, and returns the child so that the next level can hang under it.
class Box : public quor::Container {
public:
    Box *adopt(const SharedPtr<quorsdk::IStructure> &structure)
    {
        Box *child = new Box;
        child->setStructure(structure);
        child->setUserFlag(false);
        m_children.push_back(child);
        child->m_parent = this;
        return child;
    }
};

// dir is declared first and so destroyed last, which keeps the storage directory in place until
// the book in it has been released.
struct Page {
    folimor_test::TempDir dir{"folimor-vorta-bench"};
    SharedPtr<quorsdk::IDigitalBook> book;
    int32_t sectionId = 0;
    std::shared_ptr<Box> root = std::make_shared<Box>();
    std::shared_ptr<quor::RenderNode> node;

    Page()
    {
        quorsdk::BookFactory::initialize();
        SharedPtr<quorsdk::IDBStorage> db;
        quorsdk::StorageFactory::createStorage(db, dir.path(), "book", quorsdk::kLocalSqlLiteDB, nullptr, 3);
        quorsdk::BookFactory::openWithStorage(book, db);
        quor::insertEditablePage(book.get(), sectionId, -1);
        SharedPtr<quorsdk::IBookContent> content;
        SharedPtr<quorsdk::IObjectFactory> factory;
        book->getBookContent(content);
        book->getObjectFactory(factory);
        SharedPtr<quorsdk::IDocSection> section;
        content->getSection(section, static_cast<quorsdk::SymbolID>(sectionId));
        // The new page's story is reached by name: the payload of the first page template's story
        // name property is the symbol id to look up.
        quorsdk::PropertyValue name =
            section->getPageTemplates()[0]->getPropertyList()->getProperty(quorsdk::kSym_story_name);
        SharedPtr<quorsdk::IStoryLine> story;
        content->getStoryLine(story, static_cast<quorsdk::SymbolID>(name.getPayload()));
        SharedPtr<quorsdk::IStructure> pageContainer = story->getStructure()->getChildren()[0];
        root->setStructure(pageContainer);
        root->setUserFlag(false);
        // Structures and boxes grow side by side, each box under the box of its structure's
        // parent, so both trees have one shape and order: 20 groups plus 20 x 10 leaves.
        for (int group = 0; group < 20; ++group) {
            SharedPtr<quorsdk::IStructure> g = factory->createStructure();
            g->registerObject();
            pageContainer->appendChild(g);
            Box *box = root->adopt(g);
            for (int leaf = 0; leaf < 10; ++leaf) {
                SharedPtr<quorsdk::IStructure> l = factory->createStructure();
                l->registerObject();
                g->appendChild(l);
                box->adopt(l);
            }
        }
        node = std::make_shared<quor::RenderNodeImpl>(quor::ContentNodeImpl::create(root),
                                                      std::weak_ptr<quor::EditablePageImpl>());
    }
    ~Page()
    {
        // Released by hand, from the node tree down to the book, because the members would
        // otherwise be destroyed only after terminate() had run.
        node.reset();
        root.reset();
        book.reset();
        quorsdk::BookFactory::terminate();
    }
};

// Counts the node itself and adds what each child returns: a leaf gives 1, a group 1 + 10 = 11 and
// the page 1 + 20 x 11 = 221.
int32_t countNodes(quor::RenderNode &node)
{
    int32_t count = 1;
    for (int32_t i = 0; i < node.getChildCount(); ++i) count += countNodes(*node.getChild(i));
    return count;
}

void BM_CommitKeptPage(benchmark::State &state)
{
    // Built outside the loop, so setup is not timed; the passes commit the same tree into the same
    // section, on the book as the pass before left it.
    Page page;
    for (auto _ : state) benchmark::DoNotOptimize(quor::commitPage(*page.book, page.sectionId, *page.node));
}
BENCHMARK(BM_CommitKeptPage);

void BM_WalkNodes(benchmark::State &state)
{
    Page page;
    for (auto _ : state) benchmark::DoNotOptimize(countNodes(*page.node));
}
BENCHMARK(BM_WalkNodes);

}  // namespace
