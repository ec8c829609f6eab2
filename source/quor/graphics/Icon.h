// The state every standard icon shares: its artwork's natural size, the scale it is drawn at
// and a lock that makes setting the scale and drawing one step, since one icon is shared by
// every content that shows its table entry. The icon classes load and draw the pixels: on
// the OpenGL canvas from a texture each renders once and keeps until unload, elsewhere
// straight with canvas calls. Bitmap icons decode an image resource, vector icons read Qsh
// text, and the close and back buttons are drawn in code.
#ifndef QUOR_GRAPHICS_ICON_H
#define QUOR_GRAPHICS_ICON_H

#include <cstdint>
#include <memory>
#include <mutex>

#include "SharedPtr.h"
#include "graphics/Matrix2D.h"

namespace quorsdk {
class __ISimpleIStream;
class __PropertyList;
}

namespace quor {

class __AbstractCanvas;
class __AbstractImage;
class QshImage;
class Texture;

class Icon {
public:
    enum IconType { kRasterIcon = 0, kVectorIcon = 1, kDrawnIcon = 2 };

    Icon(double baseWidth, double baseHeight) : m_baseWidth(baseWidth), m_baseHeight(baseHeight) {}
    virtual ~Icon() {}
    Icon(const Icon &) = delete;
    Icon &operator=(const Icon &) = delete;

    virtual double getBaseWidth() const { return m_baseWidth; }
    // The drawn width: scale times the natural width.
    virtual double getWidth() const { return m_scale * m_baseWidth; }
    // Sets the scale that draws the icon at the width; unchanged for an icon without width.
    virtual void setWidth(double width);
    virtual double getBaseHeight() const { return m_baseHeight; }
    virtual double getHeight() const { return m_scale * m_baseHeight; }
    virtual void setHeight(double height);
    virtual double getOffsetX() const { return 0.0; }
    virtual double getOffsetY() const { return 0.0; }
    virtual void setScale(double scale) { m_scale = scale; }
    virtual double getScale() const { return m_scale; }
    // Lengthens an icon with a stretchable part to the length in drawn units; nothing here.
    virtual void setExtension(double length) { (void)length; }
    virtual int32_t getIconType() const = 0;
    // Elsewhere than on the OpenGL canvas: load when needed, then drawSoftware. On it: the
    // texture (loadTexture when needed) over the natural size, in a frame translated to
    // (x, y), scaled and transformed only when one of those changes anything.
    virtual void draw(__AbstractCanvas &canvas, float x, float y);
    virtual void setColor(uint32_t color) { (void)color; }
    virtual std::shared_ptr<Texture> getTexture() = 0;
    // Drops what was loaded; the next drawing loads it again.
    virtual void unload() = 0;
    virtual void drawSoftware(__AbstractCanvas &canvas, float x, float y) = 0;
    virtual bool needsLoad() const = 0;
    virtual void load() = 0;
    // One identity shared by every icon that adds no transform of its own.
    virtual const Matrix2D &getExtraTransform() const;
    virtual void loadTexture() = 0;

    // Held around setScale and draw.
    std::mutex &drawLock() { return m_drawLock; }
    // Draws at the scale from (x, y) under the draw lock.
    void drawScaled(__AbstractCanvas &canvas, double scale, float x, float y);

protected:
    double m_baseWidth;
    double m_baseHeight;
    double m_scale = 1.0;

private:
    std::mutex m_drawLock;
};

// A decoded bitmap; without one (a stream that does not decode) an icon of size 0 x 0 that
// draws nothing.
class ImageIcon : public Icon {
public:
    explicit ImageIcon(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream);
    ~ImageIcon() override;

    int32_t getIconType() const override { return kRasterIcon; }
    std::shared_ptr<Texture> getTexture() override;
    void unload() override;
    // The image scaled by the icon's scale from (x, y) in unscaled units.
    void drawSoftware(__AbstractCanvas &canvas, float x, float y) override;
    bool needsLoad() const override { return m_stale; }
    void load() override {}
    void loadTexture() override;

    const std::shared_ptr<__AbstractImage> &getImage() const { return m_image; }

private:
    std::shared_ptr<__AbstractImage> m_image;
    std::shared_ptr<Texture> m_texture;
    bool m_stale = true;
};

// A bitmap drawn at its pixel size whatever scale is asked (only a wanted width or height
// changes it), with offsets from its resource's horizontal_offset (negated) and
// vertical_offset, whole numbers (floats truncated), 0 when absent.
class NonScalableIcon : public ImageIcon {
public:
    NonScalableIcon(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream,
                    const quorsdk::SharedPtr<quorsdk::__PropertyList> &properties);

    void setWidth(double width) override;
    void setHeight(double height) override;
    void setScale(double scale) override { (void)scale; }
    double getOffsetX() const override { return m_offsetX * m_scale; }
    double getOffsetY() const override { return m_offsetY * m_scale; }

private:
    int32_t m_offsetX = 0;
    int32_t m_offsetY = 0;
};

// A Qsh image; scaled through the image's own transform, so its texture is rendered at the
// scale it is drawn at (a texture already made keeps its resolution until unloaded).
class VectorIcon : public Icon {
public:
    // The Qsh text of the stream; an empty image for an empty or unreadable stream.
    explicit VectorIcon(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream);
    // Takes the image (may be null: an icon of size 0 x 0 that draws nothing).
    explicit VectorIcon(std::unique_ptr<QshImage> image);
    ~VectorIcon() override;

    int32_t getIconType() const override { return kVectorIcon; }
    void setScale(double scale) override;
    std::shared_ptr<Texture> getTexture() override;
    void unload() override;
    void drawSoftware(__AbstractCanvas &canvas, float x, float y) override;
    bool needsLoad() const override;
    void load() override {}
    void loadTexture() override;

    QshImage *getImage() const { return m_image.get(); }

private:
    std::unique_ptr<QshImage> m_image;
};

// A vector icon whose anchor and stretchable part its subclass defines.
class EditableIcon : public VectorIcon {
public:
    explicit EditableIcon(std::unique_ptr<QshImage> image);

    double getOffsetX() const override = 0;
    double getOffsetY() const override = 0;
    void setExtension(double length) override = 0;
};

// A selection handle drawn as shapes: a round knob 22 across on a stem 4 wide whose length
// beyond the knob (the extension, 20 when made) can change. The right-hand handles (standard
// icons 1 and 17) stand flipped, knob at the bottom; every other index upright. The anchor
// lies on the stem's centre line: at the stem's end when upright, at the knob's top when
// flipped.
class SelectionHandleIcon_iOS : public EditableIcon {
public:
    static constexpr uint32_t kColor = 0xFF1470E0u;
    static constexpr double kKnobSize = 22;

    explicit SelectionHandleIcon_iOS(uint32_t index);

    double getOffsetX() const override { return -kKnobSize / 2 * m_scale; }
    double getOffsetY() const override;
    // Scales the shapes through the image's transform, keeping a flipped handle flipped.
    void setScale(double scale) override;
    // The stem's length in drawn units (divided by the scale); nothing at a scale of 0 or
    // less, or for the length the handle has.
    void setExtension(double length) override;

    double getExtension() const { return m_extension; }
    bool isFlipped() const;

private:
    double m_extension = 20;
};

// An icon drawn in code on every canvas; it has no texture.
class PlaceholderIcon : public Icon {
public:
    PlaceholderIcon(double baseWidth, double baseHeight) : Icon(baseWidth, baseHeight) {}

    int32_t getIconType() const override { return kDrawnIcon; }
    void draw(__AbstractCanvas &canvas, float x, float y) override { drawSoftware(canvas, x, y); }
    std::shared_ptr<Texture> getTexture() override { return nullptr; }
    void unload() override {}
    bool needsLoad() const override { return false; }
    void load() override {}
    void loadTexture() override {}

protected:
    // Strokes the lines (x0, y0, x1, y1 each, in natural units) 3 wide in the canvas theme's
    // icon colour, from (x, y) at the icon's scale.
    void strokeLines(__AbstractCanvas &canvas, float x, float y, const float (*lines)[4], int32_t count);
};

// The component viewer's close button: a cross, 90 x 90.
class CloseIcon : public PlaceholderIcon {
public:
    CloseIcon() : PlaceholderIcon(90, 90) {}
    void drawSoftware(__AbstractCanvas &canvas, float x, float y) override;
};

// The component viewer's back button: a left arrow, 90 x 90.
class BackIcon : public PlaceholderIcon {
public:
    BackIcon() : PlaceholderIcon(90, 90) {}
    void drawSoftware(__AbstractCanvas &canvas, float x, float y) override;
};

}  // namespace quor

#endif
