// The utility library's reference-counted pointer: the same boost::shared_ptr wrapper as the
// SDK's, so objects pass between the two without conversion.
#ifndef IONSDKUTILS_UTILSHAREDPTR_H
#define IONSDKUTILS_UTILSHAREDPTR_H

#include "SharedPtr.h"

namespace memoryutil {

template <class T>
using SharedPtr = quorsdk::SharedPtr<T>;

}  // namespace memoryutil

#endif
