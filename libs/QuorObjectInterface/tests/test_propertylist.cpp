/*
 * Exercises property lists from storing values to printing them: shorthands and relative font
 * sizes on the way in, lookup through parents and references on the way out, then merging, styles,
 * cloning and dumping. The sorted store beneath a list is also tested directly, mostly by making
 * the same changes to a std::map and comparing the entries. Many tests walk a table of cases and
 * build fresh lists for each, so that no case sees what an earlier one left behind. BookDouble
 * stands in for the owning book where strings, symbol names or styles are needed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BookDouble.h"
#include "Condition.h"
#include "LogCapture.h"
#include "PropertyList.h"
#include "SymbolTable.h"

using namespace quorsdk;
using quorsdk_test::BookDouble;

namespace {

PropertyValue pt(float v) { return PropertyValue::setNumber(v, kUnitPoint); }
PropertyValue em(float v) { return PropertyValue::setNumber(v, kUnitEm); }
// A reference carries the id of the property it points at as its payload, and its type says which
// kind of value is accepted there.
PropertyValue ref(uint32_t type, SymbolID target) { return PropertyValue::fromPayload(target, type); }
PropertyValue symbol(SymbolID id) { return PropertyValue::initSymbol(id); }

// A list without an owner uses the string table of SymbolTable, so the table is started before
// each test and terminated after it.
class PropertyList : public ::testing::Test {
protected:
    void SetUp() override { SymbolTable::initialize(); }
    void TearDown() override { SymbolTable::terminate(); }

    static SharedPtr<__PropertyList> list(IDigitalBook *owner = nullptr) { return __PropertyList::create(owner); }
};

TEST_F(PropertyList, ShorthandsSetTheirFourSides)
{
    struct Case {
        SymbolID shorthand;
        // The order within a row does not matter, since all four sides must receive the same
        // value.
        SymbolID sides[4];
    };
    const Case cases[] = {
        {kSym_margin, {kSym_margin_top, kSym_margin_bottom, kSym_margin_left, kSym_margin_right}},
        {kSym_padding, {kSym_padding_top, kSym_padding_bottom, kSym_padding_left, kSym_padding_right}},
        {kSym_border_color, {84, 86, 85, 87}},
        {kSym_border_style, {89, 91, 90, 92}},
        {kSym_border_weight, {94, 96, 95, 97}},
        {kSym_border_radius, {459, 460, 461, 462}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shorthand);
        SharedPtr<__PropertyList> l = list();
        bool metrics = false;
        l->setProperty(c.shorthand, pt(2), false, &metrics);
        EXPECT_FALSE(metrics);
        // Exactly the four sides are stored and the shorthand itself is not, so asking for the
        // shorthand afterwards finds nothing, even with parents included.
        EXPECT_EQ(l->properties.size(), 4u);
        EXPECT_FALSE(l->hasProperty(c.shorthand, true));
        EXPECT_TRUE(l->getProperty(c.shorthand).isUnset());
        for (SymbolID side : c.sides) EXPECT_EQ(l->getProperty(side), pt(2)) << side;
    }
}

// An em size set without the absolute flag is multiplied with the size the list already holds:
// 12pt and 1.5em give 18pt, 1.2em and 1.5em give 1.8em. With the flag, or with no numeric size to
// multiply, the new value is stored as given. A new size in points replaces the old one outright.
TEST_F(PropertyList, RelativeFontSizes)
{
    struct Case {
        const char *what;
        PropertyValue old;  // unset: no local size
        PropertyValue given;
        bool absolute;
        uint32_t type;
        float size;
    };
    const Case cases[] = {
        {"12pt + 1.5em", pt(12), em(1.5f), false, kFloatPoint, 18.0f},
        {"1.2em + 1.5em", em(1.2f), em(1.5f), false, kFloatEm, 1.8f},
        {"10 + 1.5em", PropertyValue::setNumber(10, kUnitNone), em(1.5f), false, kFloat, 15.0f},
        {"150% + 1.5em", PropertyValue::setNumber(150, kUnitPercent), em(1.5f), false, kFloatPoint, 225.0f},
        {"12pt + 2em (int)", pt(12), PropertyValue::setInteger(2, kUnitEm), false, kFloatPoint, 24.0f},
        {"2em (int) + 1.5em", PropertyValue::setInteger(2, kUnitEm), em(1.5f), false, kFloatEm, 3.0f},
        {"12pt + 1.5em absolute", pt(12), em(1.5f), true, kFloatEm, 1.5f},
        {"none + 1.5em", PropertyValue(), em(1.5f), false, kFloatEm, 1.5f},
        {"12pt + 14pt", pt(12), pt(14), false, kFloatPoint, 14.0f},
        {"inherit + 1.5em", symbol(kSym_inherit), em(1.5f), false, kFloatEm, 1.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SharedPtr<__PropertyList> l = list();
        // The starting size goes in with the absolute flag so that it is stored exactly as the
        // case states it.
        if (!c.old.isUnset()) l->setProperty(kSym_font_size, c.old, true);
        bool metrics = false;
        l->setProperty(kSym_font_size, c.given, c.absolute, &metrics);
        // The metrics flag is raised whether the size was multiplied or simply stored.
        EXPECT_TRUE(metrics);
        PropertyValue stored = l->getProperty(kSym_font_size);
        EXPECT_EQ(stored.getType(), c.type);
        EXPECT_FLOAT_EQ(stored.getFloat(), c.size);
    }
}

// Only a size held by the list itself is a base for multiplying. The child has none, so it keeps
// 1.5em; using the parent's 12pt would have stored 18pt.
TEST_F(PropertyList, TheParentsSizeIsNotMultiplied)
{
    SharedPtr<__PropertyList> parent = list();
    parent->setProperty(kSym_font_size, pt(12), true);
    SharedPtr<__PropertyList> child = list();
    child->parent = parent;
    child->setProperty(kSym_font_size, em(1.5f), false);
    EXPECT_EQ(child->getProperty(kSym_font_size), em(1.5f));
}

TEST_F(PropertyList, MetricsFlag)
{
    struct Case {
        SymbolID id;
        bool metrics;
    };
    const Case cases[] = {
        {kSym_font_family, true}, {kSym_font_style, true},    {kSym_font_weight, true},
        {kSym_font_stretch, true}, {kSym_font_scale, true},   {kSym_line_height, true},
        {kSym_baseline_style, true}, {kSym_font_variant, false}, {kSym_text_color, false},
        {kSym_margin, false},
    };
    for (const Case &c : cases) {
        SharedPtr<__PropertyList> l = list();
        bool metrics = false;
        // Each id gets the same symbol, so the id alone decides whether the flag is raised.
        l->setProperty(c.id, symbol(350), false, &metrics);
        EXPECT_EQ(metrics, c.metrics) << c.id;
        l->setProperty(c.id, symbol(350), false);  // no flag asked
    }
}

TEST_F(PropertyList, LookupFollowsInheritableParents)
{
    SharedPtr<__PropertyList> root = list();
    root->setProperty(kSym_font_size, pt(20), true);
    root->setProperty(kSym_margin_top, pt(5), true);
    SharedPtr<__PropertyList> middle = list();
    // The middle list stays empty at first, so a value of the root reaches the leaf only if the
    // lookup goes on past a parent that lacks it.
    middle->parent = root;
    SharedPtr<__PropertyList> leaf = list();
    leaf->parent = middle;
    leaf->setProperty(kSym_text_color, symbol(351), true);

    bool fromParent = false;
    EXPECT_EQ(leaf->getProperty(kSym_font_size, &fromParent), pt(20));
    EXPECT_TRUE(fromParent);
    EXPECT_EQ(leaf->getProperty(kSym_text_color, &fromParent), symbol(351));
    // The flag was true from the lookup before, so this also shows that a local hit resets it.
    EXPECT_FALSE(fromParent);
    // margins are not inheritable
    EXPECT_TRUE(leaf->getProperty(kSym_margin_top, &fromParent).isUnset());
    EXPECT_FALSE(fromParent);
    // The root does hold a top margin of 5pt, but the lookup stops at the leaf for this property
    // and hands back the default.
    EXPECT_EQ(leaf->getPropertyWithDefault(kSym_margin_top, pt(1)), pt(1));
    // asked of the parent although the parent has nothing
    EXPECT_TRUE(leaf->getProperty(kSym_list_style, &fromParent).isUnset());
    EXPECT_TRUE(fromParent);
    EXPECT_EQ(leaf->getPropertyWithDefault(kSym_list_style, symbol(340)), symbol(340));
    // book symbols above the vocabulary inherit
    leaf->parent->setProperty(700, PropertyValue::setInteger(3, kUnitNone), true);
    // The value sits on the middle list, so the leaf reaches it through one parent.
    EXPECT_EQ(leaf->getProperty(700).getInt(), 3);

    EXPECT_TRUE(leaf->hasProperty(kSym_font_size, true));
    // With false as the second argument only the list's own entries count.
    EXPECT_FALSE(leaf->hasProperty(kSym_font_size, false));
    EXPECT_FALSE(leaf->hasProperty(kSym_margin_top, true));
    // Unlike hasProperty, the chain test ignores whether a property is inheritable, so the root's
    // top margin is found from the leaf.
    EXPECT_TRUE(leaf->hasPropertyInChain(kSym_margin_top));
    EXPECT_FALSE(leaf->hasPropertyInChain(kSym_padding_top));
    EXPECT_TRUE(__PropertyList::hasLocalProperty(kSym_text_color, leaf.get()));
    EXPECT_FALSE(__PropertyList::hasLocalProperty(kSym_font_size, leaf.get()));
    // A null list is allowed and holds nothing.
    EXPECT_FALSE(__PropertyList::hasLocalProperty(kSym_text_color, nullptr));
}

// Small lists are walked and larger ones bisected: every size finds each entry it holds,
// misses the rest and still asks the parent for inheritable ones.
TEST_F(PropertyList, LookupInListsOfEverySize)
{
    const SymbolID ids[] = {kSym_margin_top,    kSym_margin_bottom,  kSym_margin_left,   kSym_margin_right,
                            kSym_padding_top,   kSym_padding_bottom, kSym_padding_left,  kSym_padding_right,
                            kSym_width,         kSym_height,         kSym_min_width,     kSym_min_height};
    const size_t count = sizeof(ids) / sizeof(ids[0]);
    SharedPtr<__PropertyList> root = list();
    // The font size is not among the ids above, so the leaf lacks it at every size and the answer
    // must come from the root.
    root->setProperty(kSym_font_size, pt(20), true);
    // The bound is inclusive: sizes run from an empty list to one that holds all twelve ids.
    for (size_t size = 0; size <= count; ++size) {
        SCOPED_TRACE(size);
        SharedPtr<__PropertyList> leaf = list();
        leaf->parent = root;
        // Entry i holds i + 1 points, so a search that lands on a neighbouring entry returns a
        // visibly wrong number.
        for (size_t i = 0; i < size; ++i) leaf->setProperty(ids[i], pt(static_cast<float>(i + 1)), true);
        ASSERT_EQ(leaf->properties.size(), size);
        for (size_t i = 0; i < count; ++i) {
            const bool held = i < size;
            // Stored values run from 1 to 12, so -1 can only be the default and marks a miss.
            EXPECT_EQ(leaf->getPropertyWithDefault(ids[i], pt(-1)), held ? pt(static_cast<float>(i + 1)) : pt(-1));
            EXPECT_EQ(leaf->hasProperty(ids[i], false), held);
            EXPECT_EQ(__PropertyList::hasLocalProperty(ids[i], leaf.get()), held);
        }
        bool fromParent = false;
        EXPECT_EQ(leaf->getProperty(kSym_font_size, &fromParent), pt(20));
        EXPECT_TRUE(fromParent);
        EXPECT_TRUE(leaf->hasProperty(kSym_font_size, true));
        EXPECT_TRUE(leaf->hasPropertyInChain(kSym_font_size));
    }
}

// Ids that setProperty and merge store as they are (no shorthand, font size or name).
std::vector<SymbolID> plainIds(size_t count, SymbolID first, SymbolID step)
{
    std::vector<SymbolID> ids;
    // Tries first, first + step and so on, and a skipped id does not count, so the result has
    // exactly count ids in ascending order. Gaps may therefore be wider than step. The step must
    // be above zero, or the ids would not advance.
    for (SymbolID id = first; ids.size() < count; id += step) {
        if (isNameProperty(id) || id == kSym_font_size || id == kSym_margin || id == kSym_padding ||
            id == kSym_border_color || id == kSym_border_style || id == kSym_border_weight || id == kSym_border_radius)
            continue;
        ids.push_back(id);
    }
    return ids;
}

// The stored entries, in the order the list yields them (other than numbers as -0.5).
std::vector<std::pair<SymbolID, float>> entriesOf(const __PropertyList &l)
{
    // The tests that compare entries store whole numbers, so -0.5 cannot be mistaken for one of
    // them.
    std::vector<std::pair<SymbolID, float>> out;
    for (const auto &entry : l.properties)
        out.emplace_back(entry.first, entry.second.isNumeric() ? entry.second.getFloat() : -0.5f);
    return out;
}

// A std::map iterates by ascending key, so comparing this vector with that of a list checks the
// list's order as well as its contents.
std::vector<std::pair<SymbolID, float>> entriesOf(const std::map<SymbolID, float> &model)
{
    return std::vector<std::pair<SymbolID, float>>(model.begin(), model.end());
}

// Inserts in random order, overwrites and erasures, checked against an ordered map: the list
// yields its entries by ascending id, finds each one and misses the ids between them.
TEST_F(PropertyList, StoreAgreesWithAnOrderedMap)
{
    // The sizes cover an empty store, a single entry, neighbours around 8 and 16, and stores large
    // enough for many insertions in the middle.
    for (size_t size : {0u, 1u, 2u, 8u, 9u, 16u, 17u, 64u, 300u}) {
        SCOPED_TRACE(size);
        std::vector<SymbolID> ids = plainIds(size, 7, 3);
        // Seeding with the size gives the same sequence on each run, so a failure can be repeated.
        std::mt19937 random(static_cast<unsigned>(size));
        std::shuffle(ids.begin(), ids.end(), random);
        SharedPtr<__PropertyList> l = list();
        std::map<SymbolID, float> model;
        for (size_t i = 0; i < ids.size(); ++i) {
            const SymbolID id = ids[i];
            const float v = static_cast<float>(id);
            // The four ways to insert take turns. Each id is new at this point, so emplace and
            // insert must both report that they added an entry.
            switch (i % 4) {
            case 0: l->setProperty(id, pt(v), true); break;
            case 1: l->properties[id] = pt(v); break;
            case 2: EXPECT_TRUE(l->properties.emplace(id, pt(v)).second); break;
            default: EXPECT_TRUE(l->properties.insert(std::make_pair(id, pt(v))).second); break;
            }
            model[id] = v;
        }
        ASSERT_EQ(l->properties.size(), model.size());
        EXPECT_EQ(entriesOf(*l), entriesOf(model));

        // Overwrites: every other id; a second emplace keeps the value it finds.
        for (size_t i = 0; i < ids.size(); i += 2) {
            const SymbolID id = ids[i];
            // The index steps by two, so i % 4 is 0 or 2 and the two ways to overwrite alternate.
            if (i % 4 == 0) l->setProperty(id, pt(-1.0f * static_cast<float>(id)), true);
            else l->properties.insert_or_assign(id, pt(-1.0f * static_cast<float>(id)));
            model[id] = -1.0f * static_cast<float>(id);
            // The id is taken, so emplace must refuse and leave the negative value in place; a
            // stored 0 would show up in the comparison below.
            EXPECT_FALSE(l->properties.emplace(id, pt(0)).second);
        }
        EXPECT_EQ(entriesOf(*l), entriesOf(model));

        // Erasures: every third id by key, a missing key, and the first entry by position.
        for (size_t i = 0; i < ids.size(); i += 3) {
            EXPECT_EQ(l->properties.erase(ids[i]), 1u);
            model.erase(ids[i]);
        }
        // The ids start at 7, so 6 is not held and the erase must report zero.
        EXPECT_EQ(l->properties.erase(6), 0u);
        if (!model.empty()) {
            // Erasing the first entry must return the position of the new first one. At size 2 one
            // entry is left here, so the result is both begin and end.
            auto next = l->properties.erase(l->properties.begin());
            model.erase(model.begin());
            EXPECT_EQ(next, l->properties.begin());
        }
        ASSERT_EQ(l->properties.size(), model.size());
        EXPECT_EQ(entriesOf(*l), entriesOf(model));

        // Every id from below the first to past the last: found exactly when the model has it.
        const SymbolID last = model.empty() ? 10 : model.rbegin()->first + 2;
        // Starting at 0 and going two past the highest id also tests misses below, between and
        // above the entries.
        for (SymbolID id = 0; id <= last; ++id) {
            const auto held = model.find(id);
            const bool found = held != model.end();
            ASSERT_EQ(l->properties.count(id), found ? 1u : 0u) << id;
            // Stored values are the ids or their negatives, all far from 12345, so this default
            // marks a miss. The list has no parent that could answer instead.
            const PropertyValue value = l->getPropertyWithDefault(id, pt(12345));
            EXPECT_EQ(value, found ? pt(held->second) : pt(12345)) << id;
            EXPECT_EQ(__PropertyList::hasLocalProperty(id, l.get()), found) << id;
        }
        // Clearing must also make find miss an id that was once stored; with no ids at all, 7
        // serves as the key.
        l->properties.clear();
        EXPECT_TRUE(l->properties.empty());
        EXPECT_EQ(l->properties.find(ids.empty() ? 7 : ids[0]), l->properties.end());
    }
}

// Ids 64 apart share the store's quick test: each is still found or missed by itself, after
// erasures, a clear, a swap and a copy; a swap carries each side's test with its entries.
TEST_F(PropertyList, IdsSharingAQuickTestBitAreToldApart)
{
    // The ids are 130, 194, 258 and 131. The first three leave 2 when divided by 64 and so share a
    // bit, while 131 leaves 3 and has a bit of its own.
    const SymbolID a = 130, b = a + 64, c = a + 128, d = a + 1;
    __PropertyList::PropertyMap store;
    store[a] = pt(1);
    EXPECT_TRUE(store.contains(a));
    // The shared bit is set by 130, so the quick test cannot rule out 194 and the search itself
    // must miss it.
    EXPECT_FALSE(store.contains(b));
    store[c] = pt(3);
    EXPECT_FALSE(store.contains(b));
    // Erasing 130 must not make 258 vanish, since both rely on the same bit.
    EXPECT_EQ(store.erase(a), 1u);
    EXPECT_FALSE(store.contains(a));
    EXPECT_TRUE(store.contains(c));

    __PropertyList::PropertyMap other;
    other[b] = pt(2);
    other[d] = pt(6);
    // Before the swap one store holds 258 and the other 194 and 131. If the quick tests stayed
    // behind, 131 would be ruled out in the store that now holds it.
    store.swap(other);
    EXPECT_TRUE(store.contains(b));
    EXPECT_TRUE(store.contains(d));
    EXPECT_FALSE(other.contains(d));
    EXPECT_FALSE(store.contains(c));
    EXPECT_TRUE(other.contains(c));
    EXPECT_FALSE(other.contains(b));

    // Taken before the other store is emptied, so the last check of this test shows that the copy
    // has entries and a quick test of its own.
    const __PropertyList::PropertyMap copy = other;
    EXPECT_TRUE(copy.contains(c));
    other.erase(other.begin(), other.end());
    EXPECT_FALSE(other.contains(c));
    // Adding 130 sets the shared bit again, yet the erased 258 must stay missing.
    other.emplace(a, pt(4));
    EXPECT_TRUE(other.contains(a));
    EXPECT_FALSE(other.contains(c));
    store.clear();
    EXPECT_FALSE(store.contains(b));
    // Inserting after a clear must make the id findable again.
    store.insert_or_assign(b, pt(5));
    EXPECT_EQ(store.find(b)->second, pt(5));
    EXPECT_TRUE(copy.contains(c));
}

// Merging keeps the target's own ids, takes the source's values for the ids both hold and
// adds the rest, in id order.
TEST_F(PropertyList, MergeOfOverlappingLists)
{
    const std::vector<SymbolID> ids = plainIds(80, 11, 5);
    // First, count and step pick positions in the id list, not ids: first 20, count 10, step 3
    // takes positions 20, 23 and so on to 47. The last position must stay below 80.
    struct Case {
        const char *what;
        size_t targetFirst, targetCount, targetStep;
        size_t sourceFirst, sourceCount, sourceStep;
    };
    const Case cases[] = {
        {"empty target", 0, 0, 1, 0, 40, 2},
        {"empty source", 0, 30, 1, 0, 0, 1},
        {"interleaved", 0, 40, 2, 1, 39, 2},
        {"source inside the target", 0, 80, 1, 20, 10, 3},
        {"target inside the source", 30, 9, 1, 0, 80, 1},
        {"same ids", 0, 20, 3, 0, 20, 3},
        {"overlapping tails", 0, 50, 1, 40, 40, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SharedPtr<__PropertyList> target = list();
        SharedPtr<__PropertyList> source = list();
        std::map<SymbolID, float> model;
        for (size_t i = 0; i < c.targetCount; ++i) {
            const SymbolID id = ids[c.targetFirst + i * c.targetStep];
            // The target's values are raised by 1000, so for an id held by both lists the result
            // shows which side it came from.
            target->setProperty(id, pt(1000.0f + static_cast<float>(id)), true);
            model[id] = 1000.0f + static_cast<float>(id);
        }
        // The source filled from its highest id down.
        for (size_t i = c.sourceCount; i-- > 0;) {
            const SymbolID id = ids[c.sourceFirst + i * c.sourceStep];
            source->setProperty(id, pt(static_cast<float>(id)), true);
            // Written after the target's values, so for a shared id the model ends up with the
            // source's value, as the merge should.
            model[id] = static_cast<float>(id);
        }
        const std::vector<std::pair<SymbolID, float>> sourceBefore = entriesOf(*source);
        target->merge(source, true);
        EXPECT_EQ(entriesOf(*target), entriesOf(model));
        // Merging must leave the source as it was; its values are copied, not moved out.
        EXPECT_EQ(entriesOf(*source), sourceBefore);
        // Merging a list into itself must change nothing, although source and target are then the
        // same store.
        target->merge(target.get(), true);
        EXPECT_EQ(entriesOf(*target), entriesOf(model));
    }
}

// A clone and a copied store are independent of the original in every entry; complex data
// stays shared.
TEST_F(PropertyList, ClonesAndCopiesAreIndependent)
{
    const std::vector<SymbolID> ids = plainIds(9, 40, 7);
    SharedPtr<__PropertyList> l = list();
    for (SymbolID id : ids) l->setProperty(id, pt(static_cast<float>(id)), true);
    SharedPtr<__PropertyList> nested = list();
    // Replaces the number at this id with a nested list, to see how complex data behaves in a
    // copy.
    l->setProperty(ids[4], PropertyValue::makePropertyList(nested), true);
    const std::vector<std::pair<SymbolID, float>> before = entriesOf(*l);

    SharedPtr<__PropertyList> copy = l->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(entriesOf(*copy), before);
    // Both lists point to the very same nested list; the clone does not go down into it.
    EXPECT_EQ(copy->getProperty(ids[4]).getPropertyList().get(), nested.get());
    copy->setProperty(ids[0], pt(-1), true);
    copy->properties.erase(ids[1]);
    // Id 1 sorts before all the others, so this insertion shifts the copy's entries, which must
    // not disturb the original.
    copy->setProperty(1, pt(-2), true);
    // Replacing the nested list in the copy gives up only the copy's share; the original must
    // still reach it below.
    copy->setProperty(ids[4], pt(-3), true);
    EXPECT_EQ(entriesOf(*l), before);
    EXPECT_EQ(l->getProperty(ids[4]).getPropertyList().get(), nested.get());

    // Copies the bare store without a list around it, and must be just as independent.
    __PropertyList::PropertyMap store = l->properties;
    EXPECT_TRUE(store == l->properties);
    l->properties.clear();
    // The original now holds one entry with a different value, so a copy still tied to it would
    // show the wrong size or -4.
    l->setProperty(ids[2], pt(-4), true);
    EXPECT_EQ(store.size(), ids.size());
    EXPECT_EQ(store.find(ids[2])->second, pt(static_cast<float>(ids[2])));
    EXPECT_EQ(store.find(ids[4])->second.getPropertyList().get(), nested.get());
    EXPECT_TRUE(store != l->properties);
}

// Entries move when the block grows or an entry is put before them: complex data moves
// with them, and a value set from an entry of the same list is read before the block moves.
TEST_F(PropertyList, EntriesKeepTheirDataWhenTheBlockMoves)
{
    SharedPtr<__PropertyList> nested = list();
    nested->setProperty(kSym_width, pt(3), true);
    PropertyVector elements;
    elements.push_back(pt(5));
    SharedPtr<__PropertyList> l = list();
    // The two complex entries go in first with the highest ids, so each later insertion, from 899
    // down to 701, lands before them and moves them.
    l->setProperty(900, PropertyValue::makePropertyList(nested), true);
    l->setProperty(901, PropertyValue::makeVector(elements), true);
    for (SymbolID id = 899; id > 700; --id) {
        // Size equal to capacity means that the next insertion has to grow the block, which is
        // when a value passed by reference from the old block could be lost.
        if (l->properties.size() == l->properties.capacity()) {
            // Full block: the value comes from an entry of this very list.
            l->setProperty(id, l->properties.find(900)->second, true);
            EXPECT_EQ(l->properties.find(id)->second.getPropertyList().get(), nested.get()) << id;
        } else {
            l->setProperty(id, pt(static_cast<float>(id)), true);
        }
    }
    EXPECT_EQ(l->getProperty(900).getPropertyList().get(), nested.get());
    PropertyVector *vector = nullptr;
    // Asks for the vector after some two hundred insertions; it must still hold its single
    // element.
    ASSERT_TRUE(l->getProperty(901).getPropertyVector(&vector));
    ASSERT_EQ(vector->size(), 1u);
    EXPECT_EQ((*vector)[0], pt(5));

    // A shorthand set from an entry of the list: the four sides get the value.
    SharedPtr<__PropertyList> sides = list();
    sides->setProperty(kSym_width, PropertyValue::makeVector(elements), true);
    // Fills the store until at most one slot is free, so that writing the four sides has to grow
    // the block while the value being copied is itself an entry of it.
    while (sides->properties.size() + 1 < sides->properties.capacity())
        sides->setProperty(static_cast<SymbolID>(2000 + sides->properties.size()), pt(1), true);
    // The source is read for each of the four sides, so it must survive both the shifting and the
    // growth that the earlier sides cause.
    sides->setProperty(kSym_margin, sides->properties.find(kSym_width)->second, true);
    for (SymbolID side : {kSym_margin_top, kSym_margin_bottom, kSym_margin_left, kSym_margin_right})
        EXPECT_EQ(sides->getProperty(side), sides->getProperty(kSym_width)) << side;
}

TEST_F(PropertyList, InheritValue)
{
    SharedPtr<__PropertyList> root = list();
    root->setProperty(kSym_margin_top, pt(5), true);
    root->setProperty(kSym_text_color, symbol(kSym_inherit), true);
    SharedPtr<__PropertyList> child = list();
    child->parent = root;
    // The child holds an entry of its own here, but its value is inherit, which sends the lookup
    // on to the parent.
    child->setProperty(kSym_margin_top, symbol(kSym_inherit), true);

    // Starts as true so that the false expected below must have been written by the lookup.
    bool fromParent = true;
    // a non-inheritable property still takes the parent's value when it says inherit
    EXPECT_EQ(child->getProperty(kSym_margin_top, &fromParent), pt(5));
    // The 5pt are the root's, yet the flag is false, because the child has a local entry for the
    // property.
    EXPECT_FALSE(fromParent);
    // inherit on the root list is unset, or the default
    EXPECT_TRUE(root->getProperty(kSym_text_color).isUnset());
    EXPECT_EQ(root->getPropertyWithDefault(kSym_text_color, symbol(351)), symbol(351));
    // The child has no colour, the root says inherit and has no parent, so the default given to
    // the child's lookup is the answer.
    EXPECT_EQ(child->getPropertyWithDefault(kSym_text_color, symbol(351)), symbol(351));
}

TEST_F(PropertyList, References)
{
    StringTable *strings = SymbolTable::getStringTable();
    PropertyVector elements;
    elements.push_back(pt(1));
    PropertyValue vector = PropertyValue::makeVector(elements);
    PropertyValue nested = PropertyValue::makePropertyList(list());
    PropertyValue text = PropertyValue::makeString(strings, "serif", -1);

    SharedPtr<__PropertyList> l = list();
    // Ids 700 to 705 hold one target of each kind. The references in the table point at them, and
    // nothing is stored at 799.
    l->setProperty(700, symbol(350), true);
    l->setProperty(701, text, true);
    l->setProperty(702, pt(7), true);
    l->setProperty(703, PropertyValue::setInteger(4, kUnitNone), true);
    l->setProperty(704, vector, true);
    l->setProperty(705, nested, true);

    // None of the targets holds symbol 999, so getting it back means that the reference did not
    // resolve.
    const PropertyValue fallback = symbol(999);
    struct Case {
        const char *what;
        PropertyValue reference;
        PropertyValue expected;
    };
    // A reference resolves only if its kind fits the target: a number reference accepts an integer
    // but not a symbol. The generic kind does not resolve even though 700 is set.
    const Case cases[] = {
        {"symbol as symbol", ref(kParamSymbol, 700), symbol(350)},
        {"string as symbol", ref(kParamSymbol, 701), fallback},
        {"string as string", ref(kParamString, 701), text},
        {"number as number", ref(kParamNumber, 702), pt(7)},
        {"integer as number", ref(kParamNumber, 703), PropertyValue::setInteger(4, kUnitNone)},
        {"symbol as number", ref(kParamNumber, 700), fallback},
        {"vector as vector", ref(kParamVector, 704), vector},
        {"list as list", ref(kParamPropertyList, 705), nested},
        {"vector as list", ref(kParamPropertyList, 704), fallback},
        {"generic", ref(kParam, 700), fallback},
        {"to nothing", ref(kParamNumber, 0), fallback},
        {"to a missing property", ref(kParamNumber, 799), fallback},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the reference of the one before, so a single list serves the whole
        // table.
        l->setProperty(kSym_letterspacing, c.reference, true);
        EXPECT_EQ(l->getPropertyWithDefault(kSym_letterspacing, fallback), c.expected);
        PropertyValue plain = l->getProperty(kSym_letterspacing);
        // A lookup without a default reports an unresolved reference as unset, so the fallback
        // rows are checked for that instead.
        EXPECT_TRUE(c.expected == fallback ? plain.isUnset() : plain == c.expected);
    }
}

// Both lists set 702, the root to 9pt and the child to 30pt. The reference is stored in the root,
// so it is followed from there and gives 9pt.
TEST_F(PropertyList, ReferenceInAParentIsResolvedThere)
{
    SharedPtr<__PropertyList> root = list();
    root->setProperty(kSym_font_size, ref(kParamNumber, 702), true);
    root->setProperty(702, pt(9), true);
    SharedPtr<__PropertyList> child = list();
    child->parent = root;
    child->setProperty(702, pt(30), true);
    EXPECT_EQ(child->getProperty(kSym_font_size), pt(9));
}

TEST_F(PropertyList, ReferenceCyclesEndWithTheDefault)
{
    // Collects the log for the whole test; the cyclic lookups below must leave something in it.
    quorsdk_test::LogCapture log;
    SharedPtr<__PropertyList> l = list();
    // Two properties point at each other and a third at itself. Each lookup has to end with the
    // default or unset instead of running on.
    l->setProperty(700, ref(kParamNumber, 701), true);
    l->setProperty(701, ref(kParamNumber, 700), true);
    l->setProperty(702, ref(kParamNumber, 702), true);
    EXPECT_EQ(l->getPropertyWithDefault(700, pt(3)), pt(3));
    EXPECT_TRUE(l->getProperty(702).isUnset());
    EXPECT_FALSE(log.taken().empty());

    // a cycle through a parent ends the same way
    SharedPtr<__PropertyList> child = list();
    child->parent = l;
    // The child has no 701, so the lookup goes to the parent and enters the loop between 701 and
    // 700 there.
    child->setProperty(kSym_font_size, ref(kParamNumber, 701), true);
    EXPECT_EQ(child->getPropertyWithDefault(kSym_font_size, pt(4)), pt(4));

    // a chain below the limit resolves
    SharedPtr<__PropertyList> chain = list();
    // Each id points at the next and the last holds 11pt, so the number of references followed is
    // one less than the limit. With a limit of 5, ids 800 to 803 would be references and 804 the
    // value.
    for (SymbolID id = 800; id < 800 + kMaxPropertyReferenceDepth - 1; ++id)
        chain->setProperty(id, ref(kParamNumber, id + 1), true);
    chain->setProperty(800 + kMaxPropertyReferenceDepth - 1, pt(11), true);
    EXPECT_EQ(chain->getProperty(800), pt(11));
}

TEST_F(PropertyList, MergeSkipsNamesAndFilteredProperties)
{
    // The six names are given symbols like any other property, so only their ids can keep them out
    // of the merge.
    SharedPtr<__PropertyList> source = list();
    for (SymbolID id : {kSym_id, kSym_style_name, kSym_layout_name, kSym_name, kSym_section_name, kSym_component_name})
        source->setProperty(id, symbol(id), true);
    source->setProperty(kSym_text_color, symbol(351), true);
    source->setProperty(kSym_font_weight, symbol(350), true);
    source->setProperty(kSym_font_size, em(2), true);

    SharedPtr<__PropertyList> filter = list();
    // Only the id in the filter counts, not its value: the weight stays at the target's 12 and
    // becomes neither 350 from the source nor 1 from the filter.
    filter->setProperty(kSym_font_weight, symbol(1), true);

    SharedPtr<__PropertyList> target = list();
    target->setProperty(kSym_font_weight, symbol(12), true);
    target->setProperty(kSym_font_size, pt(10), true);
    target->merge(source.get(), filter.get(), false);
    // The three entries are weight, size and the merged colour; the six names are left out.
    EXPECT_EQ(target->properties.size(), 3u);
    EXPECT_EQ(target->getProperty(kSym_text_color), symbol(351));
    EXPECT_EQ(target->getProperty(kSym_font_weight), symbol(12));
    EXPECT_EQ(target->getProperty(kSym_font_size), pt(20));  // relative without the absolute flag
    for (SymbolID id : {kSym_id, kSym_style_name, kSym_layout_name}) EXPECT_FALSE(target->hasProperty(id, false));

    SharedPtr<__PropertyList> absolute = list();
    absolute->setProperty(kSym_font_size, pt(10), true);
    absolute->merge(source, true);
    // With the absolute flag the 2em replaces the 10pt instead of doubling it to 20pt.
    EXPECT_EQ(absolute->getProperty(kSym_font_size), em(2));
    // The cast picks the form that takes a plain pointer. A null source and the list itself must
    // both leave the three entries alone.
    absolute->merge(static_cast<const __PropertyList *>(nullptr), true);
    absolute->merge(absolute.get(), true);
    EXPECT_EQ(absolute->properties.size(), 3u);
}

// Merging into an empty list of the same book gives what setting the source's entries one
// by one gives: names skipped, shorthands under their sides, a relative font size kept; a
// cleared list and a fresh one alike.
TEST_F(PropertyList, MergeIntoAnEmptyListSetsTheEntriesOneByOne)
{
    struct Case {
        const char *what;
        std::vector<std::pair<SymbolID, PropertyValue>> entries;
    };
    // These ids serve both as plain entries in the cases and as filler for the list that is
    // cleared before its merge.
    const std::vector<SymbolID> ids = plainIds(20, 60, 5);
    std::vector<std::pair<SymbolID, PropertyValue>> many;
    for (SymbolID id : ids) many.emplace_back(id, pt(static_cast<float>(id)));
    const std::vector<Case> cases = {
        {"one plain entry", {{ids[0], pt(3)}}},
        {"three plain entries", {{ids[0], pt(1)}, {ids[3], symbol(351)}, {ids[7], pt(2)}}},
        {"many plain entries", many},
        {"a relative font size", {{kSym_font_size, em(2)}, {ids[1], pt(4)}}},
        {"a name", {{kSym_name, symbol(5)}, {ids[2], pt(5)}}},
        {"a margin shorthand", {{kSym_margin, pt(6)}, {kSym_margin_top, pt(7)}}},
        {"a border radius shorthand", {{kSym_border_radius, pt(8)}, {ids[4], pt(9)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SharedPtr<__PropertyList> source = list();
        // Stored as they are, shorthands too, as a list read from a book may hold them.
        for (const auto &entry : c.entries) source->properties.insert_or_assign(entry.first, entry.second);
        SharedPtr<__PropertyList> expected = list();
        // Walks the source by ascending id, so where a shorthand and one of its sides are both
        // present, the one with the higher id is written last and wins.
        for (const auto &entry : source->properties) {
            if (isNameProperty(entry.first)) continue;
            // The list starts empty, so a relative font size finds nothing to multiply with and is
            // stored as it is.
            expected->setProperty(entry.first, entry.second, false);
        }
        // Both settings of the absolute flag must give the same result, since an empty target has
        // no size to combine with.
        for (bool relative : {false, true}) {
            SharedPtr<__PropertyList> fresh = list();
            fresh->merge(source, !relative);
            EXPECT_TRUE(fresh->properties == expected->properties);
            SharedPtr<__PropertyList> cleared = list();
            // Filled and then cleared, so the merge meets a store that was in use before and must
            // not bring back old entries.
            for (SymbolID id : ids) cleared->setProperty(id, pt(1), true);
            cleared->properties.clear();
            cleared->merge(source, !relative);
            EXPECT_TRUE(cleared->properties == expected->properties);
            // The source's entries stay its own.
            fresh->properties.clear();
            // The count is taken after the merged list was emptied, so a merge that shared its
            // storage with the source would show here.
            EXPECT_EQ(source->properties.size(), c.entries.size());
        }
    }
}

TEST_F(PropertyList, MergeAcrossBooksReinternsStrings)
{
    BookDouble first, second;
    // give the second book a different id for the same text
    second.string("something else");
    PropertyValue family = first.string("Bookerly");
    SharedPtr<__PropertyList> source = list(&first);
    source->setProperty(kSym_font_family, family, true);
    source->setProperty(kSym_text_color, symbol(351), true);

    SharedPtr<__PropertyList> sameBook = list(&first);
    sameBook->merge(source, true);
    // Within one book the string id stays valid and is kept.
    EXPECT_EQ(sameBook->getProperty(kSym_font_family).getPayload(), family.getPayload());

    SharedPtr<__PropertyList> otherBook = list(&second);
    otherBook->merge(source, true);
    PropertyValue moved = otherBook->getProperty(kSym_font_family);
    ASSERT_TRUE(moved.isString());
    // The other book already holds a different string, so the merged text gets another id there.
    // Keeping the old id would point at the wrong text.
    EXPECT_NE(moved.getPayload(), family.getPayload());
    EXPECT_STREQ(moved.getCString(second.strings()), "Bookerly");
    // Symbol values are not strings and keep their id across books.
    EXPECT_EQ(otherBook->getProperty(kSym_text_color), symbol(351));

    // A list without a book takes the text into the string table of SymbolTable.
    SharedPtr<__PropertyList> global = list();
    global->merge(source, true);
    EXPECT_STREQ(global->getProperty(kSym_font_family).getCString(SymbolTable::getStringTable()), "Bookerly");
    EXPECT_EQ(global->getStringTable(), SymbolTable::getStringTable());
    EXPECT_EQ(otherBook->getStringTable(), second.strings());
}

TEST_F(PropertyList, ApplyStyleFillsWhatTheListDoesNotSet)
{
    BookDouble book;
    SharedPtr<__PropertyList> style = book.addStyle("heading");
    style->setProperty(kSym_font_size, em(2), true);
    style->setProperty(kSym_text_color, symbol(351), true);
    // The style also carries its own name, which must not end up in the list it is applied to.
    style->setProperty(kSym_style_name, symbol(book.symbol("heading")), true);

    SharedPtr<__PropertyList> node = list(&book);
    node->setProperty(kSym_text_color, symbol(12), true);
    node->applyStyle(book.symbol("heading"));
    // The list's own colour 12 wins over the style's 351, while the missing font size is filled in
    // from the style.
    EXPECT_EQ(node->getProperty(kSym_text_color), symbol(12));
    EXPECT_EQ(node->getProperty(kSym_font_size), em(2));
    EXPECT_FALSE(node->hasProperty(kSym_style_name, false));

    SharedPtr<__PropertyList> unchanged = list(&book);
    // The counter shows whether the book was asked. Style 0 must return before any request is
    // made.
    int requests = book.content()->styleRequests;
    unchanged->applyStyle(0);
    EXPECT_EQ(book.content()->styleRequests, requests);
    // An unknown style adds nothing, and neither does a list without an owner or a book whose
    // content is gone.
    unchanged->applyStyle(book.symbol("missing_style"));
    EXPECT_TRUE(unchanged->properties.empty());
    SharedPtr<__PropertyList> ownerless = list();
    ownerless->applyStyle(book.symbol("heading"));
    EXPECT_TRUE(ownerless->properties.empty());
    book.dropContent();
    unchanged->applyStyle(book.symbol("heading"));
    EXPECT_TRUE(unchanged->properties.empty());
}

TEST_F(PropertyList, CloneCopiesLocalsAndSharesParentAndData)
{
    BookDouble book;
    SharedPtr<__PropertyList> parent = list(&book);
    SharedPtr<__PropertyList> l = list(&book);
    l->parent = parent;
    PropertyVector elements;
    elements.push_back(pt(1));
    l->setProperty(700, PropertyValue::makeVector(elements), true);
    SharedPtr<__PropertyList> copy = l->clone();
    // The copy keeps the same owner and the very same parent object, not a clone of it.
    EXPECT_EQ(copy->owner, &book);
    EXPECT_EQ(copy->parent.get(), parent.get());
    EXPECT_EQ(copy->getProperty(700), l->getProperty(700));
    copy->setProperty(701, pt(2), true);
    EXPECT_FALSE(l->hasProperty(701, false));
}

// The lists a clone with a maker takes: the maker's, asked with the owner; none without one.
SharedPtr<__PropertyList> g_made;
// Records the owner that the maker was last called with, for the test below to check.
IDigitalBook *g_askedOwner = nullptr;
SharedPtr<__PropertyList> makeRecorded(IDigitalBook *owner)
{
    g_askedOwner = owner;
    return g_made;
}

TEST_F(PropertyList, CloneWithAMakerFillsTheMadeList)
{
    BookDouble book;
    SharedPtr<__PropertyList> parent = list(&book);
    SharedPtr<__PropertyList> l = list(&book);
    l->parent = parent;
    l->setProperty(700, pt(1), true);
    l->setProperty(702, pt(3), true);
    g_made = __PropertyList::create(&book);
    // The maker hands out the list prepared above, so the clone must fill that list and return it
    // rather than create another.
    SharedPtr<__PropertyList> copy = l->clone(&makeRecorded);
    EXPECT_EQ(g_askedOwner, &book);
    EXPECT_EQ(copy.get(), g_made.get());
    EXPECT_EQ(copy->parent.get(), parent.get());
    EXPECT_TRUE(copy->properties == l->properties);
    // With the global empty the maker returns no list, and the clone must then return none as
    // well.
    g_made.reset();
    EXPECT_FALSE(l->clone(&makeRecorded));
}

// Dumps into a temporary file and reads it back line by line without the line ends. Lines longer
// than 1023 characters would be split, and closing the file also removes it.
std::vector<std::string> dumpLines(const __PropertyList &l, int indent)
{
    FILE *file = std::tmpfile();
    l.dump(file, indent);
    // Moves from writing back to the start for reading; without it the first read would not see
    // the dump.
    std::rewind(file);
    std::vector<std::string> lines;
    char line[1024];
    while (std::fgets(line, sizeof line, file)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        lines.push_back(s);
    }
    std::fclose(file);
    return lines;
}

TEST_F(PropertyList, DumpFormats)
{
    BookDouble book;
    struct Case {
        SymbolID id;
        PropertyValue value;
        // The text includes the three spaces a dump puts before each property; the indent passed
        // to dump comes in front of those.
        std::string line;  // after the indent
    };
    const Case cases[] = {
        {kSym_font_size, em(1.5f), "   font_size : 1.500000 em"},
        {kSym_margin_top, pt(2), "   margin_top : 2.000000 point"},
        {kSym_column_gap, PropertyValue::setNumber(1, kUnitVMax), "   column_gap : 1.000000 vmax"},
        {kSym_font_scale, PropertyValue::setNumber(0.5f, kUnitNone), "   font_scale : 0.500000"},
        {kSym_text_opacity, PropertyValue::setInteger(26, kUnitPercent), "   text_opacity : 26 (0x01a)"},
        {kSym_nobreak, PropertyValue(true), "   nobreak : TRUE"},
        {kSym_visibility, PropertyValue(false), "   visibility : FALSE"},
        {kSym_text_alignment, symbol(321), "   text_alignment : justify(321) (enum/symbol)"},
        {kSym_font_family, book.string("Bookerly"), "   font_family : Bookerly"},
        {kSym_underline, PropertyValue(), "   underline UNSET"},
        {kSym_letterspacing, ref(kParam, 12), "   letterspacing : 12 (generic parameter)"},
        {kSym_space_after, PropertyValue::makeBlob("ab", 2), "   space_after (blob)"},
        {kSym_space_before, PropertyValue::makeTimestamp(PropertyTimestamp()), "   space_before (timestamp)"},
        {900, PropertyValue::setInteger(1, kUnitNone), "   doc is NULL : 1 (0x01)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        SharedPtr<__PropertyList> l = list(&book);
        l->setProperty(c.id, c.value, true);
        std::vector<std::string> lines = dumpLines(*l, 2);
        // Each list holds one property, so a dump has three lines: the rule, the heading and the
        // property.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "  ------------------------");
        // Finding the text at position 0 tests only how the line begins, so the rest of the
        // heading is left open.
        EXPECT_EQ(lines[1].rfind("  Local Properties: ", 0), 0u);
        EXPECT_EQ(lines[2], "  " + c.line);
    }
    // references other than the generic one print nothing
    SharedPtr<__PropertyList> l = list(&book);
    l->setProperty(kSym_letterspacing, ref(kParamNumber, 12), true);
    // Only the rule and the heading remain, since the sole property is a number reference and
    // prints no line.
    EXPECT_EQ(dumpLines(*l, 0).size(), 2u);
    // without an owner the names are unknown
    SharedPtr<__PropertyList> ownerless = list();
    ownerless->setProperty(kSym_nobreak, PropertyValue(true), true);
    EXPECT_EQ(dumpLines(*ownerless, 0).back(), "   doc is NULL : TRUE");
}

TEST_F(PropertyList, DumpNestsParentsListsAndVectors)
{
    BookDouble book;
    SharedPtr<__PropertyList> parent = list(&book);
    parent->setProperty(kSym_font_size, pt(12), true);
    SharedPtr<__PropertyList> inner = list(&book);
    inner->setProperty(kSym_nobreak, PropertyValue(true), true);
    PropertyVector elements;
    elements.push_back(PropertyValue::setInteger(3, kUnitNone));
    SharedPtr<__PropertyList> l = list(&book);
    l->parent = parent;
    l->setProperty(kSym_style_events, PropertyValue::makeVector(elements), true);

    std::vector<std::string> lines = dumpLines(*l, 0);
    // One rule and the parent heading, three lines for the parent, the local heading, then the
    // opening line, the single element and the closing bracket of the vector: nine in all.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "------------------------");
    EXPECT_EQ(lines[1].rfind("Container parent: ", 0), 0u);
    EXPECT_EQ(lines[2], "   ------------------------");
    EXPECT_EQ(lines[3].rfind("   Local Properties: ", 0), 0u);
    EXPECT_EQ(lines[4], "      font_size : 12.000000 point");
    EXPECT_EQ(lines[5].rfind("Local Properties: ", 0), 0u);
    EXPECT_NE(lines[6].find("style_events : "), std::string::npos);
    EXPECT_NE(lines[6].find(" (Property Value List ID) ["), std::string::npos);
    // An element of a vector has no property name, so its line starts with the colon after the
    // indent.
    EXPECT_EQ(lines[7], "       : 3 (0x03)");
    EXPECT_EQ(lines[8], "   ]");

    SharedPtr<__PropertyList> holder = list(&book);
    holder->setProperty(700, PropertyValue::makePropertyList(inner), true);
    lines = dumpLines(*holder, 0);
    // Two lines for the holder, the opening line of the nested list, its own three lines and the
    // closing brace make seven.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[2].find(" (Property List ID) { "), std::string::npos);
    EXPECT_EQ(lines[3], "   ------------------------");
    EXPECT_EQ(lines[5], "      nobreak : TRUE");
    EXPECT_EQ(lines[6], "   }");
}

// A null file prints nothing and does not fail, also for nested lists and a list that holds
// itself.
TEST_F(PropertyList, DumpToNullIsSilent)
{
    BookDouble book;
    SharedPtr<__PropertyList> l = list(&book);
    l->setProperty(kSym_nobreak, PropertyValue(true), true);
    // The list now holds a shared pointer to itself, so its count could not drop to zero until the
    // entry is removed at the end of the test.
    l->setProperty(700, PropertyValue::makePropertyList(l), true);
    l->dump(nullptr, 4);
    l->dump(nullptr, 500);
    // Printing the list that contains itself to a real file has to come to an end, and the nested
    // copy makes it longer than four lines.
    std::vector<std::string> lines = dumpLines(*l, 0);
    EXPECT_GT(lines.size(), 4u);
    l->properties.clear();  // break the self-reference
}

}  // namespace
