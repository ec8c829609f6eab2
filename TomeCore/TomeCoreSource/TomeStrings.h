// Small texts of the application layer.
#ifndef TOMECORE_TOMESTRINGS_H
#define TOMECORE_TOMESTRINGS_H

#include <cstdint>
#include <string>

namespace tomecore {

// "w" followed by the running system's major and minor version, as "w6.1".
std::string osVersionText();
// Whole seconds since 1970-01-01 UTC, in decimal.
std::string currentTimeText();
// A random version-4 UUID in its 36-character lower-case form; empty when none can be made.
std::string newUuidText();
std::string decimalText(uint64_t aValue);

}  // namespace tomecore

#endif
