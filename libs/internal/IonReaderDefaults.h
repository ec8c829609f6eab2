// The default Ion reader options of the SDK, shared by its reader pools and by the Ion
// utility library's parser driver.
#ifndef FOLIMOR_INTERNAL_IONREADERDEFAULTS_H
#define FOLIMOR_INTERNAL_IONREADERDEFAULTS_H

#include <cstring>

#include "ion.h"

namespace ionreaderdefaults {

// No system values or shared tables, line end 10, depth 15, 5 annotations in 256 bytes,
// symbol and value thresholds 16384 and 32768; everything else 0 or null.
inline ION_READER_OPTIONS options()
{
    ION_READER_OPTIONS options;
    std::memset(&options, 0, sizeof options);
    options.return_system_values = 0;
    options.return_shared_symbol_tables = 0;
    options.new_line_char = 10;
    options.max_container_depth = 15;
    options.max_annotation_count = 5;
    options.max_annotation_buffered = 256;
    options.symbol_threshold = 16384;
    options.user_value_threshold = 32768;
    options.chunk_threshold = 0;
    options.allocation_page_size = 0;
    options.skip_character_validation = 0;
    options.pcatalog = nullptr;
    return options;
}

}  // namespace ionreaderdefaults

#endif
