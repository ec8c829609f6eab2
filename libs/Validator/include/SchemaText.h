// The built-in container schema, Ion text.
#ifndef QUORSDK_SCHEMATEXT_H
#define QUORSDK_SCHEMATEXT_H

#include "SDKExport.h"

namespace quorsdk {

// NUL-terminated.
QUORSDK_API extern const char kSchemaText[];
// The text's length up to its terminator.
QUORSDK_API extern const int kSchemaTextLength;

}  // namespace quorsdk

#endif
