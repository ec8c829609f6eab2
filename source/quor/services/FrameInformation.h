// What a document view's frame hands the pages it steps.
#ifndef QUOR_SERVICES_FRAMEINFORMATION_H
#define QUOR_SERVICES_FRAMEINFORMATION_H

#include <cstdint>

namespace quor {

struct FrameInformation {
    // The view's frame clock in microseconds: the sum of the frame steps it was given.
    int64_t time = 0;
};

}  // namespace quor

#endif
