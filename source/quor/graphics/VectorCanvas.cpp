/*
 * Records canvas calls as text instead of pixels. A drawing method hands its keyword and values to
 * writeLine, which formats them in m_line, and emit passes the finished line to m_out; setDash
 * builds its own line, because its list needs brackets, and joins the others at emit. The
 * constructor settles which stream m_out is, and m_gc carries that stream on to canvases made over
 * it. No path, clip or transform is kept here, so calls are written in whatever order they come.
 * saveToFile reads m_own, which stays empty when the lines go to a caller's stream.
 */
#include "graphics/VectorCanvas.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <locale>

#include "FileSystemUtils.h"
#include "render/property/RenderPropertyList.h"

namespace quor {

namespace {

const size_t kFileChunk = 512;

// Shift 24 takes alpha, 16 red, 8 green and 0 blue: 0x80FF0000 at shift 24 gives 128 / 255,
// written as 0.50.
float channel(uint32_t color, int shift) { return static_cast<float>((color >> shift) & 0xFF) / 255.0f; }

void setNumberFormat(std::ostream &stream)
{
    // With fixed notation the precision counts digits after the point; without it, 2 would mean
    // two significant digits and 123.4 would lose its units. Integer fields are not affected.
    stream.setf(std::ios::fixed, std::ios::floatfield);
    stream.precision(2);
}

}  // namespace

__VectorCanvas::__VectorCanvas(int32_t width, int32_t height, const VectorGC *gc)
    : m_out(nullptr), m_own(std::make_shared<std::stringstream>()), m_width(width), m_height(height)
{
    // The keeper goes into m_gc together with the raw pointer, so whoever holds the context also
    // holds a share of what owns the stream. For the own buffer that is m_own, which lets a
    // context outlive this canvas.
    std::shared_ptr<void> keeper;
    if (gc && gc->getTarget()) {
        m_out = gc->getTarget();
        keeper = gc->getKeeper();
    } else {
        m_out = m_own.get();
        keeper = m_own;
    }
    m_gc = std::make_shared<VectorGC>(m_out, std::move(keeper));
    setNumberFormat(*m_out);
    // The classic locale fixes the decimal point and leaves integers without digit grouping,
    // whatever the global locale is. Both this and the number format must be set before the first
    // writeLine below.
    m_line.imbue(std::locale::classic());
    setNumberFormat(m_line);
    writeLine("Create Canvas:", width, height);
}

__VectorCanvas::~__VectorCanvas()
{
    // A destructor is noexcept by default, so an exception leaving it would end the process.
    try {
        writeLine("Delete Canvas");
    } catch (...) {
        // A stream that throws cannot take the last line; the canvas goes all the same.
    }
}

template <class... Fields>
void __VectorCanvas::writeLine(const char *keyword, const Fields &...fields)
{
    // Clearing the text keeps the stream's locale and number format, so they need setting just
    // once. The keyword brings its own colon and the separator starts empty, so colons fall
    // between fields and none follows the last: "moveTo:" with 1 and 2.5 gives "moveTo:1.00:2.50".
    m_line.str(std::string());
    m_line << keyword;
    [[maybe_unused]] const char *separator = "";
    ((m_line << separator << fields, separator = ":"), ...);
    m_line << '\n';
    emit();
}

void __VectorCanvas::emit()
{
    // write is unformatted output, so a width, fill or precision set on the target stream does not
    // alter the line.
    const std::string text = m_line.str();
    m_out->write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool __VectorCanvas::setDataPointer(int32_t width, int32_t height, void *pixels, int32_t, int32_t rowStride)
{
    m_width = width;
    m_height = height;
    // The pixel address is written as a decimal integer and not kept; nothing is drawn into that
    // memory.
    writeLine("setDataPointer:", width, height, reinterpret_cast<intptr_t>(pixels), rowStride);
    return false;
}

bool __VectorCanvas::setContext(int32_t width, int32_t height, const std::shared_ptr<AbstractGC> &)
{
    // The context passed in is ignored: m_gc and m_out stay as the constructor set them, and later
    // lines go to the same stream.
    m_width = width;
    m_height = height;
    writeLine("setContext");
    return false;
}

std::shared_ptr<__AbstractImage> __VectorCanvas::convertToImage()
{
    writeLine("convertToImage");
    return nullptr;
}

bool __VectorCanvas::saveToFile(const char *path)
{
    FILE *file = quorsdk::FileSystemUtils::openFile(path, "wb");
    if (!file) return false;
    // The buffer's text as a copy: reading the stream itself would leave it at its end,
    // and later lines would be lost.
    const std::string text = m_own->str();
    // Writes blocks of up to kFileChunk bytes: 1300 bytes go out as 512, 512 and 276. A short
    // write ends the loop and leaves the file with what got through; the file is closed either
    // way.
    for (size_t done = 0; done < text.size();) {
        size_t chunk = std::min(kFileChunk, text.size() - done);
        if (std::fwrite(text.data() + done, 1, chunk, file) != chunk) break;
        done += chunk;
    }
    std::fclose(file);
    return false;
}

void __VectorCanvas::resetCanvas(float r, float g, float b, float a) { writeLine("resetCanvas:", r, g, b, a); }

void __VectorCanvas::drawNativeImage(__AbstractImage &image, int32_t x, int32_t y, float alpha, int32_t)
{
    // The image's own size follows the position, and its pixels are not written. The last argument
    // leaves no trace in the line.
    writeLine("drawNativeImage:", x, y, image.getWidth(), image.getHeight(), alpha);
}

std::shared_ptr<IColorTheme> __VectorCanvas::getColorTheme() const
{
    // Without a theme of its own the canvas answers with the base class's.
    return m_theme ? m_theme : __AbstractCanvas::getColorTheme();
}

void __VectorCanvas::setSourceRGBA(uint32_t color, float opacity)
{
    // The opacity scales alpha alone and the colour channels are not premultiplied: 0x80FF0000 at
    // opacity 0.5 writes 1.00:0.00:0.00:0.25.
    writeLine("setSourceRGBA:", channel(color, 16), channel(color, 8), channel(color, 0), channel(color, 24) * opacity);
}

void __VectorCanvas::setFillColor(uint32_t color)
{
    writeLine("setFillColor:", channel(color, 16), channel(color, 8), channel(color, 0), channel(color, 24));
}

void __VectorCanvas::setStrokeColor(uint32_t color)
{
    writeLine("setStrokeColor:", channel(color, 16), channel(color, 8), channel(color, 0), channel(color, 24));
}

void __VectorCanvas::setSourceGradient(const AbstractGradient *, const Rectangle &rect, float opacity)
{
    // The gradient's stops are not written, so two gradients over the same rectangle at the same
    // opacity give equal lines.
    writeLine("setSourceGradient:", rect.x, rect.y, rect.width, rect.height, opacity);
}

void __VectorCanvas::setLineWidth(float width) { writeLine("setLineWidth:", width); }

void __VectorCanvas::setLineCap(int32_t cap) { writeLine("setLineCap:", cap); }

void __VectorCanvas::setDash(const float *lengths, int32_t count, float phase)
{
    m_line.str(std::string());
    // Phase comes before count, and each length is followed by a comma, the last one too: lengths
    // 4 and 2 at phase 0 give "setDash:0.00:2[4.00,2.00,]". A null array writes empty brackets but
    // still the count it was given.
    m_line << "setDash:" << phase << ':' << count << '[';
    for (int32_t i = 0; lengths && i < count; ++i) m_line << lengths[i] << ',';
    m_line << "]\n";
    emit();
}

void __VectorCanvas::setLineJoin(int32_t join) { writeLine("setLineJoin:", join); }

void __VectorCanvas::setMiterLimit(float limit) { writeLine("setMiterLimit:", limit); }

void __VectorCanvas::rectangle(float x, float y, float width, float height)
{
    writeLine("rectangle:", x, y, width, height);
}

void __VectorCanvas::clearRectangle(float x, float y, float width, float height)
{
    writeLine("clearRectangle:", x, y, width, height);
}

void __VectorCanvas::beginPath() { writeLine("beginPath"); }

void __VectorCanvas::closePath() { writeLine("closePath"); }

void __VectorCanvas::drawPath(int32_t mode) { writeLine("drawPath:", mode); }

void __VectorCanvas::addQuadCurve(float cx, float cy, float x, float y) { writeLine("addQuadCurve:", cx, cy, x, y); }

// The cubic shares the quadratic's keyword; its six fields tell it apart.
void __VectorCanvas::addCubicCurve(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    writeLine("addQuadCurve:", c1x, c1y, c2x, c2y, x, y);
}

void __VectorCanvas::addCircularArc(float cx, float cy, float radius, float start, float end, int32_t direction)
{
    writeLine("addCircularArc:", cx, cy, radius, start, end, direction);
}

void __VectorCanvas::addEllipticalArc(float cx, float cy, float rx, float ry, float start, float end,
                                      int32_t direction)
{
    writeLine("addEllipticalArc:", cx, cy, rx, ry, start, end, direction);
}

// The offset is all that is written; the path is not read, so it may be null.
void __VectorCanvas::addPath(const AbstractPath *, float dx, float dy) { writeLine("addPath:", dx, dy); }

void __VectorCanvas::moveTo(float x, float y) { writeLine("moveTo:", x, y); }

void __VectorCanvas::lineTo(float x, float y) { writeLine("lineTo:", x, y); }

void __VectorCanvas::setAntiAlias(bool on) { writeLine("setAntiAlias:", on ? 1 : 0); }

void __VectorCanvas::setShadow(const Shadow *shadow)
{
    if (!shadow) {
        // The return must come before the fields are read. For a real shadow three colour channels
        // are written and its alpha is left out.
        writeLine("setShadow:", "NULL");
        return;
    }
    writeLine("setShadow:", shadow->horizontalOffset, shadow->verticalOffset, shadow->blur, channel(shadow->color, 16),
              channel(shadow->color, 8), channel(shadow->color, 0));
}

void __VectorCanvas::relativeLineTo(float dx, float dy) { writeLine("relativeLineTo:", dx, dy); }

void __VectorCanvas::fill() { writeLine("fill"); }

// The keyword ends in a colon although no field follows, unlike "fill"; whatever compares the text
// has to expect it.
void __VectorCanvas::stroke() { writeLine("stroke:"); }

// Height before width.
void __VectorCanvas::setClip(const Rectangle &rect) { writeLine("setClip:", rect.x, rect.y, rect.height, rect.width); }

void __VectorCanvas::setClipPath(const AbstractPath *, int32_t fillRule) { writeLine("setClipPath:", fillRule); }

void __VectorCanvas::resetClip() { writeLine("resetClip"); }

void __VectorCanvas::translate(float dx, float dy) { writeLine("translate:", dx, dy); }

void __VectorCanvas::scale(float sx, float sy) { writeLine("scale:", sx, sy); }

void __VectorCanvas::rotate(float degrees, float cx, float cy) { writeLine("rotate:", degrees, cx, cy); }

// Shares its keyword with the matrix overload below; four fields here against six there tell them
// apart.
void __VectorCanvas::transform(float a, float b, float c, float d) { writeLine("transform:", a, b, c, d); }

// The linear part as x-from-x, x-from-y, y-from-x, y-from-y, then the translation.
void __VectorCanvas::transform(const QuorTransform &t) { writeLine("transform:", t.m00, t.m10, t.m01, t.m11, t.m20, t.m21); }

// No stack stands behind the frames, so a restoreFrame without its saveFrame is written like any
// other call.
void __VectorCanvas::saveFrame() { writeLine("saveFrame"); }

void __VectorCanvas::restoreFrame() { writeLine("restoreFrame"); }

void __VectorCanvas::initialize() { writeLine("initialize"); }

void __VectorCanvas::FillImage(float a, float b, float c, float d) { writeLine("FillImage:", a, b, c, d); }

void __VectorCanvas::blit(const __AbstractImage *, int32_t x, int32_t y) { writeLine("blit:", x, y); }

}  // namespace quor
