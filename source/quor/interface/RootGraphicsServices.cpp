// The graphics back-ends in the composition root.
#include "interface/Composition.h"

#include <new>

#include "graphics/AbstractGraphics.h"
#include "graphics/GLResources.h"
#include "graphics/ImageHelper.h"
#include "graphics/OpenGLCanvas.h"
#include "graphics/OpenGLGraphics.h"
#include "graphics/OwnerObjects.h"
#include "graphics/RenderTarget.h"
#include "graphics/SkiaGraphics.h"
#include "graphics/SourceResource.h"
#include "graphics/StandardIcons.h"
#include "interface/ResultCode.h"
#include "render/container/ColorThemes.h"
#include "render/graphics/DecorationRender.h"
#include "render/graphics/svg/PdfFaces.h"
#include "render/graphics/svg/QshNodes.h"

namespace quor {
namespace {

// Connects abstract graphics requests to the OpenGL and Skia code, so that callers deal only in
// abstract canvases, images and paths. Many methods pass their arguments straight to a free
// function; the others check a signed index, build a Skia object, or use a dynamic cast to find
// out which kind of canvas or drawing they were given. An offscreen buffer is created first, bound
// to a canvas to be drawn into, and later drawn onto a canvas with an opacity. The class has no
// fields, so whatever state there is lives in the functions and objects it calls.
class RootGraphicsServices : public GraphicsServices {
public:
    // The quor:: prefix is needed wherever the free function shares the member's name: the bare
    // name would find the member first and the call would recurse.
    void createOwnerObjectRegistry() override { quor::createOwnerObjectRegistry(); }
    void releaseAllOwnerObjects() override { quor::releaseAllOwnerObjects(); }
    void releaseOwnerObjects(const void *owner) override { quor::releaseOwnerObjects(owner); }
    bool isGLThread() override { return quor::isGLThread(); }
    void clearGLThreadRegistry() override { quor::forgetGLThreads(); }
    void flushGLResources() override { quor::flushGLResources(); }
    void freePixelScratchBuffer() override { quor::freePixelScratchBuffer(); }
    void freeTileScratchBuffer() override { quor::freeTileScratchBuffer(); }
    void freeBufferPool() override { ImageHelper::freeBufferPool(); }
    void drawStandardIcon(__AbstractCanvas &canvas, int32_t index, float width, float height) override
    {
        // A negative index is dropped before the cast, since -1 would become 4294967295 as a
        // uint32_t.
        if (index >= 0) quor::drawStandardIcon(canvas, uint32_t(index), width, height);
    }
    bool getStandardIconSize(int32_t index, float &width, float &height) override
    {
        // For a negative index the && stops early, so width and height keep whatever the caller
        // put in them.
        return index >= 0 && quor::getStandardIconSize(uint32_t(index), width, height);
    }
    // The icons stay cached; their textures go with the view's graphics.
    void emptyIconCache() override { releaseStandardIconTextures(); }
    void clearIconCache() override { clearStandardIconCache(); }
    std::shared_ptr<IColorTheme> createColorTheme(int32_t index) override { return quor::createColorTheme(index); }
    std::shared_ptr<__AbstractCanvas> createCanvas(const std::shared_ptr<AbstractGC> &gc, int32_t width,
                                                   int32_t height) override
    {
        return quor::createCanvas(gc, width, height);
    }
    std::shared_ptr<PdfDocument> openPdfDocument(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &stream) override
    {
        return quor::openPdfDocument(stream);
    }
    std::shared_ptr<__AbstractImage> createImageFromBitmap(const gfx::Bitmap &bitmap, float width, float height,
                                                           const std::shared_ptr<CSourceResource> &source) override
    {
        // Null is a normal answer here, given before any image is built, so callers have to check
        // for it.
        if (bitmap.drawsNothing()) return nullptr;
        auto image = std::make_shared<__SkiaImage>(bitmap, width, height);
        image->setSource(kSourceResourceKind, source);
        return image;
    }
    void createResampledCopy(ResampledCopy &copy, const uint8_t *pixels, int32_t width, int32_t height,
                             int32_t canvasWidth, int32_t canvasHeight, int32_t strideBytes, bool keepPixels) override
    {
        ImageHelper::createFromRawPixels(copy, pixels, width, height, canvasWidth, canvasHeight, strideBytes,
                                         keepPixels);
    }
    float floorWithTolerance(float value) override { return quor::floorWithTolerance(value); }
    std::shared_ptr<OffscreenBuffer> createOffscreenBuffer(int32_t width, int32_t height, bool blend) override
    {
        // The nothrow form gives null when the buffer cannot be allocated, so that case and a
        // failed render target both end in a null return. In the second case the shared_ptr frees
        // the buffer.
        std::shared_ptr<OffscreenBuffer> buffer(new (std::nothrow) OffscreenBuffer);
        if (!buffer || !createRenderTarget(*buffer, width, height, blend)) return nullptr;
        return buffer;
    }
    // The canvas draws into the buffer from a frame of its own, with the buffer's projection.
    bool bindOffscreenBuffer(const std::shared_ptr<OffscreenBuffer> &buffer, __AbstractCanvas &canvas) override
    {
        OpenGLCanvas *gl = dynamic_cast<OpenGLCanvas *>(&canvas);
        // Both checks come before the canvas is touched, so a false return leaves no saved frame
        // to undo. After a true return the frame is still open.
        if (!buffer || !gl) return false;
        gl->saveFrame();
        gl->setRenderTarget(buffer);
        return true;
    }
    bool drawOffscreenBuffer(const std::shared_ptr<OffscreenBuffer> &buffer, __AbstractCanvas &canvas, float x,
                             float y, float opacity) override
    {
        OpenGLCanvas *gl = dynamic_cast<OpenGLCanvas *>(&canvas);
        // Evaluated left to right: a null buffer or a canvas that is not OpenGL answers false
        // before either is dereferenced.
        return buffer && gl && gl->drawFaded(*buffer, x, y, opacity);
    }
    bool drawBorderLine(__AbstractCanvas &canvas, const PointF &start, const PointF &end, quorsdk::SymbolID style,
                        float weight, uint32_t color, float scale) override
    {
        return quor::drawBorderLine(canvas, start, end, style, weight, color, scale);
    }
    std::shared_ptr<AbstractPath> createPath() override { return std::make_shared<SkiaPath>(); }
    int32_t drawQsh(__AbstractCanvas &canvas, QshObject &drawing) override
    {
        // An image draws itself and reports success whatever happens; for other drawings the
        // caller gets the result of drawQshShapes.
        if (QshImage *image = dynamic_cast<QshImage *>(&drawing)) {
            image->draw(canvas);
            return kResultSuccess;
        }
        return drawQshShapes(canvas, drawing);
    }

private:
    static GraphicsServices &base() { return *defaultServices().graphics; }
};

}  // namespace

GraphicsServices &rootGraphicsServices()
{
    // Built on the first call and shared by all later ones; callers get a reference and do not own
    // it.
    static RootGraphicsServices root;
    return root;
}

}  // namespace quor
