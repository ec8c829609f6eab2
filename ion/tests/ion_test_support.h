// Helpers shared by the Ion tests: byte vectors, hand encoding of binary Ion, handler
// streams, writing and copying, decimal shorthands and random documents.
#ifndef ION_TEST_SUPPORT_H
#define ION_TEST_SUPPORT_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decContext.h"
#include "decQuad.h"
#include "ion_errors.h"
#include "ion_int.h"
#include "ion_reader.h"
#include "ion_stream.h"
#include "ion_string.h"
#include "ion_timestamp.h"
#include "ion_types.h"
#include "ion_writer.h"

namespace iontest {

using Bytes = std::vector<BYTE>;

// The version marker that opens binary Ion 1.0: major version 1 and minor version 0 between the
// bytes E0 and EA.
const Bytes kIvm = {0xE0, 0x01, 0x00, 0xEA};

// Bytes from hexadecimal text; anything but hex digits is ignored ("E0 01 00 EA").
inline Bytes hex(const char *text)
{
    Bytes out;
    int nibbles = 0, acc = 0;
    for (const char *p = text; *p; p++) {
        int v = -1;
        if (*p >= '0' && *p <= '9') v = *p - '0';
        else if (*p >= 'A' && *p <= 'F') v = *p - 'A' + 10;
        else if (*p >= 'a' && *p <= 'f') v = *p - 'a' + 10;
        // Skipping leaves a half-read byte pending, so "E 0" still gives E0. The 0 of a "0x"
        // prefix counts as a digit: "0xE0" gives the single byte 0E.
        if (v < 0) continue;
        acc = acc * 16 + v;
        // A byte is stored once its second digit arrives, so an odd digit at the end of the text
        // is dropped.
        if (++nibbles == 2) {
            out.push_back((BYTE)acc);
            nibbles = acc = 0;
        }
    }
    return out;
}

// Upper-case hex text of all the bytes, blank separated.
inline std::string dump(const Bytes &b)
{
    static const char *digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < b.size(); i++) {
        if (i) s += ' ';
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

// One xorshift step: the next pseudo-random number from the state.
inline uint64_t xorshift(uint64_t &s)
{
    // A state of zero stays zero through all three steps, so the sequence must start from a
    // non-zero state.
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

// An ION_STRING over the text (not copied).
inline ION_STRING S(const char *text) { return {(int32_t)std::strlen(text), (BYTE *)text}; }
// The result points into the string's own buffer: the string must outlive it and must not be
// changed meanwhile, so a temporary will not do beyond the full expression.
inline ION_STRING S(const std::string &text) { return {(int32_t)text.size(), (BYTE *)text.data()}; }
inline std::string str(const ION_STRING &s)
{
    // A null value gives an empty string, so null and empty text cannot be told apart in the
    // result.
    return s.value ? std::string((const char *)s.value, (size_t)s.length) : std::string();
}

// The text with every character but letters and digits made '_', as test names take it.
inline std::string label(const std::string &text)
{
    // A test name may not be empty, so empty text gets a word of its own.
    std::string out = text.empty() ? "empty" : text;
    for (char &c : out)
        if (!isalnum((unsigned char)c)) c = '_';
    return out;
}

// ---- hand encoding of binary Ion

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Splits the value into groups of seven bits, highest first, and marks the last byte with its top
// bit. For 300 the groups are 02 and 2C, giving 02 AC.
inline Bytes varuint(uint64_t v)
{
    Bytes groups;
    // The body runs once even for zero, which gives the single byte 80; without it back() would be
    // called on an empty vector.
    do {
        groups.insert(groups.begin(), (BYTE)(v & 0x7F));
        v >>= 7;
    } while (v);
    groups.back() |= 0x80;
    return groups;
}

// Type descriptor with its length, then the contents.
inline Bytes td(int type, const Bytes &content)
{
    Bytes out;
    size_t n = content.size();
    // Lengths up to 13 fit in the low four bits; 14 there means that a varuint length follows.
    // Thirteen bytes of type 8 start with 8D, fourteen with 8E 8E. A struct of length 1 takes the
    // long form, DE 81, because D1 marks a struct with sorted fields.
    if (n < 14 && !(type == 13 && n == 1)) {
        out.push_back((BYTE)(type << 4 | n));
    } else {
        out.push_back((BYTE)(type << 4 | 14));
        Bytes len = varuint(n);
        out.insert(out.end(), len.begin(), len.end());
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

inline Bytes istr(const std::string &s) { return td(8, Bytes(s.begin(), s.end())); }
inline Bytes isym(uint8_t sid) { return td(7, {sid}); }
// Zero has no magnitude bytes, so it is the lone descriptor 20, while 5 is 21 05. Type 2 holds
// non-negative integers.
inline Bytes iint(uint8_t v) { return v ? td(2, {v}) : td(2, {}); }
inline Bytes ilist(std::initializer_list<Bytes> items) { return td(11, cat(items)); }
// Gives a fragment without a descriptor, to be used inside istruct, where the symbol ID comes
// before the value.
inline Bytes ifield(uint64_t sid, const Bytes &value) { return cat({varuint(sid), value}); }
inline Bytes istruct(std::initializer_list<Bytes> fields) { return td(13, cat(fields)); }
inline Bytes iannot(std::initializer_list<uint64_t> sids, const Bytes &value)
{
    Bytes list;
    for (uint64_t s : sids) {
        Bytes v = varuint(s);
        list.insert(list.end(), v.begin(), v.end());
    }
    // The wrapper holds the byte length of the ID list, the list and then the value. Annotating
    // the integer 5 with symbol 4 gives E4 81 84 21 05. The length counts bytes, not IDs, since an
    // ID may take several.
    return td(14, cat({varuint(list.size()), list, value}));
}

// Output collected through a handler stream, `piece` bytes of room per call; after
// `fail_after` calls the handler returns 7.
struct Sink {
    BYTE chunk[4096];
    // Must not exceed the size of chunk, as the handler derives the limit from it unchecked.
    size_t piece = sizeof chunk;
    Bytes data;
    int calls = 0;
    // A negative count turns the failure off.
    int fail_after = -1;
    static iERR handler(ION_USER_STREAM *u)
    {
        auto *self = (Sink *)u->handler_state;
        self->calls++;
        // The call is counted first: with fail_after at 2, two calls succeed and the third fails.
        // The failing call leaves what is waiting in the chunk out of data.
        if (self->fail_after >= 0 && self->calls > self->fail_after) return 7;
        // On a later call, curr marks the end of what was written into the chunk. It must be saved
        // before the same chunk is offered again below; a null curr means there is nothing to save
        // yet.
        if (u->curr) self->data.insert(self->data.end(), self->chunk, u->curr);
        u->curr = self->chunk;
        u->limit = self->chunk + self->piece;
        return IERR_OK;
    }
};

// Input handed to a handler stream at most `chunk` bytes per call. Each piece is a copy,
// so the reader sees only what was handed out; after `fail_after` calls the handler
// returns `fail_code` instead.
struct ChunkSource {
    Bytes data;
    // Must be at least 1: with 0 the position would not advance and the end would not be reached.
    size_t chunk = 1;
    size_t pos = 0;
    int calls = 0;
    int fail_after = -1;
    iERR fail_code = 7;
    Bytes piece;

    static iERR handler(ION_USER_STREAM *u)
    {
        auto *self = (ChunkSource *)u->handler_state;
        self->calls++;
        if (self->fail_after >= 0 && self->calls > self->fail_after) return self->fail_code;
        // Comes after the failure test, so a failure due on the same call wins over the end of the
        // data.
        if (self->pos >= self->data.size()) return IERR_EOF;
        // The last piece may be shorter: five bytes with a chunk of 2 go out as 2, 2 and 1, and
        // the next call gives IERR_EOF.
        size_t n = std::min(self->chunk, self->data.size() - self->pos);
        // Overwrites the previous piece, so pointers into it do not survive this call.
        self->piece.assign(self->data.begin() + (long)self->pos, self->data.begin() + (long)(self->pos + n));
        self->pos += n;
        u->curr = self->piece.data();
        u->limit = self->piece.data() + n;
        return IERR_OK;
    }
};

// ---- writing

inline ION_WRITER_OPTIONS binary_options()
{
    // The empty braces zero all the other options.
    ION_WRITER_OPTIONS o{};
    o.output_as_binary = 1;
    return o;
}

inline ION_WRITER_OPTIONS text_options(bool pretty = false, bool escape_all = false)
{
    ION_WRITER_OPTIONS o{};
    o.pretty_print = pretty ? 1 : 0;
    o.escape_all_non_ascii = escape_all ? 1 : 0;
    return o;
}

// Everything a writer with the options produces for the steps, close included.
template <typename Fill>
Bytes written(ION_WRITER_OPTIONS o, Fill fill)
{
    Sink sink;
    ION_WRITER *w = nullptr;
    // EXPECT is needed here, as the ASSERT macros return without a value and this function returns
    // bytes. The sink is the handler's state, so it must stay in place until the writer is closed.
    EXPECT_EQ(ion_writer_open_stream(&w, Sink::handler, &sink, &o), 0);
    fill(w);
    EXPECT_EQ(ion_writer_close(w), 0);
    // Taken after the close, so that output delivered only then is included.
    return sink.data;
}

// Every value of the data read and written again by a writer with the options; the
// reader takes the data `chunk` bytes at a time, or whole when chunk is 0.
inline Bytes copied(Bytes data, ION_WRITER_OPTIONS o, size_t chunk = 0, iERR expected = IERR_OK)
{
    ION_READER *r = nullptr;
    ChunkSource pieces;
    if (chunk) {
        pieces.data = data;
        pieces.chunk = chunk;
        EXPECT_EQ(ion_reader_open_stream(&r, &pieces, ChunkSource::handler, nullptr), 0);
    } else {
        EXPECT_EQ(ion_reader_open_bytes(&r, data.data(), (SIZE)data.size(), nullptr), 0);
    }
    // The expected code applies to the copying alone; opening and closing must succeed even when
    // it is an error. The bytes produced up to that point are still returned.
    Bytes out = written(o, [&](ION_WRITER *w) { EXPECT_EQ(ion_writer_write_all_values(w, r), expected); });
    EXPECT_EQ(ion_reader_close(r), 0);
    return out;
}

// ---- decimals

inline decContext quad_context(enum rounding mode = DEC_ROUND_HALF_EVEN)
{
    decContext ctx;
    decContextDefault(&ctx, DEC_INIT_DECQUAD);
    // Must follow the default set-up, which sets a rounding mode itself and would overwrite this
    // one.
    decContextSetRounding(&ctx, mode);
    return ctx;
}

inline decQuad dec(const char *text)
{
    decContext ctx = quad_context();
    decQuad d;
    // Text with more than 34 digits is rounded half even, and malformed text gives a NaN. The
    // status flags go away with the local context, so callers get no sign of either.
    decQuadFromString(&d, text, &ctx);
    return d;
}

inline std::string dec_text(const decQuad &d)
{
    char buf[DECQUAD_String];
    // The text keeps the exponent, so 1.0 and 1.00 give different results although they are equal
    // in value.
    return decQuadToString(&d, buf);
}

// ---- generated documents

// Random documents over every kind of value, written through any writer. Values stay inside
// Ion's data model (offsets only with a time of day) and avoid NaN, whose bits text does not
// keep, so every encoding holds them exactly.
struct RandomDoc {
    uint64_t state;
    std::vector<std::string> texts;
    std::vector<BYTE> bytes;

    // The same seed gives the same sequence of draws. It must not be zero, or xorshift would
    // return zero each time.
    explicit RandomDoc(uint64_t seed) : state(seed)
    {
        const char *fixed[] = {"a", "b c", "true", "nan", "null", "it's", "_x9", "9x", "\xC3\xA9t\xC3\xA9",
                               "tab\there", "q\"uote", "back\\slash", "\xF0\x9F\x98\x80", "sym_long_name_0123456789"};
        for (const char *t : fixed) texts.push_back(t);
        texts.push_back(std::string(300, 'w'));   // a length beyond the short forms
        // The 400 bytes cover the largest slice taken below, which ends at 99 + 200 = 299. The
        // cast keeps the low eight bits: for i = 40, 280 + 13 = 293 becomes 37.
        for (int i = 0; i < 400; i++) bytes.push_back((BYTE)(i * 7 + i / 3));
    }
    uint64_t next() { return xorshift(state); }
    // Gives 0 to n - 1; n must be positive, since zero would divide by zero.
    int pick(int n) { return (int)(next() % (uint64_t)n); }
    // The result points into texts, which must therefore not change while it is in use.
    ION_STRING text() { return S(texts[(size_t)pick((int)texts.size())]); }

    void value(ION_WRITER *w, int depth, bool in_struct)
    {
        // The field name goes first, then the annotations, then the value they belong to.
        if (in_struct) {
            ION_STRING f = text();
            ASSERT_EQ(ion_writer_write_field_name(w, &f), 0);
        }
        // About one value in four gets annotations, from one to three of them; repeats are
        // possible.
        for (int n = pick(4) == 0 ? pick(3) + 1 : 0; n > 0; n--) {
            ION_STRING a = text();
            ASSERT_EQ(ion_writer_add_annotation(w, &a), 0);
        }
        // Kinds 14 to 16 are containers and are drawn at depths 0 to 3 only, which ends the
        // recursion after four nested levels.
        int kind = pick(depth < 4 ? 17 : 14);
        switch (kind) {
        // The random shift spreads the magnitudes from the full 64 bits down to 0 or -1.
        case 0: ASSERT_EQ(ion_writer_write_int64(w, (int64_t)next() >> pick(64)), 0); break;
        case 1: {
            double v = 0;
            uint64_t bits = next();
            // Copying raw bits reaches infinities and subnormal numbers too; the next line
            // replaces a NaN.
            std::memcpy(&v, &bits, sizeof v);
            if (std::isnan(v)) v = pick(2) ? INFINITY : -0.0;
            if (pick(3) == 0) v = (double)(int64_t)next() / 1e9;
            ASSERT_EQ(ion_writer_write_double(w, v), 0);
            break;
        }
        case 2: {
            // At most ten digits with an exponent from -30 to 29, so dec holds the number without
            // rounding.
            std::string d = std::to_string(next() % 1000000007) + "E" + std::to_string(pick(60) - 30);
            if (pick(2)) d = "-" + d;
            decQuad q = dec(d.c_str());
            ASSERT_EQ(ion_writer_write_decimal(w, &q), 0);
            break;
        }
        case 3: {
            ION_STRING s = text();
            ASSERT_EQ(ion_writer_write_string(w, &s), 0);
            break;
        }
        case 4: {
            ION_STRING t = text();
            ASSERT_EQ(ion_writer_write_symbol(w, &t), 0);
            break;
        }
        case 5: ASSERT_EQ(ion_writer_write_blob(w, bytes.data() + pick(100), 1 + pick(200)), 0); break;
        case 6: ASSERT_EQ(ion_writer_write_clob(w, bytes.data() + pick(100), pick(200)), 0); break;
        case 7: {
            ASSERT_EQ(ion_writer_start_lob(w, pick(2) ? tid_BLOB : tid_CLOB), 0);
            // From zero to three pieces, so an empty lob occurs as well.
            for (int n = pick(4); n > 0; n--) ASSERT_EQ(ion_writer_append_lob(w, bytes.data() + pick(50), 1 + pick(100)), 0);
            ASSERT_EQ(ion_writer_finish_lob(w), 0);
            break;
        }
        case 8: {
            ION_TIMESTAMP t;
            int precision = pick(6);
            // Days stop at 28 so that the date exists in any month.
            int year = 1900 + pick(200), month = 1 + pick(12), day = 1 + pick(28), hour = pick(24), minute = pick(60);
            switch (precision) {
            case 0: ASSERT_EQ(ion_timestamp_init_year(&t, year), 0); break;
            case 1: ASSERT_EQ(ion_timestamp_init_month(&t, year, month), 0); break;
            case 2: ASSERT_EQ(ion_timestamp_init_day(&t, year, month, day), 0); break;
            case 3: ASSERT_EQ(ion_timestamp_init_minute(&t, year, month, day, hour, minute), 0); break;
            case 4: ASSERT_EQ(ion_timestamp_init_second(&t, year, month, day, hour, minute, pick(60)), 0); break;
            default: {
                // Both forms stay below one: the first gives 0.1 to 0.999999, the second at most
                // 999E-3. The second can also give a zero with many decimal places, such as 0E-22.
                std::string f = pick(2) ? "0." + std::to_string(1 + next() % 999999)
                                        : std::to_string(next() % 1000) + "E-" + std::to_string(3 + pick(20));
                decQuad frac = dec(f.c_str());
                ASSERT_EQ(ion_timestamp_init_fraction(&t, year, month, day, hour, minute, pick(60), &frac), 0);
            }
            }
            // Precision 3 is the first with a time of day. Two in three of these get an offset,
            // from -720 to 719 minutes.
            if (precision >= 3 && pick(3)) {
                ASSERT_EQ(ion_timestamp_set_local_offset(&t, pick(1440) - 720), 0);
            }
            ASSERT_EQ(ion_writer_write_timestamp(w, &t), 0);
            break;
        }
        case 9: {
            const ION_TYPE types[] = {tid_NULL, tid_BOOL, tid_INT, tid_FLOAT, tid_DECIMAL, tid_TIMESTAMP, tid_SYMBOL,
                                      tid_STRING, tid_CLOB, tid_BLOB, tid_STRUCT, tid_LIST, tid_SEXP};
            // The bound must equal the number of entries in types.
            ASSERT_EQ(ion_writer_write_typed_null(w, types[pick(13)]), 0);
            break;
        }
        case 10: ASSERT_EQ(ion_writer_write_bool(w, pick(2)), 0); break;
        case 11: {
            // The first part is 1 to 9, so there is no leading zero. The digits can run to 41, far
            // beyond 64 bits.
            std::string digits = std::to_string(1 + next() % 9) + std::to_string(next()) + std::to_string(next());
            if (pick(2)) digits = "-" + digits;
            ION_INT *i = nullptr;
            ASSERT_EQ(ion_int_alloc(nullptr, &i), 0);
            ION_STRING s = S(digits);
            ASSERT_EQ(ion_int_from_string(i, &s), 0);
            ASSERT_EQ(ion_writer_write_ion_int(w, i), 0);
            // Allocated with a null owner, so it is freed by hand once written.
            ion_int_free(i);
            break;
        }
        case 12: {
            const double specials[] = {1e300, INFINITY, -INFINITY, 0.0, -0.0, 1.5, 3.14159265};  // NaN: no fixed bits
            ASSERT_EQ(ion_writer_write_double(w, specials[pick(7)]), 0);
            break;
        }
        case 13: ASSERT_EQ(ion_writer_write_int64(w, pick(2) ? INT64_MIN : INT64_MAX), 0); break;
        default: {
            ION_TYPE t = kind == 14 ? tid_LIST : kind == 15 ? tid_SEXP : tid_STRUCT;
            ASSERT_EQ(ion_writer_start_container(w, t), 0);
            // Children are told whether they sit in a struct, so that they write a field name
            // first. A failed ASSERT in a child returns from that child's call alone, and this
            // loop goes on.
            for (int n = pick(10); n > 0; n--) value(w, depth + 1, t == tid_STRUCT);
            ASSERT_EQ(ion_writer_finish_container(w), 0);
        }
        }
    }
    void document(ION_WRITER *w)
    {
        for (int n = 1 + pick(8); n > 0; n--) value(w, 0, false);
    }
};

}  // namespace iontest

#endif
