// Read then write: any bytes (binary when they start with the version marker, else text)
// are copied by ion_writer_write_all_values into binary and into text, and each copy is
// copied on into the other encoding. Whatever a writer accepted must read back whole; when
// strict, every successful copy must also read as the same values as the input. The fuzz
// target ion_roundtrip runs it, and so does a test over the target's corpus.
#ifndef FOLIMOR_FUZZ_FUZZROUNDTRIP_H
#define FOLIMOR_FUZZ_FUZZROUNDTRIP_H

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzIon.h"

namespace fuzz {

// The bytes of the data; never null, which the reader refuses even for no bytes.
inline BYTE *bytesOf(const Bytes &data)
{
    static BYTE none = 0;
    return data.empty() ? &none : const_cast<BYTE *>(data.data());
}

// The data copied into a new writer of the encoding; false when reading or writing failed.
inline bool copy(const Bytes &data, bool binary, bool pretty, Bytes &out)
{
    ION_READER *r = nullptr;
    if (ion_reader_open_bytes(&r, bytesOf(data), static_cast<SIZE>(data.size()), nullptr)) {
        if (r) ion_reader_close(r);
        return false;
    }
    Sink sink;
    ION_WRITER_OPTIONS options = {};
    options.output_as_binary = binary ? 1 : 0;
    options.pretty_print = pretty ? 1 : 0;
    ION_WRITER *w = nullptr;
    iERR err = ion_writer_open_stream(&w, Sink::handler, &sink, &options);
    if (!err) err = ion_writer_write_all_values(w, r);
    if (!err) err = ion_writer_finish(w, nullptr);
    iERR closed = w ? ion_writer_close(w) : IERR_OK;
    ion_reader_close(r);
    if (err || closed) return false;
    out.swap(sink.data);
    return true;
}

// The walk of the data with choices seeded from `seed`; the walk's result.
inline iERR walkOf(const Bytes &data, const Bytes &seed, std::string &out)
{
    ION_READER *r = nullptr;
    iERR err = ion_reader_open_bytes(&r, bytesOf(data), static_cast<SIZE>(data.size()), nullptr);
    Choices choices(seed.data(), seed.size());
    if (!err) err = walk(r, choices, out);
    if (r) ion_reader_close(r);
    return err;
}

// Whether Ion text holds a timestamp whose seconds have more fraction digits than the text
// reader takes (41): the binary reader takes fractions of any exponent and the text writer
// writes all their digits, so such a timestamp cannot come back from text.
inline bool hasLongTimestampFraction(const Bytes &text)
{
    const size_t kMaxFractionDigits = 41;
    for (size_t i = 3; i < text.size(); ++i) {
        if (text[i] != '.' || text[i - 3] != ':' || !isdigit(text[i - 1]) || !isdigit(text[i - 2])) continue;
        size_t digits = 0;
        while (i + 1 + digits < text.size() && isdigit(text[i + 1 + digits])) ++digits;
        if (digits > kMaxFractionDigits) return true;
    }
    return false;
}

inline bool contains(const Bytes &data, const std::string &text)
{
    return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

// A copy the writer accepted reads back whole (and, when strict, as the input's values).
inline void checkCopy(const Bytes &copied, const Bytes &seed, iERR inputErr, const std::string &inputWalk, bool strict)
{
    std::string walked;
    iERR err = walkOf(copied, seed, walked);
    if (err == IERR_INVALID_TIMESTAMP && hasLongTimestampFraction(copied)) return;
    // The text reader loads a top-level struct annotated $ion_shared_symbol_table into its
    // catalog; the binary reader hands it out as a value, which then may be no valid table.
    if ((err == IERR_INVALID_SYMBOL_TABLE || err == IERR_NOT_A_SYMBOL_TABLE) &&
        contains(copied, "$ion_shared_symbol_table"))
        return;
    // A symbol of empty text is written as '' but the text reader refuses it as a value.
    if (err == IERR_INVALID_SYMBOL && contains(copied, "''")) return;
    if (err) {
        std::fprintf(stderr, "a written copy does not read back: %d; the copy:\n", static_cast<int>(err));
        for (BYTE b : copied) std::fprintf(stderr, "%02X ", b);
        std::fprintf(stderr, "\nread: %s\n", walked.c_str());
    }
    FUZZ_CHECK(err == IERR_OK);
    if (strict && inputErr == IERR_OK) {
        if (walked != inputWalk) std::fprintf(stderr, "input: %s\ncopy:  %s\n", inputWalk.c_str(), walked.c_str());
        FUZZ_CHECK(walked == inputWalk);
    }
}

inline void roundTrip(const uint8_t *data, size_t size, bool strict)
{
    const Bytes input(data, data + size);
    Choices choices(data, size);
    const bool pretty = choices.next(2) == 0;

    std::string inputWalk;
    const iERR inputErr = walkOf(input, input, inputWalk);

    Bytes binary, text;
    if (copy(input, true, false, binary)) {
        checkCopy(binary, input, inputErr, inputWalk, strict);
        Bytes binaryThenText;
        if (copy(binary, false, pretty, binaryThenText)) checkCopy(binaryThenText, input, inputErr, inputWalk, strict);
    }
    if (copy(input, false, pretty, text)) {
        checkCopy(text, input, inputErr, inputWalk, strict);
        Bytes textThenBinary;
        if (copy(text, true, false, textThenBinary)) checkCopy(textThenBinary, input, inputErr, inputWalk, strict);
    }
}

}  // namespace fuzz

#endif
