// The renderer's result codes. Interface operations answer one of these; the code carried
// by a QuorException may also be a small document SDK code.
#ifndef QUOR_INTERFACE_RESULTCODE_H
#define QUOR_INTERFACE_RESULTCODE_H

#include <cstdint>

namespace quor {

typedef int32_t ResultCode;

enum : ResultCode {
    kResultSuccess = 1001,
    kResultNegative = 1002,           // nothing done, or nothing such exists
    kResultRedraw = 1003,             // succeeded and changed something: draw again
    kResultDeferred = 1004,           // drawn incompletely, resources still loading
    kResultFailure = 1005,            // bad argument or wrong state; any std::exception
    kResultOutOfMemory = 1006,        // std::bad_alloc
    kResultInvalidArgument = 1007,    // std::invalid_argument
    kResultNotSupported = 1009,       // not possible for this book
    kResultNoBook = 1010,
    kResultAlreadyDone = 1011,
    kResultLoadFailure = 1012,        // load failure, or settings rejected
    kResultFontNotFound = 1013,
    kResultFontRegistrationFailed = 1014,
    kResultFontUnavailable = 1015,    // family known, face cannot be loaded
    kResultFontRemovalFailed = 1016,
    kResultNoFallbackFont = 1017,
    kResultSelectionRefused = 1018,   // 1018-1020: refusals of a selection change
    kResultSelectionRefused2 = 1019,
    kResultSelectionRefused3 = 1020,
    kResultNoTarget = 1021,
};

}  // namespace quor

#endif
