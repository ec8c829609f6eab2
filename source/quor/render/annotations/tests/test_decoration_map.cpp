// Decoration maps of a page: which records become which items with which rectangles, note
// icons and markers, custom and hidden types, item iterators and transforms, the provider's
// arrays handed back, and events over decorations handed to the listener.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DecorationPage.h"
#include "interface/QuorException.h"
#include "interface/ReaderEvent.h"
#include "interface/Settings.h"
#include "render/annotations/DecorationMap.h"
#include "render/container/RangeRects.h"
#include "render/structure/RenderDocSection.h"
#include "services/DecorationTypes.h"
#include "services/testing/FakeDocument.h"
#include "services/testing/FakeServices.h"

namespace quor {
namespace {

using quor_test::LinePage;
using quor_test::ListProvider;
using quor_test::plain;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgReferee;

typedef DecorationInfoMap::Item Item;

// The checks are non-fatal, so one call reports all the sides that differ. A failure names a line
// in this helper, and the text in what helps to tell which call it came from.
void expectRect(const Rectangle &r, float x, float y, float w, float h, const std::string &what = "")
{
    EXPECT_FLOAT_EQ(r.x, x) << what;
    EXPECT_FLOAT_EQ(r.y, y) << what;
    EXPECT_FLOAT_EQ(r.width, w) << what;
    EXPECT_FLOAT_EQ(r.height, h) << what;
}

// Sets a single property, the bottom border weight. With weight 0 the style still exists, so its
// type counts as registered, but a graphical highlight made from it gets no outline.
DecorationTypeRegistry::Style styleWithBorder(float weight)
{
    DecorationTypeRegistry::Style style = quorsdk::__PropertyList::create(nullptr);
    style->setProperty(quorsdk::kSym_border_weight_bottom, quorsdk::PropertyValue::setNumber(weight, quorsdk::kUnitNone),
                       false);
    return style;
}

// A page of lines 5 and 6 (characters 0-9 of each), its map asked for the page's range.
class DecorationMapTest : public ::testing::Test {
protected:
    DecorationMapTest() : lines(5, 2)
    {
        source.provider = &provider;
        source.registry = registry;
        source.settings = settings;
        // Arguments 1 and 2 are the width and height outputs, so an icon is 20 by 24 unless a test
        // overrides this default.
        ON_CALL(fakes.graphics, getStandardIconSize(_, _, _))
            .WillByDefault(DoAll(SetArgReferee<1>(20.0f), SetArgReferee<2>(24.0f), Return(true)));
    }

    // Asks the provider anew at each call, so a test can change the records, the settings or the
    // page and build again to see the effect.
    std::shared_ptr<DecorationInfoMap> build()
    {
        return buildDecorationMap(*lines.page, source, plain(5, 0), plain(6, 9));
    }

    testing::FakeServiceSet<> fakes;
    LinePage lines;
    // Maps hand their arrays back to this provider, so it must outlive them. The tests keep maps
    // in local variables, which are destroyed before the fixture's members.
    ListProvider provider;
    std::shared_ptr<DecorationTypeRegistry> registry = std::make_shared<DecorationTypeRegistry>();
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    DecorationSource source;
};

TEST_F(DecorationMapTest, AHighlightAcrossThePageCoversThePageRange)
{
    provider.add(3, plain(2, 4), plain(9, 1));  // starts and ends off the page
    provider.add(3, plain(5, 2), plain(6, 3));
    std::shared_ptr<DecorationInfoMap> map = build();
    EXPECT_EQ(provider.askedStart, plain(5, 0));
    EXPECT_EQ(provider.askedEnd, plain(6, 9));
    EXPECT_EQ(map->page, lines.page.get());
    EXPECT_EQ(map->registry, registry);
    EXPECT_EQ(map->settings, settings);
    // Both records come from one request, so they share one collection, while each has its own
    // item.
    ASSERT_EQ(map->collections.size(), 1u);
    ASSERT_EQ(map->items.size(), 2u);

    // The whole page, as the page's own range gives it.
    std::vector<RectInfo> whole;
    // Collecting the page's range directly gives the reference: a record that runs off both ends
    // must yield the same rectangles, in the same order, as one that ends exactly at the page's
    // limits.
    ASSERT_EQ(collectRangeRects(plain(5, 0), plain(6, 9), QuorTransform(), lines.page.get(), whole, nullptr, nullptr),
              kResultSuccess);
    const Item &across = *map->items[0];
    ASSERT_EQ(across.rects.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        expectRect(across.rects[i], whole[i].rect.x, whole[i].rect.y, whole[i].rect.width, whole[i].rect.height);
        // The info field carries the container a rectangle came from as an untyped value. The
        // item's sources run parallel to its rects, so index i must name the same container in
        // both.
        EXPECT_EQ(across.sources[i], reinterpret_cast<const Container *>(whole[i].info));
    }
    expectRect(across.rects[0], 0, 0, 100, 12);
    expectRect(across.rects[1], 0, 20, 100, 12);
    EXPECT_EQ(across.sources[1], lines.lines[1]);
    // The item keeps the record's own range and points into the provider's array.
    EXPECT_EQ(across.kind, 3u);
    EXPECT_EQ(across.infoKind, DecorationInfoMap::kItemPlain);
    EXPECT_EQ(across.start, plain(2, 4));
    EXPECT_EQ(across.end, plain(9, 1));
    EXPECT_EQ(across.decoration, &provider.made[0][0]);
    EXPECT_EQ(across.getDecoration(), &provider.made[0][0]);
    EXPECT_EQ(&across.getRects(), &across.rects);
    EXPECT_EQ(across.reference.get(), &provider.made[0][0]);

    const Item &inside = *map->items[1];
    ASSERT_EQ(inside.rects.size(), 2u);
    expectRect(inside.rects[0], 20, 0, 80, 12);
    expectRect(inside.rects[1], 0, 20, 40, 12);
    EXPECT_EQ(inside.decoration, &provider.made[0][1]);
}

TEST_F(DecorationMapTest, RectanglesAreInThePagesCoordinatesBeforeItsOwnPlacement)
{
    // The page placed at (30, 40): drawing maps the map's rectangles by that placement.
    lines.page->setPosition(30, 40);
    provider.add(3, plain(5, 2), plain(5, 3));
    provider.add(1, plain(5, 2), plain(5, 3));
    std::vector<RectInfo> placed;
    collectRangeRects(plain(5, 2), plain(5, 3), QuorTransform(), lines.page.get(), placed, nullptr, nullptr);
    ASSERT_EQ(placed.size(), 1u);
    // The direct collection includes the page's placement: x is 20 + 30 and y is 0 + 40. The map's
    // rectangles for the same range, checked below, leave it out.
    expectRect(placed[0].rect, 50, 40, 20, 12);
    std::shared_ptr<DecorationInfoMap> map = build();
    ASSERT_EQ(map->items.size(), 2u);
    expectRect(map->items[0]->rects[0], 20, 0, 20, 12);
    // The note's icon follows the same rule. It starts at x 40, the right edge of character 3,
    // with no trace of the page's (30, 40).
    expectRect(map->items[1]->rects[0], 40, 0, 20, 24);
    const QuorTransform toRoot = lines.page->getTransformToRoot();
    // Applying the page's transform once gives the placed rectangle again. If the map already held
    // placed rectangles, drawing would shift them twice.
    expectRect(map->items[0]->transformRect(map->items[0]->rects[0], toRoot), 50, 40, 20, 12);
}

TEST_F(DecorationMapTest, TypesDecideTheItems)
{
    const uint32_t registered = kDecorationCustom1 | kDecorationCustom3 | 0x7;
    // Carries the same category bits as the registered word and differs in the low number alone,
    // so it shows that the whole word is looked up and not just its category.
    const uint32_t unknown = kDecorationCustom1 | kDecorationCustom3 | 0x8;
    registry->add(registered, styleWithBorder(0));
    registry->add(kDecorationCustom3 | 0x9, styleWithBorder(0));
    EXPECT_EQ(resolveCustomDecorationType(*registry, unknown), 0u);
    // With both category bits set, the word resolves to kDecorationCustom1. That is why it makes a
    // plain item in the table below, while the word with kDecorationCustom3 alone makes a
    // squircle.
    EXPECT_EQ(resolveCustomDecorationType(*registry, registered), kDecorationCustom1);

    struct Case {
        uint32_t type;
        bool item;
        int32_t infoKind;
        // Compared only for items that are not squircles, so the 0 in the squircle row is not an
        // expectation. For type 6 it is one: that item exists without any rectangle.
        size_t rects;
    } cases[] = {
        {unknown, false, 0, 0},
        {registered, true, DecorationInfoMap::kItemPlain, 2},
        {kDecorationCustom3 | 0x9, true, DecorationInfoMap::kItemSquircle, 0},
        {0, false, 0, 0},
        {4, false, 0, 0},
        {5, false, 0, 0},
        {6, true, DecorationInfoMap::kItemPlain, 0},
        {7, false, 0, 0},
    };
    for (const Case &c : cases) {
        // Leaves one record per pass, so the number of items tells directly whether this type
        // makes one.
        provider.records.clear();
        provider.add(c.type, plain(5, 0), plain(6, 9));
        std::shared_ptr<DecorationInfoMap> map = build();
        ASSERT_EQ(map->items.size(), c.item ? 1u : 0u) << std::hex << c.type;
        if (!c.item) continue;
        const Item &item = *map->items[0];
        EXPECT_EQ(item.kind, c.type);
        EXPECT_EQ(item.infoKind, c.infoKind) << std::hex << c.type;
        if (c.infoKind == DecorationInfoMap::kItemSquircle) {
            // One bounding box per group, each its own group, computed: no containers.
            ASSERT_FALSE(item.rects.empty());
            ASSERT_EQ(item.groups.size(), item.rects.size());
            for (size_t i = 0; i < item.rects.size(); ++i) {
                ASSERT_EQ(item.groups[i].size(), 1u);
                expectRect(item.groups[i][0], item.rects[i].x, item.rects[i].y, item.rects[i].width,
                           item.rects[i].height);
            }
            EXPECT_TRUE(item.sources.empty());
            EXPECT_FLOAT_EQ(item.rects.front().y, 0);
            EXPECT_FLOAT_EQ(item.rects.back().y + item.rects.back().height, 32);
        } else {
            EXPECT_EQ(item.rects.size(), c.rects) << std::hex << c.type;
        }
    }
}

TEST_F(DecorationMapTest, RangesTheBookCannotPlaceAddNothingAndABooklessPageThrows)
{
    registry->add(kDecorationCustom3 | 0x9, styleWithBorder(0));
    provider.add(3, plain(6, 3), plain(5, 2));  // ends out of order
    provider.add(kDecorationCustom3 | 0x9, plain(6, 3), plain(5, 2));
    provider.add(3, plain(5, 2), plain(6, 3));
    std::shared_ptr<DecorationInfoMap> map = build();
    ASSERT_EQ(map->items.size(), 1u);
    // Skipped records are not squeezed out of the provider's array: the only item is the first in
    // the map but still points at record 2.
    EXPECT_EQ(map->items[0]->decoration, &provider.made[0][2]);
    // Lets the first array go back now, so that the count of 2 after the throw is made up of this
    // array and the one from the failed build.
    map.reset();

    // Without position information the page cannot be asked at all: the map is not made and
    // its provider array goes back.
    lines.page->setBook(nullptr);
    EXPECT_THROW(build(), QuorException);
    ASSERT_EQ(provider.freed.size(), 2u);
    EXPECT_EQ(provider.freed[1].first, provider.made[1]);
    // Records that need no rectangles still make their items.
    provider.records.clear();
    provider.add(6, plain(5, 2), plain(6, 3));
    EXPECT_EQ(build()->items.size(), 1u);
}

TEST_F(DecorationMapTest, HiddenTypesAddNothing)
{
    registry->add(kDecorationCustom3 | 0x9, styleWithBorder(0));
    provider.add(3, plain(5, 0), plain(6, 9));
    provider.add(kDecorationCustom3 | 0x9, plain(5, 0), plain(6, 9));
    provider.add(6, plain(5, 0), plain(6, 9));
    // Hidden by the category a custom word resolves to.
    settings->styleIndexSet().insert(3);
    settings->styleIndexSet().insert(kDecorationCustom3);
    std::shared_ptr<DecorationInfoMap> map = build();
    ASSERT_EQ(map->items.size(), 1u);
    EXPECT_EQ(map->items[0]->kind, 6u);
}

TEST_F(DecorationMapTest, GraphicalHighlightsNeedTheirStyleAndOutlineOnlyWithABorder)
{
    source.graphicalHighlights = true;
    registry->add(kDecorationCustom1 | 1, styleWithBorder(2));
    registry->add(kDecorationCustom1 | 2, styleWithBorder(0));
    // In this mode a type without a registered style makes no item, although the same type gives a
    // plain item when graphicalHighlights is off.
    provider.add(3, plain(5, 0), plain(6, 9));  // no style under 3
    provider.add(kDecorationCustom1 | 1, plain(5, 2), plain(6, 3));
    provider.add(kDecorationCustom1 | 2, plain(5, 2), plain(6, 3));
    std::shared_ptr<DecorationInfoMap> map = build();
    ASSERT_EQ(map->items.size(), 2u);
    for (const std::shared_ptr<Item> &item : map->items) {
        EXPECT_EQ(item->infoKind, DecorationInfoMap::kItemHighlight);
        EXPECT_FALSE(item->rects.empty());
        // Graphical highlights have computed rectangles, so there is no container to name for
        // them, unlike plain items.
        EXPECT_TRUE(item->sources.empty());
    }
    // The record of type 3 was dropped, so the items start with the second record and keep the
    // order of the rest.
    EXPECT_EQ(map->items[0]->kind, kDecorationCustom1 | 1);
    EXPECT_FALSE(map->items[0]->outline.empty());
    EXPECT_FALSE(map->items[0]->outline.front().relative);
    // The border weight of 0 removes the outline only; the loop above has already checked that
    // this item has rectangles.
    EXPECT_TRUE(map->items[1]->outline.empty());
}

TEST_F(DecorationMapTest, NotesSitAtTheirIconOrMarker)
{
    provider.add(1, plain(5, 1), plain(5, 3));
    provider.add(2, plain(5, 1), plain(6, 4));
    provider.add(1, plain(6, 0), plain(7, 0));  // ends on the next page
    std::shared_ptr<DecorationInfoMap> map = build();
    ASSERT_EQ(map->items.size(), 2u);
    // The icon starts at the end's right edge, top at the end's top.
    const Item &note = *map->items[0];
    EXPECT_EQ(note.infoKind, DecorationInfoMap::kItemNote);
    EXPECT_FALSE(note.attached);
    ASSERT_EQ(note.rects.size(), 1u);
    expectRect(note.rects[0], 40, 0, 20, 24);
    EXPECT_TRUE(note.sources.empty());
    expectRect(map->items[1]->rects[0], 50, 20, 20, 24);

    // Without an icon, nothing.
    ON_CALL(fakes.graphics, getStandardIconSize(9, _, _)).WillByDefault(Return(false));
    map = build();
    ASSERT_EQ(map->items.size(), 1u);
    EXPECT_EQ(map->items[0]->kind, 1u);

    // Off the note-icon layout a note needs a marker at its end, even with its text here.
    lines.page->setLayoutMode(1);
    map = build();
    EXPECT_TRUE(map->items.empty());
    Container *marker = lines.lines[1];
    // The marker's rectangle starts at its offsets and is sized by its edges alone: 1 + 2 of
    // padding makes it 3 wide, 3 + 4 of border makes it 7 high. The four values differ so that a
    // mixed-up edge would show.
    marker->setOffsets(7, 9);
    marker->padding().setPlain(EdgeLengths::kLeft, 1);
    marker->padding().setPlain(EdgeLengths::kRight, 2);
    marker->border().setPlain(EdgeLengths::kTop, 3);
    marker->border().setPlain(EdgeLengths::kBottom, 4);
    // Three anchors test the lookup. The first is for character 4 and must not match a note ending
    // at character 3. The next two both match, and the marker's rectangle below shows that the
    // earlier one is taken.
    lines.page->noteAnchors().push_back(NoteAnchor{plain(5, 4), lines.lines[0]});
    lines.page->noteAnchors().push_back(NoteAnchor{plain(5, 3), marker});
    lines.page->noteAnchors().push_back(NoteAnchor{plain(5, 3), lines.lines[0]});
    map = build();
    // The other two records end at (6, 4) and (7, 0), where no anchor was added, so they still
    // make no item.
    ASSERT_EQ(map->items.size(), 1u);
    EXPECT_TRUE(map->items[0]->attached);
    expectRect(map->items[0]->rects[0], 7, 9, 3, 7);
}

TEST_F(DecorationMapTest, OnATextLineWithPlainHighlightsTheIconSitsOnTheLineBottom)
{
    LinePage textLines(5, 2, 10);
    provider.add(1, plain(5, 1), plain(5, 3));
    std::shared_ptr<DecorationInfoMap> map = buildDecorationMap(*textLines.page, source, plain(5, 0), plain(6, 9));
    ASSERT_EQ(map->items.size(), 1u);
    // The icon's bottom is aligned with the line's bottom at y 12. Being 24 high, it starts at y
    // -12, above the line.
    expectRect(map->items[0]->rects[0], 40, 12 - 24, 20, 24);
    source.graphicalHighlights = true;
    map = buildDecorationMap(*textLines.page, source, plain(5, 0), plain(6, 9));
    ASSERT_EQ(map->items.size(), 1u);
    // With graphical highlights on, the same line gives the top-aligned position again, so the
    // placement depends on the mode as well as on the line.
    expectRect(map->items[0]->rects[0], 40, 0, 20, 24);
}

TEST_F(DecorationMapTest, ANoteIconKeepsItsSizeUnderATransform)
{
    provider.add(1, plain(5, 1), plain(5, 3));
    provider.add(3, plain(5, 1), plain(5, 3));
    std::shared_ptr<DecorationInfoMap> map = build();
    ASSERT_EQ(map->items.size(), 2u);
    const QuorTransform twice = QuorTransform::makeScale(2, 2);
    const Item &note = *map->items[0];
    IClientIterator<Rectangle> *begin = note.rectsBegin();
    IClientIterator<Rectangle> *end = note.rectsEnd();
    ASSERT_TRUE(begin->differs(*end));
    // Only the icon's corner is transformed: x goes from 40 to 80, while the width and height stay
    // 20 and 24.
    expectRect(note.getRect(*begin, twice), 80, 0, 20, 24);
    expectRect(note.getRect(*begin, QuorTransform()), 40, 0, 20, 24);
    // A note has one rectangle, so a single step from the beginning reaches the end.
    EXPECT_FALSE(begin->next()->differs(*end));
    // Iterators come as raw pointers that the caller has to give back with release(), the end
    // iterator included. Neither may be used after that.
    EXPECT_EQ(begin->release(), 0);
    EXPECT_EQ(end->release(), 0);
    // Other items scale with the page.
    expectRect(map->items[1]->transformRect(map->items[1]->rects[0], twice), 20, 0, 60, 24);
}

TEST_F(DecorationMapTest, ItemIteratorsWalkTheItemsInOrder)
{
    // An item without rectangles takes part in the walk like any other, in the order of the
    // records.
    provider.add(6, plain(5, 0), plain(5, 0));
    provider.add(3, plain(5, 0), plain(5, 1));
    std::shared_ptr<DecorationInfoMap> map = build();
    IClientIterator<Item> *it = map->begin();
    IClientIterator<Item> *end = map->end();
    std::vector<const Item *> walked;
    // The step moves the iterator in place, so the result of next() can be ignored here.
    for (; it->differs(*end); it->next()) walked.push_back(it->get());
    EXPECT_TRUE(it->equals(*end));
    EXPECT_EQ(walked, (std::vector<const Item *>{map->items[0].get(), map->items[1].get()}));
    it->release();
    end->release();

    // A default source has no provider. The map is still made and can be walked: its begin equals
    // its end, so a loop like the one above would take no step.
    std::shared_ptr<DecorationInfoMap> empty = buildDecorationMap(*lines.page, DecorationSource(), plain(5, 0),
                                                                  plain(6, 9));
    EXPECT_TRUE(empty->items.empty());
    ASSERT_EQ(empty->collections.size(), 1u);  // kept even when empty
    IClientIterator<Item> *first = empty->begin();
    IClientIterator<Item> *last = empty->end();
    EXPECT_TRUE(first->equals(*last));
    first->release();
    last->release();
}

TEST_F(DecorationMapTest, TheProviderArrayGoesBackOnceWhenTheMapGoes)
{
    provider.add(3, plain(5, 0), plain(6, 9));
    provider.add(7, plain(5, 0), plain(6, 9));  // no item, still in the array
    std::shared_ptr<DecorationInfoMap> map = build();
    // Copied out before the map goes. It points at a single record but shares ownership of the
    // whole array, so the array cannot be handed back while this copy exists.
    std::shared_ptr<void> reference = map->items[0]->reference;
    map.reset();
    // The item's reference keeps the record it points to.
    EXPECT_TRUE(provider.freed.empty());
    reference.reset();
    ASSERT_EQ(provider.freed.size(), 1u);
    EXPECT_EQ(provider.freed[0].first, provider.made[0]);
    // The count covers both records, although only one of them made an item.
    EXPECT_EQ(provider.freed[0].second, 2);

    provider.records.clear();
    build().reset();
    EXPECT_EQ(provider.freed.size(), 1u);  // nothing was made
}

class ProvidingDocument : public testing::FakeDocument {
public:
    IContentDecorationDataProvider *getDecorationProvider() override { return provider; }
    IContentDecorationDataProvider *provider = nullptr;
};

// Checks the lookup from page to section to document twice: first on a page without a section,
// which must give an empty source and not fail, then with a document that has a provider and
// supports graphical highlights.
TEST_F(DecorationMapTest, APageTakesItsSourceFromItsSectionsDocument)
{
    DecorationSource none = decorationSourceOf(*lines.page);
    EXPECT_EQ(none.provider, nullptr);
    EXPECT_EQ(none.settings, nullptr);

    ::testing::NiceMock<ProvidingDocument> document;
    document.provider = &provider;
    ON_CALL(document, supportsGraphicalHighlights()).WillByDefault(Return(true));
    lines.page->setSection(
        std::make_shared<__RenderDocSection>(&document, settings, quorsdk::SharedPtr<quorsdk::IDocSection>(), 1u));
    DecorationSource taken = decorationSourceOf(*lines.page);
    EXPECT_EQ(taken.provider, &provider);
    EXPECT_TRUE(taken.graphicalHighlights);
    // The settings come from the section, which was given them on construction, and not from the
    // document.
    EXPECT_EQ(taken.settings, settings);
    EXPECT_EQ(taken.registry, nullptr);  // only a renderer document keeps styles
    // The section holds a plain pointer to the document, a local that is destroyed before the
    // fixture's page. Detaching it here keeps the page from being left with a section whose
    // document is gone.
    lines.page->setSection(nullptr);
}

// Events over decorations.

class RecordingListener : public IContentDecorationEventListener {
public:
    bool onDecorationEvent(const ContentDecorationEntry &decoration, const ReaderEvent &event) override
    {
        told.emplace_back(decoration.type, event.getType());
        return answer;
    }
    std::vector<std::pair<uint32_t, int32_t>> told;
    bool answer = true;
};

// Takes its position from LocationEvent and overrides the type, which is what makes the dispatch
// treat it as a hover.
class HoverEvent : public LocationEvent {
public:
    HoverEvent() : LocationEvent(3, 4) {}
    int32_t getType() const override { return kEventHoverB; }
};

TEST(DecorationEvents, HoversAreToldOncePerDecorationAndLeavingSendsARelease)
{
    ContentDecorationEntry a, b;
    a.type = 3;
    a.start = plain(5, 1);
    b.type = 6;
    b.start = plain(5, 2);
    // The hover state that dispatch carries from call to call. The caller owns it and must pass
    // the same object each time; type 0 means that no decoration is hovered.
    ContentDecorationEntry last;
    RecordingListener listener;
    HoverEvent hover;
    typedef std::vector<std::pair<uint32_t, int32_t>> Told;

    EXPECT_TRUE(dispatchDecorationEvent(&a, last, &listener, hover));
    EXPECT_TRUE(dispatchDecorationEvent(&a, last, &listener, hover));  // the same again: untold
    EXPECT_EQ(listener.told, (Told{{3, kEventHoverB}}));
    EXPECT_EQ(last.type, 3u);

    listener.answer = false;
    EXPECT_FALSE(dispatchDecorationEvent(&b, last, &listener, hover));
    // Moving from one decoration straight to another tells two things in order: the release for
    // the old one, with its type 3 taken from last, and then the hover for the new one.
    EXPECT_EQ(listener.told, (Told{{3, kEventHoverB}, {3, kEventHoverRelease}, {6, kEventHoverB}}));

    listener.told.clear();
    listener.answer = true;
    // A null hit means that the pointer is over no decoration. The one in last gets its release,
    // and last is then cleared so that the release is not sent again.
    EXPECT_TRUE(dispatchDecorationEvent(nullptr, last, &listener, hover));  // the release's answer
    EXPECT_EQ(listener.told, (Told{{6, kEventHoverRelease}}));
    EXPECT_EQ(last.type, 0u);
    // Off every decoration again: nothing to tell, not consumed.
    EXPECT_FALSE(dispatchDecorationEvent(nullptr, last, &listener, hover));
    EXPECT_EQ(listener.told.size(), 1u);
}

TEST(DecorationEvents, ClicksGoToTheDecorationHit)
{
    // An entry left at its defaults has type 0, which is what makes none count as no decoration
    // below.
    ContentDecorationEntry hit, none, last;
    hit.type = kDecorationCustom2;
    RecordingListener listener;
    UnconfirmedClick unconfirmed(1, 2);
    ClickEvent click(1, 2, 1);
    typedef std::vector<std::pair<uint32_t, int32_t>> Told;

    // An unconfirmed click on a decoration is consumed without the listener hearing of it. The
    // listener is told about the click itself in the next dispatch.
    EXPECT_TRUE(dispatchDecorationEvent(&hit, last, &listener, unconfirmed));
    EXPECT_TRUE(listener.told.empty());
    EXPECT_TRUE(dispatchDecorationEvent(&hit, last, &listener, click));
    EXPECT_EQ(listener.told, (Told{{kDecorationCustom2, kEventClick}}));
    listener.told.clear();
    // A hit of type 0 is no decoration.
    EXPECT_FALSE(dispatchDecorationEvent(&none, last, &listener, unconfirmed));
    EXPECT_FALSE(dispatchDecorationEvent(&none, last, &listener, click));
    // A null hit and a hit of type 0 have the same outcome for a click: not consumed and not told.
    EXPECT_FALSE(dispatchDecorationEvent(nullptr, last, &listener, click));
    EXPECT_TRUE(listener.told.empty());
    // Without a listener nothing is consumed but the unconfirmed click.
    EXPECT_FALSE(dispatchDecorationEvent(&hit, last, nullptr, click));
    EXPECT_TRUE(dispatchDecorationEvent(&hit, last, nullptr, unconfirmed));
}

}  // namespace
}  // namespace quor
