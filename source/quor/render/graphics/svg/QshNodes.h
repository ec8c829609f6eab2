// The node model of vector images: holders of shapes (SVG contents and Qsh images), their
// elements (shapes and references to content containers) and a shape's paint record.
#ifndef QUOR_RENDER_GRAPHICS_SVG_QSHNODES_H
#define QUOR_RENDER_GRAPHICS_SVG_QSHNODES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/AbstractGraphics.h"
#include "graphics/QshPath.h"
#include "render/container/QuorTransform.h"

namespace quorsdk {
class __PropertyList;
}

namespace quor {

class __AbstractCanvas;
class AbstractPath;
class Container;
class Texture;

struct QshDash {
    std::unique_ptr<float[]> intervals;
    float phase = 0;
    int32_t count = 0;
};

// How a shape is painted. Paint mode: 0 nothing, 1 fill non-zero, 2 fill even-odd,
// 3 stroke, 4 fill non-zero and stroke, 5 fill even-odd and stroke. Cap: 0 butt, 1 round,
// 2 square. Join: 0 miter, 1 round, 2 bevel.
struct QshShapeStyle {
    AbstractPath *clipPath = nullptr;  // one of the owner's clip paths
    std::unique_ptr<QshDash> dash;     // made on first use
    QshPath path;
    uint32_t strokeColor = 0;
    uint32_t fillColor = 0xFFFFFFFFu;
    float strokeWidth = 0;
    float miterLimit = 4.0f;
    uint8_t paintMode = 0;
    uint8_t lineCap = 0;
    uint8_t lineJoin = 0;
    uint8_t clipRule = 1;

    // Takes the intervals.
    void setDash(std::unique_ptr<float[]> intervals, int32_t count);
    void setDashPhase(float phase);

    // One shape in its own frame: the clip path, fill colour, cap, join, miter limit, the
    // dash when it has intervals, the stroke colour and width when the stroke is not
    // transparent, then the path in the paint mode (nothing for mode 0 or no path).
    void draw(__AbstractCanvas &canvas) const;

private:
    QshDash &ensureDash();
};

class SVGElement;

// A holder of shapes.
class QshObject {
public:
    virtual ~QshObject() {}
    virtual int32_t getElementCount() = 0;
    // The paint record of the shape at the index; null for a container or past the end.
    virtual const QshShapeStyle *getShapeStyle(int32_t index) = 0;
    // -1 past the end or for a container element.
    virtual float getShapeScale(int32_t index) = 0;
    virtual float getWidth() = 0;
    virtual float getHeight() = 0;
};

class SVGElement {
public:
    enum Kind : int32_t { kContainer = 0, kShape = 1 };

    explicit SVGElement(QshObject *owner) : m_owner(owner) {}
    virtual ~SVGElement() {}
    SVGElement(const SVGElement &) = delete;
    SVGElement &operator=(const SVGElement &) = delete;

    virtual int32_t getKind() const = 0;
    // Reading the properties and drawing belong to the vector-image back-end; the base
    // takes nothing and draws nothing.
    virtual void setProperties(const quorsdk::__PropertyList *properties) { (void)properties; }
    virtual void setScale(float scale) = 0;
    virtual float getScale() const = 0;
    virtual void draw(__AbstractCanvas &canvas, void *first, void *second)
    {
        (void)canvas, (void)first, (void)second;
    }
    virtual void drawBackground(__AbstractCanvas &canvas, void *argument) { (void)canvas, (void)argument; }

    QshObject *getOwner() const { return m_owner; }

private:
    QshObject *m_owner;
};

class Shape : public SVGElement {
public:
    // Set in the flag word when the shape has neither stroke nor fill colour.
    static constexpr uint16_t kNoPaint = 0x0100;

    explicit Shape(QshObject *owner) : SVGElement(owner) {}
    int32_t getKind() const override { return kShape; }
    void setScale(float scale) override { m_scale = scale; }
    float getScale() const override { return m_scale; }

    QshShapeStyle &style() { return m_style; }
    const QshShapeStyle &style() const { return m_style; }
    uint16_t getFlags() const { return m_flags; }
    void setFlags(uint16_t flags) { m_flags = flags; }

private:
    float m_scale = 1.0f;
    uint16_t m_flags = 0;
    QshShapeStyle m_style;
};

// A reference to one of the owner's content containers, found by its id; owns neither the
// container nor its clip path.
class ContainerShape : public SVGElement {
public:
    explicit ContainerShape(QshObject *owner) : SVGElement(owner) {}
    int32_t getKind() const override { return kContainer; }
    void setScale(float scale) override { m_scale = scale; }
    float getScale() const override { return m_scale; }

    Container *getContainer() const { return m_container; }
    void setContainer(Container *container, int32_t id)
    {
        m_container = container;
        m_containerId = id;
    }
    int32_t getContainerId() const { return m_containerId; }
    AbstractPath *getClipPath() const { return m_clipPath; }
    void setClipPath(AbstractPath *path, int32_t rule)
    {
        m_clipPath = path;
        m_clipRule = rule;
    }
    int32_t getClipRule() const { return m_clipRule; }

private:
    Container *m_container = nullptr;
    AbstractPath *m_clipPath = nullptr;
    int32_t m_containerId = 0;
    int32_t m_clipRule = 0;
    float m_scale = 1.0f;
};

// A vector image: its size, its shapes drawn in order (every one at scale 1), an optional
// transform and, for the OpenGL canvas, a texture rendered from it once. One thread at a
// time; texture renders share one scratch buffer and take its lock.
class QshImage : public QshObject {
public:
    QshImage(float width = 0, float height = 0);
    ~QshImage() override;
    // The image of Qsh text (QshText.h): its size and its shapes, filled non-zero in their
    // fill colour (their stroke colour and width kept, not stroked).
    static std::unique_ptr<QshImage> readText(const char *text, size_t size);

    int32_t getElementCount() override { return static_cast<int32_t>(m_elements.size()); }
    const QshShapeStyle *getShapeStyle(int32_t index) override;
    float getShapeScale(int32_t index) override;
    float getWidth() override { return m_width; }
    float getHeight() override { return m_height; }
    void setSize(float width, float height)
    {
        m_width = width;
        m_height = height;
    }

    void addElement(std::unique_ptr<SVGElement> element) { m_elements.push_back(std::move(element)); }
    SVGElement *getElement(int32_t index) const;
    // A new default shape at the end; its style.
    QshShapeStyle &appendShape();
    // The style of the last element when it is a shape, else null.
    QshShapeStyle *lastShapeStyle();

    // Every shape in a frame of its own, under the image's transform when it has one.
    void draw(__AbstractCanvas &canvas);
    // An identity keeps the shared identity (and no record of its own).
    void setTransform(const QuorTransform &transform);
    const QuorTransform &getTransform() const { return m_transform ? *m_transform : QuorTransform::identity(); }
    bool hasOwnTransform() const { return m_transform != nullptr; }

    // The image rendered at its transform's scale (ceil of the mapped size), kept until
    // invalidated; empty when it cannot be rendered.
    std::shared_ptr<Texture> getTexture();
    void invalidateTexture();
    bool hasValidTexture() const { return m_texture && !m_texture->stale; }
    bool hasTextureRecord() const { return m_texture != nullptr; }

private:
    struct TextureRecord {
        std::shared_ptr<Texture> texture;
        bool stale = true;
    };

    float m_width;
    float m_height;
    std::vector<std::unique_ptr<SVGElement>> m_elements;
    std::unique_ptr<QuorTransform> m_transform;
    std::unique_ptr<TextureRecord> m_texture;
};

// A Qsh image as an image a canvas is given: a vector image that draws the shapes itself,
// its origin at the point drawn at. The Qsh image must outlive it.
class QshVectorImage : public __SVGImage {
public:
    explicit QshVectorImage(QshImage &image) : m_image(image) {}
    int64_t getMemoryUsage() const override { return 0; }
    int64_t getGPUMemoryUsage() const override { return 0; }
    int64_t releaseMemory() override { return 0; }
    // Shapes draw in their own colours: alpha is not applied.
    void drawOn(__AbstractCanvas &canvas, float x, float y, float alpha) override;

private:
    QshImage &m_image;
};

// Draws the shapes of any holder in one frame, each at its shape scale; 1001.
int32_t drawQshShapes(__AbstractCanvas &canvas, QshObject &shapes);

}  // namespace quor

#endif
