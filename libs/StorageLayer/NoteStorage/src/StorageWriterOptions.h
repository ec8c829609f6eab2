// The Ion writer options with which the storage layer's writers start: pretty printing on,
// indent 2, container depth and annotation count 10, temporary buffer 1024, allocation page
// 4096, everything else 0 (Ion text).
#ifndef QUORSDK_STORAGEWRITEROPTIONS_H
#define QUORSDK_STORAGEWRITEROPTIONS_H

#include "SDKExport.h"
#include "ion_writer.h"

namespace quorsdk {

QUORSDK_API ION_WRITER_OPTIONS storageWriterOptions();

}  // namespace quorsdk

#endif
