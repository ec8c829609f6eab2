// Marks one object as being loaded on this thread while the guard lives, so that a chain of
// references that comes back to it (a style whose parent is itself, a -> b -> a) is cut
// instead of recursing without end.
#ifndef QUORSDK_LOADINGGUARD_H
#define QUORSDK_LOADINGGUARD_H

#include "SDKExport.h"
#include "UlxSymbols.h"

namespace quorsdk {

class QUORSDK_API LoadingGuard {
public:
    // Kinds of objects, each with its own ids.
    enum Kind { kStyle = 1, kStructure = 2 };

    // Enters unless the object is being loaded on this thread already (or memory is short).
    LoadingGuard(Kind kind, SymbolID id);
    ~LoadingGuard();
    LoadingGuard(const LoadingGuard &) = delete;
    LoadingGuard &operator=(const LoadingGuard &) = delete;

    // False: the object is already being loaded further up; skip it.
    bool entered() const { return m_entered; }

private:
    bool m_entered;
};

}  // namespace quorsdk

#endif
