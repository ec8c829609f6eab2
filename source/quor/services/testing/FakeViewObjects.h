// gmock fakes of the objects a document view makes through the services: graphics
// contexts and canvases, selection handlers (also as transient highlighters), the selection
// gesture handler and the annotation interface.
#ifndef QUOR_SERVICES_TESTING_FAKEVIEWOBJECTS_H
#define QUOR_SERVICES_TESTING_FAKEVIEWOBJECTS_H

#include <vector>

#include <gmock/gmock.h>

#include "services/Canvas.h"
#include "services/Interaction.h"

namespace quor {
namespace testing {

// Stands in for the objects a document view draws on and sends input to. FakeCanvas does its
// recording by hand: frame counts, resets, moves and scales go into public fields that a test
// reads afterwards, and it shares ownership of the context it reports. The selection, gesture and
// annotation fakes are gmock classes instead, so a test sets their answers and expectations before
// the code under test runs. Their constructors and destructors are only declared here, and the
// NiceMock and StrictMock wrappers at the end are declared extern, which keeps that code out of
// each test that includes them.
class FakeGC : public AbstractGC {
public:
    explicit FakeGC(int32_t type = 1) : m_type(type) {}
    int32_t getType() const override { return m_type; }

private:
    int32_t m_type;
};

// Records its passes; begin and end are counted so a test sees every pass closed.
class FakeCanvas : public __AbstractCanvas {
public:
    // The default argument is evaluated on each call, so every canvas built without a context gets
    // a FakeGC of its own, of type 1. Pass one in when a test needs two canvases on the same
    // context.
    explicit FakeCanvas(std::shared_ptr<AbstractGC> gc = std::make_shared<FakeGC>(), int32_t width = 600,
                        int32_t height = 800)
        : m_gc(std::move(gc)), m_width(width), m_height(height)
    {
    }
    ~FakeCanvas() override;
    std::shared_ptr<AbstractGC> getGraphicsContext() const override { return m_gc; }
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    // Unlike its neighbours this goes through gmock: without an action set by the test it records
    // nothing in the fields below and returns 0.
    MOCK_METHOD(int32_t, setImageQuality, (int32_t), (override));
    // A pass's begin and end save and restore the frame.
    void saveFrame() override { ++begins; }
    // Counts without looking at begins, so equal totals show that the frames balance, not that
    // each restore came after its save.
    void restoreFrame() override { ++ends; }
    void resetCachedState(int32_t level) override { resets.push_back(level); }
    // Moves and scales in call order: {dx, dy} for a move, {sx, sy} for a scale.
    void translate(float dx, float dy) override { moves.push_back({dx, dy}); }
    void scale(float sx, float sy) override { scales.push_back({sx, sy}); }

    // Nothing here sets the counts or lists back, so a canvas used for two passes holds the sum of
    // both.
    int begins = 0;
    int ends = 0;
    std::vector<int32_t> resets;
    // Moves and scales are kept apart, so their order relative to each other is lost: translate(1,
    // 2), scale(3, 3), translate(4, 5) leaves moves {1, 2}, {4, 5} and scales {3, 3}.
    std::vector<std::vector<float>> moves;
    std::vector<std::vector<float>> scales;

private:
    std::shared_ptr<AbstractGC> m_gc;
    int32_t m_width;
    int32_t m_height;
};

class FakeSelectionHandler : public SelectionHandler {
public:
    FakeSelectionHandler();
    ~FakeSelectionHandler() override;
    MOCK_METHOD(void, setCanvas, (const std::shared_ptr<__AbstractCanvas> &), (override));
    MOCK_METHOD(void, dropGraphics, (), (override));
    MOCK_METHOD(void, draw, (), (override));
    MOCK_METHOD(bool, hasSelection, (), (override));
    MOCK_METHOD(bool, isActive, (), (override));
    MOCK_METHOD(bool, needsRedraw, (), (override));
    // Like the other mocked methods that return a number or bool, this gives 0 or false until a
    // test sets an action.
    MOCK_METHOD(int32_t, getState, (), (override));
    MOCK_METHOD(void, refreshSelection, (), (override));
    MOCK_METHOD(void, setAnnotationUI, (const std::shared_ptr<AnnotationUI> &), (override));
    MOCK_METHOD(void, reapplySelection, (), (override));
    MOCK_METHOD(bool, isSelecting, (), (override));
    MOCK_METHOD(int32_t, startSelection, (float, float), (override));
    MOCK_METHOD(void, extendSelection, (float, float), (override));
    MOCK_METHOD(int32_t, clearSelection, (), (override));
    MOCK_METHOD(void, finishSelection, (), (override));
    MOCK_METHOD(int32_t, moveHandle, (float, float), (override));
    MOCK_METHOD(bool, grabHandle, (float, float), (override));
    // Selection state.
    MOCK_METHOD(const char *, getSelectedText, (), (override));
    // Answers through its pointers. The gmock default writes nothing, so the caller's positions
    // keep their earlier values unless the test's action fills them.
    MOCK_METHOD(void, getSelectionRange, (quorsdk::Position *, quorsdk::Position *), (override));
    // The default returns 0 and leaves the pointer unwritten. An action that returns another value
    // must also set the pointer, to an array that outlives its use.
    MOCK_METHOD(uint32_t, getSelectionRects, (const Rectangle **), (override));
    MOCK_METHOD(void, getStateFlags, (uint8_t *), (override));
    MOCK_METHOD(bool, isImageSelection, (), (override));
    MOCK_METHOD(bool, isRegionSelection, (), (override));
    // Selection requests.
    MOCK_METHOD(int32_t, setSelection, (const quorsdk::Position &, const quorsdk::Position &), (override));
    MOCK_METHOD(int32_t, setSelectionListener, (ISelectionListener *), (override));
    MOCK_METHOD(void, setSelectionStyle, (HandleStyle, LoupeStyle, uint32_t), (override));
    MOCK_METHOD(void, setUnderlineSelectionStyle, (HandleStyle, LoupeStyle, uint32_t, float), (override));
    MOCK_METHOD(void, setSquircleSelectionStyle, (HandleStyle, LoupeStyle, uint32_t, float), (override));
    // Transient highlights.
    MOCK_METHOD(void, setHighlightStyle, (const quorsdk::__PropertyList &), (override));
    MOCK_METHOD(void, setUnderlineStyle, (const quorsdk::__PropertyList &), (override));
    MOCK_METHOD(void, setSquircleStyle, (const quorsdk::__PropertyList &), (override));
    MOCK_METHOD(void, setHighlightRanges, (const quorsdk::__PositionSet &), (override));
    MOCK_METHOD(int32_t, clearHighlights, (), (override));
};

class FakeSelectionGestureHandler : public SelectionGestureHandler {
public:
    FakeSelectionGestureHandler();
    ~FakeSelectionGestureHandler() override;
    MOCK_METHOD(int32_t, tick, (int32_t), (override));
    MOCK_METHOD(bool, handleEvent, (const ReaderEvent &, const Settings &), (override));
};

class FakeAnnotationUI : public AnnotationUI {
public:
    FakeAnnotationUI();
    ~FakeAnnotationUI() override;
    MOCK_METHOD(bool, isVisible, (), (override));
    MOCK_METHOD(bool, click, (float, float, float), (override));
    MOCK_METHOD(void, draw, (int32_t, __AbstractCanvas *), (override));
    MOCK_METHOD(void, bindView, (DocRenderImpl *), (override));
};

}  // namespace testing
}  // namespace quor

// Compiled once, in FakeObjects.cpp.
extern template class ::testing::NiceMock<quor::testing::FakeSelectionHandler>;
// An extern declaration stops the including file from instantiating the class, so each one listed
// needs its matching explicit instantiation or the link fails. The leading :: matters, since quor
// has a testing namespace too.
extern template class ::testing::StrictMock<quor::testing::FakeSelectionHandler>;
extern template class ::testing::NiceMock<quor::testing::FakeSelectionGestureHandler>;
extern template class ::testing::StrictMock<quor::testing::FakeSelectionGestureHandler>;
extern template class ::testing::NiceMock<quor::testing::FakeAnnotationUI>;
extern template class ::testing::StrictMock<quor::testing::FakeAnnotationUI>;

#endif
