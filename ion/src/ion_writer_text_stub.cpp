// Text back end placeholder: a text writer opens, finishes and closes, but its values,
// containers and lobs answer IERR_WRITER_TEXT_NOT_SUPPORTED until Ion text output is built.
#include "ion_errors_internal.h"
#include "ion_stream.h"
#include "ion_writer_impl.h"

namespace {

iERR unsupported() { return ion_fail(IERR_WRITER_TEXT_NOT_SUPPORTED); }

// Succeeds, so the refusal comes with the first value and not with the set-up of the back end.
iERR text_init(ION_WRITER *) { return IERR_OK; }
iERR text_typed_null(ION_WRITER *, ION_TYPE) { return unsupported(); }
iERR text_bool(ION_WRITER *, BOOL) { return unsupported(); }
iERR text_int64(ION_WRITER *, int64_t) { return unsupported(); }
iERR text_ion_int(ION_WRITER *, ION_INT *) { return unsupported(); }
iERR text_double(ION_WRITER *, double) { return unsupported(); }
iERR text_decimal(ION_WRITER *, const decQuad *) { return unsupported(); }
iERR text_timestamp(ION_WRITER *, ION_TIMESTAMP *) { return unsupported(); }
iERR text_symbol_sid(ION_WRITER *, SID) { return unsupported(); }
iERR text_symbol(ION_WRITER *, ION_STRING *) { return unsupported(); }
iERR text_string(ION_WRITER *, ION_STRING *) { return unsupported(); }
iERR text_bytes(ION_WRITER *, BYTE *, SIZE) { return unsupported(); }
iERR text_start(ION_WRITER *, ION_TYPE) { return unsupported(); }
iERR text_finish(ION_WRITER *) { return unsupported(); }
iERR text_emit(ION_WRITER *) { return IERR_OK; }  // text output is never held back

iERR text_close(ION_WRITER *writer)
{
    // A missing output or one that cannot be written counts as nothing to flush and not as an
    // error. The null test comes first because the second test is handed the stream.
    if (!writer->output || !ion_stream_can_write(writer->output)) return IERR_OK;
    // A failed flush becomes the result of the close.
    return ion_stream_flush(writer->output);
}

// The entries are matched to the struct's fields by position, so their order must follow its
// declaration. Slots with equal signatures share a function: text_bytes fills three, text_start
// two and text_finish two.
const ION_WRITER_BACKEND kTextBackend = {
    text_init,     text_typed_null, text_bool,     text_int64,      text_ion_int,
    text_double,   text_decimal,    text_timestamp, text_symbol_sid, text_symbol,
    text_string,   text_bytes,      text_bytes,    text_start,      text_bytes,
    text_finish,   text_start,      text_finish,   text_emit,       text_close,
};

}  // namespace

const ION_WRITER_BACKEND *ion_writer_text_backend(void)
{
    // The table is constant and has static storage, so callers share it and must not free it.
    return &kTextBackend;
}
