#include "graphics/Icon.h"

#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "PropertyList.h"
#include "SimpleIStream.h"
#include "UlxSymbols.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/OpenGLGraphics.h"
#include "render/graphics/svg/QshNodes.h"
#include "services/ColorTheme.h"

namespace quor {

namespace {

// A scale only from a finite wanted size over a positive natural one.
bool scaleFor(double wanted, double base, double &scale)
{
    if (!(base > 0) || !std::isfinite(wanted) || !std::isfinite(base)) return false;
    scale = wanted / base;
    return true;
}

// The texture over the natural size: one GL texture straight, a tiled one scaled to it.
void drawTextureAt(TextureCanvas &canvas, Texture &texture, double width, double height)
{
    if (texture.getTextureId() != 0) {
        canvas.drawTexture(texture.getTextureId(), 0, 0, float(width), float(height), texture.getBlendMode(),
                           nullptr);
        return;
    }
    if (texture.getWidth() <= 0 || texture.getHeight() <= 0) return;
    canvas.saveFrame();
    canvas.scale(float(width / texture.getWidth()), float(height / texture.getHeight()));
    texture.draw(canvas, 0, 0);
    canvas.restoreFrame();
}

// A whole number of a resource property: an integer, or a float truncated; 0 otherwise.
int32_t wholeProperty(const quorsdk::SharedPtr<quorsdk::__PropertyList> &properties, quorsdk::SymbolID name)
{
    if (!properties) return 0;
    const quorsdk::PropertyValue value = properties->getProperty(name);
    return value.isNumeric() ? value.getInt() : 0;
}

int32_t negated(int32_t value) { return value == INT32_MIN ? INT32_MAX : -value; }

// The stream's bytes from its start; empty when it has none or cannot be read.
std::vector<char> readStream(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream)
{
    std::vector<char> bytes;
    if (!stream) return bytes;
    stream->seek(0);
    const int64_t size = stream->getSize();
    if (size <= 0 || size > INT_MAX) return bytes;
    bytes.resize(size_t(size));
    size_t done = 0;
    while (done < bytes.size()) {
        const int count = stream->read(bytes.data() + done, int(bytes.size() - done));
        if (count <= 0) break;
        done += size_t(count);
    }
    bytes.resize(done);
    return bytes;
}

std::unique_ptr<QshImage> readQshImage(const std::vector<char> &bytes)
{
    return QshImage::readText(bytes.data(), bytes.size());
}

}  // namespace

void Icon::setWidth(double width)
{
    double scale;
    if (scaleFor(width, m_baseWidth, scale)) setScale(scale);
}

void Icon::setHeight(double height)
{
    double scale;
    if (scaleFor(height, m_baseHeight, scale)) setScale(scale);
}

const Matrix2D &Icon::getExtraTransform() const
{
    static const Matrix2D identity;
    return identity;
}

void Icon::draw(__AbstractCanvas &canvas, float x, float y)
{
    if (!canvas.isGL()) {
        if (needsLoad()) load();
        drawSoftware(canvas, x, y);
        return;
    }
    if (needsLoad()) loadTexture();
    const Matrix2D &extra = getExtraTransform();
    const bool framed = m_scale != 1.0 || x != 0 || y != 0 || extra.kind != Matrix2D::kIdentity;
    std::unique_ptr<CanvasFrameGuard> frame;
    if (framed) {
        frame.reset(new CanvasFrameGuard(canvas));
        canvas.translate(x, y);
        canvas.scale(float(m_scale), float(m_scale));
        if (extra.kind != Matrix2D::kIdentity) canvas.transform(extra.toTransform());
        canvas.setImageQuality(0);
    }
    TextureCanvas *target = dynamic_cast<TextureCanvas *>(&canvas);
    std::shared_ptr<Texture> texture = getTexture();
    if (target && texture) drawTextureAt(*target, *texture, m_baseWidth, m_baseHeight);
}

void Icon::drawScaled(__AbstractCanvas &canvas, double scale, float x, float y)
{
    std::lock_guard<std::mutex> hold(m_drawLock);
    setScale(scale);
    draw(canvas, x, y);
}

// Bitmap icons.

ImageIcon::ImageIcon(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream)
    : Icon(0, 0), m_image(decodeImage(stream))
{
    if (!m_image) return;
    m_baseWidth = m_image->getWidth();
    m_baseHeight = m_image->getHeight();
}

ImageIcon::~ImageIcon() {}

std::shared_ptr<Texture> ImageIcon::getTexture()
{
    if (m_stale) loadTexture();
    return m_texture;
}

void ImageIcon::unload()
{
    if (!m_texture) return;
    m_texture.reset();
    m_stale = true;
}

void ImageIcon::drawSoftware(__AbstractCanvas &canvas, float x, float y)
{
    if (!m_image) return;
    CanvasFrameGuard frame(canvas);
    canvas.scale(float(m_scale), float(m_scale));
    drawImage(*m_image, canvas, static_cast<int32_t>(x), static_cast<int32_t>(y), 1.0f, 1);
}

void ImageIcon::loadTexture()
{
    m_texture.reset();
    if (m_image) m_texture = m_image->createTexture(true, 0);
    m_stale = false;
}

NonScalableIcon::NonScalableIcon(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream,
                                 const quorsdk::SharedPtr<quorsdk::__PropertyList> &properties)
    : ImageIcon(stream),
      m_offsetX(negated(wholeProperty(properties, quorsdk::kSym_horizontal_offset))),
      m_offsetY(wholeProperty(properties, quorsdk::kSym_vertical_offset))
{
}

void NonScalableIcon::setWidth(double width)
{
    double scale;
    if (scaleFor(width, m_baseWidth, scale)) m_scale = scale;
}

void NonScalableIcon::setHeight(double height)
{
    double scale;
    if (scaleFor(height, m_baseHeight, scale)) m_scale = scale;
}

// Vector icons.

VectorIcon::VectorIcon(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream)
    : VectorIcon(readQshImage(readStream(stream)))
{
}

VectorIcon::VectorIcon(std::unique_ptr<QshImage> image) : Icon(0, 0), m_image(std::move(image))
{
    if (!m_image) return;
    m_baseWidth = m_image->getWidth();
    m_baseHeight = m_image->getHeight();
}

VectorIcon::~VectorIcon() {}

void VectorIcon::setScale(double scale)
{
    if (scale == m_scale) return;
    m_scale = scale;
    if (m_image) m_image->setTransform(QuorTransform::makeScale(scale, scale));
}

std::shared_ptr<Texture> VectorIcon::getTexture() { return m_image ? m_image->getTexture() : nullptr; }

void VectorIcon::unload()
{
    if (m_image) m_image->invalidateTexture();
}

void VectorIcon::drawSoftware(__AbstractCanvas &canvas, float x, float y)
{
    if (!m_image) return;
    CanvasFrameGuard frame(canvas);
    canvas.translate(x, y);
    const Matrix2D &extra = getExtraTransform();
    if (extra.kind != Matrix2D::kIdentity) canvas.transform(extra.toTransform());
    m_image->draw(canvas);
}

bool VectorIcon::needsLoad() const { return m_image && !m_image->hasValidTexture(); }

void VectorIcon::loadTexture() { getTexture(); }

// Icons drawn in code.

void PlaceholderIcon::strokeLines(__AbstractCanvas &canvas, float x, float y, const float (*lines)[4], int32_t count)
{
    CanvasFrameGuard frame(canvas);
    canvas.translate(x, y);
    canvas.scale(float(m_scale), float(m_scale));
    canvas.setLineWidth(3.0f);
    std::shared_ptr<IColorTheme> theme = canvas.getColorTheme();
    uint32_t color = 0;
    if (theme)
        theme->getViewerIconColor(color);
    else
        IColorTheme().getViewerIconColor(color);
    canvas.setStrokeColor(color);
    for (int32_t i = 0; i < count; ++i) {
        canvas.moveTo(lines[i][0], lines[i][1]);
        canvas.lineTo(lines[i][2], lines[i][3]);
    }
    canvas.stroke();
}

void CloseIcon::drawSoftware(__AbstractCanvas &canvas, float x, float y)
{
    const float w = float(m_baseWidth), h = float(m_baseHeight);
    const float lines[][4] = {{0.2f * w, 0.2f * h, w - 0.2f * w, h - 0.2f * h},
                              {w - 0.2f * w, 0.2f * h, 0.2f * w, h - 0.2f * h}};
    strokeLines(canvas, x, y, lines, 2);
}

void BackIcon::drawSoftware(__AbstractCanvas &canvas, float x, float y)
{
    const float w = float(m_baseWidth), h = float(m_baseHeight);
    const float lines[][4] = {{0.2f * w, 0.5f * h, 0.5f * w, 0.2f * h},
                              {0.2f * w, 0.5f * h, 0.5f * w, h - 0.2f * h},
                              {0.2f * w, 0.5f * h, w - 0.2f * w, 0.5f * h}};
    strokeLines(canvas, x, y, lines, 3);
}

}  // namespace quor
