// The container of a horizontal_rule structure: a vertical block whose missing box
// properties get rule defaults, so that its borders draw the rule.
#ifndef QUOR_RENDER_CONTAINER_HORIZONTALRULE_H
#define QUOR_RENDER_CONTAINER_HORIZONTALRULE_H

#include "render/container/FlexContainer.h"

namespace quor {

class HorizontalRule : public StandardContainer {
public:
    // Sets on the list each rule default the list itself (without parents) does not hold.
    explicit HorizontalRule(const RenderPropertyListPtr &properties);
    ~HorizontalRule() override;
    // A rule is drawn even without children.
    bool isBlank() const override { return false; }
};

}  // namespace quor

#endif
