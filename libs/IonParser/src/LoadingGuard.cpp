#include "LoadingGuard.h"

#include <new>
#include <utility>
#include <vector>

namespace quorsdk {

namespace {

// The objects being loaded on this thread, innermost last.
thread_local std::vector<std::pair<int, SymbolID>> t_loading;

}  // namespace

LoadingGuard::LoadingGuard(Kind kind, SymbolID id) : m_entered(false)
{
    for (const auto &entry : t_loading)
        if (entry.first == kind && entry.second == id) return;
    try {
        t_loading.emplace_back(kind, id);
    } catch (const std::bad_alloc &) {
        return;
    }
    m_entered = true;
}

LoadingGuard::~LoadingGuard()
{
    // Guards nest: the innermost entered guard is the last entry.
    if (m_entered) t_loading.pop_back();
}

}  // namespace quorsdk
