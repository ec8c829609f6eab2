// Writer record, the back-end table and the entry points the back ends share.
#ifndef ION_WRITER_IMPL_H
#define ION_WRITER_IMPL_H

#include "decContext.h"
#include "ion_collection_impl.h"
#include "ion_writer.h"

#define ION_WRITER_KIND_BUILDING 1
#define ION_WRITER_KIND_TEXT     2
#define ION_WRITER_KIND_BINARY   3

#define ION_WRITER_TEMP_SIZE_DEFAULT         1024
#define ION_WRITER_ANNOTATION_LIMIT_DEFAULT  10
#define ION_WRITER_ANNOTATION_LIMIT_MAX      (1 << 28)

// One annotation slot: a text, or an id (text without bytes). Ids given by the caller
// exclude texts on the same value; a copy's ids without text stand among texts.
typedef struct _ion_writer_annotation_slot {
    ION_STRING text;   // value null: the annotation is sid
    SID sid;
} ION_WRITER_ANNOTATION_SLOT;

// A header still to be inserted into the value stream at emission.
typedef struct _ion_binary_patch ION_BINARY_PATCH;
struct _ion_binary_patch {
    POSITION position;         // where the header goes in the value stream
    int64_t length;            // content length so far
    ION_BINARY_PATCH *parent;  // the next patch down the open-patch stack
    int32_t type;              // binary type code: 9 clob, 10 blob, 11-13 containers, 14 wrapper
};

typedef struct _ion_binary_writer_state {
    BOOL version_marker_written;   // the section's marker is already in place
    BOOL leading_marker_in_values; // the value stream starts with a marker written for id 2
    ION_TYPE lob_type;             // tid_CLOB / tid_BLOB while a lob is open, else tid_none
    ION_BINARY_PATCH *top;         // innermost open patch (the stack is linked through parent)
    ION_COLLECTION patches;        // every patch of the section, in creation (= position) order
    ION_STREAM *values;            // the encoded values of the current section
} ION_BINARY_WRITER_STATE;

typedef struct _ion_writer_backend {
    iERR (*init)(ION_WRITER *writer);
    iERR (*write_typed_null)(ION_WRITER *writer, ION_TYPE type);
    iERR (*write_bool)(ION_WRITER *writer, BOOL value);
    iERR (*write_int64)(ION_WRITER *writer, int64_t value);
    iERR (*write_ion_int)(ION_WRITER *writer, ION_INT *value);
    iERR (*write_double)(ION_WRITER *writer, double value);
    iERR (*write_decimal)(ION_WRITER *writer, const decQuad *value);
    iERR (*write_timestamp)(ION_WRITER *writer, ION_TIMESTAMP *value);
    iERR (*write_symbol_sid)(ION_WRITER *writer, SID sid);
    iERR (*write_symbol)(ION_WRITER *writer, ION_STRING *symbol);
    iERR (*write_string)(ION_WRITER *writer, ION_STRING *value);
    iERR (*write_clob)(ION_WRITER *writer, BYTE *value, SIZE length);
    iERR (*write_blob)(ION_WRITER *writer, BYTE *value, SIZE length);
    iERR (*start_lob)(ION_WRITER *writer, ION_TYPE lob_type);
    iERR (*append_lob)(ION_WRITER *writer, BYTE *value, SIZE length);
    iERR (*finish_lob)(ION_WRITER *writer);
    iERR (*start_container)(ION_WRITER *writer, ION_TYPE container_type);
    iERR (*finish_container)(ION_WRITER *writer);
    iERR (*emit)(ION_WRITER *writer);   // binary: write the pending section; text: nothing
    iERR (*close)(ION_WRITER *writer);
} ION_WRITER_BACKEND;

struct _ion_writer {
    int32_t kind;                       // ION_WRITER_KIND_*
    ION_WRITER_OPTIONS options;         // the caller's copy with defaults applied
    decContext deccontext;              // decQuad arithmetic
    ION_CATALOG *catalog;               // set and read by the caller only

    ION_SYMBOL_TABLE *symbol_table;     // current table, or null
    BOOL owns_symbol_table;             // created by the writer (lives in temp_owner)
    BOOL table_in_temp_owner;           // created or wrapped by the writer: goes with temp_owner
    BOOL symbols_changed;

    BYTE *temp_buffer;                  // served in order, never given back
    BYTE *temp_next;
    BYTE *temp_end;
    hOWNER temp_owner;                  // local tables the writer makes; freed by finish
    hOWNER annotation_owner;            // copies of pending annotation texts; freed when cleared

    BOOL in_struct;

    ION_TYPE field_name_type;           // 0, tid_INT (id) or tid_STRING (text)
    ION_STRING field_name;              // the caller's text, not a copy
    SID field_name_sid;

    ION_TYPE annotations_type;          // 0, tid_INT, tid_STRING or tid_none
    SIZE annotation_limit;              // slots reserved (0: none yet)
    SIZE annotation_count;
    ION_WRITER_ANNOTATION_SLOT *annotations;

    BOOL owns_stream;
    ION_STREAM *output;

    const ION_WRITER_BACKEND *backend;
    ION_BINARY_WRITER_STATE binary;
    void *text;                         // the text back end's state
};

ION_BEGIN_DECLS

const ION_WRITER_BACKEND *ion_writer_binary_backend(void);
const ION_WRITER_BACKEND *ion_writer_text_backend(void);

// Memory from the temporary buffer (16-byte aligned); 3 when it has no room.
iERR ion_writer_temp_alloc(ION_WRITER *writer, int64_t size, void **p_memory);
// The pending field name as an id, interning a text; 5 when none is pending.
iERR ion_writer_field_sid_internal(ION_WRITER *writer, SID *p_sid);
// The pending annotation at idx as an id, interning a text.
iERR ion_writer_annotation_sid_internal(ION_WRITER *writer, SIZE idx, SID *p_sid);
// Symbols a copy read without text, known only by id (0 is $0). The id must not name a text
// in the writer's table (24), or it would read back as that text; a binary writer keeps
// such ids from the texts it interns later. The value form never writes a version marker.
iERR ion_writer_write_field_id_internal(ION_WRITER *writer, SID sid);
iERR ion_writer_add_annotation_id_internal(ION_WRITER *writer, SID sid);
iERR ion_writer_write_symbol_id_internal(ION_WRITER *writer, SID sid);
// Drops the pending field name after a value consumed it.
void ion_writer_consume_field_name(ION_WRITER *writer);
// count 0, kind tid_none, annotation texts freed.
void ion_writer_clear_annotations_internal(ION_WRITER *writer);
// Drops the writer's own table (its memory stays in temp_owner).
void ion_writer_drop_owned_table(ION_WRITER *writer);

ION_END_DECLS

#endif
