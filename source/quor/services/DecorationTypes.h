// The custom decoration styles of a document: a style list per custom type word. The
// document fills its table; each view copies it into a registry of its own.
#ifndef QUOR_SERVICES_DECORATIONTYPES_H
#define QUOR_SERVICES_DECORATIONTYPES_H

#include <cstdint>
#include <map>
#include <mutex>

#include "PropertyList.h"
#include "SharedPtr.h"

namespace quor {

// The custom type bits, in the order they are tried.
enum : uint32_t {
    kDecorationCustom1 = 0x1000000,
    kDecorationCustom2 = 0x2000000,
    kDecorationCustom3 = 0x4000000,
    kDecorationCustom4 = 0x8000000,
};

class DecorationTypeRegistry {
public:
    typedef quorsdk::SharedPtr<quorsdk::__PropertyList> Style;

    // Stores the style under the type (replacing an earlier one) and answers the type.
    uint32_t add(uint32_t type, const Style &style);
    // Empty when there is none.
    Style find(uint32_t type) const;
    bool contains(uint32_t type) const;
    // Replaces this registry's entries by the other's.
    void copyFrom(const DecorationTypeRegistry &other);

private:
    mutable std::mutex m_lock;
    std::map<uint32_t, Style> m_styles;
};

class DecorationTypeTable : public DecorationTypeRegistry {};

// When the table holds an entry under the whole type word, the first custom bit set in
// it; else 0.
uint32_t resolveCustomDecorationType(const DecorationTypeRegistry &table, uint32_t type);

}  // namespace quor

#endif
