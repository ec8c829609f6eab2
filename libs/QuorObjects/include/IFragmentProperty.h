// One property of a stored fragment: a (key, value) pair of texts.
#ifndef QUORSDK_IFRAGMENTPROPERTY_H
#define QUORSDK_IFRAGMENTPROPERTY_H

#include <string>

#include "SDKExport.h"
#include "SDKMemory.h"

namespace quorsdk {

class QUORSDK_API IFragmentProperty {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual const std::string &getKey() const = 0;
    virtual const std::string &getValue() const = 0;
    virtual ~IFragmentProperty();
};

}  // namespace quorsdk

#endif
