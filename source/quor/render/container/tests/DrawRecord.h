// A vector canvas over a stream, with the border primitives replaced by recorders that
// write their arguments into the same stream, so that canvas calls and primitive calls
// read in the order they were made.
#ifndef QUOR_TESTS_DRAWRECORD_H
#define QUOR_TESTS_DRAWRECORD_H

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/AbstractGraphics.h"
#include "graphics/VectorCanvas.h"
#include "render/container/BorderPainting.h"

namespace quor_test {

// A vector canvas that knows whether it clips (saved and restored with the frame).
class ClipTrackingCanvas : public quor::__VectorCanvas {
public:
    explicit ClipTrackingCanvas(const quor::VectorGC *gc) : __VectorCanvas(200, 200, gc) {}
    void setClip(const quor::Rectangle &rect) override
    {
        __VectorCanvas::setClip(rect);
        m_clipped = true;
    }
    void resetClip() override
    {
        __VectorCanvas::resetClip();
        m_clipped = false;
    }
    bool isClipped() const override { return m_clipped; }
    void saveFrame() override
    {
        __VectorCanvas::saveFrame();
        // The flag is pushed on every save, matching the frames of the base canvas, so nested
        // frames each get their own state back.
        m_saved.push_back(m_clipped);
    }
    void restoreFrame() override
    {
        __VectorCanvas::restoreFrame();
        // A restore without a matching save still reaches the base canvas but leaves the flag
        // alone.
        if (m_saved.empty()) return;
        m_clipped = m_saved.back();
        m_saved.pop_back();
    }

private:
    bool m_clipped = false;
    std::vector<bool> m_saved;
};

// Only one record may exist at a time. The recorders capture nothing and find their record through
// current(), so a second one would take over the first one's lines, and destroying either would
// clear the pointer for both.
class DrawRecord {
public:
    DrawRecord() : m_primitives(recorders())
    {
        current() = this;
        m_canvas = std::make_shared<ClipTrackingCanvas>(&m_gc);
        // Discards whatever setting up the canvas wrote, so a test's first take starts with its
        // own calls.
        take();
    }
    ~DrawRecord() { current() = nullptr; }
    // Not copyable, since current() and the graphics context hold addresses inside this object.
    DrawRecord(const DrawRecord &) = delete;
    DrawRecord &operator=(const DrawRecord &) = delete;

    quor::__AbstractCanvas &canvas() { return *m_canvas; }
    std::ostream &out() { return m_out; }

    // The lines written since the last take.
    std::vector<std::string> take()
    {
        // Splits at line ends and then empties the stream. An empty stream gives no lines, and
        // text without a final line end still counts as one, so a take in the middle of a line
        // splits it over two results.
        std::vector<std::string> lines;
        std::istringstream in(m_out.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        m_out.str(std::string());
        return lines;
    }
    static int count(const std::vector<std::string> &lines, const std::string &prefix)
    {
        // A plain prefix test: LINE:1 matches both LINE:1.00 and LINE:10.00, and an empty prefix
        // matches every line.
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.compare(0, prefix.size(), prefix) == 0;
        }));
    }
    // The lines that start with the prefix.
    static std::vector<std::string> only(const std::vector<std::string> &lines, const std::string &prefix)
    {
        std::vector<std::string> out;
        for (const std::string &line : lines)
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        return out;
    }

    // The line a recorder writes for a call: the name, then every value with two decimals.
    template <class... Values>
    static std::string describe(const char *name, const Values &...values)
    {
        std::string line = name;
        // Everything passes through double, so flags and colours become numbers too: LINE with 1,
        // 2.5 and true gives LINE:1.00:2.50:1.00. At least one value is needed, as an array cannot
        // be empty.
        const double all[] = {static_cast<double>(values)...};
        for (double v : all) line += ':' + format(v);
        return line;
    }

private:
    static DrawRecord *&current()
    {
        static DrawRecord *record = nullptr;
        return record;
    }
    static std::string format(double v)
    {
        char text[32];
        // Two decimals hide small differences: 0.801 and 0.804 both read 0.80. Text beyond 31
        // characters is cut off, which takes a number of about 29 digits.
        std::snprintf(text, sizeof text, "%.2f", v);
        return text;
    }
    template <class... Values>
    static bool write(const char *name, const Values &...values)
    {
        // Without a live record nothing is written and the primitive answers false; otherwise the
        // answer is true.
        if (!current()) return false;
        current()->m_out << describe(name, values...) << '\n';
        return true;
    }
    static quor::BorderPrimitives recorders()
    {
        quor::BorderPrimitives table;
        // Each recorder leaves out the canvas and writes the other arguments in the order of its
        // own parameters, so the position of a value differs between primitives.
        table.drawLine = [](quor::__AbstractCanvas *, float x, float y, bool horizontal, float length, float width,
                            const uint32_t &color, const float &alpha) {
            return write("LINE", x, y, horizontal, length, width, color, alpha);
        };
        // Here the length comes first, before x and y, unlike in a LINE entry.
        table.drawDashedLine = [](quor::__AbstractCanvas *, int32_t length, int32_t x, int32_t y, bool horizontal,
                                  int32_t width, int32_t dash, int32_t gap, const uint32_t &color, const float &alpha,
                                  int32_t end) {
            return write("DASHED", length, x, y, horizontal, width, dash, gap, color, alpha, end);
        };
        table.drawDottedLine = [](quor::__AbstractCanvas *, float hint, int32_t x, int32_t y, bool horizontal,
                                  int32_t length, int32_t dot, bool centred, const uint32_t &color,
                                  const float &alpha) {
            return write("DOTTED", hint, x, y, horizontal, length, dot, centred, color, alpha);
        };
        table.drawBorderCorner = [](quor::__AbstractCanvas *, float x, float y, float rx, float ry, float wh, float wv,
                                    float sx, float sy, const uint32_t &c1, const uint32_t &c2, const float &a1,
                                    const float &a2) {
            return write("CORNER", x, y, rx, ry, wh, wv, sx, sy, c1, c2, a1, a2);
        };
        return table;
    }

    // The order of these members matters. The context points at the stream and the canvas at the
    // context, and since members are destroyed in reverse, the canvas goes first while both still
    // exist.
    std::ostringstream m_out;
    quor::VectorGC m_gc{&m_out};
    quor::ScopedBorderPrimitives m_primitives;
    std::shared_ptr<quor::__AbstractCanvas> m_canvas;
};

}  // namespace quor_test

#endif
