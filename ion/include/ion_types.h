/* Basic types shared by every unit of the Ion data library. */
#ifndef ION_TYPES_H
#define ION_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "ion_platform.h"

typedef int32_t BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef uint8_t BYTE;
typedef int32_t SIZE;       /* byte counts and lengths */
typedef int64_t POSITION;   /* stream positions */
typedef int32_t SID;        /* symbol ids */
typedef int iERR;           /* error codes, see ion_errors.h */

/* A memory owner handle: the address of the owner's first region. */
typedef void *hOWNER;

/* Value types. */
typedef int ION_TYPE;
#define tid_none      ((ION_TYPE)-0x200)
#define tid_EOF       ((ION_TYPE)-0x100)
#define tid_NULL      ((ION_TYPE)0x000)
#define tid_BOOL      ((ION_TYPE)0x100)
#define tid_INT       ((ION_TYPE)0x200)
#define tid_FLOAT     ((ION_TYPE)0x400)
#define tid_DECIMAL   ((ION_TYPE)0x500)
#define tid_TIMESTAMP ((ION_TYPE)0x600)
#define tid_SYMBOL    ((ION_TYPE)0x700)
#define tid_STRING    ((ION_TYPE)0x800)
#define tid_CLOB      ((ION_TYPE)0x900)
#define tid_BLOB      ((ION_TYPE)0xA00)
#define tid_STRUCT    ((ION_TYPE)0xB00)
#define tid_LIST      ((ION_TYPE)0xC00)
#define tid_SEXP      ((ION_TYPE)0xD00)
#define tid_DATAGRAM  ((ION_TYPE)0xF00)

/* Writer output kinds. */
typedef int ION_WRITER_OUTPUT_TYPE;
#define iWOT_UNKNOWN     ((ION_WRITER_OUTPUT_TYPE)0)
#define iWOT_UTF8        ((ION_WRITER_OUTPUT_TYPE)1)
#define iWOT_BINARY      ((ION_WRITER_OUTPUT_TYPE)2)
#define iWOT_PRETTY_UTF8 ((ION_WRITER_OUTPUT_TYPE)3)

/* The Ion 1.0 binary version marker E0 01 00 EA. */
#define ION_VERSION_MARKER_LENGTH 4
#define ION_VERSION_MARKER ((const BYTE *)"\xE0\x01\x00\xEA")

/* Opaque objects. */
typedef struct _ion_reader ION_READER;
typedef struct _ion_writer ION_WRITER;
typedef struct _ion_symbol_table ION_SYMBOL_TABLE;
typedef struct _ion_catalog ION_CATALOG;
typedef struct _ion_int ION_INT;
typedef struct _ion_timestamp ION_TIMESTAMP;
typedef struct _ion_stream ION_STREAM;
typedef struct _ion_collection ION_COLLECTION;
typedef struct _ion_collection_node ION_COLLECTION_NODE;
typedef struct _ion_index ION_INDEX;
typedef struct _ion_index_node ION_INDEX_NODE;
typedef struct _ion_index_options ION_INDEX_OPTIONS;

#endif
