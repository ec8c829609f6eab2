// The frame size an image viewer reports from its content's natural size values.
#include <gtest/gtest.h>

#include "PropertyValue.h"
#include "interaction/ImageViewerFrame.h"
#include "render/container/FixedFrameContent.h"

namespace {

using quorsdk::PropertyValue;

// Checks how imageViewerFrameSize() turns a content's intrinsic sizes into a pair of whole
// numbers, using a content class that is handed its values directly and loads nothing; its
// constructor takes height first, while the result puts width first.
class Frame : public quor::FixedFrameContent {
public:
    Frame(const PropertyValue &height, const PropertyValue &width)
    {
        m_intrinsicHeight = height;
        m_intrinsicWidth = width;
    }
    bool loadResource() override { return false; }
};

TEST(ImageViewerFrame, ReportsWidthThenHeightAsIntegers)
{
    struct Case {
        PropertyValue height, width;
        float wantWidth, wantHeight;
    } cases[] = {
        {PropertyValue::fromDouble(120.7, quorsdk::kUnitNone), PropertyValue::fromDouble(80.2, quorsdk::kUnitNone), 80,
         120},
        {PropertyValue(), PropertyValue(), 0, 0},
        {PropertyValue::setInteger(33, quorsdk::kUnitNone), PropertyValue(), 0, 33},
        {PropertyValue::fromDouble(-7.9, quorsdk::kUnitNone), PropertyValue::fromDouble(1e12, quorsdk::kUnitNone),
         2147483648.0f, -7},
    };
    // Fractions are cut towards zero, unset values give 0, and 1e12 stops at 2147483647, which a
    // float rounds to 2147483648.
    for (const Case &c : cases) {
        const Frame frame(c.height, c.width);
        // Starting from 5 shows that a 0 was really written.
        std::pair<float, float> out(5, 5);
        EXPECT_EQ(&quor::imageViewerFrameSize(out, frame), &out);
        EXPECT_EQ(out.first, c.wantWidth);
        EXPECT_EQ(out.second, c.wantHeight);
    }
}

}  // namespace
