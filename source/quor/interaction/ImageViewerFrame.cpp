/*
 * Turns the content's stored width and height values into a pair of floats, so that callers need
 * not deal with unset values themselves.
 */
#include "interaction/ImageViewerFrame.h"

#include "render/container/FixedFrameContent.h"

namespace quor {

namespace {
float frameValue(const quorsdk::PropertyValue &value)
{
    return value.isUnset() ? 0.0f : static_cast<float>(value.getInt());
}
}  // namespace

std::pair<float, float> &imageViewerFrameSize(std::pair<float, float> &out, const FixedFrameContent &content)
{
    out.first = frameValue(content.getIntrinsicWidthValue());
    out.second = frameValue(content.getIntrinsicHeightValue());
    return out;
}

}  // namespace quor
