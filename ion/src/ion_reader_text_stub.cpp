// Text kind of reader: until the text reader exists every operation answers 5.
#include "ion_reader_impl.h"

const ION_READER_VARIANT *ion_reader_text_variant(void)
{
    static const ION_READER_VARIANT text_variant = {};
    return &text_variant;
}
