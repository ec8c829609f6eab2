// Shared by the Ion fuzz targets: input in pieces through a handler stream, output
// collected through one, and a walk that visits and reads every value of a reader.
#ifndef FOLIMOR_FUZZ_FUZZION_H
#define FOLIMOR_FUZZ_FUZZION_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decQuad.h"
#include "ion_errors.h"
#include "ion_int.h"
#include "ion_reader.h"
#include "ion_stream.h"
#include "ion_string.h"
#include "ion_timestamp.h"
#include "ion_types.h"
#include "ion_writer.h"

#include "FuzzCheck.h"

namespace fuzz {

typedef std::vector<BYTE> Bytes;

// A small deterministic generator seeded from the input, so every choice a walk makes is
// the same each time the input is run.
class Choices {
public:
    Choices(const uint8_t *data, size_t size) : m_state(1469598103934665603ull)
    {
        for (size_t i = 0; i < size; ++i) m_state = (m_state ^ data[i]) * 1099511628211ull;
        if (!m_state) m_state = 1;
    }
    uint32_t next(uint32_t bound)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return bound ? static_cast<uint32_t>(m_state % bound) : 0;
    }

private:
    uint64_t m_state;
};

// Input handed to a reader at most `piece` bytes per call, each piece a fresh copy so the
// reader sees nothing beyond it.
struct PieceSource {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t piece = 1;
    size_t pos = 0;
    Bytes current;

    static iERR handler(ION_USER_STREAM *u)
    {
        PieceSource *self = static_cast<PieceSource *>(u->handler_state);
        if (self->pos >= self->size) return IERR_EOF;
        size_t n = self->size - self->pos < self->piece ? self->size - self->pos : self->piece;
        self->current.assign(self->data + self->pos, self->data + self->pos + n);
        self->pos += n;
        u->curr = self->current.data();
        u->limit = self->current.data() + n;
        return IERR_OK;
    }
};

// Output of a writer collected through a handler stream.
struct Sink {
    BYTE chunk[4096];
    Bytes data;

    static iERR handler(ION_USER_STREAM *u)
    {
        Sink *self = static_cast<Sink *>(u->handler_state);
        if (u->curr) self->data.insert(self->data.end(), self->chunk, u->curr);
        u->curr = self->chunk;
        u->limit = self->chunk + sizeof self->chunk;
        return IERR_OK;
    }
};

// Lobs up to this size are also read whole into a buffer of their stated size.
const SIZE kWholeLobLimit = 1 << 16;

inline void appendNumber(std::string &out, int64_t v) { out += std::to_string(v); }

// A symbol token: its text, or "#" and the id for a symbol without text, so that an id and
// a text of the form "$<digits>" never look alike.
inline void appendToken(std::string &out, const ION_STRING &text, SID sid)
{
    if (text.value) {
        out.append(reinterpret_cast<char *>(text.value), static_cast<size_t>(text.length));
    } else {
        out += '#';
        appendNumber(out, sid);
    }
}

// Reads the current scalar in full and appends a short form of it.
inline iERR readScalar(ION_READER *r, ION_TYPE t, Choices &choices, std::string &out)
{
    iERR err = IERR_OK;
    switch (t) {
    case tid_BOOL: {
        BOOL b = FALSE;
        if ((err = ion_reader_read_bool(r, &b))) return err;
        out += b ? "T" : "F";
        return IERR_OK;
    }
    case tid_INT: {
        int64_t v = 0;
        err = ion_reader_read_int64(r, &v);
        if (err == IERR_NUMERIC_OVERFLOW) {
            ION_INT *big = nullptr;
            if ((err = ion_int_alloc(nullptr, &big))) return err;
            err = ion_reader_read_ion_int(r, big);
            char text[512];
            SIZE written = 0;
            if (!err) err = ion_int_to_char(big, text, sizeof text, &written);
            if (!err) out.append(text, static_cast<size_t>(written));
            ion_int_free(big);
            return err;
        }
        if (!err) appendNumber(out, v);
        return err;
    }
    case tid_FLOAT: {
        double d = 0;
        if ((err = ion_reader_read_double(r, &d))) return err;
        // Ion has one NaN: its sign and payload bits are not part of the value.
        char text[64];
        std::snprintf(text, sizeof text, "%a", d);
        out += std::isnan(d) ? "nan" : text;
        return IERR_OK;
    }
    case tid_DECIMAL: {
        decQuad d;
        if ((err = ion_reader_read_decimal(r, &d))) return err;
        char text[DECQUAD_String];
        out += decQuadToString(&d, text);
        return IERR_OK;
    }
    case tid_TIMESTAMP: {
        ION_TIMESTAMP ts;
        if ((err = ion_reader_read_timestamp(r, &ts))) return err;
        // A fraction may have thousands of leading zeros.
        std::vector<char> text(ION_TIMESTAMP_STRING_LENGTH);
        SIZE length = 0;
        decContext context;
        decContextDefault(&context, DEC_INIT_DECQUAD);
        while ((err = ion_timestamp_to_string(&ts, text.data(), static_cast<SIZE>(text.size()), &length,
                                              &context)) == IERR_BUFFER_TOO_SMALL &&
               text.size() < 65536)
            text.resize(text.size() * 2);
        if (err) return err;
        // A record without precision (an empty binary body) is the null timestamp.
        const std::string spelled(text.data(), static_cast<size_t>(length));
        out += spelled == "null.timestamp" ? "null" : spelled;
        return IERR_OK;
    }
    case tid_SYMBOL:
    case tid_STRING: {
        if (t == tid_STRING && choices.next(4) == 0) {
            // In small pieces (strings only: the binary reader hands symbols out whole).
            SIZE total = 0;
            if ((err = ion_reader_get_string_length(r, &total))) return err;
            BYTE piece[7];
            for (;;) {
                SIZE got = 0;
                if ((err = ion_reader_read_partial_string(r, piece, sizeof piece, &got))) return err;
                if (got <= 0) break;
                out.append(reinterpret_cast<char *>(piece), static_cast<size_t>(got));
            }
            return IERR_OK;
        }
        if (t == tid_SYMBOL && choices.next(4) == 0) {
            SID sid = 0;
            if ((err = ion_reader_read_symbol_sid(r, &sid))) return err;
            out += "$";  // ids depend on the encoding's symbol tables
            return IERR_OK;
        }
        if (t == tid_SYMBOL && choices.next(3) != 0) {
            ION_STRING text = ION_STRING_INIT;
            SID sid = 0;
            if ((err = ion_reader_read_symbol_token(r, &text, &sid))) return err;
            appendToken(out, text, sid);
            return IERR_OK;
        }
        ION_STRING s = ION_STRING_INIT;
        if ((err = ion_reader_read_string(r, &s))) return err;
        if (s.value) out.append(reinterpret_cast<char *>(s.value), static_cast<size_t>(s.length));
        return IERR_OK;
    }
    case tid_CLOB:
    case tid_BLOB: {
        SIZE size = 0;
        if ((err = ion_reader_get_lob_size(r, &size))) return err;
        if (size < 0) return IERR_INVALID_STATE;
        // Piece by piece when the stated size is more than the data can hold.
        if (size > kWholeLobLimit || choices.next(2) == 0) {
            BYTE piece[5];
            for (;;) {
                SIZE got = 0;
                if ((err = ion_reader_read_partial_lob_bytes(r, piece, sizeof piece, &got))) return err;
                if (got <= 0) break;
                out.append(reinterpret_cast<char *>(piece), static_cast<size_t>(got));
            }
            return IERR_OK;
        }
        Bytes bytes(static_cast<size_t>(size) + 1);
        SIZE got = 0;
        if ((err = ion_reader_read_lob_bytes(r, bytes.data(), size, &got))) return err;
        out.append(reinterpret_cast<char *>(bytes.data()), static_cast<size_t>(got));
        return IERR_OK;
    }
    default:
        return IERR_INVALID_STATE;
    }
}

// Walks every value the reader gives, reading each (or, by the choices, skipping it or
// leaving a container early), and describes what it met in `out`. Answers the first error.
inline iERR walk(ION_READER *r, Choices &choices, std::string &out)
{
    int depth = 0;
    for (;;) {
        ION_TYPE t = tid_none;
        iERR err = ion_reader_next(r, &t);
        if (err) return err;
        if (t == tid_EOF) {
            if (depth == 0) return IERR_OK;
            out += ')';
            if ((err = ion_reader_step_out(r))) return err;
            --depth;
            continue;
        }
        out += ' ';
        ION_STRING name = ION_STRING_INIT, token = ION_STRING_INIT;
        SID sid = 0;
        if ((err = ion_reader_get_field_name(r, &name))) return err;
        if ((err = ion_reader_get_field_token(r, &token, &sid))) return err;
        if (name.value) {
            appendToken(out, token, sid);
            out += ':';
        }
        SIZE count = 0;
        if ((err = ion_reader_get_annotation_count(r, &count))) return err;
        for (SIZE i = 0; i < count; ++i) {
            ION_STRING a = ION_STRING_INIT;
            if ((err = ion_reader_get_annotation(r, i, &a))) return err;
            if ((err = ion_reader_get_annotation_token(r, i, &token, &sid))) return err;
            appendToken(out, token, sid);
            out += "::";
        }
        if (count > 0 && choices.next(4) == 0) {
            SID sids[4];
            SIZE got = 0;
            err = ion_reader_get_annotation_sids(r, sids, 4, &got);
            // Too few slots: 9 from the binary reader, 2 from the text reader.
            if (err && err != IERR_BUFFER_TOO_SMALL && err != IERR_INVALID_ARG) return err;
        }
        if (choices.next(8) == 0) continue;  // skipped unread
        BOOL isNull = FALSE;
        if ((err = ion_reader_is_null(r, &isNull))) return err;
        if (isNull) {
            ION_TYPE nullType = tid_none;
            if ((err = ion_reader_read_null(r, &nullType))) return err;
            out += "null";
        } else if (t == tid_LIST || t == tid_SEXP || t == tid_STRUCT) {
            if ((err = ion_reader_step_in(r))) return err;
            ++depth;
            out += '(';
            continue;
        } else if ((err = readScalar(r, t, choices, out))) {
            return err;
        }
        if (depth > 0 && choices.next(16) == 0) {
            // Leaves the container with its other values unread.
            if ((err = ion_reader_step_out(r))) return err;
            --depth;
            out += ')';
        }
    }
}

// Opens a reader over the whole buffer (piece 0) or over a handler stream in pieces.
inline iERR openReader(ION_READER **reader, const uint8_t *data, size_t size, size_t piece, PieceSource &source,
                       ION_READER_OPTIONS *options = nullptr)
{
    if (piece == 0)
        return ion_reader_open_bytes(reader, const_cast<BYTE *>(data), static_cast<SIZE>(size), options);
    source.data = data;
    source.size = size;
    source.piece = piece;
    source.pos = 0;
    return ion_reader_open_stream(reader, &source, PieceSource::handler, options);
}

// The walk of the data read whole and read in pieces: both must see the same values and
// end with the same result.
inline iERR walkBothWays(const uint8_t *data, size_t size, ION_READER_OPTIONS *options = nullptr)
{
    Choices pieceChoice(data, size);
    const size_t piece = 1 + pieceChoice.next(19);
    std::string whole, pieces;
    iERR wholeErr, piecesErr;
    {
        PieceSource source;
        ION_READER *r = nullptr;
        wholeErr = openReader(&r, data, size, 0, source, options);
        Choices choices(data, size);
        if (!wholeErr) wholeErr = walk(r, choices, whole);
        if (r) ion_reader_close(r);
    }
    {
        PieceSource source;
        ION_READER *r = nullptr;
        piecesErr = openReader(&r, data, size, piece, source, options);
        Choices choices(data, size);
        if (!piecesErr) piecesErr = walk(r, choices, pieces);
        if (r) ion_reader_close(r);
    }
    if (wholeErr == IERR_OK || piecesErr == IERR_OK) {
        if (wholeErr != piecesErr || whole != pieces) {
            std::fprintf(stderr, "whole (%d): %s\npieces of %zu (%d): %s\n", static_cast<int>(wholeErr),
                         whole.c_str(), piece, static_cast<int>(piecesErr), pieces.c_str());
        }
        FUZZ_CHECK(wholeErr == piecesErr);
        FUZZ_CHECK(whole == pieces);
    }
    return wholeErr;
}

}  // namespace fuzz

#endif
