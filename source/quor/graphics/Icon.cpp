/*
 * Turns image streams and built-in shapes into icons that draw themselves at a scale. Icon::draw
 * picks the path: on an OpenGL canvas it loads a texture if needed and spreads it over the natural
 * size in a scaled frame, elsewhere it hands over to the class's drawSoftware. A wanted width or
 * height becomes a single scale, which vector icons also put into their image's transform.
 * Placeholder icons bypass that choice and stroke their lines on either canvas. Scale and loaded
 * state change without a lock except in drawScaled, so users sharing an icon must go through it or
 * hold drawLock.
 */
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
    // Written as !(base > 0) so that NaN is refused along with 0 and negatives. On false the scale
    // is not written, so callers must test the result before using it.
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
    // The size divides below, so an empty texture has to leave first.
    if (texture.getWidth() <= 0 || texture.getHeight() <= 0) return;
    canvas.saveFrame();
    // A tiled texture draws in its own pixels, so the canvas makes up the difference: 512 pixels
    // over a natural width of 256 scale by 0.5.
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

// INT32_MIN has no positive counterpart and negating it would overflow, so it becomes the nearest
// value, INT32_MAX.
int32_t negated(int32_t value) { return value == INT32_MIN ? INT32_MAX : -value; }

// The stream's bytes from its start; empty when it has none or cannot be read.
std::vector<char> readStream(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream)
{
    std::vector<char> bytes;
    if (!stream) return bytes;
    stream->seek(0);
    const int64_t size = stream->getSize();
    // read() is asked for an int count, so a larger size could not be passed to it.
    if (size <= 0 || size > INT_MAX) return bytes;
    bytes.resize(size_t(size));
    size_t done = 0;
    // A read may deliver less than asked, so this goes on until the buffer is full or a read gives
    // nothing. What arrived by then is kept: a stream of 100 bytes that stops after 60 yields 60.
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

// Goes through the virtual setScale so that a vector icon's image follows. The one scale serves
// both axes, so of setWidth and setHeight the later call wins: width 45 on an icon 90 wide gives
// scale 0.5 for its height as well.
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
    // Static because a reference is returned: it must outlive the call, and an override has to
    // ensure the same for its matrix.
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
    // An icon at scale 1, at the origin and without extra transform needs no frame, and then the
    // canvas's image quality and mode stay as they are.
    const bool framed = m_scale != 1.0 || x != 0 || y != 0 || extra.kind != Matrix2D::kIdentity;
    // Declared outside the block so that the frame lasts until the texture has been drawn.
    std::unique_ptr<CanvasFrameGuard> frame;
    if (framed) {
        frame.reset(new CanvasFrameGuard(canvas));
        // Translating before scaling keeps x and y in the caller's units: at scale 2 an x of 10
        // stays 10.
        canvas.translate(x, y);
        canvas.scale(float(m_scale), float(m_scale));
        if (extra.kind != Matrix2D::kIdentity) canvas.transform(extra.toTransform());
        canvas.setImageQuality(0);
        canvas.setCanvasMode(0);
    }
    TextureCanvas *target = dynamic_cast<TextureCanvas *>(&canvas);
    std::shared_ptr<Texture> texture = getTexture();
    // The natural size is passed because the frame already carries the scale; passing the drawn
    // size would apply it twice.
    if (target && texture) drawTextureAt(*target, *texture, m_baseWidth, m_baseHeight);
}

void Icon::drawScaled(__AbstractCanvas &canvas, double scale, float x, float y)
{
    // std::mutex is not recursive, so nothing reached from setScale or draw may call drawScaled or
    // lock drawLock() on the same icon.
    std::lock_guard<std::mutex> hold(m_drawLock);
    setScale(scale);
    draw(canvas, x, y);
}

// Bitmap icons.

ImageIcon::ImageIcon(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream)
    : Icon(0, 0), m_image(decodeImage(stream))
{
    // Without an image the natural size stays 0 x 0, which scaleFor refuses, so setWidth and
    // setHeight then leave the scale alone.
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

// Drops only the texture; the decoded image stays, so the next loadTexture needs no stream.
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
    // Cleared even when no texture came out, so a failed attempt is not repeated on every draw.
    m_stale = false;
}

NonScalableIcon::NonScalableIcon(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream,
                                 const quorsdk::SharedPtr<quorsdk::__PropertyList> &properties)
    : ImageIcon(stream),
      m_offsetX(negated(wholeProperty(properties, quorsdk::kSym_horizontal_offset))),
      m_offsetY(wholeProperty(properties, quorsdk::kSym_vertical_offset))
{
}

// Writes m_scale directly, because setScale does nothing in this class and the inherited version
// would have no effect.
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

// The natural size is read once, before any scale is put on the image. A subclass that sizes its
// image later must set m_baseWidth and m_baseHeight itself, as SelectionHandleIcon_iOS does.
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

// The canvas is not scaled here, since setScale has already put the scale into the image's
// transform.
void VectorIcon::drawSoftware(__AbstractCanvas &canvas, float x, float y)
{
    if (!m_image) return;
    CanvasFrameGuard frame(canvas);
    canvas.translate(x, y);
    const Matrix2D &extra = getExtraTransform();
    if (extra.kind != Matrix2D::kIdentity) canvas.transform(extra.toTransform());
    QshVectorImage picture(*m_image);
    drawImage(picture, canvas, 0, 0, 1.0f, 0);
}

bool VectorIcon::needsLoad() const { return m_image && !m_image->hasValidTexture(); }

// Called for its effect: the image makes and holds the texture, and this class keeps no pointer of
// its own.
void VectorIcon::loadTexture() { getTexture(); }

// Selection handles drawn as shapes.

namespace {

const float kKnobRadius = 11;
// The Bezier offset of a quarter circle of the knob's radius.
const float kArcOffset = 6.075132f;
const float kStemLeft = 9, kStemRight = 13, kStemTop = 12;

// Replaces the whole path with a rectangle from (9, 12) to (13, end). The end is a y position, not
// a length; the top at 12 lies inside the knob, so the two shapes join without a gap.
void setStem(QshShapeStyle &stem, float end)
{
    const float commands[] = {0, kStemLeft, kStemTop, 1, kStemRight, kStemTop, 1, kStemRight, end, 1, kStemLeft, end, 4};
    stem.path.setCommands(commands, int32_t(sizeof commands / sizeof commands[0]));
}

// The knob must be added first and the stem second, because stemOf finds the stem by its position.
// The image is made with size 0 x 0 and gets its real size in the handle's constructor.
std::unique_ptr<QshImage> handleShapes()
{
    std::unique_ptr<QshImage> image(new QshImage(0, 0));
    const float d = 2 * kKnobRadius, r = kKnobRadius, inner = r - kArcOffset, outer = r + kArcOffset;
    const float knob[] = {0, d, r,                             //
                          3, d, outer, outer, d, r, d,           //
                          3, inner, d, 0, outer, 0, r,          //
                          3, 0, inner, inner, 0, r, 0,         //
                          3, outer, 0, d, inner, d, r,          //
                          4};
    QshShapeStyle &circle = image->appendShape();
    circle.path.setCommands(knob, int32_t(sizeof knob / sizeof knob[0]));
    circle.fillColor = SelectionHandleIcon_iOS::kColor;
    circle.paintMode = 1;
    QshShapeStyle &stem = image->appendShape();
    // Ends at 12 + 30 = 42, which is the knob's 22 plus the initial extension of 20.
    setStem(stem, kStemTop + 30);
    stem.fillColor = SelectionHandleIcon_iOS::kColor;
    stem.paintMode = 1;
    return image;
}

// The stem's shape: the image's second element.
QshShapeStyle *stemOf(QshImage &image)
{
    if (image.getElementCount() < 2) return nullptr;
    SVGElement *element = image.getElement(1);
    // The kind is checked first because the static_cast is valid only for a shape.
    return element && element->getKind() == SVGElement::kShape ? &static_cast<Shape *>(element)->style() : nullptr;
}

}  // namespace

EditableIcon::EditableIcon(std::unique_ptr<QshImage> image) : VectorIcon(std::move(image)) {}

SelectionHandleIcon_iOS::SelectionHandleIcon_iOS(uint32_t index) : EditableIcon(handleShapes())
{
    QuorTransform transform;
    if (index == 1 || index == 17) {
        transform.m11 = -1;
        // Mirrors vertically as y' = 42 - y: the knob at 0 to 22 lands at 42 to 20 and the stem's
        // end at 42 lands at 0.
        transform.m21 = kKnobSize + 20;
        // The kind is stored beside the matrix values, so it has to be worked out again after they
        // change.
        transform.kind = transform.classify();
    }
    getImage()->setTransform(transform);
    getImage()->setSize(float(kKnobSize), float(kKnobSize + 20));
    m_baseWidth = kKnobSize;
    m_baseHeight = kKnobSize + 20;
}

// The sign of m11 is the only record of the flip, so it can be told only while the scale is
// positive.
bool SelectionHandleIcon_iOS::isFlipped() const { return getImage() && getImage()->getTransform().m11 < 0; }

double SelectionHandleIcon_iOS::getOffsetY() const
{
    const bool upright = getImage() && getImage()->getTransform().m11 > 0;
    // With extension 20 the natural height is 42: an upright handle answers 42 and a flipped one
    // 42 - 22 = 20, each times the scale.
    return (upright ? m_baseHeight : m_baseHeight - kKnobSize) * m_scale;
}

void SelectionHandleIcon_iOS::setScale(double scale)
{
    if (scale == m_scale) return;
    // Read before the transform is replaced below, which would lose the sign.
    const bool flipped = isFlipped();
    m_scale = scale;
    QshImage *image = getImage();
    if (!image) return;
    QuorTransform transform = QuorTransform::makeScale(scale, scale);
    if (flipped) {
        transform.m11 = -scale;
        // Moves the mirrored shapes back into view: at scale 2 and extension 20 the shift is 2 *
        // 42 = 84, so the stem's end lands at 0.
        transform.m21 = std::fabs(transform.m11) * (m_extension + kKnobSize);
        transform.kind = transform.classify();
    }
    image->setTransform(transform);
    // Unlike VectorIcon::setScale, this drops the texture, so the handle is rendered afresh at the
    // new scale.
    image->invalidateTexture();
}

// Set the scale first: the length is divided by the current one, and a later setScale keeps the
// natural extension, which changes the drawn length.
void SelectionHandleIcon_iOS::setExtension(double length)
{
    QshImage *image = getImage();
    if (!(m_scale > 0) || !image || !std::isfinite(length)) return;
    const double extension = length / m_scale;
    if (extension == m_extension) return;
    // The stem ends at extension + 22: a length of 60 at scale 2 is extension 30, and 30 + 11 + 12
    // - 1 = 52.
    if (QshShapeStyle *stem = stemOf(*image)) setStem(*stem, float(extension + kKnobRadius) + kStemTop - 1);
    m_extension = extension;
    if (isFlipped()) {
        QuorTransform transform = image->getTransform();
        // The mirror's shift depends on the height, so it follows the new extension; otherwise the
        // stem's end would leave 0.
        transform.m21 = std::fabs(transform.m11) * (extension + kKnobSize);
        transform.kind = transform.classify();
        image->setTransform(transform);
    }
    // The natural height and the image's size must change together, because the texture is
    // stretched over the natural height when drawn.
    m_baseHeight = kKnobSize + extension;
    image->setSize(image->getWidth(), float(kKnobSize + extension));
    image->invalidateTexture();
}

// Icons drawn in code.

void PlaceholderIcon::strokeLines(__AbstractCanvas &canvas, float x, float y, const float (*lines)[4], int32_t count)
{
    CanvasFrameGuard frame(canvas);
    canvas.translate(x, y);
    canvas.scale(float(m_scale), float(m_scale));
    canvas.setLineWidth(3.0f);
    std::shared_ptr<IColorTheme> theme = canvas.getColorTheme();
    // A canvas without a theme takes the colour from a default IColorTheme.
    uint32_t color = 0;
    if (theme)
        theme->getViewerIconColor(color);
    else
        IColorTheme().getViewerIconColor(color);
    canvas.setStrokeColor(color);
    // Gathers the lines into one path, so a single stroke draws them all; count must not exceed
    // the rows of the array.
    for (int32_t i = 0; i < count; ++i) {
        canvas.moveTo(lines[i][0], lines[i][1]);
        canvas.lineTo(lines[i][2], lines[i][3]);
    }
    canvas.stroke();
}

void CloseIcon::drawSoftware(__AbstractCanvas &canvas, float x, float y)
{
    const float w = float(m_baseWidth), h = float(m_baseHeight);
    // Inset by a fifth of each side: at 90 x 90 the strokes run from (18, 18) to (72, 72) and from
    // (72, 18) to (18, 72).
    const float lines[][4] = {{0.2f * w, 0.2f * h, w - 0.2f * w, h - 0.2f * h},
                              {w - 0.2f * w, 0.2f * h, 0.2f * w, h - 0.2f * h}};
    strokeLines(canvas, x, y, lines, 2);
}

void BackIcon::drawSoftware(__AbstractCanvas &canvas, float x, float y)
{
    const float w = float(m_baseWidth), h = float(m_baseHeight);
    // The three strokes share the tip, (18, 45) at 90 x 90: two go to (45, 18) and (45, 72) for
    // the head, the third to (72, 45) for the shaft.
    const float lines[][4] = {{0.2f * w, 0.5f * h, 0.5f * w, 0.2f * h},
                              {0.2f * w, 0.5f * h, 0.5f * w, h - 0.2f * h},
                              {0.2f * w, 0.5f * h, w - 0.2f * w, 0.5f * h}};
    strokeLines(canvas, x, y, lines, 3);
}

}  // namespace quor
