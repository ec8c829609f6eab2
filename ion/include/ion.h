/* The Ion data library: one header for its whole public API. */
#ifndef ION_H
#define ION_H

#include "ion_platform.h"
#include "ion_types.h"
#include "ion_errors.h"
#include "ion_string.h"
#include "ion_alloc.h"
#include "ion_collection.h"
#include "ion_index.h"
#include "ion_helpers.h"
#include "ion_stream.h"
#include "decContext.h"
#include "decQuad.h"
#include "ion_decimal.h"
#include "ion_int.h"
#include "ion_timestamp.h"
#include "ion_symbol_table.h"
#include "ion_catalog.h"
#include "ion_reader.h"
#include "ion_writer.h"
#include "ion_binary.h"

#endif
