// What every graphics back-end shares beside the canvas (services/Canvas.h): the image,
// path and gradient bases, the Skia and vector graphics contexts, and the factories that
// pick a canvas by the context's kind (1 Skia, 3 vector, 4 OpenGL; any other kind gives
// none). Factories answer an empty pointer when they cannot make what was asked.
#ifndef QUOR_GRAPHICS_ABSTRACTGRAPHICS_H
#define QUOR_GRAPHICS_ABSTRACTGRAPHICS_H

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "SharedPtr.h"
#include "UlxSymbols.h"
#include "services/Canvas.h"

namespace gfx {
class Canvas;
}

namespace GLWorks {
class GLContextInterface;
}

namespace quorsdk {
class IDigitalBook;
class IResource;
class __ISimpleIStream;
}

namespace quor {

class Texture;

// A region of an image in pixels.
struct ImageBounds {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// An image a canvas draws. Native images are drawn by the canvas of their kind
// (drawNativeImage); the others draw themselves (drawOn). Shared by pointer.
class __AbstractImage {
public:
    virtual ~__AbstractImage() {}
    virtual float getWidth() const = 0;
    virtual float getHeight() const = 0;
    virtual int32_t getPixelWidth() const = 0;
    virtual int32_t getPixelHeight() const = 0;
    virtual bool isNative() const { return true; }
    // Bytes of decoded pixels and bytes held in GL.
    virtual int64_t getMemoryUsage() const = 0;
    virtual int64_t getGPUMemoryUsage() const = 0;
    // Frees the pixels; the bytes freed.
    virtual int64_t releaseMemory() = 0;
    virtual void drawOn(__AbstractCanvas &canvas, float x, float y, float alpha)
    {
        (void)canvas, (void)x, (void)y, (void)alpha;
    }
    // A GL texture of the pixels; null where the image has none.
    virtual std::shared_ptr<Texture> createTexture(bool option, int32_t flags)
    {
        (void)option, (void)flags;
        return nullptr;
    }
    // The holder of the image stored it (the holder's load count) or let it go (its
    // quality); the base ignores both.
    virtual void notifyStored(int32_t loadCount) { (void)loadCount; }
    virtual void notifyReleased(int32_t quality) { (void)quality; }
    // The region of the picture the pixels hold; all 0 in the base.
    virtual void getBounds(ImageBounds &out) const { out = ImageBounds(); }
    // What the image was made for; the image keeps it alive.
    void setSource(int32_t kind, std::shared_ptr<void> object)
    {
        m_sourceKind = kind;
        m_source = std::move(object);
    }
    int32_t getSourceKind() const { return m_sourceKind; }
    const std::shared_ptr<void> &getSource() const { return m_source; }

private:
    int32_t m_sourceKind = 0;
    std::shared_ptr<void> m_source;
};

// The base of vector images: a picture without pixels that draws itself (drawOn). Its
// size is its pixel size, none in the base; the memory operations are its kinds' own.
class __SVGImage : public __AbstractImage {
public:
    float getWidth() const override { return static_cast<float>(getPixelWidth()); }
    float getHeight() const override { return static_cast<float>(getPixelHeight()); }
    int32_t getPixelWidth() const override { return 0; }
    int32_t getPixelHeight() const override { return 0; }
    bool isNative() const override { return false; }
};

class AbstractPath {
public:
    virtual ~AbstractPath() {}
    // Empties the path.
    virtual void reset() = 0;
    virtual void moveTo(float x, float y) = 0;
    virtual void lineTo(float x, float y) = 0;
    virtual void close() = 0;
    virtual void quadTo(float cx, float cy, float x, float y) = 0;
    virtual void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
    // Calls back once per segment in order; the base has none.
    virtual void forEachSegment(void *context, void (*callback)(void *context, int32_t kind, const float *points))
    {
        (void)context, (void)callback;
    }
};

class AbstractGradient {
public:
    virtual ~AbstractGradient() {}
};

// A Skia canvas that somebody else owns (the second word is 0 in every use). The keeper,
// when given, keeps the canvas alive for every holder of the context, so a sibling canvas
// outlives its parent safely.
class SkiaGC : public AbstractGC {
public:
    explicit SkiaGC(gfx::Canvas *target, int32_t word = 0, std::shared_ptr<void> keeper = nullptr)
        : m_target(target), m_word(word), m_keeper(std::move(keeper))
    {
    }
    int32_t getType() const override { return kGraphicsSkia; }
    bool isSame(const AbstractGC &other) const override;
    bool isValid() const override { return m_target != nullptr; }
    gfx::Canvas *getTarget() const { return m_target; }
    void setTarget(gfx::Canvas *target, std::shared_ptr<void> keeper = nullptr)
    {
        m_target = target;
        m_keeper = std::move(keeper);
    }
    int32_t getWord() const { return m_word; }
    const std::shared_ptr<void> &getKeeper() const { return m_keeper; }

private:
    gfx::Canvas *m_target;
    int32_t m_word;
    std::shared_ptr<void> m_keeper;
};

// The text stream of vector canvases (not owned; a caller's stream must outlive the
// canvases over it). The keeper, when given, keeps the stream alive for every holder of
// the context, so a sibling canvas outlives its parent safely.
class VectorGC : public AbstractGC {
public:
    explicit VectorGC(std::ostream *target, std::shared_ptr<void> keeper = nullptr)
        : m_target(target), m_keeper(std::move(keeper))
    {
    }
    int32_t getType() const override { return kGraphicsVector; }
    bool isSame(const AbstractGC &other) const override;
    bool isValid() const override { return m_target != nullptr; }
    std::ostream *getTarget() const { return m_target; }
    void setTarget(std::ostream *target, std::shared_ptr<void> keeper = nullptr)
    {
        m_target = target;
        m_keeper = std::move(keeper);
    }
    const std::shared_ptr<void> &getKeeper() const { return m_keeper; }

private:
    std::ostream *m_target;
    std::shared_ptr<void> m_keeper;
};

// The host's GL context, referenced weakly: the context never keeps it alive, and one that
// is gone makes isValid false and getContext empty. Contexts compare by the GL context
// object's identity; two whose GL contexts are both gone are the same.
class OpenGLGC : public AbstractGC {
public:
    explicit OpenGLGC(const boost::shared_ptr<GLWorks::GLContextInterface> &context = nullptr) : m_context(context)
    {
    }
    int32_t getType() const override { return kGraphicsOpenGL; }
    bool isSame(const AbstractGC &other) const override;
    bool isValid() const override { return !m_context.expired(); }
    boost::shared_ptr<GLWorks::GLContextInterface> getContext() const { return m_context.lock(); }
    void setContext(const boost::shared_ptr<GLWorks::GLContextInterface> &context) { m_context = context; }

private:
    boost::weak_ptr<GLWorks::GLContextInterface> m_context;
};

// True for the kinds a canvas can be made for: 1, 3 and 4.
bool isSupportedGraphicsKind(int32_t kind);

// A canvas for the context's kind; null context or another kind: empty.
std::shared_ptr<__AbstractCanvas> createCanvas(int32_t width, int32_t height, const std::shared_ptr<AbstractGC> &gc);
std::shared_ptr<__AbstractCanvas> createCanvas(const std::shared_ptr<AbstractGC> &gc, int32_t width, int32_t height);
// A Skia canvas over the context's canvas (not owned); sizes come from it.
std::shared_ptr<__AbstractCanvas> createSkiaCanvas(const std::shared_ptr<AbstractGC> &gc);
// A vector canvas writing to the context's stream (its own buffer for no context); empty
// for a context that is not a vector context.
std::shared_ptr<__AbstractCanvas> createVectorCanvas(int32_t width, int32_t height,
                                                     const std::shared_ptr<AbstractGC> &gc);
// An OpenGL canvas of the size over the context's GL context.
std::shared_ptr<__AbstractCanvas> createOpenGLCanvas(int32_t width, int32_t height,
                                                     const std::shared_ptr<AbstractGC> &gc);

// A canvas drawing into an image buffer. Kind 1: a Skia bitmap over the pixels (its own
// when null; format 4 RGB 565, 5 ARGB 4444, else ARGB 8888); kind 3: a vector canvas over
// its own buffer; any other kind: empty.
std::shared_ptr<__AbstractCanvas> createImageCanvas(int32_t kind, int32_t pixelFormat, void *pixels, int32_t rowBytes,
                                                    int32_t width, int32_t height);
std::shared_ptr<__AbstractCanvas> createSkiaImageCanvas(int32_t pixelFormat, void *pixels, int32_t rowBytes,
                                                        int32_t width, int32_t height);
std::shared_ptr<__AbstractCanvas> createVectorImageCanvas(int32_t width, int32_t height);
// A Skia canvas over its own 32-bit pixels.
std::shared_ptr<__AbstractCanvas> createRGBAImageCanvas(int32_t width, int32_t height);

// The scale and region of an image to decode: x, y, width, height of the scaled image; a
// width of 0 means the whole image.
struct ImageRequest {
    float scale = 1.0f;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// One whole decode of a bitmap resource that the loads of its regions (the tiles of a
// tiled image) share: made by the first load that needs it and kept until release(), so a
// large image is decoded once however many regions are cut from it.
class SharedDecode {
public:
    // The kept decode, else the one `decode` makes now (kept when there is one); a load
    // asking meanwhile waits for it instead of decoding again.
    std::shared_ptr<__AbstractImage> obtain(const std::function<std::shared_ptr<__AbstractImage>()> &decode);
    // Lets the kept decode go (loads still using it keep it alive until they are done).
    void release();
    bool isHeld() const;

private:
    // Held while decoding, so that a release never waits for a decode.
    std::mutex m_decodeLock;
    mutable std::mutex m_lock;
    std::shared_ptr<__AbstractImage> m_image;
};

// An image from a resource's data. The PDF format (kSym_pdf) renders the requested region
// of its first page and writes the region it produced into `produced` (may be null); any
// other format decodes the whole image (through `shared` when given) and, for a region at
// scale 1, answers a copy of that region, writing it into `produced`. Null when nothing can
// be made or the region lies outside the image.
std::shared_ptr<__AbstractImage> loadImage(quorsdk::SymbolID format, ImageRequest *produced, ImageRequest request,
                                           const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream,
                                           SharedDecode *shared = nullptr);
// An image of a book's resource. The PDF format renders the requested region of the
// resource's own page (`page_index`) from the document that the pages of its file share,
// writing the region into `produced` (may be null); any other format decodes the
// resource's data as loadImage does. Null when nothing can be made.
std::shared_ptr<__AbstractImage> loadResourceImage(quorsdk::IDigitalBook *book, quorsdk::IResource &resource,
                                                   quorsdk::SymbolID format, ImageRequest *produced,
                                                   ImageRequest request, SharedDecode *shared = nullptr);
// The whole image in the stream (PNG, JPEG and the other bitmap formats); null when it
// cannot be decoded.
std::shared_ptr<__AbstractImage> decodeImage(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream);

// The resource's data decoded as decodeImage does; null for no resource, a resource whose
// data cannot be read, or data that cannot be decoded.
std::shared_ptr<__AbstractImage> decodeResourceImage(quorsdk::IResource *resource);

// A native image through the canvas's drawNativeImage, any other through its own drawOn
// (extra is not passed on).
void drawImage(__AbstractImage &image, __AbstractCanvas &canvas, int32_t x, int32_t y, float alpha, int32_t extra);

}  // namespace quor

#endif
