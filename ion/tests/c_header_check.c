/* The public header must compile as C. */
#include "ion.h"

int ion_c_header_check(void)
{
    ION_STRING s;
    ION_TIMESTAMP t;
    ion_string_init(&s);
    return ion_timestamp_initialize(&t) + (int)sizeof(decQuad);
}
