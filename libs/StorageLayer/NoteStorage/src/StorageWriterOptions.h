// The Ion writer options with which the storage layer's writers start: pretty printing on,
// indent 2, container depth and annotation count 10, temporary buffer 1024, allocation page
// 4096, everything else 0 (Ion text).
#ifndef QUORSDK_STORAGEWRITEROPTIONS_H
#define QUORSDK_STORAGEWRITEROPTIONS_H

#include "ion_writer.h"

namespace quorsdk {

inline ION_WRITER_OPTIONS storageWriterOptions()
{
    ION_WRITER_OPTIONS options{};
    options.pretty_print = 1;
    options.indent_size = 2;
    options.max_container_depth = 10;
    options.max_annotation_count = 10;
    options.temp_buffer_size = 1024;
    options.allocation_page_size = 4096;
    return options;
}

}  // namespace quorsdk

#endif
