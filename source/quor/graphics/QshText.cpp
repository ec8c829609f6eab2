/*
 * Parses the line-based icon text in one forward pass. LineReader counts the lines up front and
 * hands them out one at a time, and readQshText uses the remaining count to bound its allocations
 * and loops. A read uses up its line even when the value is bad, so later values keep their places
 * and the bad one keeps its default.
 */
#include "graphics/QshText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace quor {

namespace {

// The lines of the text from a position, one value each.
class LineReader {
public:
    LineReader(const char *text, size_t size) : m_text(text), m_size(text ? size : 0)
    {
        // A last line without a line feed counts, but a final line feed starts no further line:
        // "a\nb" has two lines, "a\n" has one. next() has to split the same way for linesLeft to
        // reach 0 at the end.
        for (size_t at = 0; at < m_size; ++m_linesLeft) {
            const void *end = std::memchr(m_text + at, '\n', m_size - at);
            at = end ? size_t(static_cast<const char *>(end) - m_text) + 1 : m_size;
        }
    }

    size_t linesLeft() const { return m_linesLeft; }

    // The next line without its line feed and surrounding blanks; false at the end.
    bool next(const char *&begin, const char *&end)
    {
        if (m_at >= m_size) return false;
        const char *line = m_text + m_at;
        const void *feed = std::memchr(line, '\n', m_size - m_at);
        const char *stop = feed ? static_cast<const char *>(feed) : m_text + m_size;
        m_at = size_t(stop - m_text) + (feed ? 1 : 0);
        --m_linesLeft;
        while (line < stop && isBlank(*line)) ++line;
        while (stop > line && isBlank(stop[-1])) --stop;
        begin = line;
        end = stop;
        return true;
    }

    // Leaves value untouched on failure, including a number too large for its type. Text after the
    // digits is ignored, so "12px" reads as 12.
    template <class Value>
    bool read(Value &value, int base = 10)
    {
        const char *begin, *end;
        if (!next(begin, end)) return false;
        // from_chars does not know the 0x prefix and would stop after the 0, giving 0 for
        // "0xFF00".
        if (base == 16 && end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) begin += 2;
        Value parsed;
        std::from_chars_result result = std::from_chars(begin, end, parsed, base);
        if (result.ptr == begin || result.ec != std::errc()) return false;
        value = parsed;
        return true;
    }

    bool readFloat(float &value)
    {
        const char *begin, *end;
        if (!next(begin, end)) return false;
        // from_chars rejects a leading plus sign.
        if (begin < end && *begin == '+') ++begin;
        float parsed;
        std::from_chars_result result = std::from_chars(begin, end, parsed);
        if (result.ptr == begin || result.ec != std::errc()) return false;
        value = parsed;
        return true;
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

    const char *m_text;
    size_t m_size;
    size_t m_at = 0;
    size_t m_linesLeft = 0;
};

}  // namespace

void readQshText(const char *text, size_t size, QshText &out)
{
    LineReader lines(text, size);
    int32_t width = 0, height = 0, count = 0;
    if (lines.read(width)) out.width = float(width);
    if (lines.read(height)) out.height = float(height);
    if (!lines.read(count) || count <= 0) return;
    // Every shape takes at least one line.
    const size_t shapes = std::min(size_t(count), lines.linesLeft());
    out.shapes.reserve(shapes);
    // The limit assumes one line per shape, but a shape usually takes more, so the remaining lines
    // are checked again. With N = 1000, 10 lines left and every K 0, room is reserved for 10
    // shapes and 3 are made, the last with colours only.
    for (size_t i = 0; i < shapes && lines.linesLeft() > 0; ++i) {
        out.shapes.emplace_back();
        QshTextShape &shape = out.shapes.back();
        lines.read(shape.strokeColor, 16);
        lines.read(shape.fillColor, 16);
        int32_t strokeWidth = 0;
        if (lines.read(strokeWidth)) shape.strokeWidth = float(strokeWidth);
        int32_t floats = 0;
        if (!lines.read(floats) || floats <= 0) continue;
        const size_t present = std::min(size_t(floats), lines.linesLeft());
        // Values that cannot be read stay 0, which keeps the following floats at their positions.
        shape.commands.resize(present, 0.0f);
        for (float &value : shape.commands) lines.readFloat(value);
    }
}

}  // namespace quor
