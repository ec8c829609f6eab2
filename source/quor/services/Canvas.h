// The faces of the graphics back-ends the document view draws through: a graphics context
// (kind 4 is OpenGL) and the canvas made over it. A canvas brackets each drawing pass
// with begin and end and takes a full-quality hint before each draw.
#ifndef QUOR_SERVICES_CANVAS_H
#define QUOR_SERVICES_CANVAS_H

#include <cstdint>
#include <memory>

namespace quor {

enum : int32_t { kGraphicsOpenGL = 4 };

class AbstractGC {
public:
    virtual ~AbstractGC() {}
    virtual int32_t getType() const = 0;
    // The same drawing target (another object may stand for it).
    virtual bool isSame(const AbstractGC &other) const { return this == &other; }
};

class __AbstractCanvas {
public:
    virtual ~__AbstractCanvas() {}
    // Null for a canvas without one.
    virtual std::shared_ptr<AbstractGC> getGraphicsContext() const = 0;
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    virtual void setFullQuality(bool on) { (void)on; }
    virtual void begin() {}
    virtual void end() {}

    int32_t getGraphicsKind() const
    {
        std::shared_ptr<AbstractGC> gc = getGraphicsContext();
        return gc ? gc->getType() : 0;
    }
    bool isGL() const { return getGraphicsKind() == kGraphicsOpenGL; }
};

typedef std::shared_ptr<__AbstractCanvas> CanvasPtr;

// Ends a canvas's drawing pass when it goes out of scope, however the pass is left.
class CanvasPass {
public:
    explicit CanvasPass(__AbstractCanvas &canvas) : m_canvas(canvas) { m_canvas.begin(); }
    ~CanvasPass() { m_canvas.end(); }
    CanvasPass(const CanvasPass &) = delete;
    CanvasPass &operator=(const CanvasPass &) = delete;

private:
    __AbstractCanvas &m_canvas;
};

}  // namespace quor

#endif
