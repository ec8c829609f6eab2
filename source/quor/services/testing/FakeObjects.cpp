// The view-object, page-event and page-set fakes' constructors and destructors, compiled once:
// with them out of line a test including the headers does not emit every mocked method again.
#include "services/testing/FakeDocument.h"
#include "services/testing/FakePageEvents.h"
#include "services/testing/FakePageSetOwner.h"
#include "services/testing/FakeViewObjects.h"

namespace quor {
namespace testing {

FakeCanvas::~FakeCanvas() = default;

#define QUOR_FAKE_LIFETIME(T)                                                                                    \
    T::T() = default;                                                                                            \
    T::~T() = default;
QUOR_FAKE_LIFETIME(FakePageEventServices)
QUOR_FAKE_LIFETIME(FakePanZoomHandler)
QUOR_FAKE_LIFETIME(FakePageSetOwner)
QUOR_FAKE_LIFETIME(FakeSelectionHandler)
QUOR_FAKE_LIFETIME(FakeSelectionGestureHandler)
QUOR_FAKE_LIFETIME(FakeAnnotationUI)
QUOR_FAKE_LIFETIME(FakeDocument)
#undef QUOR_FAKE_LIFETIME

}  // namespace testing
}  // namespace quor

#define QUOR_FAKE_MODES(T)                                                                                       \
    template class ::testing::NiceMock<quor::testing::T>;                                                       \
    template class ::testing::StrictMock<quor::testing::T>;
QUOR_FAKE_MODES(FakePageEventServices)
QUOR_FAKE_MODES(FakePanZoomHandler)
QUOR_FAKE_MODES(FakePageSetOwner)
QUOR_FAKE_MODES(FakeSelectionHandler)
QUOR_FAKE_MODES(FakeSelectionGestureHandler)
QUOR_FAKE_MODES(FakeAnnotationUI)
QUOR_FAKE_MODES(FakeDocument)
#undef QUOR_FAKE_MODES
