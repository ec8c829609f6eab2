// Base of the GLWorks objects that own a GL or EGL resource: no copies.
#pragma once

#include "GLWorks/Export.h"

namespace GLWorks {

class GLWORKS_API NotCopyable {
protected:
    NotCopyable() = default;
    ~NotCopyable() = default;

public:
    NotCopyable(const NotCopyable &) = delete;
    NotCopyable &operator=(const NotCopyable &) = delete;
};

} // namespace GLWorks
