/*
 * Loads navigation entities from Ion text through an opened book and checks what comes out: the
 * registry of named units and containers, the reading orders, and the outcome for broken, cyclic
 * or very deep input. A test passes its entities to open(), then looks results up by name with
 * registered() or by type with container(), and compares whole trees as strings built by labels().
 * Where a handler's own result matters, parse() feeds it a text directly, using the book already
 * opened, so open() has to come first. Tests that load several books run TearDown() and SetUp() by
 * hand in between.
 */
#include <gtest/gtest.h>

#include <string>

#include "BookFactory.h"
#include "BookNavigationInfo.h"
#include "IDigitalBook.h"
#include "NavigationCreators.h"
#include "NavigationFixtures.h"
#include "SimpleIStream.h"
#include "StreamParser.h"
#include "SymbolTable.h"

using namespace quorsdk;

namespace {

class NavigationLoadingTest : public book_test::NavigationBookTest {
protected:
    NavigationLoadingTest() : NavigationBookTest("folimor-navigation") {}

    // Opens the book and has its navigation loaded.
    BookNavigationInfo *open(const std::string &entities)
    {
        // A book that fails to open gives nullptr, so callers check the result with ASSERT_NE
        // before they use it.
        if (!openBook(entities)) return nullptr;
        EXPECT_TRUE(m_info->isInitialized());
        return m_info;
    }
    SymbolID symbol(const char *text) { return m_book->getSymbolTable()->findSymbol(text, -1); }
    SharedPtr<__NavigationContainerEntry> registered(const char *name)
    {
        return m_info->getRegistry().find(symbol(name));
    }
    SharedPtr<__NavigationUnit> registeredUnit(const char *name)
    {
        // An unknown name and a name that belongs to a container or a group both give an empty
        // pointer, so a true result proves presence and kind at once.
        SharedPtr<__NavigationContainerEntry> entry = registered(name);
        return entry && entry->kind == __NavigationContainerEntry::kUnit ? __NavigationUnit::cast(entry->unit)
                                                                         : SharedPtr<__NavigationUnit>();
    }
    // The container of the type in the reading order (default: the first).
    SharedPtr<__NavigationContainer> container(eNavType type, SymbolID readingOrder = kSym_default)
    {
        SharedPtr<INavigationProvider> provider;
        // EXPECT rather than ASSERT, because ASSERT_* can't be used in a function that returns a
        // value.
        EXPECT_EQ(m_info->getNavigationProvider(provider, readingOrder), 0);
        SharedPtr<INavigationContainer> out;
        // The status is not looked at here: if out stays empty, the cast below gives an empty
        // pointer too, and labels() prints that as "none".
        provider->getNavigationContainer(out, type);
        return boost::dynamic_pointer_cast<__NavigationContainer>(out);
    }
    std::string label(const SharedPtr<INavigationUnit> &unit)
    {
        ImmutableString text;
        // The "-" keeps a place in the string for a unit without a label, so a missing label shows
        // up in a comparison instead of shifting the rest.
        if (!unit || unit->getLabel(text) != 0) return "-";
        return std::string(text.c_str(), text.length());
    }
    // The labels of the flattened units, and of their children in brackets.
    std::string labels(const SharedPtr<__NavigationContainer> &c)
    {
        // "none" tells a missing container from one that has no units, which gives an empty
        // string.
        if (!c) return "none";
        NavigationUnitVector units;
        c->getNavigationUnits(units);
        std::string out;
        // Siblings are parted by one space and children follow their parent directly, as in
        // "One[Two Inline] Loose".
        for (const auto &unit : units) out += (out.empty() ? "" : " ") + label(unit) + children(unit);
        return out;
    }
    std::string children(const SharedPtr<INavigationUnit> &unit)
    {
        NavigationUnitVector kids;
        // A unit without children answers non-zero and adds no brackets, so a leaf prints as "Two"
        // and not as "Two[]". This is also where the recursion ends, so it relies on loaded units
        // forming no cycle.
        if (unit->getChildren(kids) != 0) return "";
        std::string out = "[";
        // The string already holds "[", so a size above 1 means that a child was written and a
        // space is due.
        for (const auto &kid : kids) out += (out.size() > 1 ? " " : "") + label(kid) + children(kid);
        return out + "]";
    }
    // Parses Ion text with the handler over the book.
    int parse(const std::string &ion, AbstractParserHandler *handler)
    {
        // The text goes into a member so that the bytes the stream is built on stay in place after
        // this call, when a test inspects the handler.
        m_ion = ion;
        StreamParser parser(m_book.get(), SharedPtr<__ISimpleIStream>(new __SimpleIStream_Buffer(m_ion.data(), static_cast<int>(m_ion.size()), true)));
        // The parser has to stand on the outer list before its content can be handed to the
        // handler. The -1 for a text without a first value differs from the codes the tests expect
        // of a handler, 0 and 40.
        if (parser.next() != 0) return -1;
        return parser.parseContainer(handler);
    }

    std::string m_ion;
};

// u1 names u2 before u2 is declared, so reading it depends on resolving a name further on in the
// text. Its second entry is an inline unit without a name. Of the extra fields, landmark_type sits
// on the unit itself while colour sits inside the representation, and the two are treated
// differently.
const char kUnits[] = "nav_unit::{nav_unit_name:u1, landmark_type:toc, representation:{label:\"One\", colour:red},"
                      " target_position:{id:10, offset:2}, entries:[u2, {representation:{label:\"Inline\"}}]}\n"
                      "nav_unit::{nav_unit_name:u2, representation:{label:\"Two\"}}\n";

TEST_F(NavigationLoadingTest, ReadsUnitsContainersAndReadingOrders)
{
    // The bare numbers 7 and 5 stand where a struct is expected and must be passed over without
    // failing the group or the book navigation around them.
    BookNavigationInfo *info = open(std::string(kUnits) +
                                    "nav_container::{nav_container_name:toc1, nav_type:toc, colour:blue,"
                                    " entries:[u1, {representation:{label:\"Loose\"}}, g1, u2]}\n"
                                    "nav_container::{nav_container_name:pages, nav_type:page_list, entries:[u2],"
                                    " imports:[toc1, nowhere]}\n"
                                    "conditional_nav_group_unit::{nav_unit_name:g1, entry_set:[{orientation:portrait,"
                                    " entries:[u2]}, 7, {entries:[{representation:{label:\"Any\"}}]}]}\n"
                                    "book_navigation::[{nav_containers:[toc1, pages]}, 5,"
                                    " {reading_order_name:other, nav_containers:[]}]\n");
    ASSERT_NE(info, nullptr);
    SharedPtr<BookNavigation> navigation = info->getBookNavigation();
    ASSERT_TRUE(navigation);
    ASSERT_EQ(navigation->size(), 1u);  // an empty reading order is not kept
    EXPECT_EQ(navigation->begin()->first, SymbolID(kSym_default));  // the unnamed struct

    SharedPtr<__NavigationContainer> toc = container(kSym_toc);
    // u1 gives One with its two children, the inline entry gives Loose, g1 gives Any from the
    // entry set that names no orientation, and u2 gives Two. The portrait set of g1 adds nothing
    // when no orientation is asked for.
    EXPECT_EQ(labels(toc), "One[Two Inline] Loose Any Two");
    EXPECT_TRUE(toc->hasConditionalEntries());
    PropertyValue colour;
    // A field that the container has no special use for is kept as a property; compare the colour
    // of u1 at the end of this test.
    EXPECT_EQ(toc->getProperty(symbol("colour"), colour), 0);
    SymbolID name = 0;
    EXPECT_EQ(toc->getName(name), 0);
    EXPECT_EQ(name, symbol("toc1"));
    SharedPtr<IUlxId> id;
    toc->getId(id);
    SymbolID idValue = 0;
    ASSERT_TRUE(id);
    id->getValue(idValue);
    EXPECT_EQ(idValue, name);

    // pages: u2, then the imported toc1 (a name that cannot be resolved is skipped).
    SharedPtr<__NavigationContainer> pages = container(kSym_page_list);
    // An import counts as a single entry here but is flattened into its own units below: two
    // entries, yet five units at the top level.
    EXPECT_EQ(pages->getEntryCount(), 2u);
    EXPECT_EQ(labels(pages), "Two One[Two Inline] Loose Any Two");
    NavigationUnitVector units;
    pages->getNavigationUnits(units, kSym_portrait);
    // Two, One, Loose, one unit from g1, and Two. If g1 gave the units of both its entry sets,
    // there would be six.
    EXPECT_EQ(units.size(), 5u);

    // A unit named by several entries is one object, read once.
    SharedPtr<__NavigationUnit> u1 = registeredUnit("u1"), u2 = registeredUnit("u2");
    ASSERT_TRUE(u1 && u2);
    // The vector still holds the five units of pages, the first of which is u2. Finding u1 at
    // index 0 shows that the call replaces the old content instead of appending to it.
    toc->getNavigationUnits(units);
    EXPECT_EQ(units[0].get(), u1.get());
    EXPECT_EQ(units[3].get(), u2.get());
    NavigationUnitVector kids;
    u1->getChildren(kids);
    EXPECT_EQ(kids[0].get(), u2.get());
    SharedPtr<INavigationUnit> parent;
    // kids[1] is the inline unit, which was read as part of u1 and so has u1 as its parent.
    ASSERT_EQ(kids[1]->getParent(parent), 0);
    EXPECT_EQ(parent.get(), u1.get());
    EXPECT_EQ(info->getRegistry().size(), 5u);  // u1, u2, g1, toc1, pages

    // Unit fields: the representation keeps its four fields, everything else goes to the properties.
    Position target;
    ASSERT_EQ(u1->getTargetPosition(target), 0);
    EXPECT_EQ(target.elementId, 10u);
    uint32_t offset = 0;
    EXPECT_TRUE(valueWord(target.value, offset));
    EXPECT_EQ(offset, 2u);
    EXPECT_TRUE(u1->hasProperty(kSym_landmark_type));
    EXPECT_TRUE(u1->hasProperty(kSym_nav_unit_name));
    // This colour was written inside the representation, which doesn't keep it, and it must not
    // turn up among the unit's properties either.
    EXPECT_EQ(u1->getProperty(symbol("colour"), colour), 1);
}

TEST_F(NavigationLoadingTest, UnresolvedNamesAndBrokenEntities)
{
    // The faults are kept apart so that their reach can be told: a struct as offset inside bad, an
    // unknown entry in c2, and an unknown container in the book navigation. u1, u2, toc1 and the
    // section navigation are well formed and have to survive.
    BookNavigationInfo *info = open(std::string(kUnits) +
                                    "nav_container::{nav_container_name:toc1, nav_type:toc, entries:[u1]}\n"
                                    "nav_unit::{nav_unit_name:bad, entries:[{target_position:{id:10, offset:{x:1}}}]}\n"
                                    "nav_container::{nav_container_name:c2, nav_type:toc, entries:[ghost]}\n"
                                    "section_navigation::[{section_name:s1, nav_containers:[toc1]}]\n"
                                    "book_navigation::[{nav_containers:[toc1, missing]}]\n");
    ASSERT_NE(info, nullptr);
    // One unresolved name in a reading order leaves the whole book navigation empty.
    EXPECT_FALSE(info->getBookNavigation());
    SharedPtr<INavigationProvider> provider;
    // A provider is handed out even without any book navigation; it just has no containers. The
    // check for an empty navigation comes before this call, because asking for a provider can add
    // a map, as EmptyBookLoadsOnce shows.
    EXPECT_EQ(info->getNavigationProvider(provider), 0);
    NavigationContainerVector containers;
    provider->getNavigationContainers(containers);
    EXPECT_TRUE(containers.empty());
    NavigationTypeMap unresolved;
    handler_NavigationContainerList list(m_book.get(), &info->getRegistry(), unresolved);
    // The same list read on its own: toc1 resolves, missing does not, and the handler reports that
    // with 40.
    EXPECT_EQ(parse("[toc1, missing]", &list), 40);

    // The section navigation was read all the same.
    EXPECT_EQ(info->getSectionNavigationProvider(provider, symbol("s1")), 0);
    EXPECT_TRUE(provider->hasNavigationContainer(kSym_toc));
    // A malformed inline unit fails its enclosing unit; an unresolved entry its container.
    EXPECT_FALSE(registered("bad"));
    EXPECT_FALSE(registered("c2"));
    EXPECT_TRUE(registered("toc1"));
    // ... but in a container's entries the inline unit is kept.
    NavigationTypeMap map;
    handler_NavigationContainerList inlineList(m_book.get(), &info->getRegistry(), map);
    EXPECT_EQ(parse("[{nav_type:thumbnails, entries:[{target_position:{id:3, offset:{x:1}}}, u2]}]", &inlineList), 0);
    // The inline container has no name; the map files it under its nav_type.
    ASSERT_TRUE(map.find(kSym_thumbnails));
    // The malformed unit and u2. Dropping the malformed one would leave 1.
    EXPECT_EQ((*map.find(kSym_thumbnails))->getEntryCount(), 2u);
}

TEST_F(NavigationLoadingTest, EmptyBookLoadsOnce)
{
    BookNavigationInfo *info = open("");
    ASSERT_NE(info, nullptr);
    // open() has already checked that the information counts as initialized, so being loaded
    // doesn't depend on having found anything.
    EXPECT_TRUE(info->getRegistry().empty());
    EXPECT_FALSE(info->getBookNavigation());
    EXPECT_FALSE(info->getSectionNavigation());
    EXPECT_EQ(info->ensureLoaded(), 0);
    EXPECT_TRUE(info->getRegistry().empty());

    // Not read again: a map that a provider added after loading stays.
    TearDown();
    // The framework still runs TearDown() once after the test, so a TearDown() called by hand
    // needs a SetUp() to match it.
    SetUp();
    info = open("nav_container::{nav_container_name:toc1, nav_type:toc, entries:[]}\n"
                "book_navigation::[{nav_containers:[toc1]}]\n");
    ASSERT_NE(info, nullptr);
    SharedPtr<INavigationProvider> provider;
    // Asking for a reading order that the book doesn't have adds an empty map for it. That map
    // exists in memory alone, so reading the entities again would not bring it back.
    EXPECT_EQ(info->getNavigationProvider(provider, m_book->getSymbolTable()->addSymbol("later", -1)), 0);
    EXPECT_EQ(info->ensureLoaded(), 0);
    SharedPtr<IBookNavigationInfo> again;
    EXPECT_EQ(m_book->getBookNavigationInfo(again), 0);
    ASSERT_TRUE(info->getBookNavigation());
    // The default reading order from the text plus "later".
    EXPECT_EQ(info->getBookNavigation()->size(), 2u);
}

TEST_F(NavigationLoadingTest, ReferenceCyclesEndAndAddNothing)
{
    // Three kinds of cycle: a and b name each other, s names itself, and c1 and c2 import each
    // other while c2 also imports itself.
    BookNavigationInfo *info = open("nav_unit::{nav_unit_name:a, representation:{label:\"A\"}, entries:[b]}\n"
                                    "nav_unit::{nav_unit_name:b, representation:{label:\"B\"}, entries:[a]}\n"
                                    "nav_unit::{nav_unit_name:s, representation:{label:\"S\"}, entries:[s]}\n"
                                    "nav_container::{nav_container_name:c1, nav_type:toc, entries:[a], imports:[c2]}\n"
                                    "nav_container::{nav_container_name:c2, nav_type:page_list, entries:[s],"
                                    " imports:[c1, c2]}\n"
                                    "book_navigation::[{nav_containers:[c1, c2]}]\n");
    ASSERT_NE(info, nullptr);
    // While a is being read it pulls in b, whose reference back to a adds nothing. The import of
    // c2 then adds S, and its imports of c1 and of itself add nothing either.
    EXPECT_EQ(labels(container(kSym_toc)), "A[B] S");
    EXPECT_EQ(labels(container(kSym_page_list)), "S");
    SharedPtr<__NavigationUnit> b = registeredUnit("b");
    ASSERT_TRUE(b);
    // The dropped reference is not filled in later: b stays without children even after a is
    // complete. Which side of a cycle loses its link depends on which one is read first.
    EXPECT_EQ(b->getChildCount(), 0u);
    EXPECT_EQ(registeredUnit("s")->getChildCount(), 0u);

    // A reference to a stored object that is being read adds nothing.
    NavigationRegistry fresh;
    // Marks a as being read, the state it would be in if the list below were part of a itself. The
    // second call is refused because the mark is already set.
    ASSERT_TRUE(fresh.beginLoading(symbol("a")));
    EXPECT_FALSE(fresh.beginLoading(symbol("a")));
    handler_NavigationEntriesList list(m_book.get(), &fresh);
    EXPECT_EQ(parse("[a, b]", &list), 0);
    // a is skipped because of the mark. b is read, and its own entry a is skipped for the same
    // reason, so B has no children.
    ASSERT_EQ(list.units.size(), 1u);
    EXPECT_EQ(label(list.units[0]), "B");
    EXPECT_EQ(list.units[0]->getChildCount(), 0u);
    // b alone; the mark on a doesn't count as an entry.
    EXPECT_EQ(fresh.size(), 1u);
}

// Builds one stored unit with depth inline units inside each other. A depth of 2 gives deep,
// holding x, holding another x whose entries are empty.
std::string nested(int depth)
{
    std::string ion = "nav_unit::{nav_unit_name:deep, entries:[";
    for (int i = 0; i < depth; ++i) ion += "{representation:{label:\"x\"}, entries:[";
    for (int i = 0; i < depth; ++i) ion += "]}";
    return ion + "]}\n";
}

TEST_F(NavigationLoadingTest, NestingIsCapped)
{
    // Inline nesting: within the limit it is read, beyond it the entity fails.
    struct Case {
        // deep is a level of its own, so kMaxNavigationDepth - 1 inline units make
        // kMaxNavigationDepth levels in all, the most that is read. One more and deep is not
        // registered at all, rather than cut short.
        int depth;
        bool read;
    } cases[] = {{kMaxNavigationDepth - 1, true}, {kMaxNavigationDepth, false}, {1000, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        TearDown();
        SetUp();
        BookNavigationInfo *info = open(nested(c.depth));
        // An entity nested too deeply fails alone; the book still opens.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(bool(registeredUnit("deep")), c.read);
    }

    // A chain of stored units, each naming the next, is followed up to the limit.
    std::string chain;
    // Long enough that the limit, and not the end of the chain, stops the descent from n0.
    const int length = kMaxNavigationDepth + 50;
    for (int i = 0; i < length; ++i)
        chain += "nav_unit::{nav_unit_name:n" + std::to_string(i) + ", entries:[n" + std::to_string(i + 1) + "]}\n";
    chain += "nav_unit::{nav_unit_name:n" + std::to_string(length) + "}\n";
    TearDown();
    SetUp();
    BookNavigationInfo *info = open(chain);
    ASSERT_NE(info, nullptr);
    // Units beyond the point where the chain from n0 is cut are still registered, since they are
    // stored entities themselves.
    EXPECT_EQ(info->getRegistry().size(), size_t(length + 1));
    SharedPtr<__NavigationUnit> unit = registeredUnit("n0");
    int levels = 0;
    NavigationUnitVector kids;
    // A unit here names at most one other, so kids[0] is the whole next level. The walk ends at
    // the unit whose link was cut, where getChildren() is no longer 0.
    while (unit && unit->getChildren(kids) == 0) {
        unit = __NavigationUnit::cast(kids[0]);
        ++levels;
    }
    // levels counts links, so n0 is not included. The two bounds admit kMaxNavigationDepth - 4 to
    // kMaxNavigationDepth - 1: the cut must come near the limit, but its exact place is left open.
    EXPECT_LT(levels, kMaxNavigationDepth);
    EXPECT_GT(levels, kMaxNavigationDepth - 5);
}

}  // namespace
