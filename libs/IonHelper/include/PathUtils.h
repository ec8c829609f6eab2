// Path helpers of the SDK: backslash-separated paths in buffers of kPathBufferSize bytes.
#ifndef QUORSDK_PATHUTILS_H
#define QUORSDK_PATHUTILS_H

#include <cstddef>

#include "SDKExport.h"

namespace quorsdk {

// Bytes of a path buffer, terminator included: a path holds at most 2047 characters.
constexpr std::size_t kPathBufferSize = 2048;

// Splits the path at its last slash or backslash into folder (slashes turned into
// backslashes) and file name; without a separator the folder is empty. False, with both
// buffers untouched, for a null argument or a part that does not fit its buffer.
QUORSDK_API bool splitPath(const char *path, char *folder, char *name);

// Joins folder ("." when empty) and name with one backslash between them and turns every
// slash into a backslash; a null name appends nothing. Null for a null folder or out, a
// folder of 2047 or more characters, or a result longer than 2047 characters.
QUORSDK_API char *joinPath(char *out, const char *folder, const char *name);

}  // namespace quorsdk

#endif
