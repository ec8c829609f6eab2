/*
 * Draws paths and bitmaps with a QPainter that works on a QImage laid over the bitmap's memory, or
 * on a 32-bit copy for ARGB 4444. Matrix and clip calls only change m_state; prepare() hands them
 * to the painter before a drawing, and only when they differ from what it last got. A drawing then
 * paints its shadow, if it has one, paints itself on top and ends with flushToBitmap(). Code that
 * changes the painter's transform or opacity on the way must put it back, because the next drawing
 * relies on it.
 */
#include "gfx/Canvas.h"

#include "Pixels.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace gfx {

// A null pointer to this also means the whole device. The data is shared by saved states and
// handed-out clips and is replaced, not edited, so prepare() can tell an unchanged clip by
// comparing pointers.
struct Canvas::Clip::Data {
    // The whole device; else a pixel rectangle, or a path in device space.
    bool wide = true;
    bool isRect = true;
    QRect rect;
    QPainterPath path;
};

Canvas::Clip::Clip() = default;
Canvas::Clip::~Clip() = default;
Canvas::Clip::Clip(const Clip &) = default;
Canvas::Clip &Canvas::Clip::operator=(const Clip &) = default;

// The image is declared before the painter so that it is destroyed after it: a QPainter must not
// outlive the device it paints on.
struct Canvas::Painter {
    QImage image;
    QPainter painter;
    // What the painter was last given.
    Clip appliedClip;
    Matrix appliedMatrix;
    // Forces the first prepare() to set the clip; a null appliedClip alone would look equal to the
    // initial null clip.
    bool clipApplied = false;
    // ARGB 4444 pixels are drawn in a 32-bit copy written back after every drawing.
    bool scratch = false;
};

namespace {

QColor colorOf(uint32_t argb) { return QColor::fromRgba(argb); }

QBrush brushOf(const Paint &paint)
{
    // A gradient replaces the paint's colour altogether, alpha included; drawPath brings that
    // alpha back as opacity.
    const std::shared_ptr<Gradient> &shader = paint.getShader();
    if (!shader) return QBrush(colorOf(paint.getColor()));
    QGradientStops stops;
    for (size_t i = 0; i < shader->colors().size(); ++i) {
        stops.append(QGradientStop(shader->positions()[i], colorOf(shader->colors()[i])));
    }
    if (shader->kind() == Gradient::Kind::Linear) {
        QLinearGradient g(shader->start().x, shader->start().y, shader->end().x, shader->end().y);
        g.setStops(stops);
        g.setSpread(QGradient::PadSpread);
        return QBrush(g);
    }
    QRadialGradient g(shader->start().x, shader->start().y, shader->radius());
    g.setStops(stops);
    g.setSpread(QGradient::PadSpread);
    return QBrush(g);
}

QPen penOf(const Paint &paint)
{
    QPen pen(brushOf(paint), paint.getStrokeWidth());
    pen.setCapStyle(paint.getStrokeCap() == Paint::Cap::Round    ? Qt::RoundCap
                    : paint.getStrokeCap() == Paint::Cap::Square ? Qt::SquareCap
                                                                 : Qt::FlatCap);
    pen.setJoinStyle(paint.getStrokeJoin() == Paint::Join::Round   ? Qt::RoundJoin
                     : paint.getStrokeJoin() == Paint::Join::Bevel ? Qt::BevelJoin
                                                                   : Qt::SvgMiterJoin);
    // Qt measures the miter from the join point, half the length the limit counts.
    pen.setMiterLimit(paint.getStrokeMiter() / 2);
    // A cosmetic pen stays one pixel wide under any matrix, which makes width 0 a hairline.
    pen.setCosmetic(paint.getStrokeWidth() == 0);
    return pen;
}

// The largest scale the matrix applies, for flattening curves finely enough.
float scaleOf(const Matrix &m)
{
    // The lengths of the mapped x and y unit vectors: a scale of (2, 3) gives 2 and 3, so 3 is
    // answered, also when a rotation is added.
    float sx = std::hypot(m.get(Matrix::kScaleX), m.get(Matrix::kSkewY));
    float sy = std::hypot(m.get(Matrix::kSkewX), m.get(Matrix::kScaleY));
    float s = std::max(sx, sy);
    // Callers divide by the result, so a zero or non-finite scale becomes 1.
    return std::isfinite(s) && s > 0 ? s : 1;
}

// The box width whose three passes approximate a Gaussian of this sigma. Sigma 2 gives 3.76 + 0.5,
// floored to 4; the caller halves that to radius 2, a window of 5 pixels.
int boxSize(float sigma) { return std::max(1, int(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5))); }

// One box pass over rows (step 1) or columns (step = stride), reading src into dst.
void boxPass(const uint8_t *src, uint8_t *dst, int lines, int length, int lineStep, int step, int radius)
{
    // A running sum makes the cost independent of the radius. Pixels beyond the ends count as zero
    // while the divisor stays the full window, so coverage fades out at the edges. src and dst
    // must be different buffers, since pixels already passed are read again when they leave the
    // window.
    int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const uint8_t *s = src + size_t(line) * lineStep;
        uint8_t *d = dst + size_t(line) * lineStep;
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            if (i >= 0 && i < length) sum += s[size_t(i) * step];
        }
        for (int i = 0; i < length; ++i) {
            // Rounds to nearest: with radius 1, a lone 255 becomes (255 + 1) / 3 = 85 on itself
            // and on both neighbours.
            d[size_t(i) * step] = uint8_t((sum + window / 2) / window);
            int out = i - radius, in = i + radius + 1;
            if (out >= 0) sum -= s[size_t(out) * step];
            if (in < length) sum += s[size_t(in) * step];
        }
    }
}

// The shadow of a shape whose device bounds are given: the coverage paintShape draws (device
// pixels, the painter moved so the layer holds the bounds) blurred and tinted with the
// shadow's colour, drawn by the painter, whose world transform must be the identity.
void drawShadowLayer(QPainter &p, const ShadowEffect &s, const QRectF &bounds, const Rect &clipBounds,
                     bool antiAlias, const std::function<void(QPainter &)> &paintShape)
{
    // Blurs beyond kMaxBlur look the same and would only cost time.
    const float kMaxBlur = 200;
    // Blur 4 gives sigma 2.81, box size 5, radius 2 and margin 7: three passes spread coverage by
    // 2 pixels each, and one pixel is spare.
    float sigma = s.blur > 0 ? 0.57735f * std::min(s.blur, kMaxBlur) + 0.5f : 0;
    int radius = sigma > 0 ? boxSize(sigma) / 2 : 0;
    int margin = 3 * radius + 1;
    // Only the part of the bounds the clip can show is made whole pixels: a shadow offset or
    // matrix far past the device would overflow them.
    const QRect reach(QPoint(int(clipBounds.left) - margin, int(clipBounds.top) - margin),
                      QPoint(int(std::ceil(clipBounds.right)) + margin, int(std::ceil(clipBounds.bottom)) + margin));
    // The reach is the clip grown by the margin, because a shape just outside the clip can still
    // blur into it.
    const QRectF shown = bounds.intersected(QRectF(reach));
    if (!std::isfinite(shown.left()) || !std::isfinite(shown.top()) || !std::isfinite(shown.right()) ||
        !std::isfinite(shown.bottom()) || shown.isEmpty())
        return;
    // The margin gives the blur room to spread past the shape; whatever lies beyond the reach
    // cannot affect a visible pixel.
    QRect area = shown.toAlignedRect().adjusted(-margin, -margin, margin, margin) & reach;
    if (area.isEmpty()) return;
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    // A new QImage has uninitialised pixels, and stray alpha would become shadow.
    layer.fill(0);
    {
        // The inner scope ends this painter before the layer's pixels are read and rewritten.
        QPainter mp(&layer);
        mp.setRenderHint(QPainter::Antialiasing, antiAlias);
        mp.translate(-area.left(), -area.top());
        paintShape(mp);
    }
    int w = area.width(), h = area.height();
    // Only alpha is kept, so the colours paintShape draws with do not matter.
    std::vector<uint8_t> mask(size_t(w) * h), tmp(mask.size());
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        for (int x = 0; x < w; ++x) mask[size_t(y) * w + x] = uint8_t(qAlpha(row[x]));
    }
    // Rows are blurred into tmp and columns back into mask, so the result is in mask after each
    // pass.
    if (radius > 0) {
        for (int pass = 0; pass < 3; ++pass) {
            boxPass(mask.data(), tmp.data(), h, w, w, 1, radius);
            boxPass(tmp.data(), mask.data(), w, h, 1, w, radius);
        }
    }
    // Scaling a premultiplied colour by coverage keeps it premultiplied, as the layer's format
    // requires. A shadow alpha of 128 under coverage 128 gives 128 * 128 / 255 = 64.
    QRgb color = qPremultiply(s.color);
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = 0; x < w; ++x) {
            unsigned m = mask[size_t(y) * w + x];
            row[x] = qRgba(qRed(color) * m / 255, qGreen(color) * m / 255, qBlue(color) * m / 255,
                           qAlpha(color) * m / 255);
        }
    }
    p.drawImage(area.topLeft(), layer);
}

bool drawsShadow(const ShadowEffect *shadow)
{
    // The blur needs no test here: drawShadowLayer treats NaN as no blur and cuts infinity to
    // kMaxBlur.
    return shadow && (shadow->color >> 24) != 0 && std::isfinite(shadow->dx) && std::isfinite(shadow->dy);
}

// The colour's red, green and blue through an 8-bit coverage bitmap, premultiplied.
QImage tintedImageOf(const Bitmap &bitmap, uint32_t argb)
{
    if (bitmap.drawsNothing()) return QImage();
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    // The alpha of argb is left out because drawBitmap applies it as opacity; using it here would
    // count it twice.
    uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    for (int y = 0; y < bitmap.height(); ++y) {
        const uint8_t *src = static_cast<const uint8_t *>(bitmap.getAddr(0, y));
        QRgb *dst = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            uint32_t a = src[x];
            // Adding 127 rounds to nearest, so a channel of 255 comes out equal to the coverage
            // and none exceeds it.
            dst[x] = qRgba(int((r * a + 127) / 255), int((g * a + 127) / 255), int((b * a + 127) / 255), int(a));
        }
    }
    return image;
}

}  // namespace

Canvas::Canvas(const Bitmap &bitmap) : m_bitmap(bitmap), m_painter(new Painter)
{
    m_state.clip = Clip();
    // An early return leaves the painter inactive, which is what isValid() tests and what makes
    // prepare() refuse drawings.
    if (m_bitmap.isEmpty()) return;
    if (!m_bitmap.getPixels() && !m_bitmap.tryAllocPixels()) return;
    uchar *bits = static_cast<uchar *>(m_bitmap.getPixels());
    int bpl = int(m_bitmap.rowBytes());
    switch (m_bitmap.config()) {
    case PixelConfig::BGRA8888:
        // This QImage constructor wraps the memory without copying, so the painter writes straight
        // into the bitmap.
        m_painter->image = QImage(bits, width(), height(), bpl, QImage::Format_ARGB32_Premultiplied);
        break;
    case PixelConfig::RGB565:
        m_painter->image = QImage(bits, width(), height(), bpl, QImage::Format_RGB16);
        break;
    case PixelConfig::ARGB4444:
        m_painter->image = imageOf(m_bitmap);
        m_painter->scratch = true;
        break;
    case PixelConfig::A8:
        m_painter->image = QImage(bits, width(), height(), bpl, QImage::Format_Alpha8);
        break;
    }
    if (m_painter->image.isNull() || !m_painter->painter.begin(&m_painter->image)) m_painter->image = QImage();
}

Canvas::~Canvas()
{
    if (m_painter->painter.isActive()) m_painter->painter.end();
}

bool Canvas::isValid() const { return m_painter->painter.isActive(); }

int Canvas::save()
{
    m_stack.push_back(m_state);
    return int(m_stack.size());
}

void Canvas::restore()
{
    // A restore without a matching save keeps the current matrix and clip.
    if (m_stack.empty()) return;
    m_state = m_stack.back();
    m_stack.pop_back();
}

void Canvas::translate(float dx, float dy) { m_state.matrix.preTranslate(dx, dy); }
void Canvas::scale(float sx, float sy) { m_state.matrix.preScale(sx, sy); }
void Canvas::rotate(float degrees) { m_state.matrix.preRotate(degrees); }
void Canvas::concat(const Matrix &matrix) { m_state.matrix.preConcat(matrix); }
void Canvas::setMatrix(const Matrix &matrix) { m_state.matrix = matrix; }

void Canvas::clipRect(const Rect &rect)
{
    Path path;
    Rect sorted = rect.sorted();
    path.addRect(sorted);
    // Under scale and translation a rectangle stays a rectangle on the device and can take the
    // pixel route; with rotation, skew or perspective only the path is used.
    intersectClip(path, m_state.matrix.isScaleTranslate() ? &sorted : nullptr);
}

void Canvas::clipPath(const Path &path) { intersectClip(path, nullptr); }

// Builds a new clip from the current one and a shape mapped by the present matrix. The result is
// in device space, so later matrix changes do not move it.
void Canvas::intersectClip(const Path &path, const Rect *rect)
{
    auto data = std::make_shared<Clip::Data>();
    const Clip::Data *current = m_state.clip.m_data.get();
    QRect device(0, 0, width(), height());
    data->wide = false;
    // Once the clip is a path, further rectangles are intersected as paths too, until a restore or
    // setDeviceClip brings back another clip.
    if (rect && (!current || current->isRect)) {
        Rect r = m_state.matrix.mapRect(*rect);
        // Pixels whose centres lie inside, without anti-aliasing.
        auto round = [](float v) { return int(std::max(-1e9f, std::min(1e9f, std::floor(v + 0.5f)))); };
        // A QRect made from two points includes both, hence the - 1. Edges 0.4 and 2.6 round to 0
        // and 3, giving pixels 0 to 2, whose centres 0.5 to 2.5 lie inside. The clamp in round
        // keeps huge values within int.
        QRect q(QPoint(round(r.left), round(r.top)), QPoint(round(r.right) - 1, round(r.bottom) - 1));
        data->isRect = true;
        data->rect = q.intersected(current ? current->rect : device);
    } else {
        QPainterPath mapped = m_state.matrix.toQTransform().map(path.toQPainterPath());
        QPainterPath base;
        if (current && !current->isRect)
            base = current->path;
        else
            base.addRect(current ? QRectF(current->rect) : QRectF(device));
        data->isRect = false;
        data->path = base.intersected(mapped);
    }
    m_state.clip.m_data = data;
}

// Replaces the clip instead of intersecting it, so this can widen it again.
void Canvas::setDeviceClip(const Clip &clip) { m_state.clip = clip; }

bool Canvas::isClipWide() const { return !m_state.clip.m_data || m_state.clip.m_data->wide; }

Rect Canvas::getDeviceClipBounds() const
{
    const Clip::Data *clip = m_state.clip.m_data.get();
    QRectF r = !clip ? QRectF(0, 0, width(), height()) : clip->isRect ? QRectF(clip->rect) : clip->path.boundingRect();
    // All empty clips become the same empty Rect, which prepare() takes as a reason to draw
    // nothing.
    if (r.isEmpty()) return Rect();
    return Rect{float(r.left()), float(r.top()), float(r.right()), float(r.bottom())};
}

Rect Canvas::getLocalClipBounds() const
{
    Rect device = getDeviceClipBounds();
    if (device.isEmpty()) return Rect();
    Matrix inverse;
    // A singular matrix has no way back to user space, so the bounds are empty.
    if (!m_state.matrix.invert(inverse)) return Rect();
    return inverse.mapRect(device);
}

// Brings the painter in line with m_state. Every drawing must call it first and stop when it
// answers false.
bool Canvas::prepare()
{
    if (!isValid() || getDeviceClipBounds().isEmpty()) return false;
    QPainter &p = m_painter->painter;
    bool matrixChanged = m_painter->appliedMatrix != m_state.matrix;
    if (!m_painter->clipApplied || m_painter->appliedClip.m_data != m_state.clip.m_data) {
        // The clip is set in device space.
        const Clip::Data *clip = m_state.clip.m_data.get();
        // QPainter reads clip shapes through its current transform, so that is reset first. The
        // matrix must then be set again even if it did not change, hence matrixChanged below.
        p.resetTransform();
        if (!clip || clip->wide)
            p.setClipping(false);
        else if (clip->isRect)
            p.setClipRect(clip->rect);
        else
            p.setClipPath(clip->path);
        m_painter->appliedClip = m_state.clip;
        m_painter->clipApplied = true;
        matrixChanged = true;
    }
    if (matrixChanged) p.setWorldTransform(m_state.matrix.toQTransform());
    m_painter->appliedMatrix = m_state.matrix;
    return true;
}

void Canvas::drawColor(uint32_t argb)
{
    Paint paint;
    paint.setColor(argb);
    Matrix saved = m_state.matrix;
    // With the identity matrix the rectangle covers the whole device whatever the current matrix
    // is; the clip still limits it.
    m_state.matrix.reset();
    Path all;
    all.addRect(Rect{0, 0, float(width()), float(height())});
    drawPath(all, paint);
    m_state.matrix = saved;
}

void Canvas::drawRect(const Rect &rect, const Paint &paint)
{
    Path path;
    path.addRect(rect.sorted());
    drawPath(path, paint);
}

void Canvas::strokeOutline(const Path &path, const Paint &paint, Path &out) const
{
    if (!paint.getDash()) {
        out = path;
        return;
    }
    // The tolerance is 0.2 device pixels expressed in user units: at scale 4 it is 0.05.
    paint.getDash()->apply(path, out, 0.2f / scaleOf(m_state.matrix));
}

// Draws the shadow first so that it lies underneath, then the fill, then the stroke over the
// fill's edge. Dashes affect only the stroke; the fill takes the original path.
void Canvas::drawPath(const Path &path, const Paint &paint)
{
    if (path.isEmpty() || !prepare()) return;
    QPainter &p = m_painter->painter;
    p.setRenderHint(QPainter::Antialiasing, paint.isAntiAlias());

    bool fills = paint.getStyle() != Paint::Style::Stroke;
    bool strokes = paint.getStyle() != Paint::Style::Fill;
    QPainterPath fillPath;
    QPainterPath strokePath;
    if (fills) fillPath = path.toQPainterPath();
    if (strokes) {
        Path outline;
        strokeOutline(path, paint, outline);
        strokePath = outline.toQPainterPath();
    }
    if (drawsShadow(paint.getShadow().get())) {
        QPainterPath shape = fillPath;
        if (strokes) {
            QPainterPathStroker stroker(penOf(paint));
            // The stroke's shadow is at least one device pixel wide, so a hairline casts one too:
            // at scale 2, width 0 becomes 0.5 user units.
            stroker.setWidth(std::max(paint.getStrokeWidth(), 1 / scaleOf(m_state.matrix)));
            shape = shape.united(stroker.createStroke(strokePath));
        }
        const ShadowEffect &s = *paint.getShadow();
        QTransform t = m_state.matrix.toQTransform();
        // The offset is added before mapping and so counts in user units: a dx of 2 under scale 3
        // moves the shadow 6 device pixels.
        QPainterPath device = t.map(shape.translated(s.dx, s.dy));
        device.setFillRule(fillPath.fillRule());
        // drawShadow draws in device space.
        p.resetTransform();
        drawShadowLayer(p, s, device.boundingRect(), getDeviceClipBounds(), paint.isAntiAlias(),
                        [&](QPainter &mask) { mask.fillPath(device, Qt::black); });
        // The fill and stroke below need the matrix back, and so does the next prepare(), which
        // skips setting a matrix it believes is applied.
        p.setWorldTransform(t);
    }
    // A plain colour already carries its alpha in the brush, so opacity is needed only for a
    // gradient. Alpha 128 gives about 0.5.
    qreal opacity = paint.getShader() ? paint.getAlpha() / 255.0 : 1.0;
    if (opacity != 1.0) p.setOpacity(opacity);
    if (fills) p.fillPath(fillPath, brushOf(paint));
    if (strokes) p.strokePath(strokePath, penOf(paint));
    if (opacity != 1.0) p.setOpacity(1.0);
    flushToBitmap();
}

void Canvas::drawBitmap(const Bitmap &bitmap, float x, float y, const Paint *paint)
{
    // Without a paint the tint is 0, which is black; its zero alpha is ignored and the opacity
    // below is 1.
    QImage image = bitmap.config() == PixelConfig::A8 ? tintedImageOf(bitmap, paint ? paint->getColor() : 0)
                                                      : imageOf(bitmap);
    if (image.isNull()) return;
    // Drawing a canvas's own pixels onto it reads from a copy.
    if (bitmap.getPixels() == m_bitmap.getPixels()) image = image.copy();
    if (!prepare()) return;
    QPainter &p = m_painter->painter;
    bool smooth = paint && paint->isAntiAlias();
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    qreal opacity = paint ? paint->getAlpha() / 255.0 : 1.0;
    if (opacity <= 0) return;
    if (paint && drawsShadow(paint->getShadow().get())) {
        // The shadow takes the shape of the bitmap's coverage, offset in user space.
        const ShadowEffect &s = *paint->getShadow();
        const QTransform t = m_state.matrix.toQTransform();
        const QPointF at(x + s.dx, y + s.dy);
        p.resetTransform();
        drawShadowLayer(p, s, t.mapRect(QRectF(at, QSizeF(image.size()))), getDeviceClipBounds(), smooth,
                        [&](QPainter &mask) {
                            // Combining keeps the shift drawShadowLayer has set: a point goes
                            // through the matrix first and then into the layer. Replacing the
                            // transform would lose that shift.
                            mask.setTransform(t, true);
                            mask.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                            // The opacity goes into the mask, so a fainter bitmap casts a fainter
                            // shadow.
                            mask.setOpacity(opacity);
                            mask.drawImage(at, image);
                        });
        p.setWorldTransform(t);
    }
    p.setOpacity(opacity);
    p.drawImage(QPointF(x, y), image);
    // Later drawings expect full opacity; drawPath sets it only when it needs another value.
    p.setOpacity(1.0);
    flushToBitmap();
}

void Canvas::flushToBitmap()
{
    // Needed only for the 32-bit copy; in the other configurations the painter has already written
    // into the bitmap's memory.
    if (m_painter->scratch) to4444(m_painter->image, m_bitmap);
}

}  // namespace gfx
