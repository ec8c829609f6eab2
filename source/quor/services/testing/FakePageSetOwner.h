// A gmock double of the view that owns page state sets and the section page cache.
#ifndef QUOR_SERVICES_TESTING_FAKEPAGESETOWNER_H
#define QUOR_SERVICES_TESTING_FAKEPAGESETOWNER_H

#include <gmock/gmock.h>

#include "render/container/ScrollReports.h"
#include "render/structure/PageSetOwner.h"

namespace quor {
namespace testing {

// The constructor and destructor are only declared here, so the set-up and tear-down of the mocked
// methods is compiled once and not in each test that includes the header. Where neither a test nor
// the fake gives a method an action, gmock answers with 0, false, a null pointer or an empty
// shared_ptr.
class FakePageSetOwner : public PageSetOwner {
public:
    FakePageSetOwner();
    ~FakePageSetOwner() override;
    MOCK_METHOD(std::shared_ptr<Settings>, getSharedSettings, (), (override));
    MOCK_METHOD(__AbstractCanvas *, getCanvas, (), (override));
    MOCK_METHOD(int32_t, getGraphicsContextKind, (), (override));
    MOCK_METHOD(Preloader::AsyncLoader *, getPreloader, (), (override));
    MOCK_METHOD(Document *, getDocument, (), (override));
    MOCK_METHOD(std::shared_ptr<SectionPageCache>, getPageCache, (), (override));
    MOCK_METHOD(void, collectResults, (), (override));
    MOCK_METHOD(void, collectZoomStates, (), (override));
    MOCK_METHOD(void, requestLayoutPages, (const std::shared_ptr<PageStateSet> &), (override));
    MOCK_METHOD(bool, isZoomedNavigation, (), (override));
    MOCK_METHOD(int32_t, getSectionIndex, (int32_t), (override));
    // The built-in answer is 0 whichever way the flag points, so a test that walks from section to
    // section has to give an answer for each step it takes.
    MOCK_METHOD(int32_t, getAdjacentSectionId, (int32_t, bool), (override));
    MOCK_METHOD(int32_t, getSectionCount, (), (override));
    MOCK_METHOD(int32_t, getCurrentSectionId, (), (override));
    MOCK_METHOD(ScrollReports *, getScrollReports, (), (override));
};

}  // namespace testing
}  // namespace quor

// Compiled once, in FakeObjects.cpp.
extern template class ::testing::NiceMock<quor::testing::FakePageSetOwner>;
extern template class ::testing::StrictMock<quor::testing::FakePageSetOwner>;

#endif
