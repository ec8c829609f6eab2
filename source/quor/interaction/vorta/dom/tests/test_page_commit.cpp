// Writing a page's node tree back into the book: reuse of structures by id, deletion of
// the unclaimed ones, new structures placed by their bounds, text, image and vector
// contents, and the depth cap of both trees.
#include <cstring>
#include <vector>

#include "Paragraph.h"
#include "Resource.h"
#include "VortaFixture.h"
#include "interaction/vorta/dom/PageCommit.h"
#include "render/container/Container.h"
#include "render/graphics/svg/QshNodes.h"

using quorsdk::IStructure;
using quorsdk::PropertyValue;
using quorsdk::SharedPtr;

namespace vorta_test {
namespace {

// The old page: C holds A (with the texts T1 and T2) and B; the laid-out page mirrors it.
class PageCommitTest : public VortaTest {
protected:
    // The structures come first because each container added after layOut is tied to one of them.
    // nA and nB end up as children 0 and 1 of R, mirroring A and B under C, so a node a test adds
    // to R belongs at index 2 of C.
    void SetUp() override
    {
        VortaTest::SetUp();
        sectionId = addPage();
        C = pageStructure(sectionId);
        A = addStructure(C);
        T1 = text(A, "one");
        T2 = text(A, "two");
        B = addStructure(C);
        layOut(sectionId);
        R = add(frame, 0, C);
        nA = add(R, 0, A);
        // The text nodes carry their structure's id as their own ulx_id, while the containers are
        // added without one and are matched through the structure they were laid out from. Both
        // ways of finding an id are thus covered by each commit.
        nT1 = add(nA, 9, T1, {{quorsdk::kSym_ulx_id, idValue(*T1)}});
        nT2 = add(nA, 9, T2, {{quorsdk::kSym_ulx_id, idValue(*T2)}});
        nB = add(R, 0, B);
    }
    // The length handed to addText is that of the characters without the terminator, so "one" goes
    // in as 3.
    SharedPtr<IStructure> text(const SharedPtr<IStructure> &parent, const char *t)
    {
        SharedPtr<IStructure> s = addStructure(parent);
        s->addText(static_cast<int32_t>(std::strlen(t)), t);
        return s;
    }
    static PropertyValue idValue(IStructure &s) { return PropertyValue::setInteger(quor::structureIdOf(s), 0); }
    // Drops the container (and its subtree) from the laid-out page.
    static void drop(quor::Container *child)
    {
        quor::Container *parent = child->getParent();
        std::vector<quor::Container *> &children = const_cast<std::vector<quor::Container *> &>(parent->getChildren());
        children.erase(std::find(children.begin(), children.end(), child));
        delete child;
    }
    // Makes a new page object for each call, so a second commit in a test starts from the render
    // tree as it is then. The object is kept in pageObject, so it outlives the commit. A page
    // without a root node counts as a failed commit.
    bool commit()
    {
        pageObject = editablePage();
        std::shared_ptr<quor::RenderNode> root = pageObject->getRootNode();
        return root && pageObject->commit(root);
    }
    // Asks for a local property before reading it, so an unset result means that the structure
    // itself holds no such value. The isUnset checks below depend on that to show that a commit
    // left a property out.
    static PropertyValue own(IStructure &s, quorsdk::SymbolID id)
    {
        return quorsdk::__PropertyList::hasLocalProperty(id, s.getPropertyList().get())
                   ? s.getPropertyList()->getProperty(id)
                   : PropertyValue();
    }
    // Raw pointers make the comparisons go by identity and order: a copy of a structure with equal
    // contents would not match.
    static std::vector<IStructure *> children(IStructure &s)
    {
        std::vector<IStructure *> out;
        for (const SharedPtr<IStructure> &c : s.getChildren()) out.push_back(c.get());
        return out;
    }

    int32_t sectionId = 0;
    // These references keep the structures alive after a commit has taken them out of the tree,
    // which is what lets the tests ask isDeleted() of them afterwards.
    SharedPtr<IStructure> C, A, T1, T2, B;
    // Plain pointers into the render tree, which drop() may delete; they hold no ownership.
    TestContainer *R = nullptr, *nA = nullptr, *nT1 = nullptr, *nT2 = nullptr, *nB = nullptr;
    std::shared_ptr<quor::EditablePage> pageObject;
};

TEST_F(PageCommitTest, KeptIdsReuseEveryStructure)
{
    ASSERT_TRUE(commit());
    // Equal pointers in the same order show that the ids led back to the old structures and that
    // no new ones were made in their place.
    EXPECT_EQ(children(*C), (std::vector<IStructure *>{A.get(), B.get()}));
    EXPECT_EQ(children(*A), (std::vector<IStructure *>{T1.get(), T2.get()}));
    for (IStructure *s : {A.get(), B.get(), T1.get(), T2.get()}) {
        EXPECT_FALSE(s->isDeleted());
        // Nothing about these nodes was changed, yet a reused structure is written again and so
        // becomes dirty.
        EXPECT_TRUE(s->isDirty());
    }
    EXPECT_EQ(own(*A, quorsdk::kSym_type), symbol(quorsdk::kSym_container));
    EXPECT_EQ(own(*T1, quorsdk::kSym_type), symbol(quorsdk::kSym_text));
    // The page container: scale to fit at full width, written with its new children.
    EXPECT_EQ(own(*C, quorsdk::kSym_layout), symbol(quorsdk::kSym_scale_fit));
    // The width is a relative one in percent. The fixed size in plain numbers comes from the
    // root's bounds and is tested separately.
    EXPECT_EQ(own(*C, quorsdk::kSym_width), PropertyValue::setNumber(100, quorsdk::kUnitPercent));
    EXPECT_EQ(own(*C, quorsdk::kSym_type), symbol(quorsdk::kSym_container));
    EXPECT_TRUE(C->isDirty());
    // The section and the storyline are left unchanged.
    EXPECT_TRUE(section(sectionId)->isClean());

    // Text nodes write their text again, once.
    ASSERT_EQ(T1->getParagraphElements().size(), 1u);
    // A single element shows that the old text was replaced: had the commit appended to it, T1
    // would now hold two elements.
    auto *element = dynamic_cast<quorsdk::TextElement *>(T1->getParagraphElements()[0].get());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(element->getText().data()), element->getText().getLength()),
              "one");
    // No own colours: only fit_text.
    EXPECT_EQ(own(*T1, quorsdk::kSym_fit_text), symbol(quorsdk::kSym_force));
    // The text nodes were laid out without colours, and the missing values are left out instead of
    // being written as some default.
    EXPECT_TRUE(own(*T1, quorsdk::kSym_text_color).isUnset());
    EXPECT_TRUE(own(*T1, quorsdk::kSym_text_background_color).isUnset());
}

TEST_F(PageCommitTest, ARemovedLeafDeletesItsStructureAndARemovedSubtreeEverythingBelow)
{
    // X gets no node of its own, so it can go only as part of the subtree under T2. It is added
    // after layout, which shows that the deletion follows the structures in the book and not the
    // laid-out nodes.
    SharedPtr<IStructure> X = addStructure(T2);
    drop(nT2);
    ASSERT_TRUE(commit());
    EXPECT_EQ(children(*A), (std::vector<IStructure *>{T1.get()}));
    EXPECT_TRUE(T2->isDeleted());
    // T2 gives up its children as well as its place under A, so X is both marked as deleted and
    // unlinked.
    EXPECT_TRUE(T2->getChildren().empty());
    EXPECT_TRUE(X->isDeleted());
    for (IStructure *s : {A.get(), B.get(), T1.get()}) EXPECT_FALSE(s->isDeleted());

    // The second commit works on what the first one left: A now holds T1 alone. Dropping nA also
    // frees nT1, so neither A nor T1 is claimed any more, while nB still claims B.
    drop(nA);
    ASSERT_TRUE(commit());
    EXPECT_EQ(children(*C), (std::vector<IStructure *>{B.get()}));
    EXPECT_TRUE(A->isDeleted());
    EXPECT_TRUE(A->getChildren().empty());
    EXPECT_TRUE(T1->isDeleted());
    EXPECT_FALSE(B->isDeleted());
}

TEST_F(PageCommitTest, ANewNodeIsPlacedByItsBounds)
{
    // With the flag cleared B counts as not explicitly placed, which is what the last check of
    // this test needs. The containers start out with the flag set, as the fixed size written for R
    // in a later test shows.
    nB->setUserFlag(false);
    // Without a structure and without a ulx_id there is no id to reuse, so the commit has to make
    // a structure. The negative width and height are there to test how the corner is worked out.
    TestContainer *fresh = add(R, 0, nullptr,
                               {{quorsdk::kSym_left, number(50)},
                                {quorsdk::kSym_top, number(60)},
                                {quorsdk::kSym_width, number(-20)},
                                {quorsdk::kSym_height, number(-10)},
                                {quorsdk::kSym_font_size, PropertyValue::setInteger(14, 0)},
                                {quorsdk::kSym_font_style, symbol(static_cast<quorsdk::SymbolID>(350))},
                                {quorsdk::kSym_font_weight, symbol(static_cast<quorsdk::SymbolID>(365))}});
    // The flag is cleared so that the check after the commit can tell that the commit itself set
    // it again for a node that got a new structure.
    fresh->setUserFlag(false);
    ASSERT_TRUE(commit());
    ASSERT_EQ(C->getChildren().size(), 3u);
    // R lists nA, nB and then the new node, so its structure is the third child of C.
    IStructure &made = *C->getChildren()[2];
    EXPECT_TRUE(fresh->isUserFlagSet());
    EXPECT_EQ(own(made, quorsdk::kSym_position), symbol(quorsdk::kSym_fixed));
    // A negative extent moves the corner: left is 50 + (-20) = 30 and top is 60 + (-10) = 50.
    // Width and height keep their signs, so they are written as -20 and -10.
    EXPECT_EQ(own(made, quorsdk::kSym_left), number(30));
    EXPECT_EQ(own(made, quorsdk::kSym_top), number(50));
    EXPECT_EQ(own(made, quorsdk::kSym_width), number(-20));
    EXPECT_EQ(own(made, quorsdk::kSym_height), number(-10));
    EXPECT_EQ(own(made, quorsdk::kSym_font_size), PropertyValue::setInteger(14, 0));
    EXPECT_EQ(own(made, quorsdk::kSym_font_style), symbol(static_cast<quorsdk::SymbolID>(350)));
    // The font weight was set on the node just like size and style, but it is not among the
    // properties carried over to a new structure.
    EXPECT_TRUE(own(made, quorsdk::kSym_font_weight).isUnset());
    // A new structure has a list of style events that is present but empty, so callers find a list
    // here and not null.
    ASSERT_TRUE(made.getStyleEvents());
    EXPECT_TRUE(made.getStyleEvents()->empty());
    // A kept node that is not explicitly placed keeps its placement.
    EXPECT_TRUE(own(*B, quorsdk::kSym_position).isUnset());
}

TEST_F(PageCommitTest, TheRootsPlacementGivesThePageContainerItsFixedSize)
{
    // These are set on the render root R, whose structure is the page container C. The commit
    // writes them there as fixed_width and fixed_height, next to the width of 100 percent.
    R->getRenderProperties()->setProperty(quorsdk::kSym_width, number(600));
    R->getRenderProperties()->setProperty(quorsdk::kSym_height, number(800));
    ASSERT_TRUE(commit());
    EXPECT_EQ(own(*C, quorsdk::kSym_fixed_width), number(600));
    EXPECT_EQ(own(*C, quorsdk::kSym_fixed_height), number(800));

    // The value from the first commit has to go, or the second check could not tell an old width
    // from one written again. The height is left in place, so nothing can be concluded from it
    // after the second commit.
    C->getPropertyList()->properties.erase(quorsdk::kSym_fixed_width);
    // With the root no longer explicitly placed its bounds are not written, although the commit
    // still succeeds.
    R->setUserFlag(false);
    ASSERT_TRUE(commit());
    EXPECT_TRUE(own(*C, quorsdk::kSym_fixed_width).isUnset());
}

TEST_F(PageCommitTest, TextColoursAreWrittenWhenTheNodeHasThem)
{
    // The two values differ in their top byte, 0x00 and 0x7F. Both must arrive unchanged, so no
    // alpha is added to the first or taken from the second.
    nT1->getRenderProperties()->setProperty(quorsdk::kSym_text_color, PropertyValue::setInteger(0x112233, 0));
    nT1->getRenderProperties()->setProperty(quorsdk::kSym_text_background_color,
                                            PropertyValue::setInteger(0x7F00FF00, 0));
    ASSERT_TRUE(commit());
    EXPECT_EQ(own(*T1, quorsdk::kSym_text_color), PropertyValue::setInteger(0x112233, 0));
    EXPECT_EQ(own(*T1, quorsdk::kSym_text_background_color), PropertyValue::setInteger(0x7F00FF00, 0));
    EXPECT_EQ(own(*T1, quorsdk::kSym_fit_text), symbol(quorsdk::kSym_force));
}

TEST_F(PageCommitTest, AnImageGetsANewResourceOnEveryCommit)
{
    SharedPtr<quorsdk::IResource> resource;
    ASSERT_EQ(factory->createResource(resource), 0);
    resource->setProperty(quorsdk::kSym_location, PropertyValue::makeString(book->getStringTable(), "img/a.png", -1));
    resource->setProperty(quorsdk::kSym_format, symbol(quorsdk::kSym_png));
    resource->setProperty(quorsdk::kSym_resource_width, PropertyValue::setInteger(64, 0));
    resource->setProperty(quorsdk::kSym_resource_height, PropertyValue::setInteger(32, 0));
    // The resource has to be registered before the commit can look it up by name. No name was set
    // above, so the one it goes by is read back from it.
    resource->registerObject();
    quorsdk::SymbolID name = 0;
    resource->getResourceName(name);
    nB->setUserFlag(false);
    drop(nB);
    // Kind 2 is an image content. It is tied to the same structure B as the dropped container, so
    // the commit reuses B and turns it into an image.
    nB = add(R, 2, B, {{quorsdk::kSym_resource_name, symbol(name)}});

    std::vector<quorsdk::SymbolID> made;
    // Two rounds over the same source resource, so that the names made by each can be compared at
    // the end.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(commit());
        EXPECT_EQ(own(*B, quorsdk::kSym_type), symbol(quorsdk::kSym_image));
        PropertyValue external = own(*B, quorsdk::kSym_external_resource);
        ASSERT_TRUE(external.isSymbol());
        // Both properties name the new resource, so a reader of either one reaches the same
        // object.
        EXPECT_EQ(own(*B, quorsdk::kSym_resource_name), external);
        made.push_back(static_cast<quorsdk::SymbolID>(external.getPayload()));
        SharedPtr<quorsdk::IResource> written;
        // The new name must lead to a resource that the book content can deliver, not just to a
        // symbol.
        ASSERT_EQ(content->getResource(written, made.back()), 0);
        SharedPtr<quorsdk::__PropertyList> list = written->getPropertyList();
        EXPECT_STREQ(list->getProperty(quorsdk::kSym_location).getCString(book->getStringTable()), "img/a.png");
        EXPECT_EQ(list->getProperty(quorsdk::kSym_format), symbol(quorsdk::kSym_png));
        EXPECT_EQ(list->getProperty(quorsdk::kSym_resource_width), PropertyValue::setInteger(64, 0));
        // This value was not on the source resource: the commit adds it, while location, format
        // and width come from the source.
        EXPECT_EQ(list->getProperty(quorsdk::kSym_min_auto_shrink), number(0.01f));
        EXPECT_EQ(list->getProperty(quorsdk::kSym_resource_name), symbol(made.back()));
        // The node keeps showing the resource it was laid out with.
        nB->getRenderProperties()->setProperty(quorsdk::kSym_resource_name, symbol(name));
    }
    // Different names show that an earlier result is not reused, and that the source resource is
    // not simply linked again.
    EXPECT_NE(made[0], made[1]);
    EXPECT_NE(made[0], name);
}

TEST_F(PageCommitTest, VectorNodesWriteTheirShapes)
{
    // The vector content is given no structure, so the commit makes one for it, and it becomes the
    // third child of C.
    auto *vector = TreeBuilder::add<VectorDouble>(R);
    const float commands[] = {0, 1, 2, 1, 3, 4, 4};
    // The first shape has a path and is otherwise left at its defaults; the second has paint
    // settings and no path. Between them they show which properties are written and which are left
    // out.
    vector->shapes.emplace_back().path.setCommands(commands, 7);
    quor::QshShapeStyle &painted = vector->shapes.emplace_back();
    painted.strokeWidth = 2.5f;
    painted.strokeColor = 0xFF0000FF;
    painted.fillColor = 0x80FFFFFF;
    painted.paintMode = 5;
    painted.lineJoin = 2;
    painted.lineCap = 1;
    ASSERT_TRUE(commit());
    ASSERT_EQ(C->getChildren().size(), 3u);
    IStructure &made = *C->getChildren()[2];
    EXPECT_EQ(own(made, quorsdk::kSym_type), symbol(quorsdk::kSym_qsh));
    // The size is the one the test double brings along, 30 by 40, and is written as fixed values.
    EXPECT_EQ(own(made, quorsdk::kSym_fixed_width), number(30));
    EXPECT_EQ(own(made, quorsdk::kSym_fixed_height), number(40));
    EXPECT_EQ(own(made, quorsdk::kSym_min_auto_shrink), number(0.01f));
    EXPECT_EQ(own(made, quorsdk::kSym_max_auto_grow), number(100));
    quorsdk::PropertyVector *shapes = nullptr;
    ASSERT_TRUE(own(made, quorsdk::kSym_shape_list).getPropertyVector(&shapes));
    ASSERT_EQ(shapes->size(), 2u);

    SharedPtr<quorsdk::__PropertyList> first = (*shapes)[0].getPropertyList();
    ASSERT_TRUE(first);
    // An exact count catches stray defaults: an unpainted shape must not gain a stroke, fill or
    // line property.
    EXPECT_EQ(first->properties.size(), 2u);  // type and path only
    EXPECT_EQ(first->getProperty(quorsdk::kSym_type), symbol(quorsdk::kSym_shape));
    quorsdk::PropertyVector *path = nullptr;
    ASSERT_TRUE(first->getProperty(quorsdk::kSym_path).getPropertyVector(&path));
    ASSERT_EQ(path->size(), 7u);
    // The path is written as one flat list of numbers, so the seven values come back in their
    // order without any grouping.
    for (size_t i = 0; i < path->size(); ++i) EXPECT_EQ((*path)[i], number(commands[i])) << i;

    SharedPtr<quorsdk::__PropertyList> second = (*shapes)[1].getPropertyList();
    EXPECT_EQ(second->getProperty(quorsdk::kSym_stroke_width), number(2.5f));
    EXPECT_EQ(second->getProperty(quorsdk::kSym_stroke_color), PropertyValue::setInteger(0xFF0000FF, 0));
    EXPECT_EQ(second->getProperty(quorsdk::kSym_fill_color), PropertyValue::setInteger(0x80FFFFFF, 0));
    // The three symbols come from the numbers set above: paint mode 5 gives even_odd, join 2 gives
    // bevel and cap 1 gives round.
    EXPECT_EQ(second->getProperty(quorsdk::kSym_fill_rule), symbol(quorsdk::kSym_even_odd));
    EXPECT_EQ(second->getProperty(quorsdk::kSym_stroke_linejoin), symbol(quorsdk::kSym_bevel));
    EXPECT_EQ(second->getProperty(quorsdk::kSym_stroke_linecap), symbol(quorsdk::kSym_round));
    // A shape without commands has no path entry at all, as opposed to an empty list.
    EXPECT_TRUE(second->getProperty(quorsdk::kSym_path).isUnset());
}

TEST_F(PageCommitTest, SymbolsOfCapsJoinsAndFillModes)
{
    EXPECT_EQ(quor::lineCapSymbol(0), quorsdk::kSym_butt);
    EXPECT_EQ(quor::lineCapSymbol(1), quorsdk::kSym_round);
    EXPECT_EQ(quor::lineCapSymbol(2), quorsdk::kSym_square);
    // A number outside 0 to 2 falls back to the symbol for 0, so 7 gives butt here, and 9 gives
    // miter for the joins below.
    EXPECT_EQ(quor::lineCapSymbol(7), quorsdk::kSym_butt);
    EXPECT_EQ(quor::lineJoinSymbol(0), quorsdk::kSym_miter);
    EXPECT_EQ(quor::lineJoinSymbol(1), quorsdk::kSym_round);
    EXPECT_EQ(quor::lineJoinSymbol(2), quorsdk::kSym_bevel);
    EXPECT_EQ(quor::lineJoinSymbol(9), quorsdk::kSym_miter);
    quor::QshShapeStyle none;
    // An unset value for an empty path is what lets the shape writer leave the property out.
    EXPECT_TRUE(quor::makePathValue(none).isUnset());
}

TEST_F(PageCommitTest, OtherContentKeepsItsStructureOnlyWithChildren)
{
    SharedPtr<IStructure> list = addStructure(C);
    SharedPtr<IStructure> item = addStructure(list);
    SharedPtr<IStructure> frameStructure = addStructure(C);
    // Kinds 6 and 5 both count as other content. The first gets a child and the second stays
    // empty, which is the only difference that matters for their structures here.
    TestContainer *nList = add(R, 6, list);
    add(nList, 0, item);
    add(R, 5, frameStructure);
    ASSERT_TRUE(commit());
    EXPECT_EQ(children(*C), (std::vector<IStructure *>{A.get(), B.get(), list.get()}));
    EXPECT_EQ(children(*list), (std::vector<IStructure *>{item.get()}));
    EXPECT_FALSE(list->isDeleted());
    // The commit has no type to write for such content, so the structure is kept as it was and
    // merely gets its children.
    EXPECT_TRUE(own(*list, quorsdk::kSym_type).isUnset());
    // The node does refer to this structure, but other content without children does not claim it,
    // so it is deleted along with the unclaimed ones.
    EXPECT_TRUE(frameStructure->isDeleted());
}

TEST_F(PageCommitTest, TwoTemplatesOrNoStorylineWriteNothing)
{
    SharedPtr<quorsdk::IDocSection> s = section(sectionId);
    SharedPtr<quorsdk::IConditionalLayout> pageTemplate = s->getPageTemplates()[0];
    // Set to fixed as a marker: a commit that got as far as the page template would turn it into
    // vertical, as the second half of this test shows.
    pageTemplate->getPropertyList()->setProperty(quorsdk::kSym_layout, symbol(quorsdk::kSym_fixed), false);
    SharedPtr<quorsdk::IConditionalLayout> second;
    ASSERT_EQ(factory->createLayout(second), 0);
    s->addPageTemplate(second);
    // This gives the commit something to delete, so that B still being there proves it stopped
    // before changing the tree.
    drop(nB);
    EXPECT_FALSE(commit());
    EXPECT_EQ(pageTemplate->getPropertyList()->getProperty(quorsdk::kSym_layout), symbol(quorsdk::kSym_fixed));
    EXPECT_EQ(children(*C), (std::vector<IStructure *>{A.get(), B.get()}));
    EXPECT_FALSE(B->isDeleted());

    // One template without a storyline: its layout is made vertical, nothing else written.
    s->setPageTemplates(quorsdk::ConditionalLayoutVector(1, pageTemplate));
    // Without a story name the template leads to no storyline. The commit reports failure, but
    // only after it has changed the layout, so a false result does not mean that the book is
    // untouched.
    pageTemplate->getPropertyList()->properties.erase(quorsdk::kSym_story_name);
    EXPECT_FALSE(commit());
    EXPECT_EQ(pageTemplate->getPropertyList()->getProperty(quorsdk::kSym_layout), symbol(quorsdk::kSym_vertical));
    EXPECT_EQ(children(*C), (std::vector<IStructure *>{A.get(), B.get()}));

    // An empty root and a page of no section.
    pageObject = editablePage();
    EXPECT_FALSE(pageObject->commit(nullptr));
    // Section id 0 stands for no section, so the commit is refused although the node passed in is
    // a real one.
    EXPECT_FALSE(quor::commitPage(*book, 0, *pageObject->getRootNode()));
}

// --- the depth cap ------------------------------------------------------------------------------

TEST_F(PageCommitTest, StructuresBelowTheCapFailTheCommitAndKeepThePage)
{
    // With its node gone B is unclaimed, so the commit has to walk down the whole chain below it
    // in order to delete it.
    drop(nB);
    SharedPtr<IStructure> deepest = B;
    for (int i = 0; i < quor::Container::kMaxSearchDepth - 1; ++i) deepest = addStructure(deepest);
    // B at level 1 and 255 levels below it: within the cap.
    ASSERT_TRUE(commit());
    EXPECT_TRUE(B->isDeleted());
    EXPECT_TRUE(deepest->isDeleted());

    // A chain one level longer.
    SharedPtr<IStructure> top = addStructure(C);
    // top is at level 1 and the loop adds 256 below it, so the last structure is at level 257, one
    // past the cap. No node claims top, so a commit within the cap would have deleted it.
    deepest = top;
    for (int i = 0; i < quor::Container::kMaxSearchDepth; ++i) deepest = addStructure(deepest);
    EXPECT_FALSE(commit());
    // The failed commit leaves C as it was, with top still attached: the depth is found out before
    // anything is removed.
    EXPECT_EQ(children(*C), (std::vector<IStructure *>{A.get(), top.get()}));
    EXPECT_FALSE(top->isDeleted());
    EXPECT_FALSE(deepest->isDeleted());
}

TEST_F(PageCommitTest, NodesBelowTheCapFailTheCommitAndKeepThePage)
{
    quor::Container *deepest = nB;
    // The same count on the node side: nB is at level 1 and the 255 containers below it reach
    // level 256, which still passes.
    for (int i = 0; i < quor::Container::kMaxSearchDepth - 1; ++i) deepest = add(deepest);
    ASSERT_TRUE(commit());
    ASSERT_EQ(C->getChildren().size(), 2u);

    add(deepest);
    // Taken after the successful commit, so that it holds the structures the failing one must
    // leave alone.
    std::vector<IStructure *> before = children(*C);
    EXPECT_FALSE(commit());
    EXPECT_EQ(children(*C), before);
    EXPECT_FALSE(C->getChildren().at(1)->isDeleted());
}

}  // namespace
}  // namespace vorta_test
