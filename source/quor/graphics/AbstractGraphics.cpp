/*
 * Creates canvases according to the type of a graphics context, and loads images either by
 * decoding a stream to a bitmap or by rendering a PDF page. A decode may go through SharedDecode,
 * which keeps the whole image so that several region requests can use it; cutRegion then copies
 * out the part asked for. Running out of memory while making a canvas or decoding gives a null
 * pointer, so callers test the result instead of catching.
 */
#include "graphics/AbstractGraphics.h"

#include <EGL/egl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Resource.h"
#include "gfx/ImageCodec.h"
#include "graphics/BitmapImage.h"
#include "graphics/PixelKinds.h"
#include "graphics/QuorSDKStreamingReader.h"
#include "graphics/OpenGLCanvas.h"
#include "graphics/SkiaGraphics.h"
#include "graphics/VectorCanvas.h"
#include "render/container/PdfDocuments.h"
#include "services/PdfDocument.h"
#include "services/Services.h"

namespace quor {

namespace {

// Makes a canvas; a failed allocation gives none.
template <class Make>
std::shared_ptr<__AbstractCanvas> make(Make makeCanvas)
{
    // Only bad_alloc becomes null; other exceptions pass through to the caller.
    try {
        return makeCanvas();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// A pixel count from a float of the request: 0 when it is not a size an int holds.
int32_t pixelCount(float value)
{
    // The negated range test also catches NaN, which fails both comparisons. The bound is the last
    // float below 2^31, so the cast cannot overflow. Example: 12.9 gives 12 and -3 gives 0.
    if (!(value >= 0.0f && value < 2147483520.0f)) return 0;
    return static_cast<int32_t>(value);
}

// The requested region of a page of the PDF in the stream, from a document opened for it.
std::shared_ptr<__AbstractImage> renderPdfPage(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream,
                                               int32_t index, const ImageRequest &request)
{
    if (index < 0) return nullptr;
    std::shared_ptr<PdfDocument> document = services().graphics->openPdfDocument(stream);
    if (!document || !document->isValid()) return nullptr;
    std::shared_ptr<PdfPage> page = document->getPage(index);
    if (!page) return nullptr;
    // The size is cut to whole pixels, while the rectangle keeps the fractions of the request.
    return page->render(pixelCount(request.width), pixelCount(request.height), request.scale,
                        Rectangle(request.x, request.y, request.width, request.height));
}

// A copy of the part of the bitmap image inside the request's region, for a region at
// scale 1; the image itself for the whole image, another scale or an image without pixels.
std::shared_ptr<__AbstractImage> cutRegion(const std::shared_ptr<__AbstractImage> &image, ImageRequest *produced,
                                          const ImageRequest &request)
{
    // A width or height that is not above zero stands for the whole image. On this path produced
    // is left untouched, so the caller's earlier contents remain.
    if (!image || !(request.width > 0.0f && request.height > 0.0f) || std::fabs(request.scale - 1.0f) > 0.0001f)
        return image;
    const BitmapImage *bitmapImage = dynamic_cast<const BitmapImage *>(image.get());
    const gfx::Bitmap *bitmap = bitmapImage ? &bitmapImage->getBitmap() : nullptr;
    if (!bitmap || bitmap->drawsNothing()) return image;
    // Edges are rounded outwards and then clipped, so partly covered pixels are included: x 10.4
    // and width 5.2 give left 10 and right 16, six columns. Doubles hold edges beyond the int
    // range until the clip has brought them inside the bitmap.
    const double left = std::max(0.0, std::floor(double(request.x)));
    const double top = std::max(0.0, std::floor(double(request.y)));
    const double right = std::min(double(bitmap->width()), std::ceil(double(request.x) + request.width));
    const double bottom = std::min(double(bitmap->height()), std::ceil(double(request.y) + request.height));
    // No overlap gives null: with a bitmap 100 wide and x at 120, left is 120 and right is 100.
    if (!(left < right && top < bottom)) return nullptr;
    const int x = int(left), y = int(top), width = int(right - left), height = int(bottom - top);
    // Rounding and clipping may have moved the edges, so the caller is told where the result
    // really lies. This is written before the allocation below and may therefore be filled
    // although the answer is null.
    if (produced) {
        produced->scale = 1.0f;
        produced->x = float(x);
        produced->y = float(y);
        produced->width = float(width);
        produced->height = float(height);
    }
    // The region covers the whole bitmap, so the image is shared and no copy is made.
    if (width == bitmap->width() && height == bitmap->height()) return image;
    gfx::Bitmap part;
    if (!part.setConfig(bitmap->config(), width, height) || !part.tryAllocPixels()) return nullptr;
    // Counts only the pixels of the cut. Source rows are longer when the cut is narrower, so the
    // copy goes row by row and asks for each address anew.
    const size_t rowBytes = size_t(width) * size_t(gfx::bytesPerPixel(bitmap->config()));
    for (int row = 0; row < height; ++row)
        std::memcpy(part.getAddr(0, row), bitmap->getAddr(x, y + row), rowBytes);
    return std::make_shared<__SkiaImage>(part);
}

}  // namespace

// m_decodeLock is held for the whole decode, so a second caller waits and then finds the first
// one's image. m_lock guards only the pointer, which lets isHeld and release return without
// waiting for a decode. A null result is not remembered as a failure: the next call decodes again.
// The decode function must not call obtain on the same object, as the mutex is not recursive.
std::shared_ptr<__AbstractImage> SharedDecode::obtain(
    const std::function<std::shared_ptr<__AbstractImage>()> &decode)
{
    std::lock_guard<std::mutex> decoding(m_decodeLock);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_image) return m_image;
    }
    std::shared_ptr<__AbstractImage> image = decode();
    std::lock_guard<std::mutex> hold(m_lock);
    m_image = image;
    return image;
}

void SharedDecode::release()
{
    // Declared before the lock, so if this was the last reference the image is freed after m_lock
    // is released. A release during a decode finds nothing to drop, and the new image is still
    // stored when the decode ends.
    std::shared_ptr<__AbstractImage> dropped;
    std::lock_guard<std::mutex> hold(m_lock);
    dropped.swap(m_image);
}

bool SharedDecode::isHeld() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_image != nullptr;
}

bool SkiaGC::isSame(const AbstractGC &other) const
{
    // The type is compared before the cast; after that only the target decides, and a different
    // keeper does not make the contexts differ.
    if (other.getType() != getType()) return false;
    const SkiaGC *skia = dynamic_cast<const SkiaGC *>(&other);
    return skia && skia->m_target == m_target;
}

bool VectorGC::isSame(const AbstractGC &other) const
{
    if (other.getType() != getType()) return false;
    const VectorGC *vector = dynamic_cast<const VectorGC *>(&other);
    return vector && vector->m_target == m_target;
}

bool OpenGLGC::isSame(const AbstractGC &other) const
{
    if (other.getType() != getType()) return false;
    const OpenGLGC *gl = dynamic_cast<const OpenGLGC *>(&other);
    // Two GL contexts count as the same by their context handle alone.
    return gl && gl->getContext() == getContext();
}

bool isSupportedGraphicsKind(int32_t kind)
{
    return kind == kGraphicsSkia || kind == kGraphicsVector || kind == kGraphicsOpenGL;
}

std::shared_ptr<__AbstractCanvas> createCanvas(int32_t width, int32_t height, const std::shared_ptr<AbstractGC> &gc)
{
    if (!gc) return nullptr;
    switch (gc->getType()) {
    case kGraphicsSkia:
        // Width and height are not used here; the canvas gets only the target and keeper of the
        // context.
        return createSkiaCanvas(gc);
    case kGraphicsVector:
        return createVectorCanvas(width, height, gc);
    case kGraphicsOpenGL:
        return createOpenGLCanvas(width, height, gc);
    default:
        return nullptr;
    }
}

std::shared_ptr<__AbstractCanvas> createCanvas(const std::shared_ptr<AbstractGC> &gc, int32_t width, int32_t height)
{
    return createCanvas(width, height, gc);
}

std::shared_ptr<__AbstractCanvas> createSkiaCanvas(const std::shared_ptr<AbstractGC> &gc)
{
    const SkiaGC *skia = dynamic_cast<const SkiaGC *>(gc.get());
    // A null gc stays null through the cast and is caught here along with a context of another
    // kind.
    if (!skia || !skia->getTarget()) return nullptr;
    return make([&] { return std::make_shared<__SkiaCanvas>(skia->getTarget(), skia->getKeeper()); });
}

std::shared_ptr<__AbstractCanvas> createVectorCanvas(int32_t width, int32_t height,
                                                     const std::shared_ptr<AbstractGC> &gc)
{
    // Stays null when no context is given, which is allowed; a context of another kind is refused.
    const VectorGC *vector = nullptr;
    if (gc) {
        vector = dynamic_cast<const VectorGC *>(gc.get());
        if (!vector) return nullptr;
    }
    return make([&] { return std::make_shared<__VectorCanvas>(width, height, vector); });
}

// Single textures made from now on fit their resampled copy to this canvas's size. Empty on
// a thread without a current GL context (nothing could be drawn).
std::shared_ptr<__AbstractCanvas> createOpenGLCanvas(int32_t width, int32_t height,
                                                     const std::shared_ptr<AbstractGC> &gc)
{
    // A missing gc is accepted. The test comes before setTextureCanvasSize so that a refused
    // canvas leaves the texture size as it was.
    if ((gc && gc->getType() != kGraphicsOpenGL) || eglGetCurrentContext() == EGL_NO_CONTEXT) return nullptr;
    setTextureCanvasSize(width, height);
    return make([&] { return std::make_shared<OpenGLCanvas>(width, height, gc); });
}

std::shared_ptr<__AbstractCanvas> createImageCanvas(int32_t kind, int32_t pixelFormat, void *pixels, int32_t rowBytes,
                                                    int32_t width, int32_t height)
{
    switch (kind) {
    case kGraphicsSkia:
        return createSkiaImageCanvas(pixelFormat, pixels, rowBytes, width, height);
    case kGraphicsVector:
        // The pixel format, memory and stride have no use for a vector canvas and are dropped.
        return createVectorImageCanvas(width, height);
    default:
        return nullptr;
    }
}

std::shared_ptr<__AbstractCanvas> createSkiaImageCanvas(int32_t pixelFormat, void *pixels, int32_t rowBytes,
                                                        int32_t width, int32_t height)
{
    // The stride matters only with caller's pixels; a negative one would turn into a huge size_t
    // below. Without pixels, 0 is passed as the stride and the bitmap allocates its own memory.
    if (width <= 0 || height <= 0 || (pixels && rowBytes < 0)) return nullptr;
    gfx::Bitmap bitmap;
    if (!bitmap.setConfig(pixelConfigForKind(pixelFormat), width, height, pixels ? size_t(rowBytes) : 0)) {
        return nullptr;
    }
    if (pixels)
        bitmap.setPixels(pixels);
    else if (!bitmap.tryAllocPixels())
        return nullptr;
    return make([&] { return std::make_shared<__SkiaCanvas>(bitmap); });
}

std::shared_ptr<__AbstractCanvas> createVectorImageCanvas(int32_t width, int32_t height)
{
    return make([&] { return std::make_shared<__VectorCanvas>(width, height, nullptr); });
}

std::shared_ptr<__AbstractCanvas> createRGBAImageCanvas(int32_t width, int32_t height)
{
    return createImageCanvas(kGraphicsSkia, 1, nullptr, 0, width, height);
}

std::shared_ptr<__AbstractImage> loadImage(quorsdk::SymbolID format, ImageRequest *produced, ImageRequest request,
                                           const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream,
                                           SharedDecode *shared)
{
    // The shared decode holds the whole image, not the cut, so later requests for other regions
    // can reuse it.
    if (format != quorsdk::kSym_pdf) {
        std::shared_ptr<__AbstractImage> whole =
            shared ? shared->obtain([&stream] { return decodeImage(stream); }) : decodeImage(stream);
        return cutRegion(whole, produced, request);
    }
    // A page is rendered for the very region and scale asked for, so the request itself is
    // reported, even if rendering then fails. A bare stream names no page, so the first is taken.
    if (produced) *produced = request;
    return renderPdfPage(stream, 0, request);
}

std::shared_ptr<__AbstractImage> loadResourceImage(quorsdk::IDigitalBook *book, quorsdk::IResource &resource,
                                                   quorsdk::SymbolID format, ImageRequest *produced,
                                                   ImageRequest request, SharedDecode *shared)
{
    // Fetched only for PDF, so a non-null documents below also means that the format is PDF.
    std::shared_ptr<PDFMan> documents = format == quorsdk::kSym_pdf ? PDFMan::instance() : nullptr;
    if (documents && !PDFMan::locationOf(resource).empty()) {
        if (produced) *produced = request;
        return documents->getImage(book, resource, pixelCount(request.width), pixelCount(request.height),
                                   request.scale, Rectangle(request.x, request.y, request.width, request.height));
    }
    // The lambda borrows the resource by reference, which holds because obtain runs it before
    // returning.
    if (format != quorsdk::kSym_pdf) {
        std::shared_ptr<__AbstractImage> whole =
            shared ? shared->obtain([&resource] { return decodeResourceImage(&resource); })
                   : decodeResourceImage(&resource);
        return cutRegion(whole, produced, request);
    }
    // Without the shared documents, or a location to share the document under, it is opened
    // for this page alone.
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream;
    // Any status but 0 is a failure, and produced is then left untouched.
    if (resource.getContentStream(stream) != 0) return nullptr;
    if (produced) *produced = request;
    return renderPdfPage(stream, PDFMan::pageIndexOf(resource), request);
}

std::shared_ptr<__AbstractImage> decodeImage(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream)
{
    if (!stream) return nullptr;
    // Covers the reader, the pixels and the image object, so a picture too large for memory gives
    // null just like one that cannot be decoded.
    try {
        QuorSDKStreamingReader reader(stream);
        gfx::Bitmap bitmap;
        if (!gfx::decodeStream(reader, bitmap)) return nullptr;
        return std::make_shared<__SkiaImage>(bitmap);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

std::shared_ptr<__AbstractImage> decodeResourceImage(quorsdk::IResource *resource)
{
    if (!resource) return nullptr;
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream;
    if (resource->getContentStream(stream) != 0) return nullptr;
    return decodeImage(stream);
}

void drawImage(__AbstractImage &image, __AbstractCanvas &canvas, int32_t x, int32_t y, float alpha, int32_t extra)
{
    // A native image is drawn by the canvas; another image draws itself at float coordinates, and
    // extra does not reach it.
    if (image.isNative())
        canvas.drawNativeImage(image, x, y, alpha, extra);
    else
        image.drawOn(canvas, static_cast<float>(x), static_cast<float>(y), alpha);
}

}  // namespace quor
