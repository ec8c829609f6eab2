// Depth-first searches of the container tree: a predicate gives each child visit flags
// (take, no descent, stop). The walks start at the children of the container asked and go
// at most kMaxSearchDepth levels down, so a corrupt or hostile tree cannot exhaust the stack.
#include <algorithm>

#include "render/container/Container.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

// Bits that a predicate may combine. findIn returns at once on kTake, so the other two matter
// beside it in collectIn alone.
enum Visit { kTake = 1, kNoDescent = 2, kStop = 4 };

// The default differs from the wanted symbol: a value that is not a symbol is not it.
bool hasSymbol(const Container &c, SymbolID property, SymbolID defaultValue, SymbolID wanted)
{
    return c.getSymbolProperty(property, defaultValue) == wanted;
}

// Tests a child before its descendants, and finishes its subtree before the next sibling. With
// reverse, siblings run from last to first (of three, indexes 2, 1, 0), but a parent still comes
// before its children.
template <class Predicate>
Container *findIn(const Container &parent, Predicate predicate, bool reverse, int level)
{
    const std::vector<Container *> &children = parent.getChildren();
    size_t n = children.size();
    for (size_t i = 0; i < n; ++i) {
        Container *child = children[reverse ? n - 1 - i : i];
        int flags = predicate(*child);
        if (flags & kTake) return child;
        // Children at level kMaxSearchDepth are still tested, but not entered.
        if (!(flags & kNoDescent) && level < Container::kMaxSearchDepth) {
            if (Container *found = findIn(*child, predicate, reverse, level + 1)) return found;
        }
        // Ends this sibling list only: the caller one level up sees null and goes on with its next
        // child.
        if (flags & kStop) return nullptr;
    }
    return nullptr;
}

// Appends matches to out, parents before descendants, without clearing it. True means a kStop was
// met, and each level above then returns too, so the whole walk ends.
template <class Predicate>
bool collectIn(const Container &parent, Predicate predicate, std::vector<Container *> &out, int level)
{
    for (Container *child : parent.getChildren()) {
        int flags = predicate(*child);
        if (flags & kTake) out.push_back(child);
        if (!(flags & kNoDescent) && level < Container::kMaxSearchDepth) {
            if (collectIn(*child, predicate, out, level + 1)) return true;
        }
        if (flags & kStop) return true;
    }
    return false;
}

int takeScaleFit(const Container &c) { return c.isScaleFitLayout() ? kTake : 0; }

int takeVirtualPanel(const Container &c)
{
    return hasSymbol(c, quorsdk::kSym_virtual_panel, quorsdk::kSym_disabled, quorsdk::kSym_enabled) ? kTake : 0;
}

}  // namespace

bool Container::isScaleFitLayout() const
{
    return hasSymbol(*this, quorsdk::kSym_layout, quorsdk::kSym_null, quorsdk::kSym_scale_fit);
}

bool Container::hasOrdinal() const
{
    // A payload of 0 counts as no ordinal, just like an unset value.
    PropertyValue v = getProperty(quorsdk::kSym_ordinal, PropertyValue::makeFalse());
    return !v.isUnset() && v.getPayload() != 0;
}

Container *Container::findScaleFitContainer() const { return findIn(*this, takeScaleFit, false, 1); }

void Container::collectScaleFitContainers(std::vector<Container *> &out) const { collectIn(*this, takeScaleFit, out, 1); }

// Returns true when a scale_fit container ended the walk; that container is then the last one
// appended.
bool Container::collectUntilScaleFit(std::vector<Container *> &out) const
{
    return collectIn(
        *this,
        [](const Container &c) {
            // Kinds 9 and 2 are not entered, but can themselves still be taken by the scroll test
            // below.
            int flags = (c.getKind() == 9 || c.getKind() == 2) ? kNoDescent : 0;
            if (c.isScaleFitLayout()) return kTake | kNoDescent | kStop;
            if (c.isInScrollContainer()) flags |= kTake;
            return flags;
        },
        out, 1);
}

Container *Container::findScrollOrZoomTarget() const
{
    std::vector<Container *> found;
    collectUntilScaleFit(found);
    // The scale_fit container wins although scroll entries precede it. For scroll A, scroll B,
    // fit, the answer is fit; without fit it is the first child of A, or of B when A has no
    // children.
    for (Container *c : found)
        if (c->isScaleFitLayout()) return c;
    for (Container *c : found)
        if (c->isInScrollContainer() && !c->getChildren().empty()) return c->getChildren().front();
    return nullptr;
}

Container *Container::findFirstVirtualPanel() const { return findIn(*this, takeVirtualPanel, false, 1); }
Container *Container::findLastVirtualPanel() const { return findIn(*this, takeVirtualPanel, true, 1); }

Container *Container::findFirstOrdinalDescendant() const
{
    return findIn(*this, [](const Container &c) { return c.hasOrdinal() ? kTake : 0; }, false, 1);
}

Container *Container::findFirstLaidOutLeaf() const
{
    // An invisible or plain container is passed over, yet its children are still searched. A match
    // may have children of its own.
    return findIn(
        *this,
        [](const Container &c) {
            uint32_t kind = c.getKind();
            bool special = kind == 4 || kind == 7 || kind == 8 || !c.hasPlainBorder();
            return (c.isVisible() && special) ? kTake : 0;
        },
        false, 1);
}

// Compares ids, not pointers, so another object with the same id matches. With duplicates the
// first match counts: for ids 5, 5, 7 the next of 5 is the second 5. Null entries never match, but
// a null neighbour is returned as it stands.
Container *Container::nextByPositionId(const std::vector<Container *> &range, const Container *container)
{
    if (!container) return nullptr;
    for (size_t i = 0; i < range.size(); ++i) {
        if (range[i] && range[i]->getId() == container->getId()) return i + 1 < range.size() ? range[i + 1] : nullptr;
    }
    return nullptr;
}

Container *Container::previousByPositionId(const std::vector<Container *> &range, const Container *container)
{
    if (!container) return nullptr;
    // Counts down so that the last duplicate matches. The test before the decrement keeps the
    // unsigned index from wrapping, also for an empty range.
    for (size_t i = range.size(); i-- > 0;) {
        if (range[i] && range[i]->getId() == container->getId()) return i > 0 ? range[i - 1] : nullptr;
    }
    return nullptr;
}

}  // namespace quor
