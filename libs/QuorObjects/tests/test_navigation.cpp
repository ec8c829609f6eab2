/*
 * Builds navigation units, containers and orientation groups in memory, then flattens, searches,
 * edits and serializes them. The fixture owns a book double whose position info answers with a
 * position's element id, so the number handed to unit() serves as both target and position id.
 * Tests assemble trees with the fixture's helpers and compare raw pointers, so the local SharedPtr
 * variables have to keep the units alive while results are checked. Units and containers are
 * constructed on the raw book pointer, which is why the book is made before them and outlives
 * them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BookDouble.h"
#include "BookFactory.h"
#include "BookPositionInfo.h"
#include "IonWriter.h"
#include "Navigation.h"
#include "SimpleOStream.h"

using namespace quorsdk;

namespace {

// Position ids are the target's element id; conversions are counted.
class Positions : public IBookPositionInfo {
public:
    // The offset in position.value plays no part, so two targets within one element share an id.
    int getPositionIdFromPosition(Position position, uint32_t &out) override
    {
        // Lets a test tell a kept id from a fresh conversion by comparing the count before and
        // after a search.
        ++conversions;
        out = position.elementId;
        return 0;
    }
    // Apart from getSectionStartLocation, whose return value is itself the answer, the overrides
    // from here on return nonzero and leave their out parameters alone, so code that needs more
    // than the id conversion gets an error and not an invented value.
    int getPositionForLocation(uint32_t, Position &) override { return 15; }
    int getLocationForPosition(Position, uint32_t &) override { return 15; }
    int getLocationCount(uint32_t &) override { return 15; }
    int getPositionFromPositionId(uint32_t, Position &) override { return 15; }
    int getMaxPositionId(uint32_t &) override { return 15; }
    uint32_t getSectionStartLocation(uint32_t) override { return 1; }
    int getPositionIdEntries(std::vector<PositionIdEntry> &) override { return 15; }
    int getAnchorRecord(uint32_t, AnchorRecord &) override { return 2; }
    int getSectionIdForElement(uint32_t, uint32_t &) override { return 15; }
    int getPositionSetForRange(const Position &, const Position &, __PositionSet &) override { return 15; }
    int conversions = 0;
};

// Book double that gives out one Positions object for its whole life, so a test reads the same
// conversion counter that the navigation code drives.
class NavBook : public quorsdk_test::BookDouble {
public:
    NavBook() : positions(new Positions()) {}
    int getBookPositionInfo(SharedPtr<IBookPositionInfo> &out) override
    {
        out = positions;
        return 0;
    }
    SharedPtr<Positions> positions;
};

// A unit of another implementation.
class ForeignUnit : public INavigationUnit {
public:
    int getDesignation(ImmutableString &) override { return 1; }
    int getEnumeration(ImmutableString &) override { return 1; }
    int getLabel(ImmutableString &) override { return 1; }
    int getIcon(SymbolID &) override { return 1; }
    int getTargetPosition(Position &) override { return 1; }
    // Returns an error without writing the out parameter, as the other getters of this class do.
    int getTargetPositionId(uint32_t &) override { return 1; }
    int getParent(SharedPtr<INavigationUnit> &) override { return 1; }
    int getNext(SharedPtr<INavigationUnit> &) override { return 1; }
    int getPrevious(SharedPtr<INavigationUnit> &) override { return 1; }
    int getChildren(NavigationUnitVector &) override { return 1; }
    int getProperty(SymbolID, PropertyValue &) override { return 1; }
    int setProperty(SymbolID, const PropertyValue &) override { return 0; }
    int insertChild(const SharedPtr<INavigationUnit> &, uint32_t) override { return 0; }
    // With no children every index is out of range, and 2 is the code the tests expect from
    // removeChild and removeEntry in that case.
    int removeChild(uint32_t) override { return 2; }
    int removeAllChildren() override { return 0; }
    uint32_t getChildCount() override { return 0; }
};

class NavigationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The factory comes up before the book is built; TearDown undoes the two steps in reverse
        // order.
        BookFactory::initialize();
        book.reset(new NavBook());
    }
    void TearDown() override
    {
        // Released by hand because the fixture's members are destroyed after TearDown, which would
        // be after terminate. Units and containers local to the test body are already out of scope
        // here.
        book.reset();
        BookFactory::terminate();
    }

    // A unit whose target (and so position id) is the element id; 0 for none.
    SharedPtr<__NavigationUnit> unit(uint32_t element, const char *label = nullptr)
    {
        SharedPtr<__NavigationUnit> u(new __NavigationUnit(book.get()));
        // With 0 no target is set at all, which is not the same as a target with id 0:
        // getTargetPositionId then returns 1.
        if (element) {
            Position p;
            p.elementId = element;
            u->setTargetPosition(p);
        }
        // The label is set like any other property but is kept in the unit's representation, so
        // hasProperty does not report it while getLabel and getProperty find it.
        if (label) u->setProperty(kSym_label, book->string(label));
        return u;
    }
    SharedPtr<__NavigationContainer> container()
    {
        // Each container made here has the name c, which the serialization test expects as
        // nav_container_name.
        return SharedPtr<__NavigationContainer>(new __NavigationContainer(book.get(), book->symbol("c")));
    }
    static void add(const SharedPtr<__NavigationContainer> &c, const SharedPtr<__NavigationUnit> &u)
    {
        // The argument's static type chooses the kind of entry: this overload wraps a unit, the
        // next one a nested container.
        c->addEntry(SharedPtr<__NavigationContainerEntry>(new __NavigationContainerEntry(SharedPtr<INavigationUnit>(u))));
    }
    static void add(const SharedPtr<__NavigationContainer> &c, const SharedPtr<__NavigationContainer> &nested)
    {
        c->addEntry(SharedPtr<__NavigationContainerEntry>(new __NavigationContainerEntry(nested)));
    }
    static SharedPtr<__ConditionalNavigationGroupUnit> addGroup(const SharedPtr<__NavigationContainer> &c)
    {
        SharedPtr<__ConditionalNavigationGroupUnit> g(new __ConditionalNavigationGroupUnit());
        // The entry and the caller share the group, so alternatives added after this call still
        // take effect in the container.
        c->addEntry(SharedPtr<__NavigationContainerEntry>(new __NavigationContainerEntry(g)));
        return g;
    }
    static void alternative(const SharedPtr<__ConditionalNavigationGroupUnit> &g, SymbolID orientation,
                            const NavigationUnitVector &units)
    {
        SharedPtr<__ConditionalNavigationGroupUnitEntry> e(new __ConditionalNavigationGroupUnitEntry());
        e->orientation = orientation;
        e->units = units;
        // Appends without looking for an entry of the same orientation. Duplicates can therefore
        // occur, and the order of entrySet decides which one is used.
        g->entrySet.push_back(e);
    }
    // Null means that getNext gave no unit. The SharedPtr ends with this call, so the returned
    // pointer is good for comparison as long as someone else still holds the unit.
    static INavigationUnit *next(const SharedPtr<INavigationUnit> &u)
    {
        SharedPtr<INavigationUnit> out;
        u->getNext(out);
        return out.get();
    }
    static INavigationUnit *previous(const SharedPtr<INavigationUnit> &u)
    {
        SharedPtr<INavigationUnit> out;
        u->getPrevious(out);
        return out.get();
    }
    // Text, or binary Ion.
    std::string write(const std::function<int(IIonWriter *)> &body, int expected = 0, bool binary = false)
    {
        // The stream writes into this shared buffer, so the bytes can be read here once the writer
        // is done.
        SharedPtr<ByteVector> bytes(new ByteVector());
        SharedPtr<IIonWriter> writer;
        ION_WRITER_OPTIONS options{};
        options.output_as_binary = binary ? 1 : 0;
        EXPECT_EQ(createIonWriter(writer, book->getSymbolTable()->getIonSymbolTable(), book->getStringTable(),
                                  SharedPtr<__ISimpleOStream>(new __SimpleOStream_SharedBuffer(bytes)), options),
                  0);
        // The code body must return is part of the check; a case that should fail passes its own,
        // such as 4 for a unit nested in itself.
        EXPECT_EQ(body(writer.get()), expected);
        // Closed before the buffer is read, since an Ion writer may hold output back until it is
        // finished.
        writer->close();
        return std::string(bytes->begin(), bytes->end());
    }

    std::unique_ptr<NavBook> book;
};

// A nested container is expanded at its own place, and links run across container borders: 1, {2,
// 3}, 4 becomes 1 2 3 4, where 2 links back to 1 although the two sit in different containers.
TEST_F(NavigationTest, FlatteningChainsUnitsInOrder)
{
    SharedPtr<__NavigationContainer> empty = container();
    NavigationUnitVector units;
    // The vector goes in with a unit so that the check shows its contents being replaced, not
    // added to.
    units.push_back(unit(1));
    EXPECT_EQ(empty->getNavigationUnits(units), 0);
    EXPECT_TRUE(units.empty());
    // Preset for the same reason: a failed search returns 13 and must also clear the out
    // parameter.
    SharedPtr<INavigationUnit> found = unit(1);
    EXPECT_EQ(empty->findNavigationUnit(found, 5), 13);
    EXPECT_FALSE(found);

    // a, nested {b, c}, d
    SharedPtr<__NavigationContainer> outer = container();
    SharedPtr<__NavigationContainer> nested = container();
    auto a = unit(1), b = unit(2), c = unit(3), d = unit(4);
    add(outer, a);
    add(nested, b);
    add(nested, c);
    add(outer, nested);
    add(outer, d);
    ASSERT_EQ(outer->getNavigationUnits(units), 0);
    ASSERT_EQ(units.size(), 4u);
    const __NavigationUnit *order[] = {a.get(), b.get(), c.get(), d.get()};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(units[i].get(), order[i]) << i;
        // The ends are checked too: the first unit has no previous and the last has no next.
        EXPECT_EQ(next(units[i]), i + 1 < 4 ? order[i + 1] : nullptr) << i;
        EXPECT_EQ(previous(units[i]), i > 0 ? order[i - 1] : nullptr) << i;
    }
    // Links are weak: a unit that is gone reads as empty.
    units.clear();
    // Every owner of b has to let go: the result vector, the entry in nested and the local
    // variable. The unit a stays alive, so its next link now refers to a destroyed unit.
    nested->removeAllEntries();
    b.reset();
    c.reset();
    SharedPtr<INavigationUnit> link;
    EXPECT_EQ(a->getNext(link), 1);
    EXPECT_FALSE(link);
}

// A group contributes the units of the alternative that fits the requested orientation: a p z for
// portrait, a l z for landscape, and just a z when none fits.
TEST_F(NavigationTest, OrientationGroupsAndTheirLinks)
{
    SharedPtr<__NavigationContainer> c = container();
    auto a = unit(1), p = unit(2), l = unit(3), z = unit(4), never = unit(5);
    add(c, a);
    EXPECT_FALSE(c->hasConditionalEntries());
    SharedPtr<__ConditionalNavigationGroupUnit> group = addGroup(c);
    alternative(group, kSym_portrait, {p});
    alternative(group, kSym_landscape, {l});
    alternative(group, kSym_portrait, {never});  // a second alternative of an orientation is never used
    add(c, z);
    EXPECT_TRUE(c->hasConditionalEntries());

    NavigationUnitVector units;
    c->getNavigationUnits(units);  // no orientation: the group gives nothing
    EXPECT_EQ(units.size(), 2u);
    c->getNavigationUnits(units, kSym_portrait);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[1].get(), p.get());
    c->getNavigationUnits(units, kSym_landscape);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[1].get(), l.get());
    // The latest flattening's links on the units it returned; p keeps the earlier ones.
    EXPECT_EQ(next(a), l.get());
    EXPECT_EQ(previous(z), l.get());
    EXPECT_EQ(previous(l), a.get());
    // The landscape pass did not return p, so its link to z from the portrait pass stands although
    // z already points back to l. Links agree in both directions only among units of the same
    // flattening.
    EXPECT_EQ(next(p), z.get());
    // kSym_both is no wildcard: it matches neither the portrait nor the landscape alternatives, so
    // a and z remain.
    c->getNavigationUnits(units, kSym_both);
    EXPECT_EQ(units.size(), 2u);
    SharedPtr<__NavigationContainer> onlyGroup = container();
    alternative(addGroup(onlyGroup), kSym_portrait, {p});
    // The vector is not empty going in, so a container that yields nothing has to clear it.
    units.push_back(a);
    onlyGroup->getNavigationUnits(units);
    EXPECT_TRUE(units.empty());

    // The flag comes from nested containers too, but only from those that have it.
    SharedPtr<__NavigationContainer> withGroup = container(), plain = container();
    add(withGroup, c);
    EXPECT_TRUE(withGroup->hasConditionalEntries());
    add(plain, container());
    EXPECT_FALSE(plain->hasConditionalEntries());
    // An alternative stored without an orientation answers calls that name none.
    SharedPtr<__ConditionalNavigationGroupUnit> open = addGroup(plain);
    alternative(open, kSym_null, {never});
    plain->getNavigationUnits(units);
    // The empty container nested in plain adds no unit, so the one found comes from the group.
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].get(), never.get());
}

// The expected unit is the last one at or before the position, refined by the same rule among its
// children. For 24, unit 20 is the last top-level unit not beyond it, and of its children 22 fits
// while 25 lies too far.
TEST_F(NavigationTest, FindTakesTheDeepestUnitAtOrBefore)
{
    // 10, 20 {22, 25}, 30 {40}
    SharedPtr<__NavigationContainer> c = container();
    auto u10 = unit(10), u20 = unit(20), u22 = unit(22), u25 = unit(25), u30 = unit(30), u40 = unit(40);
    // An index past the end appends, so 22 and 25 keep this order, which is also ascending by
    // position.
    u20->insertChild(SharedPtr<INavigationUnit>(u22), 9);
    u20->insertChild(SharedPtr<INavigationUnit>(u25), 9);
    u30->insertChild(SharedPtr<INavigationUnit>(u40), 0);
    add(c, u10);
    add(c, u20);
    add(c, u30);
    // The cases cover exact hits (10, 22), gaps (15, 24), a parent ahead of its first child (21
    // stays with 20), positions past the last unit up to the largest uint32_t, and positions
    // before the first unit (9, 0), which give 13 and null.
    struct Case {
        uint32_t pid;
        __NavigationUnit *expected;
    } cases[] = {{10, u10.get()}, {15, u10.get()}, {20, u20.get()}, {21, u20.get()}, {22, u22.get()},
                 {24, u22.get()}, {29, u25.get()}, {30, u30.get()}, {35, u30.get()}, {99, u40.get()},
                 {0xFFFFFFFFu, u40.get()}, {9, nullptr}, {0, nullptr}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.pid);
        SharedPtr<INavigationUnit> out;
        EXPECT_EQ(c->findNavigationUnit(out, k.pid), k.expected ? 0 : 13);
        EXPECT_EQ(out.get(), k.expected);
    }
    // Each target is converted once and kept.
    const int conversions = book->positions->conversions;
    SharedPtr<INavigationUnit> out;
    // The table has already searched for 24, so the ids needed here are known and the counter must
    // not move.
    c->findNavigationUnit(out, 24);
    EXPECT_EQ(book->positions->conversions, conversions);
    uint32_t id = 0;
    // Positions would return 0 for any conversion, so the 1 comes from the unit itself finding
    // that it has no target.
    EXPECT_EQ(unit(0)->getTargetPositionId(id), 1);
}

// Inserting or removing a child rewires the neighbours on both sides at once; no flattening is
// needed in between.
TEST_F(NavigationTest, ChildrenKeepTheirLinks)
{
    SharedPtr<__NavigationUnit> parent = unit(1);
    auto a = unit(2), b = unit(3), c = unit(4), x = unit(5);
    // The index 100 lies beyond the current count, so each child is appended.
    for (auto &child : {a, b, c}) EXPECT_EQ(parent->insertChild(SharedPtr<INavigationUnit>(child), 100), 0);
    EXPECT_EQ(parent->insertChild(SharedPtr<INavigationUnit>(x), 1), 0);  // a x b c
    EXPECT_EQ(parent->getChildCount(), 4u);
    EXPECT_EQ(next(a), x.get());
    EXPECT_EQ(previous(x), a.get());
    EXPECT_EQ(next(x), b.get());
    EXPECT_EQ(previous(b), x.get());
    SharedPtr<INavigationUnit> up;
    ASSERT_EQ(x->getParent(up), 0);
    EXPECT_EQ(up.get(), parent.get());

    // Four children have the indices 0 to 3, so 4 is the first one refused, and the list stays as
    // it was.
    EXPECT_EQ(parent->removeChild(4), 2);
    EXPECT_EQ(parent->removeChild(1), 0);  // a b c
    EXPECT_EQ(next(a), b.get());
    EXPECT_EQ(previous(b), a.get());
    EXPECT_EQ(parent->removeChild(0), 0);  // b c: the first has no previous
    EXPECT_EQ(previous(b), nullptr);
    EXPECT_EQ(parent->removeChild(1), 0);  // b: the last has no next
    EXPECT_EQ(next(b), nullptr);
    NavigationUnitVector children;
    EXPECT_EQ(parent->getChildren(children), 0);
    EXPECT_EQ(children.size(), 1u);
    parent->removeAllChildren();
    // The vector still holds b from the previous call; with no children left, getChildren returns
    // 1 and clears it.
    EXPECT_EQ(parent->getChildren(children), 1);
    EXPECT_TRUE(children.empty());

    SharedPtr<INavigationUnit> foreign(new ForeignUnit());
    // A unit of another implementation is refused with 1, and the child list is left unchanged.
    EXPECT_EQ(parent->insertChild(foreign, 0), 1);
    EXPECT_EQ(parent->getChildCount(), 0u);
    SharedPtr<__NavigationContainer> box = container();
    EXPECT_EQ(box->insertNavigationUnit(foreign, 0), 1);
    // Index 7 in an empty container appends a; b inserted at 0 then moves in front of it.
    EXPECT_EQ(box->insertNavigationUnit(SharedPtr<INavigationUnit>(a), 7), 0);
    EXPECT_EQ(box->insertNavigationUnit(SharedPtr<INavigationUnit>(b), 0), 0);
    EXPECT_EQ(box->getEntryCount(), 2u);
    EXPECT_EQ(box->getEntries()[0]->unit.get(), b.get());
    // Two entries remain at this point, so 2 is the first index out of range.
    EXPECT_EQ(box->removeEntry(2), 2);
    EXPECT_EQ(box->removeEntry(0), 0);
    EXPECT_EQ(box->getEntryCount(), 1u);
}

// A missing value is reported as 1, but the out parameter is treated differently: getDesignation
// leaves it alone, while getProperty and getName reset it. Callers have to go by the return code.
TEST_F(NavigationTest, GettersReportWhatIsMissing)
{
    SharedPtr<__NavigationUnit> u = unit(7, "Seven");
    ImmutableString text;
    ASSERT_EQ(u->getLabel(text), 0);
    EXPECT_STREQ(text.c_str(), "Seven");
    EXPECT_EQ(u->getDesignation(text), 1);
    EXPECT_STREQ(text.c_str(), "Seven");  // untouched
    SymbolID icon = 0;
    EXPECT_EQ(u->getIcon(icon), 1);
    u->setProperty(kSym_icon, PropertyValue::initSymbol(kSym_toc));
    EXPECT_EQ(u->getIcon(icon), 0);
    EXPECT_EQ(icon, SymbolID(kSym_toc));
    u->setProperty(kSym_landmark_type, PropertyValue::initSymbol(kSym_srl));
    EXPECT_TRUE(u->hasProperty(kSym_landmark_type));
    EXPECT_FALSE(u->hasProperty(kSym_label));  // the representation is apart
    PropertyValue value;
    // Unlike hasProperty just before, getProperty also looks into the representation and finds the
    // label there.
    EXPECT_EQ(u->getProperty(kSym_label, value), 0);
    // value still holds the label from the call above, so the check that follows shows that a miss
    // unsets it.
    EXPECT_EQ(u->getProperty(kSym_nav_type, value), 1);
    EXPECT_TRUE(value.isUnset());
    SharedPtr<INavigationUnit> link;
    EXPECT_EQ(u->getParent(link), 1);

    SharedPtr<__NavigationContainer> c = container();
    eNavType type = 0;
    EXPECT_EQ(c->getNavType(type), 1);
    EXPECT_EQ(type, eNavType(kSym_null));
    c->setProperty(kSym_nav_type, book->string("toc"));
    EXPECT_EQ(c->getNavType(type), 1);  // a string is no type
    c->setNavType(kSym_page_list);
    EXPECT_EQ(c->getNavType(type), 0);
    EXPECT_EQ(type, eNavType(kSym_page_list));
    SymbolID name = 0;
    EXPECT_EQ(c->getName(name), 0);
    EXPECT_EQ(name, book->symbol("c"));
    EXPECT_EQ(c->getObjectType(), SymbolID(kSym_nav_container));
    // Symbol 0 stands for no name: getName returns 1 and overwrites the name left from the
    // previous container with 0.
    SharedPtr<__NavigationContainer> nameless(new __NavigationContainer(book.get(), 0));
    EXPECT_EQ(nameless->getName(name), 1);
    EXPECT_EQ(name, 0u);
}

TEST_F(NavigationTest, WritingWritesUnitEntriesOnly)
{
    SharedPtr<__NavigationContainer> c = container();
    EXPECT_EQ(write([&](IIonWriter *w) { return c->serialize(w); }), "nav_container::{nav_container_name:c,entries:[]}");

    // unit() takes the element as a number, so the symbol id of e1 is passed in, and the writer
    // turns it back into the text e1.
    SharedPtr<__NavigationUnit> top = unit(book->symbol("e1"), "One");
    top->setProperty(kSym_nav_unit_name, PropertyValue::initSymbol(book->symbol("u1")));
    Position p;
    p.elementId = book->symbol("e1");
    // This word is written as the offset. The target that unit() set has offset 0, as e2 in the
    // expected text shows, so it is replaced to make a nonzero offset visible.
    p.value.tagged.setWord(3);
    top->setTargetPosition(p);
    top->insertChild(SharedPtr<INavigationUnit>(unit(book->symbol("e2"))), 0);
    add(c, top);
    // This alternative would show up in a flattening without orientation, yet the group leaves no
    // trace in the written text, and neither does the nested container added next.
    alternative(addGroup(c), kSym_null, {unit(9)});
    add(c, container());
    EXPECT_EQ(write([&](IIonWriter *w) { return c->serialize(w); }),
              "nav_container::{nav_container_name:c,entries:[nav_unit::{nav_unit_name:u1,representation:{label:\"One\"},"
              "target_position:{id:e1,offset:3},entries:[nav_unit::{target_position:{id:e2,offset:0}}]}]}");

    // Units without a target are written without one; a unit inside itself stops at the limit.
    SharedPtr<__NavigationUnit> loop = unit(0);
    // The unit now owns itself through its child list, so it could not be freed unless
    // removeAllChildren breaks the cycle at the end.
    loop->insertChild(SharedPtr<INavigationUnit>(loop), 0);
    // The return code 4 is what counts here; the partial output is dropped.
    write([&](IIonWriter *w) { return loop->serialize(w); }, 4, true);
    SharedPtr<__NavigationContainer> cycle = container();
    add(cycle, loop);
    NavigationUnitVector units;
    cycle->getNavigationUnits(units);
    SharedPtr<INavigationUnit> out;
    EXPECT_EQ(cycle->findNavigationUnit(out, 5), 0);  // a unit without a target lies before every position
    EXPECT_EQ(out.get(), loop.get());
    add(cycle, cycle);  // a container inside itself flattens to a bounded list
    cycle->getNavigationUnits(units);
    // Each level of the container gives loop once and then leads into itself again, so the list
    // holds one unit per level until the depth limit ends the descent.
    EXPECT_EQ(units.size(), size_t(kMaxNavigationDepth));
    // Breaks the ownership cycles of the container and the unit before the locals go away. The
    // emptied unit then has nothing left to write but its annotation.
    cycle->removeAllEntries();
    loop->removeAllChildren();
    EXPECT_EQ(write([&](IIonWriter *w) { return loop->serialize(w); }), "nav_unit::{}");
}

}  // namespace
