// Custom decoration styles: the registry's words and base bits, and the style readers.
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "UlxSymbols.h"
#include "services/DecorationTypes.h"

using quor::DecorationTypeRegistry;
using quorsdk::PropertyValue;

namespace {

// Checks custom decorations at two levels: the readers that turn a property list into a plain
// style struct, and the registry that maps an integer key to a word and a shared style. The small
// helpers build the inputs, and styles are compared by address because the registry shares the
// style objects instead of cloning them. The later tests run comparisons, copies and writes on
// several threads. A deadlock there shows as a join that does not return, not as a failed
// expectation.
typedef quorsdk::SharedPtr<quorsdk::__PropertyList> Style;

// Each call creates a new list, so two calls with the same properties give equal contents in
// different objects. The identity checks below depend on that.
Style makeStyle(std::initializer_list<std::pair<quorsdk::SymbolID, PropertyValue>> properties)
{
    Style style = quorsdk::__PropertyList::create(nullptr);
    for (const auto &p : properties) style->setProperty(p.first, p.second, false);
    return style;
}

// Colours with the top bit set become negative on the way in: 0x8000FF00 is stored as -2147418368.
// The readers have to hand back the same 32 bits.
PropertyValue integer(uint32_t value) { return PropertyValue::setInteger(static_cast<int32_t>(value), quorsdk::kUnitNone); }
PropertyValue number(float value) { return PropertyValue::setNumber(value, quorsdk::kUnitNone); }

// The top byte is alpha, and a zero there counts as not given and becomes 0xFF. So 0x00FF00 reads
// as 0xFF00FF00, 0x8000FF00 stays as it is, and plain 0 is opaque black, not transparent. A float
// is converted first: 255.0 is 0xFF, hence 0xFF0000FF.
TEST(DecorationStyles, ColoursWithoutAlphaAreOpaque)
{
    struct Case {
        PropertyValue value;
        uint32_t expected;
    } cases[] = {
        {integer(0x00FF00), 0xFF00FF00u},
        {integer(0x8000FF00u), 0x8000FF00u},
        {integer(0), 0xFF000000u},
        {number(255.0f), 0xFF0000FFu},
        {number(std::numeric_limits<float>::infinity()), 0xFF000000u},  // not a colour: default
        {number(std::nanf("")), 0xFF000000u},
        {PropertyValue::initSymbol(quorsdk::kSym_none), 0xFF000000u},
    };
    for (const Case &c : cases) {
        // The temporary style lives to the end of this full expression, which covers the reader's
        // use of the raw pointer. The colour is then read from the returned struct.
        quor::UnderlineStyle read = quor::readUnderlineStyle(makeStyle({{quorsdk::kSym_border_color_bottom, c.value}}).get());
        EXPECT_EQ(read.color, c.expected);
    }
}

TEST(DecorationStyles, ReadersTakeTheirPropertiesOrKeepDefaults)
{
    // An empty list and a null pointer both have to yield defaults: a thickness of 1 for lines,
    // but a weight of 0 for highlight borders and boxes.
    Style empty = makeStyle({});
    quor::HighlightStyle none = quor::readHighlightStyle(empty.get());
    EXPECT_EQ(none.textColor, 0xFF000000u);
    EXPECT_EQ(none.backgroundColor, 0xFF000000u);
    EXPECT_EQ(none.borderWeight, 0.0f);
    EXPECT_EQ(quor::readUnderlineStyle(empty.get()).thickness, 1.0f);
    EXPECT_EQ(quor::readRoundedSquareStyle(nullptr).thickness, 1.0f);
    EXPECT_EQ(quor::readBoxStyle(nullptr).lineWeight, 0.0f);

    // One list feeds three readers, which take the bottom border's properties for their whole
    // border. The radius is an integer and the weight a float on purpose: both number kinds must
    // be accepted. Only the background has its own alpha, 0x40, so the other colours gain 0xFF.
    Style full = makeStyle({{quorsdk::kSym_text_color, integer(0x112233)},
                            {quorsdk::kSym_text_background_color, integer(0x40445566u)},
                            {quorsdk::kSym_border_color_bottom, integer(0x778899)},
                            {quorsdk::kSym_border_weight_bottom, number(2.5f)},
                            {quorsdk::kSym_border_radius_bottom_left, integer(4)}});
    quor::HighlightStyle h = quor::readHighlightStyle(full.get());
    EXPECT_EQ(h.textColor, 0xFF112233u);
    EXPECT_EQ(h.backgroundColor, 0x40445566u);
    EXPECT_EQ(h.borderColor, 0xFF778899u);
    EXPECT_EQ(h.borderWeight, 2.5f);
    EXPECT_EQ(h.cornerRadius, 4.0f);
    quor::BoxStyle box = quor::readBoxStyle(full.get());
    EXPECT_EQ(box.color, 0xFF778899u);
    EXPECT_EQ(box.lineWeight, 2.5f);
    EXPECT_EQ(box.cornerRadius, 4.0f);
    EXPECT_EQ(quor::readRoundedSquareStyle(full.get()).thickness, 2.5f);
}

// The flag asks for replacement only, and the result says whether an entry was replaced. On an
// absent key, true stores nothing and false inserts, yet both return false, so the result alone
// does not tell whether the key is now present.
TEST(DecorationRegistry, SetReplacesOnlyWhenAsked)
{
    DecorationTypeRegistry registry;
    Style a = makeStyle({});
    Style b = makeStyle({});
    EXPECT_FALSE(registry.set(0x2000000, true, 7, a));
    EXPECT_FALSE(registry.contains(0x2000000));
    EXPECT_FALSE(registry.set(0x2000000, false, 7, a));
    EXPECT_EQ(registry.find(0x2000000).get(), a.get());
    EXPECT_EQ(registry.findWord(0x2000000), 7u);
    EXPECT_TRUE(registry.set(0x2000000, true, 9, b));
    EXPECT_EQ(registry.find(0x2000000).get(), b.get());
    EXPECT_EQ(registry.findWord(0x2000000), 9u);
}

// The key stored is the one passed in ORed with the base bits, and add returns it: 0x8 stays 0x8
// while the bits are 0 and becomes 0x1000008 under 0x1000000. Later lookups need the returned key.
TEST(DecorationRegistry, AddOrsTheBaseBits)
{
    DecorationTypeRegistry registry;
    Style style = makeStyle({});
    EXPECT_EQ(registry.getBaseTypeBits(), 0u);
    EXPECT_EQ(registry.add(0x8, 3, style), 0x8u);
    EXPECT_EQ(registry.add(0x4000000, style), 0x4000000u);  // the two-argument add keeps its key
    registry.setBaseTypeBits(0x1000000);
    EXPECT_EQ(registry.add(0x8, 5, style), 0x1000008u);
    EXPECT_EQ(registry.findWord(0x1000008), 5u);
    EXPECT_EQ(registry.find(0x1000008).get(), style.get());

    DecorationTypeRegistry copy;
    copy.copyFrom(registry);
    EXPECT_EQ(copy.findWord(0x1000008), 5u);
}

TEST(DecorationRegistry, EqualRegistriesHoldTheSameKeysWordsAndStyleObjects)
{
    Style a = makeStyle({});
    Style twin = makeStyle({});  // equal contents, another object
    DecorationTypeRegistry base;
    // The base bits are still 0, so the keys are stored as written and the cases below can name
    // them directly.
    base.add(0x1000000, 1, a);
    base.add(0x4000001, 2, a);
    struct Case {
        const char *name;
        std::function<void(DecorationTypeRegistry &)> change;
        bool equal;
    } cases[] = {
        {"copy", [](DecorationTypeRegistry &) {}, true},
        {"other style object", [&](DecorationTypeRegistry &r) { r.set(0x4000001, true, 2, twin); }, false},
        {"other word", [&](DecorationTypeRegistry &r) { r.set(0x4000001, true, 3, a); }, false},
        {"one more key", [&](DecorationTypeRegistry &r) { r.add(0x8000000, a); }, false},
        {"other key", [&](DecorationTypeRegistry &r) {
             // Built with the same number of entries as base and one key different, so comparing
             // sizes alone would not tell them apart.
             DecorationTypeRegistry other;
             other.add(0x1000000, 1, a);
             other.add(0x4000002, 2, a);
             r.copyFrom(other);
         }, false},
        {"emptied", [](DecorationTypeRegistry &r) { r.copyFrom(DecorationTypeRegistry()); }, false},
    };
    for (const Case &c : cases) {
        // Every case starts from a fresh copy, so one change cannot reach the next case.
        DecorationTypeRegistry copy(base);
        c.change(copy);
        EXPECT_EQ(c.equal, copy == base) << c.name;
        EXPECT_EQ(c.equal, base == copy) << c.name;
        EXPECT_NE(c.equal, copy != base) << c.name;
    }
    EXPECT_TRUE(base == base);
    EXPECT_TRUE(DecorationTypeRegistry() == DecorationTypeRegistry());
    // The copy shares the styles and keeps the base bits.
    base.setBaseTypeBits(0x2000000);
    DecorationTypeRegistry copy(base);
    EXPECT_EQ(copy.find(0x1000000).get(), a.get());
    EXPECT_EQ(copy.getBaseTypeBits(), 0x2000000u);
}

// Odd threads compare first with second while even threads compare second with first. If a
// comparison locked its left operand and then its right, two threads could each hold one lock and
// wait for the other's.
TEST(DecorationRegistry, ComparisonsBothWaysWhileOthersWriteNeverDeadlock)
{
    DecorationTypeRegistry first, second;
    Style style = makeStyle({});
    std::vector<std::thread> threads;
    // The lambda takes t by value, because the loop goes on changing it while the started threads
    // run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (uint32_t i = 0; i < 300; ++i) {
                if (t % 2) {
                    (void)(first == second);
                    first.add(i, style);
                } else {
                    (void)(second == first);
                    second.add(i, style);
                }
            }
        });
    for (std::thread &t : threads) t.join();
    // Both registries have received keys 0 to 299 with the same style. The two threads that write
    // to each registry repeat the same keys, so the end state does not depend on their timing.
    EXPECT_TRUE(first == second);
}

// Each thread owns a separate key range, 0 to 499, 1000 to 1499 and so on, so the final words are
// fixed however the threads interleave.
TEST(DecorationRegistry, ConcurrentRegistrationAndLookups)
{
    DecorationTypeRegistry registry;
    Style style = makeStyle({});
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&registry, &style, t] {
            for (uint32_t i = 0; i < 500; ++i) {
                registry.add(t * 1000 + i, i, style);
                // i / 2 is at most i, so this looks up a key the thread has already added, while
                // others may be inserting.
                registry.find(t * 1000 + i / 2);
                // Replaces the word i just stored by i + 1, so the last key of each range, with i
                // = 499, ends at 500.
                registry.set(t * 1000 + i, true, i + 1, style);
            }
        });
    for (std::thread &t : threads) t.join();
    for (uint32_t t = 0; t < 4; ++t) EXPECT_EQ(registry.findWord(t * 1000 + 499), 500u);
}

// Holds a registry's lock as another of its users would.
class HeldRegistry : public DecorationTypeRegistry {
public:
    using DecorationTypeRegistry::entriesLock;
};

// std::mutex is not recursive, so operator==, operator!= and copyFrom have to recognise the same
// object before they lock.
TEST(DecorationRegistry, ComparingOrCopyingARegistryWithItselfTakesNoLock)
{
    HeldRegistry registry;
    Style style = makeStyle({});
    registry.add(0x1000000, 1, style);
    {
        // Taking the lock again on this thread would never return.
        std::lock_guard<std::mutex> held(registry.entriesLock());
        EXPECT_TRUE(registry == registry);
        EXPECT_FALSE(registry != registry);
        registry.copyFrom(registry);
    }
    // Copying onto itself must also keep the contents; clearing the destination first would lose
    // this entry.
    EXPECT_EQ(registry.find(0x1000000).get(), style.get());
    EXPECT_EQ(registry.findWord(0x1000000), 1u);
}

TEST(DecorationRegistry, ComparisonsBothWaysBesideCopiesBothWaysFinish)
{
    DecorationTypeRegistry first, second;
    Style one = makeStyle({}), two = makeStyle({});
    first.add(0x1000000, one);
    second.add(0x2000000, two);
    std::thread forwards([&] {
        for (int i = 0; i < 500; ++i) (void)(first == second);
    });
    std::thread backwards([&] {
        for (int i = 0; i < 500; ++i) (void)(second == first);
    });
    std::thread copies([&] {
        for (int i = 0; i < 500; ++i) {
            // A copy replaces the contents, it does not merge. After the first round both
            // registries hold only second's entry, 0x2000000, and further rounds change nothing.
            first.copyFrom(second);
            second.copyFrom(first);
        }
    });
    forwards.join();
    backwards.join();
    copies.join();
    EXPECT_TRUE(first == second);
    // Copies share the style objects.
    EXPECT_EQ(first.find(0x2000000).get(), two.get());
    EXPECT_FALSE(first.contains(0x1000000));
}

}  // namespace
