// Frame contents in a view: an anchor region's link followed by a single tap, and the image
// viewer a double tap on an image asks the view for.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BookPositionInfo.h"
#include "PropertyList.h"
#include "interface/ReaderEvent.h"
#include "render/container/FixedFrameContent.h"
#include "render/container/ImageContent.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/tests/ViewFixtures.h"
#include "services/testing/TreeBuilder.h"

namespace {

using quor::testing::TreeBuilder;
using quorsdk::PropertyValue;
using quorsdk::SharedPtr;
namespace sym = quorsdk;

// Book content whose anchors are whatever the test puts into the map.
class AnchorContent : public view_test::Content {
public:
    // Returns 0 after filling the record. An unknown id or a null destination gives 2, and nothing
    // is written then.
    int getAnchor(uint32_t id, quorsdk::AnchorRecord *out) override
    {
        auto found = records.find(id);
        if (found == records.end() || !out) return 2;
        *out = found->second;
        return 0;
    }
    std::map<uint32_t, quorsdk::AnchorRecord> records;
};

class AnchorBook : public view_test::Book {
public:
    // One object, two pointers: content owns it through the shared pointer, while anchors keeps
    // the derived type so a test can fill the map. The raw pointer is good only as long as content
    // still holds that object.
    AnchorBook() { content = SharedPtr<view_test::Content>(anchors = new AnchorContent); }
    AnchorContent *anchors;
};

// A view that records where it is sent and the image viewers it is asked to open.
class RecordingView : public quor::DocRenderImpl {
public:
    using DocRenderImpl::DocRenderImpl;
    // Notes the target and claims success without calling the base class, so the view does not
    // really move.
    bool goToPosition(const quorsdk::Position &position) override
    {
        wentTo.push_back(position.elementId);
        return true;
    }
    // Stores the id and name as one string, such as "77 figure". The null check matters because
    // appending a null char pointer to a std::string is undefined.
    bool openImageViewer(int32_t contentId, const quor::Rectangle *, const char *resourceName) override
    {
        viewers.push_back(std::to_string(contentId) + " " + (resourceName ? resourceName : "(null)"));
        return true;
    }
    std::vector<uint32_t> wentTo;
    std::vector<std::string> viewers;
};

// A frame of a natural size of 200 x 100.
class NaturalFrame : public quor::FixedFrameContent {
public:
    using FixedFrameContent::FixedFrameContent;
    bool loadResource() override
    {
        m_intrinsicWidth = PropertyValue::fromDouble(200, sym::kUnitNone);
        m_intrinsicHeight = PropertyValue::fromDouble(100, sym::kUnitNone);
        return true;
    }
};

class FrameLinkTest : public view_test::ViewTest {
protected:
    // Order counts here: the anchor book replaces the default one before open() runs, and the view
    // comes after it because its constructor arguments dereference the document.
    void SetUp() override
    {
        ViewTest::SetUp();
        anchorBook = SharedPtr<AnchorBook>(new AnchorBook);
        book = anchorBook;
        open();
        view = new RecordingView(view_test::validSettings(), *document, document->getReadingOrder());
        views.emplace_back(view);
        page = std::shared_ptr<quor::RenderDocPage>(TreeBuilder::add<quor::RenderDocPage>(nullptr));
        page->setContentSize(400, 600);
        page->setBook(book.get());
        set = std::make_shared<quor::PageStateSet>();
        set->setPage(page, quor::PageStateSet::StateKey());
        // Joins the page's state set to the recording view, so that a hit on the page's content
        // can end in goToPosition() or openImageViewer().
        set->setOwner(view->asOwner());
    }
    // The page was given a raw book pointer and the set has the view as its owner, so both are
    // released before the base fixture takes its own objects down.
    void TearDown() override
    {
        page.reset();
        set.reset();
        ViewTest::TearDown();
    }
    static quor::HitRequest at(int32_t kind, float x, float y)
    {
        quor::HitRequest request;
        request.kind = kind;
        request.positional = true;
        request.point.x = x;
        request.point.y = y;
        return request;
    }

    SharedPtr<AnchorBook> anchorBook;
    RecordingView *view = nullptr;
    std::shared_ptr<quor::RenderDocPage> page;
    std::shared_ptr<quor::PageStateSet> set;
};

// Follows the whole chain: the region's link_to symbol 700 is looked up in the book's anchors, the
// record found there names element 42, and the view is sent to it.
TEST_F(FrameLinkTest, ALinkedRegionIsFollowedOncePerTap)
{
    quorsdk::AnchorRecord record;
    record.position.elementId = 42;
    anchorBook->anchors->records[700] = record;
    quor::Container *fixed = TreeBuilder::add<quor::Container>(page.get(), {{sym::kSym_layout, TreeBuilder::symbol(sym::kSym_fixed)}});
    fixed->setContentSize(400, 600);
    // Grow 2 caps the fit box at 400 x 200, so both ratios are 2 and the scale is exact.
    NaturalFrame *frame = TreeBuilder::add<NaturalFrame>(fixed, {{sym::kSym_max_auto_grow, PropertyValue::fromDouble(2, 0)}});
    frame->layout(400, 600, nullptr, nullptr);  // scale 2
    // The list is made with one default anchor, which is filled in through the reference before
    // the frame receives the list.
    auto anchors = std::make_shared<quor::FrameAnchorList>(1);
    quor::FrameAnchor &anchor = (*anchors)[0];
    anchor.properties = quorsdk::__PropertyList::create(nullptr);
    anchor.properties->setProperty(sym::kSym_link_to, TreeBuilder::symbol(700), false);
    anchor.start.kind = anchor.end.kind = quorsdk::PositionValue::kPair;
    // Shifting by 16 writes whole numbers in 16.16 fixed point: start (10, 10), size 20 x 20.
    // Doubled, that is x 20 plus 40, ending at 60.
    anchor.start.tagged.setWords(10u << 16, 10u << 16);
    anchor.end.tagged.setWords(20u << 16, 20u << 16);
    frame->setAnchorList(anchors);

    // The region covers 20..60 at scale 2.
    const struct {
        // The second field is a running total, since the same view serves the whole loop. It goes
        // from 0 to 1 at the click and must not rise for the double click or the hold that follow.
        int32_t kind;
        size_t followed;
    } events[] = {{quor::kEventTouch, 0}, {quor::kEventClick, 1}, {quor::kEventDoubleClick, 1}, {quor::kEventHold, 1}};
    for (const auto &e : events) {
        SCOPED_TRACE(e.kind);
        quor::HitRequest request = at(e.kind, 30, 30);
        frame->hitTestContent(request);
        EXPECT_EQ(view->wentTo.size(), e.followed);
    }
    // A second click follows the link again, so the region is not used up by the first; the list
    // then holds 42 twice.
    quor::HitRequest tap = at(quor::kEventClick, 30, 30);
    EXPECT_TRUE(frame->hitTestContent(tap));
    EXPECT_EQ(view->wentTo, (std::vector<uint32_t>{42, 42}));
    // Outside the region nothing is followed.
    quor::HitRequest outside = at(quor::kEventClick, 70, 30);
    // Only x misses: 70 is past the right edge at 60, while y 30 is within the region.
    EXPECT_FALSE(frame->hitTestContent(outside));
    EXPECT_EQ(view->wentTo.size(), 2u);
}

TEST_F(FrameLinkTest, ADoubleTapOnAnImageOfAReflowableBookOpensTheViewer)
{
    int32_t name = 0;
    // Registers the name in the book's string table and receives its id, 6 being the length of
    // "figure". The image below refers to its resource through that id.
    book->strings->getId(name, "figure", 6, true);
    page->setSection(std::make_shared<quor::__RenderDocSection>(document, std::make_shared<quor::Settings>(),
                                                                SharedPtr<quorsdk::IDocSection>(), 1));
    quor::ImageContent *image = TreeBuilder::add<quor::ImageContent>(
        page.get(), {{sym::kSym_resource_name, PropertyValue::initSymbol(static_cast<sym::SymbolID>(name))},
                     {sym::kSym_fixed_width, PropertyValue::fromDouble(100, 0)},
                     {sym::kSym_fixed_height, PropertyValue::fromDouble(50, 0)}});
    // This id comes back as the first part of the recorded viewer request.
    image->setId(77);
    image->layout(400, 600, nullptr, nullptr);
    quor::HitRequest click = at(quor::kEventClick, 10, 10);
    image->hitTestContent(click);
    // Checked before the double tap is sent, so a viewer opened by the single click cannot be
    // mistaken for the expected one.
    EXPECT_TRUE(view->viewers.empty());
    quor::HitRequest doubleTap = at(quor::kEventDoubleClick, 10, 10);
    EXPECT_TRUE(image->hitTestContent(doubleTap));
    // Exactly one request is expected, carrying the resource name as text although the property
    // holds a symbol.
    EXPECT_EQ(view->viewers, std::vector<std::string>{"77 figure"});
}

}  // namespace
