// The frame size an image viewer reports for its content.
#ifndef QUOR_INTERACTION_IMAGEVIEWERFRAME_H
#define QUOR_INTERACTION_IMAGEVIEWERFRAME_H

#include <utility>

namespace quor {

class FixedFrameContent;

// (width, height) from the content's stored natural size: each value as an integer (a
// number truncated), 0 when unset. Fills out and returns it.
std::pair<float, float> &imageViewerFrameSize(std::pair<float, float> &out, const FixedFrameContent &content);

}  // namespace quor

#endif
