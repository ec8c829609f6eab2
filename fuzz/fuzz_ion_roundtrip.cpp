// Read then write: any bytes (binary when they start with the version marker, else text)
// are copied by ion_writer_write_all_values into binary and into text, and each copy is
// copied on into the other encoding. Whatever a writer accepted must read back whole.
// With FOLIMOR_FUZZ_STRICT=1 in the environment every successful copy must also read as
// the same values as the input.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzIon.h"

namespace {

bool strict()
{
    static const bool value = [] {
        const char *v = std::getenv("FOLIMOR_FUZZ_STRICT");
        return v && std::strcmp(v, "1") == 0;
    }();
    return value;
}

// The bytes of the data; never null, which the reader refuses even for no bytes.
BYTE *bytesOf(const fuzz::Bytes &data)
{
    static BYTE none = 0;
    return data.empty() ? &none : const_cast<BYTE *>(data.data());
}

// The data copied into a new writer of the encoding; false when reading or writing failed.
bool copy(const fuzz::Bytes &data, bool binary, bool pretty, fuzz::Bytes &out)
{
    ION_READER *r = nullptr;
    if (ion_reader_open_bytes(&r, bytesOf(data), static_cast<SIZE>(data.size()), nullptr)) {
        if (r) ion_reader_close(r);
        return false;
    }
    fuzz::Sink sink;
    ION_WRITER_OPTIONS options = {};
    options.output_as_binary = binary ? 1 : 0;
    options.pretty_print = pretty ? 1 : 0;
    ION_WRITER *w = nullptr;
    iERR err = ion_writer_open_stream(&w, fuzz::Sink::handler, &sink, &options);
    if (!err) err = ion_writer_write_all_values(w, r);
    if (!err) err = ion_writer_finish(w, nullptr);
    iERR closed = w ? ion_writer_close(w) : IERR_OK;
    ion_reader_close(r);
    if (err || closed) return false;
    out.swap(sink.data);
    return true;
}

// The walk of the data with choices seeded from `seed`; the walk's result.
iERR walkOf(const fuzz::Bytes &data, const fuzz::Bytes &seed, std::string &out)
{
    ION_READER *r = nullptr;
    iERR err = ion_reader_open_bytes(&r, bytesOf(data), static_cast<SIZE>(data.size()), nullptr);
    fuzz::Choices choices(seed.data(), seed.size());
    if (!err) err = fuzz::walk(r, choices, out);
    if (r) ion_reader_close(r);
    return err;
}

// Whether Ion text holds a timestamp whose seconds have more fraction digits than the text
// reader takes (41): the binary reader takes fractions of any exponent and the text writer
// writes all their digits, so such a timestamp cannot come back from text.
bool hasLongTimestampFraction(const fuzz::Bytes &text)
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

bool contains(const fuzz::Bytes &data, const std::string &text)
{
    return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

// A copy the writer accepted reads back whole (and, when strict, as the input's values).
void checkCopy(const fuzz::Bytes &copied, const fuzz::Bytes &seed, iERR inputErr, const std::string &inputWalk)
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
    if (strict() && inputErr == IERR_OK) {
        if (walked != inputWalk) std::fprintf(stderr, "input: %s\ncopy:  %s\n", inputWalk.c_str(), walked.c_str());
        FUZZ_CHECK(walked == inputWalk);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::Bytes input(data, data + size);
    fuzz::Choices choices(data, size);
    const bool pretty = choices.next(2) == 0;

    std::string inputWalk;
    const iERR inputErr = walkOf(input, input, inputWalk);

    fuzz::Bytes binary, text;
    if (copy(input, true, false, binary)) {
        checkCopy(binary, input, inputErr, inputWalk);
        fuzz::Bytes binaryThenText;
        if (copy(binary, false, pretty, binaryThenText)) checkCopy(binaryThenText, input, inputErr, inputWalk);
    }
    if (copy(input, false, pretty, text)) {
        checkCopy(text, input, inputErr, inputWalk);
        fuzz::Bytes textThenBinary;
        if (copy(text, true, false, textThenBinary)) checkCopy(textThenBinary, input, inputErr, inputWalk);
    }
    return 0;
}
