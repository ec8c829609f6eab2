// A page state set that records the layout-pending marks its work items set and clear.
#ifndef QUOR_RENDER_RESOURCE_TESTS_MARKEDSET_H
#define QUOR_RENDER_RESOURCE_TESTS_MARKEDSET_H

#include <gmock/gmock.h>

#include "render/structure/PageStateSet.h"

namespace quor {
namespace testing {

class MarkedSet : public PageStateSet {
public:
    MOCK_METHOD(bool, setLayoutPending, (const StateKey &, bool), (override));
};

}  // namespace testing
}  // namespace quor

#endif
