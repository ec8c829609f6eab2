// The state every standard icon shares: its artwork's natural size, the scale it is drawn at
// and a lock that makes setting the scale and drawing one step, since one icon is shared by
// every content that shows its table entry. The icon classes load and draw the pixels.
#ifndef QUOR_GRAPHICS_ICON_H
#define QUOR_GRAPHICS_ICON_H

#include <cstdint>
#include <memory>
#include <mutex>

#include "graphics/Matrix2D.h"

namespace quor {

class __AbstractCanvas;
class Texture;

class Icon {
public:
    enum IconType { kRasterIcon = 0, kVectorIcon = 1 };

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
    virtual int32_t getIconType() const = 0;
    virtual void draw(__AbstractCanvas &canvas, float x, float y) = 0;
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

}  // namespace quor

#endif
