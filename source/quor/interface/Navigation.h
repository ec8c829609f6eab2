// The navigation facet shared by the document view and its page handles: each operation
// but refresh answers whether the target moved.
#ifndef QUOR_INTERFACE_NAVIGATION_H
#define QUOR_INTERFACE_NAVIGATION_H

#include <cstdint>

#include "Position.h"

namespace quor {

class Navigation {
public:
    virtual bool goToFirstSection() = 0;
    virtual bool goToSection(int32_t sectionId) = 0;
    virtual bool goToSectionIndex(int32_t index) = 0;
    virtual void refresh() = 0;
    virtual bool goToNextPage(bool allowLayout, bool leaveOld) = 0;
    virtual bool goToPreviousPage(bool allowLayout, bool leaveOld) = 0;
    virtual bool goToNextSection() = 0;
    virtual bool goToPreviousSection() = 0;
    virtual bool goToPosition(const quorsdk::Position &position) = 0;
    virtual bool goToLocation(int32_t location) = 0;

protected:
    ~Navigation() {}
};

}  // namespace quor

#endif
