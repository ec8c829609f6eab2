// The fakes' constructors, destructors and strictness wrappers, compiled once for all tests.
#include "services/testing/FakeServices.h"

#include "graphics/OpenGLGraphics.h"
#include "services/PageEvents.h"

namespace quor {
namespace testing {

// Defines the destructors out of line, one for each name in the header's list, so a fake added to
// that list gets its destructor here. Its constructor still has to be written by hand below.
#define QUOR_FAKE_LIFETIME(T) T::~T() = default;
QUOR_FAKE_SERVICES(QUOR_FAKE_LIFETIME)
#undef QUOR_FAKE_LIFETIME

FakeSdkServices::FakeSdkServices() = default;
FakeContainerServices::FakeContainerServices() = default;
FakeContentServices::FakeContentServices() = default;
FakeFontServices::FakeFontServices() = default;
FakeGraphicsServices::FakeGraphicsServices() = default;
FakeResourceServices::FakeResourceServices() = default;
FakePageServices::FakePageServices() = default;
// These are default actions, not expectations: a test's later ON_CALL or an EXPECT_CALL with its
// own action takes over. Under StrictMock a call without an expectation still fails the test, even
// though a default is set here.
FakeInteractionServices::FakeInteractionServices()
{
    // Makes a new table for each call, so callers do not share entries through the fake.
    ON_CALL(*this, createDecorationTypeTable).WillByDefault([] { return std::make_shared<DecorationTypeTable>(); });
    ON_CALL(*this, buildDecorationMap).WillByDefault([](RenderDocPage &, const quorsdk::Position &,
                                                        const quorsdk::Position &) {
        return std::make_shared<DecorationInfoMap>();
    });
    // Captures this to reach panZoom, which is a member of the same fake and so lives as long as
    // the action does.
    ON_CALL(*this, startPanZoom).WillByDefault([this](PanZoomHandler &handler, double x, double y, double zoom,
                                                      int32_t durationMs) {
        panZoom.start(handler, x, y, zoom, durationMs);
    });
    ON_CALL(*this, slidePanZoom).WillByDefault([this](PanZoomHandler &handler, double velocity,
                                                      const PanZoomSnap &snap) { panZoom.slide(handler, velocity, snap); });
    ON_CALL(*this, snapPanZoom).WillByDefault([this](PanZoomHandler &handler, const PanZoomSnap &snap) {
        panZoom.snap(handler, snap);
    });
    ON_CALL(*this, stepPanZoom).WillByDefault([this](PanZoomHandler &handler, int64_t time) {
        return panZoom.step(handler, time);
    });
    // Goes straight to the handler, so the event itself leaves no entry in panZoom's log.
    ON_CALL(*this, handlePanZoomEvent).WillByDefault([](PanZoomHandler &handler, const HitRequest &event, float x,
                                                        float y) { return handler.handleEvent(event, PointF{x, y}); });
}

}  // namespace testing
}  // namespace quor

// The header undefines its own macro of this name after use, which lets this one turn the same
// list into the instantiations that the extern declarations there refer to.
#define QUOR_FAKE_MODES(T)                                                                                       \
    template class ::testing::NiceMock<quor::testing::T>;                                                       \
    template class ::testing::StrictMock<quor::testing::T>;
QUOR_FAKE_SERVICES(QUOR_FAKE_MODES)
template struct quor::testing::FakeServiceSet<::testing::NiceMock>;
// Both modes are needed here, since the header declares both extern and a test may use either.
template struct quor::testing::FakeServiceSet<::testing::StrictMock>;
