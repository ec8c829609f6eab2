// The ION_INT record.
#ifndef ION_INT_IMPL_H
#define ION_INT_IMPL_H

#include "ion_int.h"

#define ION_INT_BITS_PER_DIGIT 31
#define ION_INT_DIGIT_BASE ((uint64_t)1 << ION_INT_BITS_PER_DIGIT)
#define ION_INT_DIGIT_MASK ((uint32_t)(ION_INT_DIGIT_BASE - 1))
// Leading zero digits every allocated array carries beyond the requested room.
#define ION_INT_HEADROOM 100

struct _ion_int {
    hOWNER _owner;       // digit array (and the record) come from here; null: the heap
    int32_t _signum;     // -1, 0 or 1; 0 exactly when the value is zero
    int32_t _len;        // digits in the array
    uint32_t *_digits;   // most significant first; null: the integer is null
    BOOL _heap_record;   // made on the heap by ion_int_alloc
};

#endif
