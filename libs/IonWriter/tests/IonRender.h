// Test helper: reads binary Ion back (symbols of the Ulx vocabulary resolved through the
// master table) and renders it compactly: a::{name:value,...}, [a,b], (a b), "text",
// symbols bare, floats as 1.5e0.
#ifndef QUORSDK_TESTS_IONRENDER_H
#define QUORSDK_TESTS_IONRENDER_H

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SymbolTable.h"
#include "ion_catalog.h"
#include "ion_reader.h"

namespace quorsdk_test {

// Uses the stored length, since Ion strings need not be NUL-terminated. A null value pointer gives
// a visible marker instead of a crash.
inline std::string ionText(const ION_STRING &s)
{
    return s.value ? std::string(reinterpret_cast<const char *>(s.value), static_cast<std::size_t>(s.length))
                   : std::string("<null>");
}

inline std::string renderDouble(double d)
{
    char buffer[64];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific);
    std::string text(buffer, r.ptr);
    // to_chars writes the exponent with a sign and at least two digits, as in "1.5e+00". atoi
    // drops the plus and the leading zeros, giving "1.5e0", while "1e-07" becomes "1e-7". Infinity
    // and NaN contain no 'e' and are returned unchanged.
    std::size_t e = text.find('e');
    if (e == std::string::npos) return text;
    int exponent = std::atoi(text.c_str() + e + 1);
    return text.substr(0, e) + "e" + std::to_string(exponent);
}

class IonRender {
public:
    // Renders every top-level value, separated by spaces; "ERROR n" where reading fails.
    static std::string render(const std::vector<unsigned char> &bytes)
    {
        ION_CATALOG *catalog = nullptr;
        ion_catalog_open_standalone(&catalog);
        if (catalog && quorsdk::SymbolTable::getIonTable())
            ion_catalog_add_symbol_table(catalog, quorsdk::SymbolTable::getIonTable());
        ION_READER_OPTIONS options = {};
        // The catalog lets the reader resolve imports of the shared table, so it is filled before
        // the reader opens and closed only after the reader has finished.
        options.pcatalog = catalog;
        ION_READER *reader = nullptr;
        // The open call takes a non-const buffer and the reader goes on reading from it, so this
        // copy has to live until the reader is closed.
        std::vector<unsigned char> copy(bytes);
        std::string out;
        iERR err = ion_reader_open_bytes(&reader, copy.data(), static_cast<SIZE>(copy.size()), &options);
        if (err) out = "ERROR " + std::to_string(err);
        else {
            out = values(reader, tid_none);
            ion_reader_close(reader);
        }
        if (catalog) ion_catalog_close(catalog);
        return out;
    }

private:
    // Renders the values at the reader's current level and calls value(), which calls back here
    // for containers. tid_none stands for the top level, where values are separated by spaces as
    // in an s-expression.
    static std::string values(ION_READER *reader, ION_TYPE container)
    {
        std::string out;
        bool first = true;
        for (;;) {
            ION_TYPE type = tid_none;
            iERR err = ion_reader_next(reader, &type);
            // What was rendered so far is kept, with the error after it. Inside a container the
            // text lands within the brackets, as in "{a:1 ERROR 5}", and the outer loop then goes
            // on.
            if (err) return out + " ERROR " + std::to_string(err);
            // The reader reports EOF at the end of a container as well as at the end of the input,
            // so one loop serves both.
            if (type == tid_EOF) break;
            if (!first) out += container == tid_STRUCT || container == tid_LIST ? "," : " ";
            first = false;
            if (container == tid_STRUCT) {
                ION_STRING name = {0, nullptr};
                ion_reader_get_field_name(reader, &name);
                out += ionText(name) + ":";
            }
            SIZE count = 0;
            ion_reader_get_annotation_count(reader, &count);
            // Annotations follow the field name, matching Ion text order: name:a::b::value.
            for (SIZE i = 0; i < count; ++i) {
                ION_STRING a = {0, nullptr};
                ion_reader_get_annotation(reader, i, &a);
                out += ionText(a) + "::";
            }
            out += value(reader, type);
        }
        return out;
    }

    static std::string value(ION_READER *reader, ION_TYPE type)
    {
        BOOL isNull = FALSE;
        ion_reader_is_null(reader, &isNull);
        // Tested before the type, because a null container has nothing to step into. Nulls of
        // different types therefore look the same.
        if (isNull) return "null";
        if (type == tid_STRUCT || type == tid_LIST || type == tid_SEXP) {
            // Stepping in and out must stay paired, or the caller's loop would continue at the
            // wrong level.
            ion_reader_step_in(reader);
            std::string inner = values(reader, type);
            ion_reader_step_out(reader);
            if (type == tid_STRUCT) return "{" + inner + "}";
            if (type == tid_LIST) return "[" + inner + "]";
            return "(" + inner + ")";
        }
        if (type == tid_BOOL) {
            BOOL b = FALSE;
            ion_reader_read_bool(reader, &b);
            return b ? "true" : "false";
        }
        if (type == tid_INT) {
            int64_t i = 0;
            ion_reader_read_int64(reader, &i);
            return std::to_string(i);
        }
        if (type == tid_FLOAT) {
            double d = 0;
            ion_reader_read_double(reader, &d);
            return renderDouble(d);
        }
        if (type == tid_SYMBOL || type == tid_STRING) {
            ION_STRING s = {0, nullptr};
            ion_reader_read_string(reader, &s);
            // The quotes are what tells a string from a symbol; characters inside are not escaped.
            return type == tid_STRING ? "\"" + ionText(s) + "\"" : ionText(s);
        }
        if (type == tid_BLOB || type == tid_CLOB) {
            SIZE length = 0;
            ion_reader_get_lob_size(reader, &length);
            // The extra byte keeps the vector non-empty, so data() is usable for a lob of length
            // zero, which renders as "{{}}".
            std::vector<BYTE> bytes(static_cast<std::size_t>(length) + 1);
            SIZE got = 0;
            ion_reader_read_lob_bytes(reader, bytes.data(), length, &got);
            std::string out = "{{";
            char hex[4];
            for (SIZE i = 0; i < got; ++i) {
                // Two hex digits per byte, so 0x0a 0xff gives "{{0aff}}"; blobs and clobs look
                // alike.
                std::snprintf(hex, sizeof hex, "%02x", bytes[static_cast<std::size_t>(i)]);
                out += hex;
            }
            return out + "}}";
        }
        // Types without a branch above, such as decimals and timestamps, end up here.
        return "?" + std::to_string(type);
    }
};

}  // namespace quorsdk_test

#endif
