// Helpers shared by the Ion tests: byte vectors, hand encoding of binary Ion,
// output sinks and decimal shorthands.
#ifndef ION_TEST_SUPPORT_H
#define ION_TEST_SUPPORT_H

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "decContext.h"
#include "decQuad.h"
#include "ion_errors.h"
#include "ion_stream.h"
#include "ion_string.h"
#include "ion_types.h"

namespace iontest {

using Bytes = std::vector<BYTE>;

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
        if (v < 0) continue;
        acc = acc * 16 + v;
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
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

inline ION_STRING S(const char *text) { return {(int32_t)std::strlen(text), (BYTE *)text}; }
inline std::string str(const ION_STRING &s)
{
    return s.value ? std::string((const char *)s.value, (size_t)s.length) : std::string();
}

// ---- hand encoding of binary Ion

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes varuint(uint64_t v)
{
    Bytes groups;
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
inline Bytes iint(uint8_t v) { return v ? td(2, {v}) : td(2, {}); }
inline Bytes ilist(std::initializer_list<Bytes> items) { return td(11, cat(items)); }
inline Bytes ifield(uint64_t sid, const Bytes &value) { return cat({varuint(sid), value}); }
inline Bytes istruct(std::initializer_list<Bytes> fields) { return td(13, cat(fields)); }
inline Bytes iannot(std::initializer_list<uint64_t> sids, const Bytes &value)
{
    Bytes list;
    for (uint64_t s : sids) {
        Bytes v = varuint(s);
        list.insert(list.end(), v.begin(), v.end());
    }
    return td(14, cat({varuint(list.size()), list, value}));
}

// Output collected through a handler stream.
struct Sink {
    BYTE chunk[4096];
    Bytes data;
    static iERR handler(ION_USER_STREAM *u)
    {
        auto *self = (Sink *)u->handler_state;
        if (u->curr) self->data.insert(self->data.end(), self->chunk, u->curr);
        u->curr = self->chunk;
        u->limit = self->chunk + sizeof self->chunk;
        return IERR_OK;
    }
};

// ---- decimals

inline decContext quad_context(enum rounding mode = DEC_ROUND_HALF_EVEN)
{
    decContext ctx;
    decContextDefault(&ctx, DEC_INIT_DECQUAD);
    decContextSetRounding(&ctx, mode);
    return ctx;
}

inline decQuad dec(const char *text)
{
    decContext ctx = quad_context();
    decQuad d;
    decQuadFromString(&d, text, &ctx);
    return d;
}

inline std::string dec_text(const decQuad &d)
{
    char buf[DECQUAD_String];
    return decQuadToString(&d, buf);
}

}  // namespace iontest

#endif
