// The renderer's exception: a source-location text ("interface\Document:71") and a code,
// and the translation of exceptions into result codes at interface operations.
#ifndef QUOR_INTERFACE_QUOREXCEPTION_H
#define QUOR_INTERFACE_QUOREXCEPTION_H

#include <cstdint>
#include <new>
#include <stdexcept>

#include "interface/ResultCode.h"

class QuorException : public std::runtime_error {
public:
    QuorException(const char *location, int32_t code) : std::runtime_error(location), m_code(code) {}
    int32_t getCode() const noexcept { return m_code; }

private:
    int32_t m_code;
};

namespace quor {

// Throws a QuorException with the location and code unless the SDK code is 0.
inline void throwOnError(const char *location, int32_t code)
{
    if (code != 0) throw QuorException(location, code);
}

// Throws a QuorException with the location and code unless the code is 1001.
inline void throwUnlessSuccess(const char *location, ResultCode code)
{
    if (code != kResultSuccess) throw QuorException(location, code);
}

// Runs the body and turns what it throws into a code: a QuorException its code,
// std::invalid_argument 1007, std::bad_alloc 1006, other std::exception 1005. Anything
// else passes through.
template <class Body>
ResultCode translateExceptions(Body &&body)
{
    try {
        return body();
    } catch (const QuorException &e) {
        return e.getCode();
    } catch (const std::invalid_argument &) {
        return kResultInvalidArgument;
    } catch (const std::bad_alloc &) {
        return kResultOutOfMemory;
    } catch (const std::exception &) {
        return kResultFailure;
    }
}

}  // namespace quor

#endif
