// The content flow: stepping, the held container and paragraphs, positions, child flows and
// a flow whose owner has gone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PropertyList.h"
#include "SharedUnicodeBuf.h"
#include "Structure.h"
#include "render/container/ContentFlow.h"
#include "render/container/Container.h"
#include "render/container/LayoutState.h"

using quor::__ContentFlowIterator;
using quor::Container;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;

namespace {

// Counts the containers it makes and the positions it is handed.
class CountedContainer : public Container {
public:
    // The counter is held by reference and belongs to the FakeOwner, so a container must be
    // destroyed before the owner that made it; otherwise the destructor would write to freed
    // memory.
    explicit CountedContainer(int &alive) : m_alive(alive) { ++m_alive; }
    ~CountedContainer() override { --m_alive; }

private:
    int &m_alive;
};

// Stands in for the section layout behind a flow. The flow calls back here for containers, child
// flows, its key and the saving of its position, and the tests read the results from the public
// counters and the saved list.
class FakeOwner : public quor::LayoutFlowOwner {
public:
    // The parent argument is ignored; the caller gets sole ownership. made counts the calls and
    // does not go down, while alive follows the containers' lifetimes, so made 1 with alive 0
    // means one was built and freed again.
    std::unique_ptr<Container> createContainerForContent(const StructurePtr &structure, Container *) override
    {
        ++made;
        auto c = std::make_unique<CountedContainer>(alive);
        c->setStructure(structure);
        return c;
    }
    // The child flow gets the weak self pointer, so flows do not keep the owner alive. self has to
    // be set before a flow asks for a child.
    std::shared_ptr<__ContentFlowIterator> createContentFlowIterator(const StructurePtr &structure,
                                                                     quor::FlowKey key) override
    {
        return std::make_shared<__ContentFlowIterator>(self, key, structure);
    }
    // Honours the copy flag as the section layout does.
    void saveFlowPosition(uint32_t, bool copy, const std::shared_ptr<__ContentFlowIterator> &flow) override
    {
        // With the flag off the list shares the caller's own iterator, so later steps of that flow
        // show in the saved entry; with it on the entry is a separate position.
        saved.push_back(copy ? flow->copyPosition() : flow);
    }
    bool findStoryFlow(const __ContentFlowIterator &flow, quor::FlowKey &key) override
    {
        // The flow is recognised by its address, not by its key or place. For another flow the key
        // stays unwritten and the answer is false, after which the flow falls back to
        // kDefaultFlowKey.
        if (&flow != story) return false;
        key = 42;
        return true;
    }
    std::shared_ptr<quor::__LayoutState> getLayoutState() override { return nullptr; }

    // A shared pointer here would make the owner own itself, and owner.reset() in the dead-owner
    // test would then leave it alive.
    std::weak_ptr<LayoutFlowOwner> self;
    const __ContentFlowIterator *story = nullptr;
    std::vector<std::shared_ptr<__ContentFlowIterator>> saved;
    int made = 0;
    int alive = 0;
};

StructurePtr item(quorsdk::SymbolID type)
{
    StructurePtr s(new quorsdk::Structure(nullptr, 0));
    s->setType(type);
    return s;
}

// Gives each test a fresh owner and a root with five items in a fixed order. The expected indexes,
// counts and ordinals below all rest on that order.
class ContentFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = std::make_shared<FakeOwner>();
        // This can only happen once make_shared has returned, since no shared pointer to the owner
        // exists while it is being constructed.
        owner->self = owner;
        root = item(quorsdk::kSym_container);
        // The indexes are 0 text, 1 list item, 2 image, 3 list item and 4 list item. Changing the
        // order changes the expected ordinals and the items that other tests pick by index.
        for (quorsdk::SymbolID type : {quorsdk::kSym_text, quorsdk::kSym_listitem, quorsdk::kSym_image,
                                       quorsdk::kSym_listitem, quorsdk::kSym_listitem})
            root->appendChild(item(type));
    }
    // Each call makes an independent flow standing on the first item. Its key is unresolved, so
    // getFlowKey has to ask the owner, which the key tests rely on.
    std::shared_ptr<__ContentFlowIterator> flow()
    {
        return std::make_shared<__ContentFlowIterator>(owner, quor::kUnresolvedFlowKey, root);
    }
    std::shared_ptr<FakeOwner> owner;
    StructurePtr root;
};

TEST_F(ContentFlowTest, StepsCountEvenPastTheEnd)
{
    auto f = flow();
    for (int i = 0; i < 5; ++i) {
        ASSERT_FALSE(f->isAtEnd());
        EXPECT_EQ(f->getCurrentStructure(), root->getChildren()[i]);
        f->next();
    }
    EXPECT_TRUE(f->isAtEnd());
    EXPECT_FALSE(f->getCurrentStructure());
    EXPECT_EQ(f->getCurrentContainer(nullptr), nullptr);
    EXPECT_FALSE(f->getCurrentParagraph());
    // A step past the end is still counted: five items and one extra step give 6, and one step
    // back gives 5, which is the end position again and not the last item.
    f->next();
    EXPECT_EQ(f->getItemsPassed(), 6);
    f->previous();
    EXPECT_EQ(f->getItemsPassed(), 5);
}

// The walk marks its paragraphs as storyline content and writes nothing into the book's
// structures, which other layouts of the book read at the same time: a list keeps what it
// holds, a structure without one stays without.
TEST_F(ContentFlowTest, WalkingLeavesTheStructuresAsTheyWere)
{
    using quorsdk::PropertyValue;
    const quorsdk::SymbolID mark = quorsdk::kSym_PRIVATE_is_storyline_content;
    const StructurePtr first = root->getChildren()[0], second = root->getChildren()[1];
    // The value 2 is put in beforehand so that a walk storing its own mark would change either the
    // value or the entry count, both of which are compared at the end.
    first->getPropertyList()->setProperty(mark, PropertyValue::setInteger(2, quorsdk::kUnitNone), true);
    // With the list gone, a walk that created one on demand would be noticed. This item is also
    // why the loop asks for a container only where a list exists.
    second->getPropertyList().reset();
    std::vector<size_t> entries;
    for (const StructurePtr &s : root->getChildren())
        entries.push_back(s->getPropertyList() ? s->getPropertyList()->properties.size() : 0);

    auto f = flow();
    for (; !f->isAtEnd(); f->next()) {
        // The book gives every structure a list: one without makes no container.
        if (f->getCurrentStructure()->getPropertyList()) {
            ASSERT_TRUE(f->getCurrentContainer(nullptr));
        }
        int32_t offset = -1;
        std::shared_ptr<quor::__RenderParagraph> paragraph = f->getCurrentParagraph(&offset);
        ASSERT_TRUE(paragraph);
        EXPECT_TRUE(paragraph->isStorylineContent());
        // The child flow is dropped at once; it is made here because opening it must leave the
        // structures unchanged too.
        f->createChildFlow();
    }
    f->previous();
    // The loop ended past item 4, so previous() lands on item 4 and stepBackTo walks from there to
    // item 0, where the parked paragraph must still carry its mark.
    ASSERT_TRUE(f->stepBackTo(first));
    ASSERT_TRUE(f->getCurrentParagraph());
    EXPECT_TRUE(f->getCurrentParagraph()->isStorylineContent());

    EXPECT_EQ(first->getPropertyList()->getProperty(mark), PropertyValue::setInteger(2, quorsdk::kUnitNone));
    EXPECT_FALSE(second->getPropertyList());
    for (size_t i = 0; i < entries.size(); ++i) {
        const quorsdk::__PropertyList *list = root->getChildren()[i]->getPropertyList().get();
        // A missing list counts as 0 entries, the same as when the sizes were recorded, so an
        // added entry shows as a difference at index i.
        EXPECT_EQ(list ? list->properties.size() : 0, entries[i]) << i;
    }
}

// Each paragraph the walk answers is storyline content: a new one, the parked one it comes
// back to and one handed to it for its item; one made outside a walk is not.
TEST_F(ContentFlowTest, EveryParagraphOfTheWalkIsStorylineContent)
{
    auto f = flow();
    std::shared_ptr<quor::__RenderParagraph> first = f->getCurrentParagraph();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isStorylineContent());
    f->next();
    ASSERT_TRUE(f->getCurrentParagraph());
    EXPECT_TRUE(f->getCurrentParagraph()->isStorylineContent());
    f->previous();
    EXPECT_EQ(f->getCurrentParagraph(), first);
    EXPECT_TRUE(first->isStorylineContent());
    // Built directly for item 0, outside the flow. It has to be checked for the missing mark
    // before setPosition, because being handed to the flow is what marks it.
    auto handed = std::make_shared<quor::__RenderParagraph>(root->getChildren()[0], nullptr);
    EXPECT_FALSE(handed->isStorylineContent());
    f->setPosition(0, handed);
    EXPECT_EQ(f->getCurrentParagraph(), handed);
    EXPECT_TRUE(handed->isStorylineContent());
}

TEST_F(ContentFlowTest, ListItemOrdinals)
{
    auto f = flow();
    std::vector<int> ordinals;
    // The ordinal is the number of list items before the current one, which itself is not counted.
    // Item 1 gives 0, the image at 2 and the list item at 3 both give 1, and item 4 gives 2.
    for (; !f->isAtEnd(); f->next()) ordinals.push_back(f->countListItems());
    EXPECT_EQ(ordinals, (std::vector<int>{0, 0, 1, 1, 2}));
}

TEST_F(ContentFlowTest, SteppingBackReusesTheParkedParagraph)
{
    auto f = flow();
    int32_t offset = -1;
    std::shared_ptr<quor::__RenderParagraph> first = f->getCurrentParagraph(&offset);
    ASSERT_TRUE(first);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(first->getStructure(), root->getChildren()[0]);
    EXPECT_TRUE(first->isStorylineContent());
    EXPECT_EQ(f->getCurrentParagraph(), first);
    f->next();
    std::shared_ptr<quor::__RenderParagraph> second = f->getCurrentParagraph();
    // The second paragraph is kept for later: it belongs to item 1, which makes it the wrong one
    // to hand over once the flow is back on item 0.
    EXPECT_NE(second, first);
    f->previous();
    EXPECT_EQ(f->getCurrentParagraph(), first);
    // setPosition takes a paragraph of the current item and parks the held one.
    auto other = std::make_shared<quor::__RenderParagraph>(root->getChildren()[0], nullptr);
    f->setPosition(0, other);
    EXPECT_EQ(f->getCurrentParagraph(), other);
    f->setPosition(0, second);  // another item's: ignored
    EXPECT_EQ(f->getCurrentParagraph(), other);
}

// Characters of a text item move the flow within it; past its text the flow is on the next
// item, its paragraph parked and the item counted as passed.
TEST_F(ContentFlowTest, AdvancingByCharactersStaysInTheTextUntilItsEnd)
{
    quorsdk::SharedUnicodeBuf text;
    text.assign("abcdefgh", 8, quorsdk::SharedUnicodeBuf::kUtf8);
    root->getChildren()[0]->addTextElement(text);
    auto f = flow();
    std::shared_ptr<quor::__RenderParagraph> first = f->getCurrentParagraph();
    struct Step {
        int32_t characters;
        size_t item;
        int32_t offset;
        int32_t passed;
    };
    // The text has 8 characters. Zero and negative counts do nothing; 3 and then 4 reach offset 7;
    // 1 more reaches 8, the end, so the flow moves to item 1 at offset 0. The 5 then passes just
    // one item, since item 1 has no text of its own to walk through.
    const Step steps[] = {{0, 0, 0, 0}, {-3, 0, 0, 0}, {3, 0, 3, 0}, {4, 0, 7, 0}, {1, 1, 0, 1}, {5, 2, 0, 2}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.characters);
        f->advance(step.characters);
        EXPECT_EQ(f->getCurrentStructure(), root->getChildren()[step.item]);
        EXPECT_EQ(f->getItemsPassed(), step.passed);
        // The paragraph and offset are compared only while the flow is in the text: it must stay
        // the same paragraph object, with only the offset moving.
        if (step.item == 0) {
            int32_t offset = -1;
            EXPECT_EQ(f->getCurrentParagraph(&offset), first);
            EXPECT_EQ(offset, step.offset);
        }
    }
    f->previous();
    f->previous();
    EXPECT_EQ(f->getCurrentParagraph(), first);
}

TEST_F(ContentFlowTest, TheFlowFreesTheContainerUntilHandedOver)
{
    {
        auto f = flow();
        Container *held = f->getCurrentContainer(nullptr);
        ASSERT_NE(held, nullptr);
        // Asking again answers the held container rather than building a second one, which is why
        // made stays at 1.
        EXPECT_EQ(f->getCurrentContainer(nullptr), held);
        EXPECT_EQ(owner->made, 1);
        f->reset();  // freed
        EXPECT_EQ(owner->alive, 0);

        f->getCurrentContainer(nullptr);
        f->next();  // a skipped item's container is freed
        EXPECT_EQ(owner->alive, 0);

        // Declared after the flow, so it is destroyed before it at the end of the block. Both go
        // before the owner, whose counter their containers update.
        Container parent;
        f->getCurrentContainer(&parent);
        // takeCurrentContainer ends the flow's ownership and release() passes the bare pointer to
        // the parent, which deletes it. Without the take, the flow and the parent would both free
        // it.
        parent.addChild(f->takeCurrentContainer().release());
        f->next();  // handed over: the parent owns it
        EXPECT_EQ(owner->alive, 1);
        EXPECT_EQ(parent.getChildren().size(), 1u);

        f->getCurrentContainer(nullptr);
        // One belongs to the parent and one is still held by the flow; leaving the block must
        // bring the count to 0.
        EXPECT_EQ(owner->alive, 2);
    }
    // The parent and the dead flow freed theirs.
    EXPECT_EQ(owner->alive, 0);
}

TEST_F(ContentFlowTest, CopiesAndPositions)
{
    auto f = flow();
    f->next();
    // The copy constructor shares the position with its source, while copyPosition detaches it.
    // The count of passed items is not shared: the copy reports 0 although its source has passed
    // two.
    auto shared = std::make_shared<__ContentFlowIterator>(*f);
    auto own = f->copyPosition();
    f->next();
    EXPECT_EQ(shared->getCurrentStructure(), root->getChildren()[2]);  // moves with its source
    EXPECT_EQ(own->getCurrentStructure(), root->getChildren()[1]);
    EXPECT_EQ(shared->getItemsPassed(), 0);

    while (!f->isAtEnd()) f->next();
    auto end = f->copyPosition();
    EXPECT_TRUE(end->isAtEnd());
    // A flow made with a key but no structure is at its end from the start. Copying such a
    // position must work and keep the key 7.
    auto empty = std::make_shared<__ContentFlowIterator>(owner, 7);
    EXPECT_TRUE(empty->isAtEnd());
    EXPECT_TRUE(empty->copyPosition()->isAtEnd());
    EXPECT_EQ(empty->copyPosition()->getFlowKey(), 7u);
}

TEST_F(ContentFlowTest, ChildFlowsKeysAndSaving)
{
    // This is the image item at index 2. It is given one child so that the child flow has
    // something to stand on.
    StructurePtr list = root->getChildren()[2];
    list->appendChild(item(quorsdk::kSym_listitem));
    auto f = flow();
    f->next();
    f->next();
    auto child = f->createChildFlow();
    ASSERT_FALSE(child->isAtEnd());
    EXPECT_EQ(child->getCurrentStructure(), list->getChildren()[0]);

    // The owner compares addresses, so this very flow gets key 42, while another flow over the
    // same root gets the default key.
    owner->story = f.get();
    EXPECT_EQ(f->getFlowKey(), 42u);
    auto plain = flow();
    EXPECT_EQ(plain->getFlowKey(), quor::kDefaultFlowKey);

    f->saveToOwner(false);
    f->saveToOwner(true);
    ASSERT_EQ(owner->saved.size(), 2u);
    EXPECT_EQ(owner->saved[0], f);
    EXPECT_NE(owner->saved[1], f);
    EXPECT_EQ(owner->saved[1]->getCurrentStructure(), list);
}

TEST_F(ContentFlowTest, ADeadOwnerGivesEmptyChildFlowsAndNoContainers)
{
    auto f = flow();
    EXPECT_FALSE(quor::isLayoutAborted(f));
    owner->abort();
    EXPECT_TRUE(f->isLayoutAborted());
    EXPECT_TRUE(quor::isLayoutAborted(f));
    EXPECT_FALSE(quor::isLayoutAborted(nullptr));
    // This destroys the owner, since the flow and self hold it weakly. A flow without an owner no
    // longer counts as aborted: the aborted state was the owner's, not the flow's.
    owner.reset();
    EXPECT_FALSE(f->isLayoutAborted());
    EXPECT_EQ(f->getCurrentContainer(nullptr), nullptr);
    EXPECT_TRUE(f->createChildFlow()->isAtEnd());
    EXPECT_EQ(f->getFlowKey(), quor::kUnresolvedFlowKey);
    // Saving with no owner left has nowhere to go and must simply return.
    f->saveToOwner(true);
    ASSERT_TRUE(f->getCurrentParagraph());
    // A paragraph can still be made without the owner, but the layout state it would get from
    // there is missing, so users of such a paragraph have to expect null.
    EXPECT_FALSE(f->getCurrentParagraph()->getLayoutState());
    f->next();
    EXPECT_EQ(f->getCurrentStructure(), root->getChildren()[1]);  // still walks
}

}  // namespace
