// gmock fake of what the view's events and queries ask of the page on screen, and a pan
// and zoom handler double.
#ifndef QUOR_SERVICES_TESTING_FAKEPAGEEVENTS_H
#define QUOR_SERVICES_TESTING_FAKEPAGEEVENTS_H

#include <gmock/gmock.h>

#include "interface/DocumentRender.h"
#include "interface/ReaderEvent.h"
#include "services/PageEvents.h"

namespace quor {
namespace testing {

// Stands in for the page when view events are tested: a test scripts zoom state, hit results and
// lookups, then checks what was asked. The two fakes meet in getPanZoomHandler, which yields an
// empty pointer until a test makes it return a FakePanZoomHandler. Several answers pair a return
// value with an output argument, and an action must set both.
class FakePageEventServices : public PageEventServices {
public:
    FakePageEventServices();
    ~FakePageEventServices() override;
    MOCK_METHOD(bool, isZoomed, (RenderDocPage &), (override));
    MOCK_METHOD(std::shared_ptr<PanZoomHandler>, getPanZoomHandler, (RenderDocPage &), (override));
    MOCK_METHOD(int32_t, getZoomGesture, (RenderDocPage &, const ReaderEvent &), (override));
    // The output is a bare pointer with no length; SetArrayArgument<1> can fill several values,
    // provided the caller's buffer holds them.
    MOCK_METHOD(bool, getViewport, (RenderDocPage &, int32_t *), (override));
    MOCK_METHOD(ResultCode, getPositionAt, (RenderDocPage &, float, float, int32_t, quorsdk::Position &), (override));
    MOCK_METHOD(Container *, findContent, (RenderDocPage &, int32_t), (override));
    MOCK_METHOD(bool, getImageResourceName, (Container &, std::string &), (override));
    MOCK_METHOD(Rectangle, getBorderBounds, (Container &), (override));
    MOCK_METHOD(bool, findZoomTargetAt, (RenderDocPage &, float, float, int32_t *), (override));
    MOCK_METHOD(std::shared_ptr<DecorationInfoMap>, getDecorationMap, (RenderDocPage &), (override));
    MOCK_METHOD(std::shared_ptr<PageResource>, getPageResource, (RenderDocPage &), (override));
    MOCK_METHOD(bool, handlePageEvent, (RenderDocPage &, const ReaderEvent &, uint8_t &), (override));
};

// Keeps no zoom level: after zoomTo(2.0), getZoom still returns 0.0 unless stubbed, and
// isZoomedOrPanned stays false.
class FakePanZoomHandler : public PanZoomHandler {
public:
    FakePanZoomHandler();
    ~FakePanZoomHandler() override;
    MOCK_METHOD(void, setMaxZoom, (double), (override));
    MOCK_METHOD(void, zoomTo, (double), (override));
    MOCK_METHOD(double, getZoom, (), (override));
    MOCK_METHOD(bool, isZoomedOrPanned, (), (override));
};

}  // namespace testing
}  // namespace quor

// Compiled once, in FakeObjects.cpp.
extern template class ::testing::NiceMock<quor::testing::FakePageEventServices>;
extern template class ::testing::StrictMock<quor::testing::FakePageEventServices>;
// Covers the nice and strict wrappers only; NaggyMock is instantiated wherever a test uses it.
extern template class ::testing::NiceMock<quor::testing::FakePanZoomHandler>;
extern template class ::testing::StrictMock<quor::testing::FakePanZoomHandler>;

#endif
