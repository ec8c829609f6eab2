/*
 * Draws paths, gradients and bitmaps in software onto a gfx canvas and hands the result on as an
 * image, a PNG file or RGB bytes. Path calls gather in m_path while colour, gradient, dash and
 * shadow calls gather in m_paint, so they must come before the fill, stroke or drawPath that uses
 * them up. Clips and transforms go straight to the gfx canvas instead and stay until undone.
 * m_clipUndo and m_frames run beside the canvas's own save stack, so saveFrame and restoreFrame
 * have to be paired. Paths, gradients, images and contexts arrive as abstract types and are cast
 * down; one of another kind is ignored or refused.
 */
#include "graphics/SkiaGraphics.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Gradient.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "gfx/ImageCodec.h"
#include "graphics/ColorUtilities.h"
#include "graphics/OpenGLGraphics.h"
#include "graphics/OwnerObjects.h"
#include "graphics/PixelKinds.h"
#include "graphics/QuorSDKStreamingReader.h"
#include "render/property/RenderPropertyList.h"

namespace quor {

namespace {

uint32_t colorOfStop(const quorsdk::GradientStop &stop)
{
    return colorFromFloats(float(stop.opacity), float(stop.red), float(stop.green), float(stop.blue));
}

// A negative width or height is allowed: x 10 with width -4 gives edges 10 and 6, which sorted()
// turns into left 6, right 10.
gfx::Rect normalised(const Rectangle &r) { return gfx::Rect::fromXYWH(r.x, r.y, r.width, r.height).sorted(); }

}  // namespace

// --- path ---

void SkiaPath::forEachSegment(void *context, void (*callback)(void *context, int32_t kind, const float *points))
{
    if (!callback) return;
    gfx::Path::Iter it(m_path);
    gfx::Path::Verb verb;
    gfx::Point p[4];
    while (it.next(verb, p)) {
        // Zeroed for each segment, so unused slots read 0: a line fills two of the six, a close
        // none. The array lives on the stack and is gone once the callback returns, so a callback
        // that wants the points later must copy them.
        float points[6] = {0, 0, 0, 0, 0, 0};
        int32_t kind = 0;
        // For all but a move, p[0] is the point the segment starts from, which the callback
        // already had from the segment before. Copying from index 1 leaves it out: a cubic passes
        // p[1] to p[3]. A move has only p[0], hence first = 0.
        int first = 1, count = 0;
        switch (verb) {
        case gfx::Path::Verb::Move:
            kind = 0, first = 0, count = 1;
            break;
        case gfx::Path::Verb::Line:
            kind = 1, count = 1;
            break;
        case gfx::Path::Verb::Quad:
            kind = 2, count = 2;
            break;
        case gfx::Path::Verb::Cubic:
            kind = 3, count = 3;
            break;
        case gfx::Path::Verb::Close:
            kind = 4;
            break;
        }
        for (int i = 0; i < count; ++i) {
            points[2 * i] = p[first + i].x;
            points[2 * i + 1] = p[first + i].y;
        }
        callback(context, kind, points);
    }
}

// --- gradient ---

SkiaGradient::SkiaGradient(const quorsdk::__GradientDefinition &definition) : m_type(definition.type)
{
    // Whatever the definition holds, both vectors end with the same length and at least two
    // entries, which setSourceGradient relies on when it passes one count for both. Without stops
    // the gradient runs from opaque black to transparent.
    size_t n = definition.stops.size();
    if (n == 0) {
        m_positions = {0.0f, 1.0f};
        m_colors = {0xFF000000u, 0x00000000u};
    } else if (n == 1) {
        const quorsdk::GradientStop &stop = definition.stops[0];
        // A lone stop gets a partner of the same red, green and blue with zero alpha, so only the
        // opacity changes along the gradient. A stop at 0.25 gives positions 0.25 and 1, fading
        // out; a stop at 1 gives 0 and 1, fading in. Testing offset < 1 keeps the two positions
        // apart and ascending.
        uint32_t color = colorOfStop(stop), clear = color & 0x00FFFFFFu;
        float offset = float(stop.offset);
        if (offset < 1) {
            m_positions = {offset, 1.0f};
            m_colors = {color, clear};
        } else {
            m_positions = {0.0f, offset};
            m_colors = {clear, color};
        }
    } else {
        // Stops are taken in the order the definition lists them; nothing is sorted here.
        for (size_t i = 0; i < n; ++i) {
            m_positions.push_back(float(definition.stops[i].offset));
            m_colors.push_back(colorOfStop(definition.stops[i]));
        }
    }
}

// --- image ---

__SkiaImage::__SkiaImage(const gfx::Bitmap &bitmap)
    : BitmapImage(bitmap, float(bitmap.width()), float(bitmap.height()))
{
}

__SkiaImage::__SkiaImage(const gfx::Bitmap &bitmap, float width, float height) : BitmapImage(bitmap, width, height)
{
}

std::shared_ptr<Texture> __SkiaImage::createTexture(bool premultiplied, int32_t prepareForCanvas)
{
    const gfx::Bitmap &bitmap = getBitmap();
    // The pixels are handed over without conversion, so a bitmap of another layout gets no texture
    // rather than a wrong one.
    if (bitmap.drawsNothing() || bitmap.config() != gfx::PixelConfig::BGRA8888) return nullptr;
    // The row stride is passed on as an int32_t; a larger one would change value in the cast.
    if (bitmap.rowBytes() > size_t(INT32_MAX)) return nullptr;
    return quor::createTexture(bitmap.width(), bitmap.height(), static_cast<const uint8_t *>(bitmap.getPixels()),
                               premultiplied ? 2 : 0, int32_t(bitmap.rowBytes()), prepareForCanvas != 0);
}

// --- canvas ---

__SkiaCanvas::__SkiaCanvas(gfx::Canvas *target, std::shared_ptr<void> keeper)
    : m_canvas(target), m_gc(std::make_shared<SkiaGC>(target, 0, keeper)), m_keeper(std::move(keeper))
{
    // Members are initialised in the order they are declared, m_gc before m_keeper, so the context
    // receives the keeper before it is moved from. Declaring m_keeper first would hand the context
    // an empty one. The target is read at once and must not be null.
    m_width = target->width();
    m_height = target->height();
}

__SkiaCanvas::__SkiaCanvas(const gfx::Bitmap &bitmap)
{
    auto owned = std::make_shared<gfx::Canvas>(bitmap);
    m_canvas = owned.get();
    // m_canvas is a plain pointer; this reference, shared with the context, is what keeps the new
    // gfx canvas alive.
    m_keeper = owned;
    m_gc = std::make_shared<SkiaGC>(m_canvas, 0, m_keeper);
    m_width = m_canvas->width();
    m_height = m_canvas->height();
}

__SkiaCanvas::~__SkiaCanvas() = default;

bool __SkiaCanvas::setContext(int32_t, int32_t, const std::shared_ptr<AbstractGC> &gc)
{
    const SkiaGC *skia = dynamic_cast<const SkiaGC *>(gc.get());
    if (!skia || !skia->getTarget()) return false;
    gfx::Canvas *target = skia->getTarget();
    // Setting the canvas already in use, for instance through this object's own context, must not
    // lose the open frames and clips, so it returns before they are cleared.
    if (target == m_canvas) return true;
    m_canvas = target;
    m_keeper = skia->getKeeper();
    m_gc->setTarget(target, m_keeper);
    // The saved clips and frame marks describe the previous gfx canvas and would be wrong if
    // applied to the new one.
    m_clipUndo.clear();
    m_frames.clear();
    return true;
}

std::shared_ptr<__AbstractImage> __SkiaCanvas::convertToImage()
{
    const gfx::Bitmap &bitmap = m_canvas->getBitmap();
    if (bitmap.drawsNothing()) return nullptr;
    try {
        return std::make_shared<__SkiaImage>(bitmap);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

bool __SkiaCanvas::saveToFile(const char *path) { return gfx::encodePngFile(m_canvas->getBitmap(), path); }

// Converts each pixel to three bytes in the order red, green, blue, rows packed without padding,
// so the buffer is width * height * 3 bytes. Alpha is dropped, not blended. On null, width and
// height are left untouched.
std::unique_ptr<uint8_t[]> __SkiaCanvas::readPixelsRGB(int32_t &width, int32_t &height)
{
    const gfx::Bitmap &bitmap = m_canvas->getBitmap();
    if (bitmap.drawsNothing()) return nullptr;
    int w = bitmap.width(), h = bitmap.height();
    // Casting w first makes the whole product size_t, so a large bitmap does not overflow int. The
    // nothrow form turns a failed allocation into null.
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[size_t(w) * h * 3]);
    if (!out) return nullptr;
    uint8_t *dst = out.get();
    for (int y = 0; y < h; ++y) {
        // The address is fetched for each row because the source stride may be wider than the
        // pixels.
        const uint8_t *row = static_cast<const uint8_t *>(bitmap.getAddr(0, y));
        for (int x = 0; x < w; ++x, dst += 3) {
            switch (bitmap.config()) {
            case gfx::PixelConfig::BGRA8888:
                dst[0] = row[4 * x + 2], dst[1] = row[4 * x + 1], dst[2] = row[4 * x];
                break;
            case gfx::PixelConfig::RGB565: {
                uint16_t v = reinterpret_cast<const uint16_t *>(row)[x];
                // Scales 5 and 6 bits to the full byte range: 31 becomes 255, and 16 becomes 16 *
                // 255 / 31 = 131.
                dst[0] = uint8_t(((v >> 11) & 31) * 255 / 31);
                dst[1] = uint8_t(((v >> 5) & 63) * 255 / 63);
                dst[2] = uint8_t((v & 31) * 255 / 31);
                break;
            }
            case gfx::PixelConfig::ARGB4444: {
                uint16_t v = reinterpret_cast<const uint16_t *>(row)[x];
                // Times 17 spreads 0 to 15 over 0 to 255: 8 becomes 136, 15 becomes 255. The
                // lowest four bits are skipped.
                dst[0] = uint8_t(((v >> 12) & 15) * 17);
                dst[1] = uint8_t(((v >> 8) & 15) * 17);
                dst[2] = uint8_t(((v >> 4) & 15) * 17);
                break;
            }
            case gfx::PixelConfig::A8:
                // One channel only, so its value is repeated as a grey.
                dst[0] = dst[1] = dst[2] = row[x];
                break;
            }
        }
    }
    width = w;
    height = h;
    return out;
}

void __SkiaCanvas::drawNativeImage(__AbstractImage &image, int32_t x, int32_t y, float alpha, int32_t)
{
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (!(alpha > 0)) return;
    const BitmapImage *bitmapImage = dynamic_cast<const BitmapImage *>(&image);
    if (!bitmapImage) return;
    // The paint is shared with path drawing and is not reset here, so its alpha is put back at the
    // end; otherwise a colour set before the image would come out with the image's opacity.
    uint8_t saved = m_paint.getAlpha();
    m_paint.setAlpha(uint8_t(colorFromFloats(alpha, 0, 0, 0) >> 24));
    const gfx::Bitmap &bitmap = bitmapImage->getBitmap();
    const gfx::Matrix &matrix = m_canvas->getTotalMatrix();
    const float sx = matrix.get(gfx::Matrix::kScaleX), sy = matrix.get(gfx::Matrix::kScaleY);
    const float w = float(bitmap.width()), h = float(bitmap.height());
    // A bitmap drawn within a pixel of its own size is drawn pixel for pixel from a whole
    // pixel, as the GL canvas draws it: resampled by so little it would only blur.
    if (matrix.isScaleTranslate() && sx > 0 && sy > 0 && std::fabs(sx * w - w) < 1 && std::fabs(sy * h - h) < 1) {
        // The position is mapped to device pixels by hand because the matrix is replaced by the
        // identity below; save and restore bring the old one back. At scale 1.002 a 400 pixel wide
        // bitmap is off by 0.8 and takes this way, a 600 pixel one is off by 1.2 and is resampled.
        // The added 0.001 absorbs rounding error: 9.9995 lands on 10, not on 9.
        const float left = std::floor(sx * float(x) + matrix.get(gfx::Matrix::kTransX) + 0.001f);
        const float top = std::floor(sy * float(y) + matrix.get(gfx::Matrix::kTransY) + 0.001f);
        m_canvas->save();
        m_canvas->setMatrix(gfx::Matrix());
        m_canvas->drawBitmap(bitmap, left, top, &m_paint);
        m_canvas->restore();
    } else {
        m_canvas->drawBitmap(bitmap, float(x), float(y), &m_paint);
    }
    m_paint.setAlpha(saved);
}

std::shared_ptr<IColorTheme> __SkiaCanvas::getColorTheme() const
{
    return m_theme ? m_theme : __AbstractCanvas::getColorTheme();
}

void __SkiaCanvas::setSourceRGBA(uint32_t color, float opacity)
{
    // The colour's own alpha and the opacity multiply: alpha 0x80 at opacity 0.5 gives 128 / 255 *
    // 0.5, about 0.25. Red, green and blue are kept as they are.
    float alpha = float(color >> 24) / 255.0f * opacity;
    m_paint.setColor((color & 0x00FFFFFFu) | (colorFromFloats(alpha, 0, 0, 0) & 0xFF000000u));
}

void __SkiaCanvas::setSourceGradient(const AbstractGradient *gradient, const Rectangle &rect, float)
{
    const SkiaGradient *skia = dynamic_cast<const SkiaGradient *>(gradient);
    if (!skia) {
        // Without a shader the paint falls back to its plain colour, so a gradient from an earlier
        // call does not linger. An unknown type below does the same.
        m_paint.setShader(nullptr);
        return;
    }
    gfx::Rect r = normalised(rect);
    float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const uint32_t *colors = skia->getColors().data();
    const float *positions = skia->getPositions().data();
    int count = int(skia->getColors().size());
    switch (skia->getType()) {
    case quorsdk::kSym_horizontal:
        m_paint.setShader(gfx::Gradient::makeLinear({r.left, cy}, {r.right, cy}, colors, positions, count));
        break;
    case quorsdk::kSym_vertical:
        m_paint.setShader(gfx::Gradient::makeLinear({cx, r.top}, {cx, r.bottom}, colors, positions, count));
        break;
    case quorsdk::kSym_radial:
        // The radius is half the longer side: 50 for a 100 by 40 rectangle, so the circle reaches
        // past the short sides. Absolute values are needed because the unsorted rectangle may have
        // negative sizes.
        m_paint.setShader(gfx::Gradient::makeRadial(
            {cx, cy}, std::max(std::fabs(rect.width), std::fabs(rect.height)) / 2, colors, positions, count));
        break;
    default:
        m_paint.setShader(nullptr);
        break;
    }
}

std::shared_ptr<AbstractGradient> __SkiaCanvas::getGradient(quorsdk::IDigitalBook *book, int32_t id)
{
    if (id == 0 || !book) return nullptr;
    // A gradient is built once for each book and id and found again here, which spares reading the
    // definition on later calls. Failures are not stored, so the next call tries again.
    if (std::shared_ptr<AbstractGradient> kept = findOwnerObject(book, id)) return kept;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (book->getBookContent(content) != 0 || !content) return nullptr;
    quorsdk::SharedPtr<quorsdk::__GradientDefinition> definition;
    if (content->getGradient(definition, quorsdk::SymbolID(id)) != 0 || !definition) return nullptr;
    return addOwnerObject(book, id, std::make_shared<SkiaGradient>(*definition));
}

void __SkiaCanvas::setLineCap(int32_t cap)
{
    m_paint.setStrokeCap(cap == 1 ? gfx::Paint::Cap::Round : cap == 2 ? gfx::Paint::Cap::Square : gfx::Paint::Cap::Butt);
}

void __SkiaCanvas::setLineJoin(int32_t join)
{
    m_paint.setStrokeJoin(join == 1   ? gfx::Paint::Join::Round
                          : join == 2 ? gfx::Paint::Join::Bevel
                                      : gfx::Paint::Join::Miter);
}

void __SkiaCanvas::setDash(const float *lengths, int32_t count, float phase)
{
    if (!lengths || count <= 0) {
        m_paint.setDash(nullptr);
        return;
    }
    // The lengths are copied because the caller's array is const and the first entry may change:
    // 0, 4 becomes 0.001, 4, so that the first dash never has zero length.
    std::vector<float> copy(lengths, lengths + count);
    if (copy[0] == 0) copy[0] = 0.001f;
    m_paint.setDash(gfx::DashEffect::make(copy.data(), count, phase));
}

void __SkiaCanvas::rectangle(float x, float y, float width, float height)
{
    m_path.addRect(gfx::Rect::fromXYWH(x, y, width, height).sorted());
}

void __SkiaCanvas::addEllipticalArc(float cx, float cy, float rx, float ry, float start, float end, int32_t)
{
    // arcTo takes a sweep instead of an end angle, and its sign gives the direction: start 90 and
    // end 30 sweep by -60.
    m_path.arcTo(gfx::Rect{cx - rx, cy - ry, cx + rx, cy + ry}, start, end - start);
}

void __SkiaCanvas::addPath(const AbstractPath *path, float dx, float dy)
{
    const SkiaPath *skia = dynamic_cast<const SkiaPath *>(path);
    if (skia) m_path.addPath(skia->getPath(), dx, dy);
}

void __SkiaCanvas::setShadow(const Shadow *shadow)
{
    if (!shadow || (shadow->color >> 24) == 0) {
        m_paint.setShadow(nullptr);
        return;
    }
    auto effect = std::make_shared<gfx::ShadowEffect>();
    effect->dx = shadow->horizontalOffset;
    effect->dy = shadow->verticalOffset;
    effect->blur = shadow->blur;
    effect->color = shadow->color;
    m_paint.setShadow(effect);
}

void __SkiaCanvas::endDrawing()
{
    // Path and paint go together, so the next shape starts from nothing. m_strokeColor lies
    // outside the paint and survives.
    m_path.reset();
    m_paint.reset();
}

void __SkiaCanvas::resetCachedState(int32_t level)
{
    endDrawing();
    if (level == 0) m_strokeColor = 0xFF000000u;
}

void __SkiaCanvas::paintPath(gfx::Paint::Style style)
{
    m_paint.setStyle(style);
    m_paint.setAntiAlias(true);
    m_canvas->drawPath(m_path, m_paint);
    endDrawing();
}

// Mode 1 fills by winding and 2 by even-odd, 3 only strokes, 4 and 5 fill like 1 and 2 and then
// stroke. Mode 0 returns early and leaves path and paint standing.
void __SkiaCanvas::drawPath(int32_t mode)
{
    if (mode == 0) return;
    m_paint.setAntiAlias(true);
    if (mode == 1 || mode == 4) m_path.setFillType(gfx::Path::FillType::Winding);
    if (mode == 2 || mode == 5) m_path.setFillType(gfx::Path::FillType::EvenOdd);
    if (mode != 3) {
        m_paint.setStyle(gfx::Paint::Style::Fill);
        m_canvas->drawPath(m_path, m_paint);
    }
    if (mode != 1 && mode != 2 && (m_strokeColor >> 24) != 0) {
        // The stroke colour replaces the fill colour in the same paint, so this must follow the
        // fill; that order also puts the outline on top. A fully transparent stroke colour skips
        // the step.
        m_paint.setColor(m_strokeColor);
        m_paint.setStyle(gfx::Paint::Style::Stroke);
        m_canvas->drawPath(m_path, m_paint);
    }
    endDrawing();
}

void __SkiaCanvas::pushClipUndo()
{
    // Must run before the clip is changed, as the entry is the state to return to. It is kept in
    // device space, so resetClip restores the same area even when the matrix has changed since.
    m_clipUndo.push_back(m_canvas->getDeviceClip());
}

void __SkiaCanvas::setClip(const Rectangle &rect)
{
    pushClipUndo();
    m_canvas->clipRect(normalised(rect));
}

void __SkiaCanvas::setClipPath(const AbstractPath *path, int32_t fillRule)
{
    const SkiaPath *skia = dynamic_cast<const SkiaPath *>(path);
    if (!skia) return;
    // The fill rule is set on a copy, so the caller's path keeps its own.
    gfx::Path copy = skia->getPath();
    copy.setFillType(fillRule == 2 ? gfx::Path::FillType::EvenOdd : gfx::Path::FillType::Winding);
    pushClipUndo();
    m_canvas->clipPath(copy);
}

Rectangle __SkiaCanvas::getClip() const
{
    gfx::Rect r = m_canvas->getLocalClipBounds();
    return Rectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void __SkiaCanvas::resetClip()
{
    // The innermost frame's mark is the floor for undoing. With one clip set before saveFrame the
    // mark is 1; a resetClip inside the frame then finds one entry and does nothing, leaving the
    // outer clip alone.
    size_t frameStart = m_frames.empty() ? 0 : m_frames.back();
    if (m_clipUndo.size() <= frameStart) return;
    m_canvas->setDeviceClip(m_clipUndo.back());
    m_clipUndo.pop_back();
}

void __SkiaCanvas::rotate(float degrees, float cx, float cy)
{
    // The steps apply to points in reverse: the centre moves to the origin, the turn happens
    // there, and the centre moves back, so (cx, cy) stays in place.
    m_canvas->translate(cx, cy);
    m_canvas->rotate(degrees);
    m_canvas->translate(-cx, -cy);
}

void __SkiaCanvas::transform(float a, float b, float c, float d)
{
    gfx::Matrix m;
    m.setAll(a, b, 0, c, d, 0, 0, 0, 1);
    m_canvas->concat(m);
}

void __SkiaCanvas::transform(const QuorTransform &t)
{
    gfx::Matrix m;
    // The elements go in transposed, m10 second and m01 fourth. getTransform lists the matrix
    // column by column for the same reason, and the two must change together.
    m.setAll(float(t.m00), float(t.m10), float(t.m20), float(t.m01), float(t.m11), float(t.m21), float(t.m02),
             float(t.m12), float(t.m22));
    m_canvas->concat(m);
}

QuorTransform __SkiaCanvas::getTransform() const
{
    const gfx::Matrix &m = m_canvas->getTotalMatrix();
    const double c[9] = {m.get(gfx::Matrix::kScaleX), m.get(gfx::Matrix::kSkewY),  m.get(gfx::Matrix::kPersp0),
                         m.get(gfx::Matrix::kSkewX),  m.get(gfx::Matrix::kScaleY), m.get(gfx::Matrix::kPersp1),
                         m.get(gfx::Matrix::kTransX), m.get(gfx::Matrix::kTransY), m.get(gfx::Matrix::kPersp2)};
    return QuorTransform::fromCoefficients(c);
}

PointF __SkiaCanvas::mapToDevice(const PointF &point) const
{
    gfx::Point p = m_canvas->getTotalMatrix().mapPoint({point.x, point.y});
    PointF out;
    out.x = p.x;
    out.y = p.y;
    return out;
}

void __SkiaCanvas::saveFrame()
{
    m_canvas->save();
    m_frames.push_back(m_clipUndo.size());
}

void __SkiaCanvas::restoreFrame()
{
    m_canvas->restore();
    if (m_frames.empty()) return;
    // The canvas has restored its own clip, so the frame's leftover entries are dropped, not
    // applied. The minimum makes sure the list can only shrink.
    m_clipUndo.resize(std::min(m_clipUndo.size(), m_frames.back()));
    m_frames.pop_back();
}

void __SkiaCanvas::fillColor(float r, float g, float b, float a) { m_canvas->drawColor(colorFromFloats(a, r, g, b)); }

void __SkiaCanvas::blit(const std::shared_ptr<__AbstractImage> &image, int32_t x, int32_t y)
{
    const BitmapImage *bitmapImage = dynamic_cast<const BitmapImage *>(image.get());
    if (bitmapImage) m_canvas->drawBitmap(bitmapImage->getBitmap(), float(x), float(y));
}

}  // namespace quor
