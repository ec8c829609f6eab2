// The text reader's state (the text kind of ION_READER).
#ifndef ION_READER_TEXT_H
#define ION_READER_TEXT_H

#include "ion_reader_impl.h"
#include "ion_scanner.h"

// Where the text reader stands.
#define ION_TEXT_STATE_ERROR         (-2)   // after a failure: nothing more is read
#define ION_TEXT_STATE_EOF           (-1)   // end of the container or of the data
#define ION_TEXT_STATE_NONE          0
#define ION_TEXT_STATE_BEFORE_VALUE  1      // before a value of a list, s-expression or the top level
#define ION_TEXT_STATE_BEFORE_FIELD  2      // before a field name
#define ION_TEXT_STATE_IN_STREAM     3      // on a scalar whose text is still in the stream
#define ION_TEXT_STATE_CONTAINER     4      // on a container not stepped into
#define ION_TEXT_STATE_STEPPED_OUT   5      // the rest of containers left must be skipped
#define ION_TEXT_STATE_COMPLETE      6      // on a complete value

// Longest text read_string hands out.
#define ION_TEXT_MAX_STRING 262144

typedef struct _ion_text_reader {
    ION_SCANNER _scanner;
    int32_t state;

    POSITION value_start;          // the value, or its first annotation; -1 when unknown
    int32_t value_line;
    int32_t value_offset;

    ION_STRING field_name;         // value null: no field name
    BOOL field_name_plain;         // an unquoted symbol: "$<digits>" is an id
    BYTE *field_name_buffer;
    SIZE field_name_buffer_size;

    SIZE _annotation_count;
    SIZE annotation_limit;
    ION_STRING *annotations;
    BYTE *annotation_plain;        // per annotation: an unquoted symbol
    BYTE *_annotation_value_buffer;
    SIZE annotation_buffer_size;
    SIZE _annotation_value_next;

    ION_TYPE value_type;
    ION_SUB_TYPE token;

    ION_TYPE _current_container;   // tid_DATAGRAM at the top level
    ION_TYPE *_container_state_stack;   // enclosing containers, on the heap
    SIZE container_count;
    SIZE container_capacity;

    int64_t skip_closers;          // stepped out: closing tokens still to pass
    BOOL skip_value_first;         // stepped out from a value still in the stream

    BOOL value_used;               // a read took the value out of the stream
    BOOL pieces_done;              // a piecewise read reached the end
    ION_STRING text;               // a string or lob read whole, in text_buffer
    SIZE text_read_pos;            // pieces handed out of the image or of text
    BYTE *text_buffer;             // reused for every whole string or lob, on the heap
    SIZE text_buffer_size;
} ION_TEXT_READER;

#endif
