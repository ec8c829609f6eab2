/*
 * Checks the traffic between the framework's selection interface and the renderer in both
 * directions. Ranges, styles and shape queries go in through the manager and its handlers and must
 * arrive converted; state and events come back through the state and listener adapters. The
 * fixture joins a scripted view, a mocked renderer handler and a small text book, which translates
 * between position ids and offsets in elements. The default handler drives the renderer's own
 * selection, while each transient handler draws through a separate highlighter that the view hands
 * out.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <boost/make_shared.hpp>

#include "LogCapture.h"
#include "PositionQuor.h"
#include "PropertyList.h"
#include "QuorDocumentRenderAdapter.h"
#include "ScriptedRenderView.h"
#include "SelectionAdaptersQuor.h"
#include "SelectionManagerQuor.h"
#include "TextBook.h"
#include "TransientSelectionHandlerQuor.h"
#include "services/testing/FakeViewObjects.h"

using Vesk::Core::SelectionHandler;
using Vesk::Core::SelectionListener;
using Vesk::Core::SelectionState;
using Vesk::Plugin::PositionQuor;
using Vesk::Plugin::QuorDocumentRenderAdapter;
using Vesk::Plugin::SelectionHandlerQuor;
using Vesk::Plugin::SelectionManagerQuor;
using Vesk::Plugin::SelectionStateAdapterQuor;
using Vesk::Plugin::TransientSelectionHandlerQuor;
using Vesk::Types::Color;
using Vesk::Types::PositionRange;
using Vesk::Types::Rect25D;
using testing::_;
using testing::Invoke;
using testing::NiceMock;
using testing::Return;

namespace {

// A nice mock accepts calls that nobody expected, so a test states only the calls it cares about.
// A call that must not happen therefore needs an explicit Times(0).
typedef NiceMock<quor::testing::FakeSelectionHandler> RendererHandler;

// The scripted view with answering shape queries and transient highlighters.
class SelectionView : public quor_adapter_test::ScriptedRenderView {
public:
    // The answer to all shape queries. It starts as a refusal, so a test has to set it to success
    // before any position comes back.
    quor::ResultCode shapeResult = quor::kResultNegative;
    quorsdk::Position shapeStart;
    quorsdk::Position shapeEnd;
    std::vector<quor::Rectangle> shapes;
    std::vector<float> radii;
    // Handed out in turn; none left: refused.
    std::vector<quor::ISelectionHandler *> highlighters;
    // Refuses while still writing the next highlighter out.
    bool refuseHighlighters = false;

    // This query and the next two share one answer, so the view records the shape but not which of
    // the three was asked.
    quor::ResultCode getPositionRangeFromOval(const quor::Rectangle &shape, quorsdk::Position *start,
                                              quorsdk::Position *end) override
    {
        return answer(shape, start, end);
    }
    quor::ResultCode getPositionRangeFromLine(const quor::Rectangle &shape, quorsdk::Position *start,
                                              quorsdk::Position *end) override
    {
        return answer(shape, start, end);
    }
    quor::ResultCode getPositionRangeFromBoundingBox(const quor::Rectangle &shape, quorsdk::Position *start,
                                                     quorsdk::Position *end) override
    {
        return answer(shape, start, end);
    }
    quor::ResultCode getClosestElementPositionRange(float x, float y, const float *radius, quorsdk::Position *start,
                                                    quorsdk::Position *end) override
    {
        // A missing radius is noted as -1, which keeps it apart from a distance that was passed.
        radii.push_back(radius ? *radius : -1.0f);
        // The point is recorded as a rectangle without extent, so the tests read it from the same
        // list as the other shapes.
        return answer(quor::Rectangle(x, y, 0, 0), start, end);
    }
    quor::ResultCode createTransientHighlighter(quor::ISelectionHandler **out) override
    {
        // Each highlighter is handed out once, in list order, which lets a test know which handler
        // got which one.
        if (m_handedOut >= highlighters.size()) return quor::kResultNegative;
        *out = highlighters[m_handedOut++];
        // By now the pointer is written and the entry used up, so a failure here imitates a view
        // that refuses and still leaves something in the output.
        return refuseHighlighters ? quor::kResultFailure : quor::kResultSuccess;
    }

private:
    quor::ResultCode answer(const quor::Rectangle &shape, quorsdk::Position *start, quorsdk::Position *end)
    {
        // Recorded before the result is looked at, so refused queries show up too.
        shapes.push_back(shape);
        // On a refusal the caller's positions stay untouched, so whatever it reports then cannot
        // have come from here.
        if (shapeResult == quor::kResultSuccess) {
            *start = shapeStart;
            *end = shapeEnd;
        }
        return shapeResult;
    }
    size_t m_handedOut = 0;
};

// Builds the renderer's form of a position: an element and a word offset within it.
quorsdk::Position offsetIn(uint32_t element, uint32_t offset)
{
    quorsdk::Position p;
    p.elementId = element;
    p.value.tagged.setWord(offset);
    return p;
}

uint32_t wordOf(const quorsdk::PositionValue &value)
{
    // Starts at a number that no test expects, so a value without a word shows up as a mismatch.
    uint32_t word = 0xFFFFFFFFu;
    quorsdk::valueWord(value, word);
    return word;
}

// Every span as (element, first offset, extent).
typedef std::tuple<uint32_t, uint32_t, uint32_t> Span;
// Flattens a position set into plain numbers, in the set's own order, so that it can be compared
// with a written list after the renderer call has ended.
std::vector<Span> spansOf(const quorsdk::__PositionSet &set)
{
    std::vector<Span> out;
    for (const auto &entry : set)
        out.emplace_back(entry.first, wordOf(entry.second.start.value), wordOf(entry.second.extent));
    return out;
}

// Every local property as (symbol, type, payload), ordered by symbol.
typedef std::tuple<uint32_t, uint32_t, int32_t> Property;
std::vector<Property> propertiesOf(const quorsdk::__PropertyList &list)
{
    std::vector<Property> out;
    for (const auto &entry : list.properties)
        out.emplace_back(entry.first, entry.second.getType(), entry.second.getPayload());
    // Sorted so that the comparison does not depend on the order in which the list stores its
    // properties. A parent list is not followed.
    std::sort(out.begin(), out.end());
    return out;
}

// Notes the events in the order they arrive and keeps the last state, so a test can question that
// state after the callback has returned.
class RecordingListener : public SelectionListener {
public:
    void onSelectionStart(boost::shared_ptr<SelectionState> state) override { record("start", state); }
    void onSelectionChange(boost::shared_ptr<SelectionState> state) override { record("change", state); }
    void onSelectionEnd(boost::shared_ptr<SelectionState> state) override { record("end", state); }

    std::vector<std::string> calls;
    boost::shared_ptr<SelectionState> lastState;

private:
    void record(const char *what, boost::shared_ptr<SelectionState> state)
    {
        calls.push_back(what);
        lastState = state;
    }
};

// Opaque ARGB 0x80112233.
const Color kColour(static_cast<unsigned char>(0x11), static_cast<unsigned char>(0x22),
                    static_cast<unsigned char>(0x33), static_cast<unsigned char>(0x80));
// The same colour as one number. The channels go in as 0x11, 0x22, 0x33 and 0x80, and the last of
// them, alpha, becomes the top byte.
const uint32_t kArgb = 0x80112233u;

// Elements 10, 11 and 12 hold position ids 0-6, 7-9 and 10-11 of the text book.
class SelectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_text.open());
        std::unique_ptr<SelectionView> view(new SelectionView);
        // The address is kept before the view is moved into the adapter. From then on the adapter
        // owns the view, and m_view is valid only as long as m_adapter is.
        m_view = view.get();
        m_view->book = m_text.book;
        m_adapter.reset(new QuorDocumentRenderAdapter(std::move(view)));
        m_manager.reset(new SelectionManagerQuor(m_adapter.get(), &m_renderer, m_text.book));
    }

    // The framework position of a position id.
    Vesk::Types::Position pid(int64_t id) { return PositionQuor(id, *m_text.book, 0, 0); }
    // Both ends belong to the range: span(0, 2) covers the three ids 0, 1 and 2.
    PositionRange span(int64_t from, int64_t to) { return PositionRange(pid(from), pid(to)); }

    // Members are destroyed from the bottom up, so the manager goes before the adapter, the
    // renderer mock and the book that it was given.
    quorsdk_test::LogCapture m_log;
    quor_adapter_test::TextBook m_text{"folimor-adapter-selection"};
    RendererHandler m_renderer;
    SelectionView *m_view = nullptr;
    std::unique_ptr<QuorDocumentRenderAdapter> m_adapter;
    std::unique_ptr<SelectionManagerQuor> m_manager;
};

TEST_F(SelectionTest, OnlyASingleRangeReachesTheRenderersSelection)
{
    boost::shared_ptr<SelectionHandler> handler = m_manager->getDefaultSelectionHandler();
    ASSERT_TRUE(handler);
    // Asking again gives the same handler, unlike createSelectionHandler, which makes a new one
    // each time.
    EXPECT_EQ(handler, m_manager->getDefaultSelectionHandler());

    // Neither an empty list nor one of two ranges may touch the renderer's selection, not even
    // with its first range.
    EXPECT_CALL(m_renderer, setSelection(_, _)).Times(0);
    handler->setSelectionRanges({});
    handler->setSelectionRanges({span(0, 2), span(7, 8)});
    // Settles the ban at this point and removes it, so the call expected next is judged on its
    // own.
    testing::Mock::VerifyAndClearExpectations(&m_renderer);

    quorsdk::Position start, end;
    EXPECT_CALL(m_renderer, setSelection(_, _))
        .WillOnce(Invoke([&](const quorsdk::Position &s, const quorsdk::Position &e) {
            start = s;
            end = e;
            return quor::kResultNegative;  // not looked at
        }));
    handler->setSelectionRanges({span(2, 8)});
    // Id 2 is offset 2 of element 10. Element 11 begins at id 7, so id 8 is its offset 1.
    EXPECT_EQ(start, offsetIn(10, 2));
    EXPECT_EQ(end, offsetIn(11, 1));
}

TEST_F(SelectionTest, StylesReachTheRendererConvertedWithTheColourAsArgb)
{
    struct Case {
        int handle, loupe;
        quor::HandleStyle quorHandle;
        quor::LoupeStyle quorLoupe;
    };
    // The numbers do not carry over as they are: loupe styles 0, 1 and 2 become 2, 0 and 1. Values
    // outside the known ones fall back, as handle 5 or -1 does to kHandleStyle1 and loupe 7 to
    // kLoupeStyle2.
    const Case cases[] = {{0, 0, quor::kHandleStyle0, quor::kLoupeStyle2},
                          {1, 1, quor::kHandleStyle1, quor::kLoupeStyle0},
                          {5, 2, quor::kHandleStyle1, quor::kLoupeStyle1},
                          {-1, 7, quor::kHandleStyle1, quor::kLoupeStyle2}};
    boost::shared_ptr<SelectionHandler> handler = m_manager->getDefaultSelectionHandler();
    for (const Case &c : cases) {
        auto handle = static_cast<SelectionHandler::eHandleStyle>(c.handle);
        auto loupe = static_cast<SelectionHandler::eLoupeStyle>(c.loupe);
        EXPECT_EQ(SelectionHandlerQuor::convertHandleStyleToQuorHandleStyle(handle), c.quorHandle) << c.handle;
        EXPECT_EQ(SelectionHandlerQuor::convertLoupeStyleToQuorLoupeStyle(loupe), c.quorLoupe) << c.loupe;
        EXPECT_CALL(m_renderer, setSelectionStyle(c.quorHandle, c.quorLoupe, kArgb));
        EXPECT_CALL(m_renderer, setUnderlineSelectionStyle(c.quorHandle, c.quorLoupe, kArgb, 1.5f));
        // The weight is passed on unchanged, even when it is negative.
        EXPECT_CALL(m_renderer, setSquircleSelectionStyle(c.quorHandle, c.quorLoupe, kArgb, -2.25f));
        handler->setSelectionStyle(handle, loupe, kColour);
        handler->setUnderlineSelectionStyle(handle, loupe, kColour, 1.5f);
        handler->setSquircleSelectionStyle(handle, loupe, kColour, -2.25f);
        // Checked and cleared in each round, so a call missing for one pair of styles is not
        // covered by a later round.
        testing::Mock::VerifyAndClearExpectations(&m_renderer);
    }
}

TEST_F(SelectionTest, ClearSelectionIsTrueExactlyForSuccess)
{
    // Only 1001 counts as success. Neither 0 nor another non-zero code may be read as true.
    const std::pair<int32_t, bool> cases[] = {{1001, true}, {1002, false}, {1005, false}, {0, false}};
    for (const auto &c : cases) {
        EXPECT_CALL(m_renderer, clearSelection()).WillOnce(Return(c.first));
        EXPECT_EQ(m_manager->getDefaultSelectionHandler()->clearSelection(), c.second) << c.first;
    }
}

TEST_F(SelectionTest, ShapeQueriesPassTheRectangleAndAnswerPositionsOnlyOnSuccess)
{
    m_view->shapeStart = offsetIn(10, 3);
    m_view->shapeEnd = offsetIn(12, 1);
    // x -3 stays negative; a width above 2^31 stays a large positive number.
    const Rect25D rect(-3, 4, 2147483648u + 5u, 7, 99);
    // The three queries have the same signature, so a member pointer lets one loop run the same
    // checks on each.
    typedef PositionRange (SelectionManagerQuor::*Query)(Rect25D const &);
    const Query queries[] = {&SelectionManagerQuor::getPositionRangeFromOval, &SelectionManagerQuor::getPositionRangeFromLine,
                             &SelectionManagerQuor::getPositionRangeFromBoundingBox};
    for (Query query : queries) {
        m_view->shapes.clear();
        m_view->shapeResult = quor::kResultSuccess;
        PositionRange found = (m_manager.get()->*query)(rect);
        ASSERT_EQ(m_view->shapes.size(), 1u);
        EXPECT_EQ(m_view->shapes[0].x, -3.0f);
        EXPECT_EQ(m_view->shapes[0].y, 4.0f);
        // Read as a signed 32-bit number this width would be negative. A float cannot hold
        // 2147483653 exactly, but the literal here is rounded in the same way, so the comparison
        // is exact.
        EXPECT_EQ(m_view->shapes[0].width, 2147483653.0f);
        EXPECT_EQ(m_view->shapes[0].height, 7.0f);
        EXPECT_EQ(found.getStart().getShortPosition(), 3);
        // Element 12 begins at id 10, so its offset 1 is id 11.
        EXPECT_EQ(found.getEnd().getShortPosition(), 11);

        m_view->shapeResult = quor::kResultFailure;
        found = (m_manager.get()->*query)(rect);
        // A refused query gives empty positions and not those of the round before: the short form
        // is -1, and the long form is an empty string that is still there to be read.
        EXPECT_EQ(found.getStart().getShortPosition(), -1);
        EXPECT_EQ(found.getEnd().getShortPosition(), -1);
        ASSERT_TRUE(found.getStart().getLongPosition());
        EXPECT_EQ(*found.getStart().getLongPosition(), "");
    }
}

TEST_F(SelectionTest, ClosestElementPassesTheDistance)
{
    m_view->shapeStart = offsetIn(11, 0);
    m_view->shapeEnd = offsetIn(11, 2);
    m_view->shapeResult = quor::kResultSuccess;
    PositionRange found = m_manager->getClosestElementPositionRange(5.5f, 6.5f, 12.0f);
    // The value 12 proves that the distance was passed along; a null pointer would have been noted
    // as -1.
    ASSERT_EQ(m_view->radii, std::vector<float>{12.0f});
    EXPECT_EQ(m_view->shapes.at(0).x, 5.5f);
    EXPECT_EQ(m_view->shapes.at(0).y, 6.5f);
    // Offsets 0 and 2 of element 11, which begins at id 7, are ids 7 and 9.
    EXPECT_EQ(found.getStart().getShortPosition(), 7);
    EXPECT_EQ(found.getEnd().getShortPosition(), 9);
    m_view->shapeResult = quor::kResultNegative;
    EXPECT_EQ(m_manager->getClosestElementPositionRange(5.5f, 6.5f, 12.0f).getStart().getShortPosition(), -1);
}

// Each part is left out in turn, and create must answer null for it. A state adapter needs only
// the renderer and the book.
TEST_F(SelectionTest, CreateRefusesAMissingPart)
{
    EXPECT_TRUE(SelectionHandlerQuor::create(m_adapter.get(), &m_renderer, m_text.book));
    EXPECT_FALSE(SelectionHandlerQuor::create(m_adapter.get(), &m_renderer, nullptr));
    EXPECT_FALSE(SelectionHandlerQuor::create(m_adapter.get(), nullptr, m_text.book));
    EXPECT_FALSE(SelectionHandlerQuor::create(nullptr, &m_renderer, m_text.book));
    EXPECT_TRUE(SelectionStateAdapterQuor::create(&m_renderer, m_text.book));
    EXPECT_FALSE(SelectionStateAdapterQuor::create(&m_renderer, nullptr));
    EXPECT_FALSE(SelectionStateAdapterQuor::create(nullptr, m_text.book));
}

TEST_F(SelectionTest, ASecondListenerReplacesTheFirstOnlyAfterItIsRegistered)
{
    std::vector<quor::ISelectionListener *> registered;
    auto first = boost::make_shared<RecordingListener>();
    auto second = boost::make_shared<RecordingListener>();
    long firstUsesWhileSecondRegisters = 0;
    EXPECT_CALL(m_renderer, setSelectionListener(_))
        .WillRepeatedly(Invoke([&](quor::ISelectionListener *listener) {
            // One entry means that the second registration is under way and not yet noted. The
            // count is taken at that moment, before setSelectionListener returns.
            if (registered.size() == 1) firstUsesWhileSecondRegisters = first.use_count();
            registered.push_back(listener);
            return quor::kResultSuccess;
        }));
    m_manager->setSelectionListener(first);
    m_manager->setSelectionListener(second);
    ASSERT_EQ(registered.size(), 2u);
    ASSERT_TRUE(registered[0] && registered[1]);
    EXPECT_NE(registered[0], registered[1]);
    // The first adapter still held its listener while the second was registered; now it is gone.
    EXPECT_EQ(firstUsesWhileSecondRegisters, 2);
    EXPECT_EQ(first.use_count(), 1);

    // The test takes the renderer's part here and calls the registered adapter directly.
    registered[1]->onSelectionStart(&m_renderer);
    registered[1]->onSelectionChange(&m_renderer);
    registered[1]->onSelectionEnd(&m_renderer);
    EXPECT_TRUE(first->calls.empty());
    EXPECT_EQ(second->calls, (std::vector<std::string>{"start", "change", "end"}));
    ASSERT_TRUE(second->lastState);
    // Set only after the events have been delivered, so isEmpty must ask the renderer when it is
    // called and cannot answer from a copy made earlier.
    EXPECT_CALL(m_renderer, hasSelection()).WillOnce(Return(true));
    EXPECT_FALSE(second->lastState->isEmpty());

    // A null listener unregisters; the adapter stays until the next listener.
    m_manager->setSelectionListener(boost::shared_ptr<SelectionListener>());
    ASSERT_EQ(registered.size(), 3u);
    EXPECT_EQ(registered[2], nullptr);
    // The test and the adapter, which is no longer registered but not yet released, each hold one
    // reference.
    EXPECT_EQ(second.use_count(), 2);
}

TEST_F(SelectionTest, StateOfARegionAndOfAnImage)
{
    auto state = SelectionStateAdapterQuor::create(&m_renderer, m_text.book);
    ON_CALL(m_renderer, getSelectedText()).WillByDefault(Return("quite some text"));
    ON_CALL(m_renderer, getStateFlags(_)).WillByDefault(Invoke([](uint8_t *out) { *out = 0xFF; }));

    ON_CALL(m_renderer, isRegionSelection()).WillByDefault(Return(true));
    // The renderer has text to offer, but a region selection must report none.
    EXPECT_EQ(*state->getSelectedText(), "");
    // All eight bits are set in the renderer's flags, yet only the lowest three come through: 1 +
    // 2 + 4 = 7.
    EXPECT_EQ(state->getFlags(), 1u | 2u | 4u);

    ON_CALL(m_renderer, isRegionSelection()).WillByDefault(Return(false));
    ON_CALL(m_renderer, isImageSelection()).WillByDefault(Return(true));
    ON_CALL(m_renderer, getStateFlags(_)).WillByDefault(Invoke([](uint8_t *out) { *out = 1; }));
    EXPECT_EQ(*state->getSelectedText(), "quite some text");
    // Flag 1 from the renderer plus 8, which the adapter adds for an image: 1 + 8 = 9.
    EXPECT_EQ(state->getFlags(), 9u);
}

TEST_F(SelectionTest, StateRectanglesAreTruncatedTowardZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first rectangle tests plain truncation: -0.5 becomes 0, 10.9 becomes 10, 3.7 becomes 3
    // and 0.2 becomes 0. The second holds values that no integer conversion in C++ defines.
    const quor::Rectangle rects[] = {{-0.5f, 10.9f, 3.7f, 0.2f}, {nan, -1e10f, -3.0f, 1e10f}};
    EXPECT_CALL(m_renderer, getSelectionRects(_)).WillOnce(Invoke([&](const quor::Rectangle **out) {
        *out = rects;
        return 2u;
    }));
    auto found = SelectionStateAdapterQuor::create(&m_renderer, m_text.book)->getSelectionRects();
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[0], Rect25D(0, 10, 3, 0, 0));
    // Without undefined conversions: NaN as 0, out-of-range values at the limits, negative
    // extents as none.
    EXPECT_EQ((*found)[1], Rect25D(0, std::numeric_limits<int32_t>::min(), 0, 0xFFFFFFFFu, 0));
}

// Nothing is scripted on the renderer here. Text and rectangles must come back as empty objects
// and not as null, and both positions as -1.
TEST_F(SelectionTest, StateWithoutASelection)
{
    auto state = SelectionStateAdapterQuor::create(&m_renderer, m_text.book);
    EXPECT_TRUE(state->isEmpty());
    EXPECT_EQ(*state->getSelectedText(), "");
    ASSERT_TRUE(state->getSelectionRects());
    EXPECT_TRUE(state->getSelectionRects()->empty());
    EXPECT_EQ(state->getFlags(), 0u);
    EXPECT_EQ(state->getStartPosition().getShortPosition(), -1);
    EXPECT_EQ(state->getEndPosition().getShortPosition(), -1);
}

TEST_F(SelectionTest, StateReadsTheRangeAgainForEachEnd)
{
    int reads = 0;
    // Two reads are required, one for each end. Keeping the first answer for the second question
    // would fail the test.
    EXPECT_CALL(m_renderer, getSelectionRange(_, _))
        .Times(2)
        .WillRepeatedly(Invoke([&](quorsdk::Position *start, quorsdk::Position *end) {
            ++reads;
            *start = offsetIn(10, 1);
            *end = offsetIn(12, 0);
        }));
    auto state = SelectionStateAdapterQuor::create(&m_renderer, m_text.book);
    EXPECT_EQ(state->getStartPosition().getShortPosition(), 1);
    EXPECT_EQ(state->getEndPosition().getShortPosition(), 10);
    EXPECT_EQ(reads, 2);
}

// Transient handlers.

class TransientTest : public SelectionTest {
protected:
    void SetUp() override
    {
        // Has to come first, because it creates the view that the next line fills.
        SelectionTest::SetUp();
        // The first transient handler a test creates gets m_first and the second gets m_second; a
        // third would be refused.
        m_view->highlighters = {&m_first, &m_second};
        // The spans are copied out during the call, as the set is only borrowed for its duration.
        // Only m_first is recorded.
        ON_CALL(m_first, setHighlightRanges(_)).WillByDefault(Invoke([this](const quorsdk::__PositionSet &set) {
            m_highlighted.push_back(spansOf(set));
        }));
    }

    // Gives one entry for each call that reached the highlighter, so a caller can tell an empty
    // highlight from no call at all.
    std::vector<std::vector<Span>> highlight(const std::vector<PositionRange> &ranges)
    {
        m_highlighted.clear();
        boost::shared_ptr<SelectionHandler> handler = transient();
        handler->setSelectionRanges(ranges);
        return m_highlighted;
    }
    boost::shared_ptr<SelectionHandler> transient()
    {
        // Created once and then reused. A new handler for each set of ranges would use up the two
        // highlighters.
        if (!m_handler) m_handler = m_manager->createSelectionHandler();
        return m_handler;
    }

    RendererHandler m_first;
    RendererHandler m_second;
    boost::shared_ptr<SelectionHandler> m_handler;
    std::vector<std::vector<Span>> m_highlighted;
};

TEST_F(TransientTest, EveryRangeIsHighlightedAndEachElementRangeOnce)
{
    struct Case {
        const char *name;
        std::vector<PositionRange> ranges;
        std::vector<Span> spans;
    };
    // Extents count both ends. Ids 5 to 8 are offsets 5 and 6 of element 10 and offsets 0 and 1 of
    // element 11; the overlapping range 6 to 7 adds nothing to them. A reversed range is left out
    // without spoiling the ones beside it.
    const Case cases[] = {
        {"three ranges", {span(0, 2), span(7, 8), span(10, 11)}, {Span{10, 0, 3}, Span{11, 0, 2}, Span{12, 0, 2}}},
        {"the same range twice", {span(1, 2), span(1, 2)}, {Span{10, 1, 2}}},
        {"across elements, overlapping", {span(5, 8), span(6, 7)}, {Span{10, 5, 2}, Span{11, 0, 2}}},
        {"none", {}, {}},
        {"reversed", {span(8, 2)}, {}},
        {"reversed beside a good one", {span(8, 2), span(10, 10)}, {Span{12, 0, 1}}},
    };
    for (const Case &c : cases) {
        std::vector<std::vector<Span>> calls = highlight(c.ranges);
        // Exactly one call is made in each case, also when no range is left. The empty set still
        // reaches the highlighter.
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0], c.spans) << c.name;
    }
}

TEST_F(TransientTest, EachHandlerHasAHighlighterOfItsOwn)
{
    // The two highlighters answer differently, so each result below shows which one a handler
    // cleared.
    EXPECT_CALL(m_first, clearHighlights()).WillOnce(Return(1001));
    EXPECT_CALL(m_second, clearHighlights()).WillOnce(Return(1005));
    boost::shared_ptr<SelectionHandler> one = m_manager->createSelectionHandler();
    boost::shared_ptr<SelectionHandler> two = m_manager->createSelectionHandler();
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    EXPECT_NE(one, m_manager->getDefaultSelectionHandler());
    EXPECT_TRUE(one->clearSelection());
    EXPECT_FALSE(two->clearSelection());
}

TEST_F(TransientTest, StylesBecomePropertyListsWhateverTheHandleAndLoupe)
{
    std::vector<std::vector<Property>> highlight, underline, squircle;
    EXPECT_CALL(m_first, setHighlightStyle(_)).Times(2).WillRepeatedly(Invoke([&](const quorsdk::__PropertyList &l) {
        // The list must be complete in itself, because propertiesOf looks only at local
        // properties.
        EXPECT_FALSE(l.parent);
        highlight.push_back(propertiesOf(l));
    }));
    EXPECT_CALL(m_first, setUnderlineStyle(_)).Times(2).WillRepeatedly(Invoke([&](const quorsdk::__PropertyList &l) {
        underline.push_back(propertiesOf(l));
    }));
    EXPECT_CALL(m_first, setSquircleStyle(_)).Times(2).WillRepeatedly(Invoke([&](const quorsdk::__PropertyList &l) {
        squircle.push_back(propertiesOf(l));
    }));
    boost::shared_ptr<SelectionHandler> handler = transient();
    // Two unlike pairs of handle and loupe styles. The lists made for them are compared at the end
    // and must be equal, since neither style has a place in them.
    const std::pair<int, int> styles[] = {{0, 0}, {5, 2}};
    for (const auto &s : styles) {
        auto handle = static_cast<SelectionHandler::eHandleStyle>(s.first);
        auto loupe = static_cast<SelectionHandler::eLoupeStyle>(s.second);
        handler->setSelectionStyle(handle, loupe, kColour);
        handler->setUnderlineSelectionStyle(handle, loupe, kColour, 2.5f);
        handler->setSquircleSelectionStyle(handle, loupe, kColour, 2.5f);
    }
    const int32_t colour = static_cast<int32_t>(kArgb);
    // Encoded by the library itself, so the test compares payloads without depending on how a
    // number is stored.
    const int32_t weight = quorsdk::PropertyValue::setNumber(2.5f, quorsdk::kUnitNone).getPayload();
    ASSERT_EQ(highlight.size(), 2u);
    EXPECT_EQ(highlight[0], (std::vector<Property>{Property{21, 1024, colour}}));
    // Eight properties in all: the colour under symbols 84 to 87 and the weight under 94 to 97.
    // Underline and squircle both use this list, and what sets them apart is the setter that is
    // called.
    const std::vector<Property> border{Property{84, 1024, colour}, Property{85, 1024, colour},
                                       Property{86, 1024, colour}, Property{87, 1024, colour},
                                       Property{94, 256, weight},  Property{95, 256, weight},
                                       Property{96, 256, weight},  Property{97, 256, weight}};
    ASSERT_EQ(underline.size(), 2u);
    EXPECT_EQ(underline[0], border);
    EXPECT_EQ(squircle.at(0), border);
    EXPECT_EQ(highlight[0], highlight[1]);
    EXPECT_EQ(underline[0], underline[1]);
    EXPECT_EQ(squircle.at(0), squircle.at(1));
}

TEST_F(TransientTest, WithoutAHighlighterNothingIsCalled)
{
    // The view refuses, though it wrote a highlighter out: the handler must not use it.
    m_view->refuseHighlighters = true;
    // These bans are needed because the nice mock would let a call through the refused pointer
    // pass in silence.
    EXPECT_CALL(m_first, setHighlightStyle(_)).Times(0);
    EXPECT_CALL(m_first, setUnderlineStyle(_)).Times(0);
    EXPECT_CALL(m_first, setHighlightRanges(_)).Times(0);
    EXPECT_CALL(m_first, clearHighlights()).Times(0);
    boost::shared_ptr<SelectionHandler> handler = m_manager->createSelectionHandler();
    // The manager still returns a handler. Its setters do nothing, and clearSelection answers
    // false.
    ASSERT_TRUE(handler);
    handler->setSelectionStyle(SelectionHandler::eHandleStyleDefault, SelectionHandler::eLoupeStyleDefault, kColour);
    handler->setUnderlineSelectionStyle(SelectionHandler::eHandleStyleDefault, SelectionHandler::eLoupeStyleDefault,
                                        kColour, 1.0f);
    handler->setSelectionRanges({span(0, 2)});
    EXPECT_FALSE(handler->clearSelection());
    // Called directly, create is stricter: a null highlighter or a null book gives no handler at
    // all.
    EXPECT_FALSE(TransientSelectionHandlerQuor::create(m_adapter.get(), nullptr, m_text.book));
    EXPECT_FALSE(TransientSelectionHandlerQuor::create(m_adapter.get(), &m_first, nullptr));
    EXPECT_TRUE(TransientSelectionHandlerQuor::create(m_adapter.get(), &m_first, m_text.book));
}

}  // namespace
