/*
 * Paints vector shapes onto a canvas and keeps a bitmap rendering of a whole image for reuse as a
 * texture. Text is parsed into shape records, each appended to the image as an element whose style
 * holds path, colours and stroke settings; drawing walks the elements in order and lets each style
 * set up the canvas in its own frame. The texture path runs the same drawing over a zeroed scratch
 * buffer and uploads the result. Once a texture is cached, a change to shapes, size or transform
 * shows in it only after invalidateTexture().
 */
#include "render/graphics/svg/QshNodes.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "graphics/AbstractGraphics.h"
#include "graphics/OpenGLGraphics.h"
#include "graphics/QshText.h"
#include "graphics/RenderTarget.h"
#include "graphics/SkiaGraphics.h"
#include "interface/ResultCode.h"

namespace quor {

namespace {

// Skia image canvases over the scratch buffer: 32-bit BGRA, premultiplied.
const int32_t kTexturePixelKind = 3;
// The largest render (8192 x 8192 pixels): an image's declared size is not trusted.
const uint64_t kMaxTextureBytes = uint64_t(256) << 20;

// The pixel count of a mapped length; false when it does not fit a texture side.
bool pixelSide(double length, int32_t &side)
{
    const double pixels = std::ceil(std::fabs(length));
    // The negated comparison also turns away NaN, for which every ordering test is false, and the
    // bound keeps the cast in range. 10.2 and -10.2 both give 11; 0 passes here and is refused by
    // the caller.
    if (!(pixels < double(std::numeric_limits<int32_t>::max()))) return false;
    side = static_cast<int32_t>(pixels);
    return true;
}

}  // namespace

QshDash &QshShapeStyle::ensureDash()
{
    if (!dash) dash.reset(new QshDash);
    return *dash;
}

void QshShapeStyle::setDash(std::unique_ptr<float[]> intervals, int32_t count)
{
    QshDash &record = ensureDash();
    record.intervals = std::move(intervals);
    // A missing array or a negative count is stored as count 0, and draw() then sets no dash,
    // whatever the phase.
    record.count = record.intervals && count > 0 ? count : 0;
}

void QshShapeStyle::setDashPhase(float phase) { ensureDash().phase = phase; }

void QshShapeStyle::draw(__AbstractCanvas &canvas) const
{
    CanvasFrameGuard frame(canvas);
    if (clipPath) canvas.setClipPath(clipPath, clipRule);
    canvas.setFillColor(fillColor);
    canvas.setLineCap(lineCap);
    canvas.setLineJoin(lineJoin);
    canvas.setMiterLimit(miterLimit);
    if (dash && dash->intervals && dash->count > 0) canvas.setDash(dash->intervals.get(), dash->count, dash->phase);
    // The top byte is alpha: 0x00FF0000 is skipped, 0x01FF0000 is applied.
    if (strokeColor >> 24) {
        canvas.setStrokeColor(strokeColor);
        canvas.setLineWidth(strokeWidth);
    }
    if (paintMode == 0) return;
    const SkiaPath *built = path.getSkiaPath();
    if (!built) return;
    canvas.beginPath();
    canvas.addPath(built, 0, 0);
    canvas.drawPath(paintMode);
}

int32_t drawQshShapes(__AbstractCanvas &canvas, QshObject &shapes)
{
    CanvasFrameGuard frame(canvas);
    const int32_t count = shapes.getElementCount();
    for (int32_t i = 0; i < count; ++i) {
        const QshShapeStyle *style = shapes.getShapeStyle(i);
        if (!style) continue;
        const float scale = shapes.getShapeScale(i);
        // A scale of 1 needs no extra frame. Zero, negative, NaN and infinite factors are drawn
        // unscaled too; NaN is caught because it fails scale > 0.
        if (scale == 1.0f || !(scale > 0) || !std::isfinite(scale)) {
            style->draw(canvas);
            continue;
        }
        CanvasFrameGuard scaled(canvas);
        canvas.scale(scale, scale);
        style->draw(canvas);
    }
    return kResultSuccess;
}

QshImage::QshImage(float width, float height) : m_width(width), m_height(height) {}

QshImage::~QshImage() {}

std::unique_ptr<QshImage> QshImage::readText(const char *text, size_t size)
{
    QshText read;
    readQshText(text, size, read);
    std::unique_ptr<QshImage> image(new QshImage(read.width, read.height));
    for (const QshTextShape &shape : read.shapes) {
        QshShapeStyle &style = image->appendShape();
        if (!shape.commands.empty())
            style.path.setCommands(shape.commands.data(), static_cast<int32_t>(shape.commands.size()));
        style.fillColor = opaqueUnlessAlpha(shape.fillColor);
        style.strokeColor = opaqueUnlessAlpha(shape.strokeColor);
        style.strokeWidth = shape.strokeWidth;
        style.paintMode = 1;
    }
    return image;
}

QshShapeStyle &QshImage::appendShape()
{
    Shape *shape = new Shape(this);
    // The vector holds the shape by pointer, so the style reference returned below stays valid
    // when later appends make the vector reallocate.
    m_elements.push_back(std::unique_ptr<SVGElement>(shape));
    return shape->style();
}

QshShapeStyle *QshImage::lastShapeStyle()
{
    if (m_elements.empty() || m_elements.back()->getKind() != SVGElement::kShape) return nullptr;
    return &static_cast<Shape *>(m_elements.back().get())->style();
}

void QshImage::draw(__AbstractCanvas &canvas)
{
    CanvasFrameGuard frame(canvas);
    if (m_transform) canvas.transform(*m_transform);
    const int32_t count = getElementCount();
    for (int32_t i = 0; i < count; ++i)
        if (const QshShapeStyle *style = getShapeStyle(i)) style->draw(canvas);
}

void QshVectorImage::drawOn(__AbstractCanvas &canvas, float x, float y, float)
{
    // At the origin no translation is needed, and QshImage::draw() opens a frame itself, so a
    // second one is left out.
    if (x == 0 && y == 0) {
        m_image.draw(canvas);
        return;
    }
    CanvasFrameGuard frame(canvas);
    canvas.translate(x, y);
    m_image.draw(canvas);
}

void QshImage::setTransform(const QuorTransform &transform)
{
    // Without a record an identity adds none. An existing record is overwritten instead of freed,
    // so hasOwnTransform() stays true afterwards.
    if (transform.kind == QuorTransform::kIdentity) {
        if (m_transform) *m_transform = QuorTransform::identity();
        return;
    }
    if (!m_transform) m_transform.reset(new QuorTransform);
    *m_transform = transform;
}

std::shared_ptr<Texture> QshImage::getTexture()
{
    if (!m_texture) m_texture.reset(new TextureRecord);
    if (!m_texture->stale) return m_texture->texture;
    // The mapped diagonal, not the box of the mapped rectangle: a turn keeps the size.
    const QuorTransform &t = getTransform();
    // A 100 x 50 image under m00 = 0, m01 = 1, m10 = -1, m11 = 0 maps to -50 and 100, which
    // pixelSide() turns into a 50 x 100 texture.
    const double mappedX = double(m_width) * t.m00 + double(m_height) * t.m10;
    const double mappedY = double(m_width) * t.m01 + double(m_height) * t.m11;
    int32_t width = 0, height = 0;
    // While the record is stale its texture pointer is empty, so this and the following early
    // returns give an empty result and leave the flag set: the next call tries again.
    if (!pixelSide(mappedX, width) || !pixelSide(mappedY, height) || width <= 0 || height <= 0)
        return m_texture->texture;
    // Both sides below 2^31: the product cannot overflow.
    const uint64_t rowBytes = uint64_t(width) * 4;
    // Dividing bounds the height for the given row: 8192 pixels take 32768 bytes a row, which
    // allows 8192 rows and refuses 8193. The row check also keeps rowBytes within the int32_t
    // casts below.
    if (rowBytes > kMaxTextureBytes || uint64_t(height) > kMaxTextureBytes / rowBytes) return m_texture->texture;
    const size_t bytes = size_t(rowBytes * uint64_t(height));
    PixelScratchBuffer pixels(bytes);
    if (!pixels.data()) return m_texture->texture;
    // The buffer holds the last render's pixels.
    std::memset(pixels.data(), 0, bytes);
    std::shared_ptr<__AbstractCanvas> canvas =
        createImageCanvas(kGraphicsSkia, kTexturePixelKind, pixels.data(), int32_t(rowBytes), width, height);
    if (!canvas) return m_texture->texture;
    draw(*canvas);
    m_texture->texture.reset();
    std::shared_ptr<Texture> texture(
        createTexture(width, height, pixels.data(), kBlendPremultiplied, int32_t(rowBytes), false).release());
    if (!texture) return nullptr;
    m_texture->texture = texture;
    m_texture->stale = false;
    return texture;
}

void QshImage::invalidateTexture()
{
    if (!m_texture) return;
    m_texture->stale = true;
    m_texture->texture.reset();
}

SVGElement *QshImage::getElement(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_elements.size()) return nullptr;
    return m_elements[static_cast<size_t>(index)].get();
}

const QshShapeStyle *QshImage::getShapeStyle(int32_t index)
{
    SVGElement *element = getElement(index);
    // The kind has to be checked before the cast, since a ContainerShape may sit in the same list.
    if (!element || element->getKind() != SVGElement::kShape) return nullptr;
    return &static_cast<Shape *>(element)->style();
}

float QshImage::getShapeScale(int32_t index)
{
    SVGElement *element = getElement(index);
    // A shape answers 1 whatever factor Shape::setScale() stored in it.
    return element && element->getKind() == SVGElement::kShape ? 1.0f : -1.0f;
}

}  // namespace quor
