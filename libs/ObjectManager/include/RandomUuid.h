// The object factory's process-wide random generator of version-4 UUIDs.
#ifndef QUORSDK_RANDOMUUID_H
#define QUORSDK_RANDOMUUID_H

#include <cstddef>

#include "SDKExport.h"

namespace quorsdk {

// Fills 16 bytes with a random version-4 UUID (variant bits 10 in byte 8, version 4 in the
// high nibble of byte 6). Safe to call from several threads.
QUORSDK_API void generateRandomUuid(unsigned char uuid[16]);

// The 36-character lower-case 8-4-4-4-12 text of 16 bytes, terminated (37 bytes written).
QUORSDK_API void formatUuid(const unsigned char uuid[16], char text[37]);

}  // namespace quorsdk

#endif
