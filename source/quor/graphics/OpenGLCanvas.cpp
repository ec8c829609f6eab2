/*
 * Draws paths, textures and faded or magnified content through OpenGL ES, with user coordinates
 * starting at the top left. Each entry of m_transforms leads from user coordinates straight to
 * normalised device coordinates, and m_inverseProjection takes the projection off again where
 * pixels are needed. saveFrame and restoreFrame keep transforms, render targets and the number of
 * clips in step on parallel stacks, whose base entries stay in place. Clips are held as glScissor
 * boxes, counted from the bottom. Path calls collect points in m_path until fill or stroke hands
 * them to m_geometry.
 */
#include "graphics/OpenGLCanvas.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <gfx/Bitmap.h>
#include <gfx/ImageCodec.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/GLResources.h"
#include "graphics/ImageHelper.h"
#include "graphics/Matrix2D.h"
#include "graphics/StandardIcons.h"

#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif

namespace quor {

namespace {


bool near(double value, double target, double tolerance) { return std::fabs(value - target) <= tolerance; }

// The RGBA rows of the bound framebuffer, bottom row first; empty for no pixels.
std::unique_ptr<uint8_t[]> readRGBA(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0) return nullptr;
    std::unique_ptr<uint8_t[]> rgba(new (std::nothrow) uint8_t[size_t(width) * height * 4]);
    if (!rgba) return nullptr;
    GLLockHolder hold;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba.get());
    return rgba;
}

}  // namespace

// Maps (0, 0) to (-1, 1) and (width, height) to (1, -1). The negative y factor turns the downward
// user axis into GL's upward one.
QuorTransform canvasProjection(float width, float height)
{
    const double m[9] = {2.0 / width, 0, 0, 0, -2.0 / height, 0, -1, 1, 1};
    return QuorTransform::fromCoefficients(m);
}

OpenGLCanvas::OpenGLCanvas(int32_t width, int32_t height, const std::shared_ptr<AbstractGC> &gc)
    : m_gc(std::make_shared<OpenGLGC>())
{
    m_textureProgram = createShaderProgram(kShaderTexture);
    if (m_textureProgram) {
        m_position = m_textureProgram->attributeLocation("aPosition");
        m_texCoord = m_textureProgram->attributeLocation("aTexCoord");
        m_transform = m_textureProgram->uniformLocation("aTransform");
        m_sampler = m_textureProgram->uniformLocation("uTexture1");
    }
    // Stores the size that the projection below is built from. The stacks then each get a base
    // entry, so back() is valid from here on; the null frame means the target hasn't been captured
    // yet.
    setContext(width, height, gc);
    m_frames.push_back(nullptr);
    m_frameClips.push_back(0);
    m_transforms.push_back(canvasProjection(float(m_width), float(m_height)));
    m_transforms.back().inverted(m_inverseProjection);
    m_geometry.reset(new Geometry2D(*this, true));
}

OpenGLCanvas::~OpenGLCanvas()
{
    releaseStandardIconTextures();
    flushGLResources();
    // These helpers were constructed from this canvas, so they go while its other members still
    // exist.
    m_fade.reset();
    m_magnifier.reset();
    m_geometry.reset();
}

bool OpenGLCanvas::setContext(int32_t width, int32_t height, const std::shared_ptr<AbstractGC> &gc)
{
    // Refused before anything changes. A null gc is accepted and updates the size only.
    if (gc && gc->getType() != kGraphicsOpenGL) return false;
    m_width = uint32_t(std::max(width, 0));
    m_height = uint32_t(std::max(height, 0));
    if (gc) {
        const OpenGLGC *gl = dynamic_cast<const OpenGLGC *>(gc.get());
        m_gc = std::make_shared<OpenGLGC>(gl ? gl->getContext() : nullptr);
    }
    return true;
}

std::shared_ptr<IColorTheme> OpenGLCanvas::getColorTheme() const
{
    return m_theme ? m_theme : __AbstractCanvas::getColorTheme();
}

bool OpenGLCanvas::saveToFile(const char *path)
{
    if (!path) return false;
    std::unique_ptr<uint8_t[]> pixels = readRGBA(m_width, m_height);
    if (!pixels) return false;
    // Top row first, and the BGRA order the bitmap holds.
    const size_t row = size_t(m_width) * 4;
    std::unique_ptr<uint8_t[]> swap(new (std::nothrow) uint8_t[row]);
    if (!swap) return false;
    // Swaps rows from both ends towards the middle; with 5 rows, 0 and 4 then 1 and 3 change
    // places and row 2 stays.
    for (uint32_t i = 0; i < m_height / 2; ++i) {
        uint8_t *a = pixels.get() + i * row, *b = pixels.get() + (m_height - 1 - i) * row;
        std::memcpy(swap.get(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, swap.get(), row);
    }
    for (size_t i = 0; i < row * m_height; i += 4) std::swap(pixels[i], pixels[i + 2]);
    gfx::Bitmap bitmap;
    if (!bitmap.setConfig(gfx::PixelConfig::BGRA8888, int(m_width), int(m_height), row)) return false;
    bitmap.setPixels(pixels.get());
    return gfx::encodePngFile(bitmap, path);
}

std::unique_ptr<uint8_t[]> OpenGLCanvas::readPixelsRGB(int32_t &width, int32_t &height)
{
    std::unique_ptr<uint8_t[]> rgba = readRGBA(m_width, m_height);
    if (!rgba) return nullptr;
    std::unique_ptr<uint8_t[]> rgb(new (std::nothrow) uint8_t[size_t(m_width) * m_height * 3]);
    if (!rgb) return nullptr;
    for (uint32_t y = 0; y < m_height; ++y) {
        // Reads from the last row upwards, which turns GL's bottom-up order into top-down. width
        // and height are set only on success.
        const uint8_t *in = rgba.get() + size_t(m_height - 1 - y) * m_width * 4;
        uint8_t *out = rgb.get() + size_t(y) * m_width * 3;
        for (uint32_t x = 0; x < m_width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    width = int32_t(m_width);
    height = int32_t(m_height);
    return rgb;
}

void OpenGLCanvas::resetCanvas(float r, float g, float b, float a)
{
    GLLockHolder hold;
    glClearColor(r, g, b, a);
    // glClear obeys the scissor test, so with a clip set only the clip box is cleared.
    glClear(GL_COLOR_BUFFER_BIT);
}

int32_t OpenGLCanvas::setImageQuality(int32_t mode)
{
    // Modes other than 0 and 1 leave the quality alone and return a value that is never 0, such as
    // 1 for mode 2.
    if (mode != 0 && mode != 1) return mode - 1;
    m_quality = mode;
    return 0;
}

void OpenGLCanvas::setSourceRGBA(uint32_t color, float opacity)
{
    const float x = float(color >> 24) / 255.0f * opacity;
    // The colour's own alpha is multiplied by the opacity and truncated: 255 at 0.25 gives 63.
    // Products of 1 or more, negative ones and NaN give 255, which also keeps the conversion to an
    // integer defined.
    const uint32_t alpha = !(x < 1.0f) || !(x >= 0.0f) ? 255u : uint32_t(x * 255.0f);
    const uint32_t argb = (alpha << 24) | (color & 0xFFFFFF);
    setFillColor(argb);
    setStrokeColor(argb);
}

namespace {
// Turns a packed ARGB value into floats in the order red, green, blue, alpha.
void toFloats(uint32_t color, float out[4])
{
    out[0] = float((color >> 16) & 0xFF) / 255.0f;
    out[1] = float((color >> 8) & 0xFF) / 255.0f;
    out[2] = float(color & 0xFF) / 255.0f;
    out[3] = float(color >> 24) / 255.0f;
}
}  // namespace

void OpenGLCanvas::setFillColor(uint32_t color) { toFloats(color, m_fill); }

void OpenGLCanvas::setStrokeColor(uint32_t color) { toFloats(color, m_stroke); }

void OpenGLCanvas::resetColors()
{
    setFillColor(0xFF000000);
    setStrokeColor(0xFFFFFFFF);
}

void OpenGLCanvas::rectangle(float x, float y, float width, float height)
{
    // Five points, the last equal to the first, so the outline is closed without closePath.
    m_path.push_back({{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}, {x, y}});
    m_current = PointF{x, y};
}

void OpenGLCanvas::clearRectangle(float x, float y, float width, float height)
{
    // Paints with the current fill colour at once; the collected path and the colours stay as they
    // are.
    m_geometry->fillRectangle(x, y, width, height, m_fill);
}

void OpenGLCanvas::beginPath()
{
    m_path.clear();
    m_current = PointF();
}

void OpenGLCanvas::closePath()
{
    if (m_path.empty() || m_path.back().empty()) return;
    std::vector<PointF> &sub = m_path.back();
    // The closing point is added only if the ends differ, so closing twice adds nothing. m_current
    // isn't moved back to the start.
    if (sub.back().x != sub.front().x || sub.back().y != sub.front().y) sub.push_back(sub.front());
}

void OpenGLCanvas::moveTo(float x, float y)
{
    m_path.push_back({PointF{x, y}});
    m_current = PointF{x, y};
}

void OpenGLCanvas::lineTo(float x, float y)
{
    if (m_path.empty()) m_path.emplace_back();
    // Without a preceding moveTo the line starts at m_current, which fill and stroke leave in
    // place although they empty the path.
    if (m_path.back().empty()) m_path.back().push_back(m_current);
    m_path.back().push_back(PointF{x, y});
    m_current = PointF{x, y};
}

void OpenGLCanvas::relativeLineTo(float dx, float dy) { lineTo(m_current.x + dx, m_current.y + dy); }

void OpenGLCanvas::fill()
{
    m_geometry->fillPaths(m_path, m_fill);
    m_path.clear();
    // Both colours go back to opaque black for filling and opaque white for stroking, here and in
    // stroke, so a colour has to be set again before each call.
    resetColors();
}

void OpenGLCanvas::stroke()
{
    m_geometry->strokePaths(m_path, m_stroke, m_lineWidth);
    m_path.clear();
    resetColors();
}

void OpenGLCanvas::applyScissor()
{
    GLLockHolder hold;
    if (m_clips.empty()) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    const Box &top = m_clips.back();
    glEnable(GL_SCISSOR_TEST);
    glScissor(top.x, top.y, top.width, top.height);
}

// Adds a clip that narrows the one below it; resetClip takes one off. The rectangle goes through
// the current transform now, so later transform changes don't move it.
void OpenGLCanvas::setClip(const Rectangle &rect)
{
    const PointF a = mapToDevice(PointF{rect.x, rect.y});
    const PointF b = mapToDevice(PointF{rect.x + rect.width, rect.y + rect.height});
    // A mirrored rectangle maps its corners the other way round.
    const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    // Limits values before the integer conversion, which is undefined out of range. At 1e9 an
    // origin plus a size is at most 2e9 and still fits 32 bits.
    auto toInt = [](double v) { return int32_t(std::max(-1e9, std::min(1e9, std::isfinite(v) ? v : 0.0))); };
    Box box;
    box.x = toInt(std::floor(x0));
    // Turns the lower edge into a distance from the bottom: on a canvas 800 high, rows 100 to 300
    // give y = 500 and height 200. Edges round outwards, so partly covered pixels stay visible.
    box.y = toInt(std::floor(double(m_height) - y1));
    box.width = toInt(std::ceil(x1) - std::floor(x0));
    box.height = toInt(std::ceil(y1) - std::floor(y0));
    if (!m_clips.empty()) {
        const Box &top = m_clips.back();
        const int32_t left = std::max(box.x, top.x), right = std::min(box.x + box.width, top.x + top.width);
        const int32_t bottom = std::max(box.y, top.y), upper = std::min(box.y + box.height, top.y + top.height);
        box = right > left && upper > bottom ? Box{left, bottom, right - left, upper - bottom} : Box();
    }
    m_clips.push_back(box);
    applyScissor();
}

Rectangle OpenGLCanvas::getClip() const
{
    if (m_clips.empty()) return Rectangle(0, 0, float(m_width), float(m_height));
    const Box &top = m_clips.back();
    // Device pixels as glScissor takes them, with y counted from the bottom edge.
    return Rectangle(float(top.x), float(top.y), float(top.width), float(top.height));
}

void OpenGLCanvas::resetClip()
{
    // Clips set before the last saveFrame belong to the outer frame and can't be removed from
    // inside.
    if (m_clips.size() <= m_frameClips.back()) return;
    m_clips.pop_back();
    applyScissor();
}

bool OpenGLCanvas::isClipped() const
{
    GLLockHolder hold;
    // Asks GL rather than m_clips, so scissoring switched on elsewhere counts too.
    return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
}

void OpenGLCanvas::translate(float dx, float dy) { m_transforms.back().concat(QuorTransform::makeTranslate(dx, dy)); }

void OpenGLCanvas::scale(float sx, float sy)
{
    QuorTransform &top = m_transforms.back();
    const double tx = top.m20, ty = top.m21;
    top.concat(QuorTransform::makeScale(sx, sy));
    // Keeps the translation exactly as it was, so the origin stays in place. Since elements are
    // written directly, kind has to be worked out again.
    top.m20 = tx;
    top.m21 = ty;
    top.kind = top.classify();
}

void OpenGLCanvas::rotate(float degrees, float cx, float cy)
{
    // The matrix added last applies first to a point: it is moved so that the centre is the
    // origin, turned, and moved back. As y points down, 90 degrees takes (1, 0) to (0, 1),
    // clockwise on screen.
    translate(cx, cy);
    const double a = degrees / 180.0 * 3.1415926;
    const double m[9] = {std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1};
    m_transforms.back().concat(QuorTransform::fromCoefficients(m));
    translate(-cx, -cy);
}

void OpenGLCanvas::transform(float a, float b, float c, float d)
{
    // Gives x' = a * x + b * y and y' = c * x + d * y; b and c change places because the matrix is
    // laid out for row vectors.
    const double m[9] = {a, c, 0, b, d, 0, 0, 0, 1};
    m_transforms.back().concat(QuorTransform::fromCoefficients(m));
}

void OpenGLCanvas::transform(const QuorTransform &t)
{
    // Each element is rounded to single precision first, and t.kind isn't used.
    const double m[9] = {float(t.m00), float(t.m01), float(t.m02), float(t.m10), float(t.m11),
                         float(t.m12), float(t.m20), float(t.m21), float(t.m22)};
    m_transforms.back().concat(QuorTransform::fromCoefficients(m));
}

QuorTransform OpenGLCanvas::getTransform() const
{
    // Undoes the projection after the current transform, which leaves the mapping from user
    // coordinates to canvas pixels.
    QuorTransform device = m_inverseProjection;
    device.concat(m_transforms.back());
    device.kind = device.classify();
    return device;
}

PointF OpenGLCanvas::mapToDevice(const PointF &point) const
{
    // Normalised device coordinates in double, then pixels; no perspective divide.
    QuorTransform::Vector ndc = m_transforms.back().mapVector(Matrix2D::Vector(point.x, point.y).toTransformVector());
    // x from -1 to 1 becomes 0 to the width, and y from 1 down to -1 becomes 0 to the height.
    ndc.x = (ndc.x + 1) * m_width * 0.5;
    ndc.y = (ndc.y - 1) * m_height * -0.5;
    const Matrix2D::Vector device(ndc);
    return PointF{device.x, device.y};
}

void OpenGLCanvas::saveFrame()
{
    m_transforms.push_back(m_transforms.back());
    // The target is captured before the frame is copied, so restoreFrame has something to bind
    // again if the inner frame switches targets.
    if (!m_frames.back()) m_frames.back() = captureRenderTarget();
    m_frames.push_back(m_frames.back());
    m_frameClips.push_back(m_clips.size());
}

void OpenGLCanvas::bindTop()
{
    if (!m_frames.back()) m_frames.back() = captureRenderTarget();
    if (m_frames.back()) bindRenderTarget(*m_frames.back());
    m_geometry->setBlend(m_frames.back() ? m_frames.back()->blend : true);
}

void OpenGLCanvas::restoreFrame()
{
    // The base entries aren't popped, so a surplus restoreFrame leaves the stacks usable.
    if (m_transforms.size() > 1) m_transforms.pop_back();
    if (m_frames.size() > 1) {
        m_frames.pop_back();
        const size_t clips = m_frameClips.back();
        m_frameClips.pop_back();
        if (m_clips.size() > clips) {
            m_clips.resize(clips);
            applyScissor();
        }
    }
    bindTop();
    // Back at the base the captured target is forgotten, so the next saveFrame captures whatever
    // is bound by then.
    if (m_frames.size() == 1) m_frames.back().reset();
}

// Replaces the target of the current frame only; between saveFrame and restoreFrame the old one
// comes back by itself. A target with a texture also replaces the transform by a projection of the
// texture's size, dropping earlier scaling and moves.
void OpenGLCanvas::setRenderTarget(const std::shared_ptr<GLRenderTarget> &target)
{
    m_frames.back() = target;
    if (target && target->texture)
        m_transforms.back() =
            canvasProjection(float(target->texture->getWidth()), float(target->texture->getHeight()));
    bindTop();
}

std::shared_ptr<GLRenderTarget> OpenGLCanvas::getCurrentRenderTarget()
{
    if (!m_frames.back()) m_frames.back() = captureRenderTarget();
    return m_frames.back();
}

bool OpenGLCanvas::drawTextureQuad(uint32_t name, float width, float height, float x, float y)
{
    if (!m_textureProgram) return false;
    GLLockHolder hold;
    glUseProgram(m_textureProgram->getProgram());
    glUniform1i(m_sampler, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    QuorTransform t = m_transforms.back();
    // The offset goes into the matrix rather than the vertices, so the snapping below covers it.
    if (x != 0 || y != 0) t.concat(QuorTransform::makeTranslate(x, y));
    QuorTransform device = m_inverseProjection;
    device.concat(t);
    if ((near(device.m00, 1, 0.002) || near(device.m00, -1, 0.002)) &&
        (near(device.m11, 1, 0.002) || near(device.m11, -1, 0.002))) {
        const double w = m_width, h = m_height;
        // At a scale within 0.002 of 1 or -1 the scale is made exact, so texels and pixels match
        // one to one and filtering doesn't blur the picture.
        t.m00 = (device.m00 < 0 ? -2.0 : 2.0) / w;
        t.m11 = (device.m11 < 0 ? 2.0 : -2.0) / h;
        // Whole pixels up to x from the left edge and from y up from the bottom edge; counted
        // from the canvas's centre they would be half pixels on a side of odd length.
        t.m20 = 2 * floorWithTolerance(float((t.m20 + 1) * 0.5 * w)) / w - 1;
        t.m21 = 2 * floorWithTolerance(float((t.m21 + 1) * 0.5 * h)) / h - 1;
    }
    drawTexturedQuad(m_position, m_texCoord, m_transform, width, height, t);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    return true;
}

bool OpenGLCanvas::drawTexture(uint32_t name, float x, float y, float width, float height, int32_t blendMode,
                               const ResampledCopy *copy)
{
    if (name == 0) return false;
    // Refers into m_frames, which saveFrame below pushes onto, so it is used for the blend choice
    // only.
    const std::shared_ptr<GLRenderTarget> &target = m_frames.back();
    bool blending = false;
    if (!target || target->blend) {
        if (blendMode == kBlendStraightAlpha || blendMode == kBlendPremultiplied) {
            GLLockHolder hold;
            glEnable(GL_BLEND);
            glBlendFunc(blendMode == kBlendStraightAlpha ? GL_SRC_ALPHA : GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            blending = true;
        }
    }
    // Switches blending off again on whichever return is taken, and only if it was switched on
    // here.
    struct BlendOff {
        bool on;
        ~BlendOff()
        {
            if (!on) return;
            GLLockHolder hold;
            glDisable(GL_BLEND);
        }
    } blendOff{blending};

    const QuorTransform device = getTransform();
    bool outOfDate = false;
    if (copy && copy->name != 0) {
        // In an upright transform the second term of sx and the first of sy are 0, so these are
        // the plain scales.
        const double sx = device.m00 + device.m10, sy = device.m01 + device.m11;
        // The small addition makes a size such as 599.99995 truncate to 600 and still match the
        // prepared texture.
        const double vx = sx * width + 0.0001, vy = sy * height + 0.0001;
        const int32_t W = int32_t(vx), H = int32_t(vy);
        if (W == copy->width && H == copy->height && sx != 0 && sy != 0) {
            // Half the distance to a nearby even number: about 0 for 600.0001 and about -0.5 for
            // 601.0001, so odd sizes are shifted by half a pixel.
            auto half = [](double v) { return (v - 2.0 * std::trunc(v * 0.5 + 0.5)) * 0.5; };
            const double top20 = m_transforms.back().m20;
            const double dx = m_width <= m_height || (top20 > -0.5 && top20 < 0) ? half(vx) : vx - W;
            const double dy = half(vy);
            saveFrame();
            // Cancels the device scale so that the copy is drawn pixel for pixel; x and y are
            // multiplied by it in turn to land in the same place.
            scale(float(1 / sx), float(1 / sy));
            translate(float(dx), float(dy));
            const bool drawn = drawTextureQuad(copy->name, float(W), float(H), float(x * sx), float(y * sy));
            restoreFrame();
            return drawn;
        }
        const bool portrait = m_width <= m_height;
        const bool preparedPortrait = copy->canvasWidth <= copy->canvasHeight;
        // A copy made for the other orientation isn't called out of date, and a difference of one
        // pixel is put down to rounding.
        if (portrait == preparedPortrait && (std::abs(W - copy->width) > 1 || std::abs(H - copy->height) > 1))
            outOfDate = true;
    }
    const bool unit = near(device.m00, 1, 0.01) && near(device.m11, 1, 0.01) && near(device.m01, 0, 0.01) &&
                      near(device.m10, 0, 0.01);
    if (unit || m_quality != 1 || !outOfDate) return drawTextureQuad(name, width, height, x, y);
    // drawResampled places the picture at the origin of the current transform, so an offset rules
    // it out. Any failure there falls back to the full texture.
    if (x == 0 && y == 0 && drawResampled(*copy, width, height)) return true;
    return drawTextureQuad(name, width, height, x, y);
}

// The visible part of the picture resampled from the kept source at the device scale and
// drawn unscaled.
bool OpenGLCanvas::drawResampled(const ResampledCopy &copy, float width, float height)
{
    if (!copy.buffers[0] || !copy.buffers[1] || copy.sourceWidth <= 0 || copy.sourceHeight <= 0) return false;
    const QuorTransform device = getTransform();
    // Transforms of a higher kind are left to the caller, which draws the plain texture.
    if (device.kind > QuorTransform::kTranslate) return false;
    const Rectangle r = device.mapRect(Rectangle(0, 0, width, height));
    if (!(r.width > 0) || !(r.height > 0)) return false;
    const double left = std::max<double>(0, r.x), top = std::max<double>(0, r.y);
    const double right = std::min<double>(m_width, double(r.x) + r.width);
    const double bottom = std::min<double>(m_height, double(r.y) + r.height);
    if (right <= left || bottom <= top) return false;
    const int32_t outWidth = int32_t(std::ceil(right - left)), outHeight = int32_t(std::ceil(bottom - top));
    // The result must fit the scratch buffer, which was allocated for the canvas size known when
    // the copy was made.
    if (size_t(outWidth) * size_t(outHeight) * size_t(copy.bytesPerPixel) >
        size_t(copy.canvasWidth) * size_t(copy.canvasHeight) * size_t(copy.bytesPerPixel))
        return false;
    // The source rows and columns under the visible part.
    const double fx = copy.sourceWidth / double(r.width), fy = copy.sourceHeight / double(r.height);
    // With a picture of 1000 columns drawn 500 wide from x = -100 on a canvas 300 wide, fx is 2
    // and columns 200 to 800 are read. Rounding outwards keeps partly visible columns.
    const int32_t sx0 = std::max(0, int32_t(std::floor((left - r.x) * fx)));
    const int32_t sy0 = std::max(0, int32_t(std::floor((top - r.y) * fy)));
    const int32_t sx1 = std::min(copy.sourceWidth, int32_t(std::ceil((right - r.x) * fx)));
    const int32_t sy1 = std::min(copy.sourceHeight, int32_t(std::ceil((bottom - r.y) * fy)));
    if (sx1 <= sx0 || sy1 <= sy0 || copy.bytesPerPixel != 1) return false;
    const size_t sourceRow = size_t(copy.sourceWidth);
    if (!ImageHelper::resample(1, copy.buffers[0].get() + size_t(sy0) * sourceRow + size_t(sx0), sx1 - sx0,
                               sy1 - sy0, int32_t(sourceRow), copy.buffers[1].get(), outWidth, outHeight, outWidth))
        return false;
    uint32_t temporary = 0;
    {
        GLLockHolder hold;
        glGenTextures(1, &temporary);
        if (temporary == 0) return false;
        glBindTexture(GL_TEXTURE_2D, temporary);
        setTextureParameters();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // GL takes its own copy of the pixels here, so the scratch buffer is free for the next
        // drawing.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, outWidth, outHeight, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                     copy.buffers[1].get());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // The pixels are already at device scale, so they are drawn under a bare projection with left
    // and top as canvas pixels.
    m_transforms.push_back(canvasProjection(float(m_width), float(m_height)));
    const bool drawn = drawTextureQuad(temporary, float(outWidth), float(outHeight), float(left), float(top));
    m_transforms.pop_back();
    deleteGLTextures(1, &temporary);
    return drawn;
}

bool OpenGLCanvas::drawFaded(const GLRenderTarget &holder, float x, float y, float alpha)
{
    if (!holder.texture || holder.texture->getTextureId() == 0) return false;
    const float textureHeight = float(holder.texture->getHeight());
    saveFrame();
    // Maps y to textureHeight - y, because a rendered texture holds its bottom row first. That is
    // why y is passed negated: with height 100 and y = 20, -20 lands on 120 and 80 on 20.
    const double flip[9] = {1, 0, 0, 0, -1, 0, 0, textureHeight, 1};
    transform(QuorTransform::fromCoefficients(flip));
    if (!m_fade) m_fade.reset(new Fade(*this));
    const bool drawn = m_fade->draw(holder.texture->getTextureId(), float(holder.texture->getWidth()), textureHeight,
                                    x, -y, alpha);
    restoreFrame();
    return drawn;
}

void OpenGLCanvas::magnify(int32_t x, int32_t y, float width, float height, uint32_t foreground, uint32_t mask,
                           uint32_t background, float scale)
{
    if (!m_magnifier) m_magnifier.reset(new Magnifier(*this));
    m_magnifier->draw(x, y, width, height, foreground, mask, background, scale);
}

void OpenGLCanvas::copyToTexture(uint32_t name, float x, float y, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return;
    GLLockHolder hold;
    glBindTexture(GL_TEXTURE_2D, name);
    GLint format = GL_RGBA;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    // glCopyTexImage2D takes only these base formats; a driver may prefer another for reading,
    // such as BGRA, and RGBA is used then.
    if (format != GL_RGBA && format != GL_RGB && format != GL_LUMINANCE && format != GL_ALPHA &&
        format != GL_LUMINANCE_ALPHA)
        format = GL_RGBA;
    // The lower edge counted from the bottom: on a canvas 800 high, y = 100 and height 200 give
    // 500. The 64-bit sum avoids unsigned wrap-around when the area reaches below the canvas.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GLenum(format), GLint(x), GLint(int64_t(m_height) - int64_t(y) - height),
                     width, height, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void OpenGLCanvas::updateTexture(uint32_t name, const uint8_t *pixels, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0) return;
    GLLockHolder hold;
    glBindTexture(GL_TEXTURE_2D, name);
    glDisable(GL_BLEND);
    setTextureParameters();
    // Replaces pixels in existing storage, so the texture must already be at least this large. The
    // rows are expected tightly packed at 4 bytes a pixel.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace quor
