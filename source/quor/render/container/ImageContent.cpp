/*
 * Lays out and draws a book's image or PDF page through a VariableQualityImage that is made on
 * first demand. The natural size, the transforms and the page box decide the scale and the page
 * rectangle handed to that image; a PDF follows the device scale, a raster image starts from 1.
 * Drawing, preloading and readiness checks refresh the image's view before asking it for pixels.
 * The image pointer is shared under m_imageLock. Content whose resource is missing waits in the
 * document's registry until it is handed back or destroyed.
 */
#include "render/container/ImageContent.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "PropertyList.h"
#include "Resource.h"
#include "StringTable.h"
#include "graphics/AbstractGraphics.h"
#include "interface/Document.h"
#include "render/container/ContainerActions.h"
#include "render/container/ContainerRegistry.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/RenderDocPage.h"
#include "render/resource/VariableQualityImage.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/DrawContext.h"
#include "render/structure/RenderDocSection.h"
#include "services/Canvas.h"
#include "services/Services.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {

// Results of drawImage. drawChildren stops at a not-ready image but still draws the children over
// a waiting one.
const int32_t kImageDrawn = 1001;
const int32_t kImageNotReady = 1002;
const int32_t kImageWaiting = 1004;
// The small margins around 1 keep rounding noise from counting as a zoom or as reduced quality.
const double kZoomedInAbove = 1.0001;
const double kBelowFullQuality = 1.0 - 0.0001;

SymbolID formatSymbolOf(const PropertyValue &value, SymbolID fallback)
{
    return value.isSymbol() ? static_cast<SymbolID>(value.getPayload()) : fallback;
}

// The own 2x2 matrix as a transform, its coefficients laid out as the container's own
// transform lays them.
QuorTransform ownMatrixTransform(const OwnTransform &own)
{
    const double m[9] = {own.matrix[0], own.matrix[1], 0, own.matrix[2], own.matrix[3], 0, 0, 0, 1};
    return QuorTransform::fromCoefficients(m);
}

bool isIdentityOwn(const OwnTransform &own)
{
    const float *m = own.matrix;
    return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1;
}

Rectangle normalised(const Rectangle &rect)
{
    Rectangle out = rect;
    // A rectangle at x 10 with width -4 covers 6 to 10, so it becomes x 6 with width 4.
    if (out.width < 0) out.x += out.width, out.width = -out.width;
    if (out.height < 0) out.y += out.height, out.height = -out.height;
    return out;
}

}  // namespace

ImageContent *ImageContent::create(const RenderPropertyListPtr &properties) { return new ImageContent(properties); }

ImageContent::ImageContent(const RenderPropertyListPtr &properties) : FixedFrameContent(properties) {}

ImageContent::~ImageContent()
{
    // The registry was given a plain pointer to this content, so it must be taken out before the
    // content goes. The lock yields nothing when the content never waited or the registry is
    // already gone.
    if (std::shared_ptr<ContainerRegistry> registry = m_registry.lock()) registry->remove(this);
}

bool ImageContent::isPdf()
{
    return formatSymbolOf(getProperty(quorsdk::kSym_format, PropertyValue::initSymbol(quorsdk::kSym_null)), quorsdk::kSym_null) ==
           quorsdk::kSym_pdf;
}

quorsdk::IDigitalBook *ImageContent::findBook() const
{
    const quorsdk::SharedPtr<quorsdk::__PropertyList> own =
        m_renderProperties ? m_renderProperties->getPropertyList() : quorsdk::SharedPtr<quorsdk::__PropertyList>();
    // The owner of the content's own property list comes first; the page is asked only when there
    // is none.
    if (own && own->owner) return own->owner;
    const RenderDocPage *page = getPage();
    return page ? page->findBook() : nullptr;
}

IDocument *ImageContent::findDocument() const
{
    std::shared_ptr<__RenderDocSection> section = const_cast<ImageContent *>(this)->getSection();
    return section ? section->getDocument() : nullptr;
}

// Null as soon as the view, its canvas or the context is absent; callers hand that null on to the
// image.
std::shared_ptr<AbstractGC> ImageContent::viewContext() const
{
    DocRenderImpl *view = const_cast<ImageContent *>(this)->getDocRender();
    std::shared_ptr<__AbstractCanvas> canvas = view ? view->getCanvas() : nullptr;
    return canvas ? canvas->getGraphicsContext() : nullptr;
}

bool ImageContent::loadResource()
{
    SymbolID name = 0;
    quorsdk::IDigitalBook *book = findBook();
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IResource> resource;
    // Both book calls report success as 0, and each test guards the pointer that the next one
    // uses.
    if (!getResourceName(name) || !book || book->getBookContent(content) != 0 || !content ||
        content->getResource(resource, name) != 0 || !resource)
        return false;
    const SymbolID format =
        formatSymbolOf(getProperty(quorsdk::kSym_format, PropertyValue::initSymbol(quorsdk::kSym_null)), quorsdk::kSym_null);
    // Made only to learn the natural size and dropped on return; getImage makes the image that is
    // drawn. A failure leaves the sizes as they were.
    std::shared_ptr<__AbstractImage> image = loadResourceImage(book, *resource, format, nullptr, ImageRequest());
    if (!image) return false;
    m_intrinsicHeight = PropertyValue::fromDouble(image->getHeight(), quorsdk::kUnitNone);
    m_intrinsicWidth = PropertyValue::fromDouble(image->getWidth(), quorsdk::kUnitNone);
    return true;
}

// An unknown side is not above zero, so callers that divide by this size test for that first.
void ImageContent::turnedSize(double &width, double &height) const
{
    width = knownSize(m_intrinsicWidth);
    height = knownSize(m_intrinsicHeight);
    swapForTransform(width, height);
}

// The scales belong to the turned sides, so they are applied between the two swaps. Without a
// turn, 301 by 200 at scale 0.5 rounds up to 151 by 100.
void ImageContent::pixelSize(double &width, double &height) const
{
    turnedSize(width, height);
    width = std::ceil(width * m_scaleX);
    height = std::ceil(height * m_scaleY);
    swapForTransform(width, height);
}

double ImageContent::getDeviceScale() const
{
    QuorTransform toRoot;
    getTransformToAncestor(toRoot, nullptr);
    double width = 0, height = 0;
    turnedSize(width, height);
    // Only the linear part of the transform is used, so the position on the page has no effect on
    // the scale.
    const double mappedWidth = std::fabs(toRoot.m00 * width + toRoot.m10 * height);
    const double mappedHeight = std::fabs(toRoot.m01 * width + toRoot.m11 * height);
    // Measured against the natural size (the turned size turned back).
    swapForTransform(width, height);
    // Written as a negated comparison so that NaN is caught along with zero.
    if (!(width > 0) || !(height > 0)) return 1.0;
    // The larger axis wins, so neither side is rendered too coarsely. A 200 by 100 image under a
    // plain doubling maps to 400 by 200, and with content scales of 0.5 both axes give 1.
    return std::max(mappedHeight / height * m_scaleY, mappedWidth / width * m_scaleX);
}

bool ImageContent::pageBox(double &width, double &height) const
{
    const RenderDocPage *page = getPage();
    double imageWidth = 0, imageHeight = 0;
    turnedSize(imageWidth, imageHeight);
    if (!page || !(imageWidth > 0) || !(imageHeight > 0)) return false;
    width = page->getMarginBoxWidth();
    height = page->getMarginBoxHeight();
    // The page in the image's orientation.
    const bool portrait = imageWidth / imageHeight <= 1.0;
    // A 400 by 300 image on a 600 by 800 page gets a box of 800 by 600. A square image counts as
    // portrait.
    if (portrait ? width > height : width < height) std::swap(width, height);
    return true;
}

double ImageContent::getFillPageScale() const
{
    double width = 0, height = 0, pageWidth = 0, pageHeight = 0;
    if (!pageBox(pageWidth, pageHeight)) return 1.0;
    turnedSize(width, height);
    // The smaller ratio keeps the whole image on the page: 400 by 300 in a box of 800 by 500 gives
    // 1.67, not 2. The sizes are known to be positive here because pageBox succeeded.
    return std::min(pageWidth / width, pageHeight / height);
}

double ImageContent::getWantedScale()
{
    const double device = isPdf() ? getDeviceScale() : 1.0;
    double width = 0, height = 0, pageWidth = 0, pageHeight = 0;
    if (isPdf() && pageBox(pageWidth, pageHeight)) {
        turnedSize(width, height);
        // A page fitted to a view of its shape but for whole pixels is rendered at a scale at
        // which its picture has the view's whole pixels on both sides, then drawn unscaled.
        if (std::fabs(device * width - pageWidth) < 1 && std::fabs(device * height - pageHeight) < 1) {
            // The range of scales at which both sides round to the page's pixels. For 300.1 by 400
            // on 600 by 800, low is 1.99875 and high about 2.0010; the middle, about 1.99987,
            // gives 600.16 by 799.95, which rounds to 600 by 800. An empty range falls back to the
            // device scale.
            const double low = std::max((pageWidth - 0.5) / width, (pageHeight - 0.5) / height);
            const double high = std::min((pageWidth + 0.5) / width, (pageHeight + 0.5) / height);
            return low < high ? (low + high) / 2 : device;
        }
    }
    // Never more than fills the page. For a raster image the device scale is 1 here, so it is not
    // asked for above its natural size.
    return std::min(device, getFillPageScale());
}

void ImageContent::getPageRect(Rectangle &out) const
{
    out = Rectangle();
    const RenderDocPage *page = getPage();
    if (!page) return;
    QuorTransform toRoot;
    getTransformToAncestor(toRoot, nullptr);
    // Moves the page's corner into coordinates that start at the content, using only the
    // transform's translation. Content placed at (50, 30) on a 600 by 800 page with an identity
    // matrix gets a rectangle from (-50, -30), still 600 by 800.
    const double left = -toRoot.m20, top = -toRoot.m21;
    const double right = left + page->getMarginBoxWidth(), bottom = top + page->getMarginBoxHeight();
    QuorTransform inverse;
    ownMatrixTransform(*m_ownTransform).inverted(inverse);
    auto map = [&inverse](double x, double y) {
        PointF p;
        p.x = static_cast<float>(inverse.m00 * x + inverse.m10 * y + inverse.m20);
        p.y = static_cast<float>(inverse.m01 * x + inverse.m11 * y + inverse.m21);
        return p;
    };
    const PointF a = map(left, top), b = map(right, bottom);
    // Undoing a turn or mirroring can exchange the corners, so the smaller coordinate is the
    // origin and the extents are made positive.
    out.x = std::min(a.x, b.x);
    out.y = std::min(a.y, b.y);
    out.width = std::fabs(b.x - a.x);
    out.height = std::fabs(b.y - a.y);
}

std::shared_ptr<VariableQualityImage> ImageContent::getImage()
{
    // Held through creation, so two threads cannot each make an image. The sizes are those at the
    // first call and later calls return the same image; a failed creation leaves m_image null and
    // is tried again next time.
    std::lock_guard<std::recursive_mutex> hold(m_imageLock);
    if (m_image) return m_image;
    SymbolID name = 0;
    if (!getResourceName(name)) return nullptr;
    TiledImageSizes sizes;
    sizes.deviceScale = isPdf() ? getDeviceScale() : 1.0;
    sizes.wantedScale = isPdf() ? getWantedScale() : std::min(sizes.deviceScale, getFillPageScale());
    // The cast drops any fraction: 612.8 becomes 612.
    sizes.width = static_cast<float>(static_cast<int64_t>(knownSize(m_intrinsicWidth)));
    sizes.height = static_cast<float>(static_cast<int64_t>(knownSize(m_intrinsicHeight)));
    getPageRect(sizes.pageRect);
    m_image = createImageForResource(findBook(), name, sizes);
    return m_image;
}

void ImageContent::updateImageView(const std::shared_ptr<VariableQualityImage> &image, bool bind,
                                   const std::shared_ptr<AbstractGC> &gc)
{
    // A raster image keeps whatever view scale it has; only PDF pages follow the device.
    if (!image || !isPdf()) return;
    const double device = getDeviceScale();
    Rectangle visible;
    getPageRect(visible);
    // Read before setViewScale replaces it. With 1 before and 2 now, k is 0.5 and a 600 by 800
    // rectangle is passed as 300 by 400.
    const double current = image->getViewScale();
    if (!bind && current != device && device > 0) {
        const double k = current / device;
        visible = Rectangle(static_cast<float>(visible.x * k), static_cast<float>(visible.y * k),
                            static_cast<float>(visible.width * k), static_cast<float>(visible.height * k));
    }
    image->setViewScale(device);
    image->setVisibleRect(visible);
    if (bind) image->bindContext(gc);
}

void ImageContent::showRegion(VariableQualityImage &image, DrawContext &context)
{
    __AbstractCanvas &canvas = *context.canvas;
    Rectangle region = context.clip;
    // A clip side of zero stands for the content's full extent on that axis.
    if (region.width == 0) region.width = m_contentWidth;
    if (region.height == 0) region.height = m_contentHeight;
    QuorTransform transform, inverse;
    getTransform(transform, 0);
    transform.inverted(inverse);
    const Rectangle mapped = normalised(inverse.mapRect(region));
    if (!(mapped.width > 0) || !(mapped.height > 0)) return;
    // The larger ratio makes the region cover the target on both axes. A mapped region of 200 by
    // 100 for a target of 400 by 300 gives 3, so the visible part is 600 by 300.
    const double m = std::max(context.target.width / mapped.width, context.target.height / mapped.height);
    image.setViewScale(m * m_scaleX);
    const Rectangle visible(static_cast<float>(mapped.x * m), static_cast<float>(mapped.y * m),
                            static_cast<float>(mapped.width * m), static_cast<float>(mapped.height * m));
    image.setVisibleRect(visible);
    // Centres the visible part where the unmapped region would lie; the two differ when the
    // transform turns the region. A 100 by 200 region mapped to 200 by 100 at m = 3 shifts by (300
    // - 600) / 2 = -150 across and 150 down. The shift stays on the canvas for the drawing that
    // follows in drawImage.
    canvas.translate(static_cast<float>((region.width * m - visible.width) * 0.5),
                     static_cast<float>((region.height * m - visible.height) * 0.5));
    if (isIdentityOwn(*m_ownTransform)) return;
    const float *own = m_ownTransform->matrix;
    // Applies the own matrix about the centre of the visible part; without the two shifts it would
    // turn about the corner.
    canvas.translate(visible.width * 0.5f, visible.height * 0.5f);
    canvas.transform(own[0], own[1], own[2], own[3]);
    canvas.translate(-visible.width * 0.5f, -visible.height * 0.5f);
}

bool ImageContent::getResourceNameText(std::string &out) const
{
    SymbolID name = 0;
    quorsdk::IDigitalBook *book = findBook();
    if (!book || !book->getStringTable() || !getResourceName(name)) return false;
    const char *text = book->getStringTable()->getText(name, nullptr);
    if (!text) return false;
    out = text;
    return true;
}

void ImageContent::checkMissingResource()
{
    quorsdk::IDigitalBook *book = findBook();
    RenderDocPage *page = getPage();
    std::string name;
    if (!page || !book || !getResourceNameText(name)) return;
    // A result of 0 ends the matter; any other result is reported to the page as a missing
    // container.
    if (book->isContainerAttached(name.c_str()) == 0) return;
    MissingContainerItem::push(*page, name.c_str());
    // The document's views hand the content back once the resource arrives.
    IDocument *document = findDocument();
    std::shared_ptr<ContainerRegistry> registry = document ? document->getContainerRegistry() : nullptr;
    if (!registry || registry->isWaiting(this)) return;
    registry->addWaiting(this, name);
    // Kept so that the destructor can withdraw the pointer just registered.
    m_registry = registry;
}

// Sets the box size, gets the image, points its view at the current scale and region, and then
// draws whatever drawable it offers. The box is filled in before the first return, so the caller
// has it even when nothing is drawn.
int32_t ImageContent::drawImage(DrawContext *context, int32_t pass, Rectangle &out)
{
    double width = 0, height = 0;
    pixelSize(width, height);
    // A PDF page is drawn at its own box, not at whole units.
    const bool pdf = isPdf();
    if (pdf) {
        turnedSize(width, height);
        width *= m_scaleX;
        height *= m_scaleY;
        swapForTransform(width, height);
    }
    out.width = static_cast<float>(width);
    out.height = static_cast<float>(height);
    __AbstractCanvas *canvas = context ? context->canvas : nullptr;
    // With no canvas, or wholly off the page, there is nothing to wait for, so this counts as
    // drawn and no image is created.
    if (!canvas || !intersectsPage(Rectangle(0, 0, out.width, out.height))) return kImageDrawn;
    std::shared_ptr<VariableQualityImage> image = getImage();
    if (!image) return kImageNotReady;

    const PropertyValue fill = getProperty(quorsdk::kSym_fill_opacity, PropertyValue::setInteger(1, quorsdk::kUnitNone));
    // A missing or non-numeric opacity means fully opaque, and values above 1 are cut to 1. Zero
    // or less skips the drawing and still counts as drawn.
    float opacity = fill.isNumeric() ? fill.getFloat() : 1.0f;
    if (!(opacity > 0)) return kImageDrawn;
    opacity = std::min(opacity, 1.0f);

    // A reduced raster image is shown at full quality while the page is zoomed in.
    if (!isPdf() && image->getViewScale() < kBelowFullQuality) {
        RenderDocPage *page = getPage();
        Container *holder = page ? page->findPanZoomContainer() : nullptr;
        // The zoom is read from the page's pan and zoom container when there is one, otherwise
        // from the page itself.
        if (!holder) holder = page;
        const std::shared_ptr<PanZoomHandler> &handler =
            holder ? holder->getPanZoomHandler() : std::shared_ptr<PanZoomHandler>();
        if (handler && handler->getZoom() > kZoomedInAbove) image->setViewScale(1.0);
    }

    // Raster images ignore a region request here and take the ordinary view path.
    const bool region = context->drawsRegion && isPdf();
    if (region) showRegion(*image, *context);
    const std::shared_ptr<AbstractGC> gc = canvas->getGraphicsContext();
    if (!region) updateImageView(image, false, gc);
    // The view is set before this on both paths, and the drawable is requested after it. That is
    // why updateImageView is told not to bind.
    image->bindContext(gc);
    const std::shared_ptr<ImageDrawable> drawable = image->getDrawableFor(getViewLoader(), gc, pass != 0);
    const bool missing = !drawable;
    if (drawable) {
        CanvasFrameGuard frame(*canvas);
        double drawnWidth = drawable->getWidth(), drawnHeight = drawable->getHeight();
        const double made = drawable->getMadeScale();
        // The exact size at the made scale replaces the drawable's whole pixels. A 300.3 wide page
        // made at 2 is 600.6 wide; measured by a 601-pixel drawable it would be squeezed slightly
        // into a 600.6 box.
        if (pdf && made > 0) {
            drawnWidth = knownSize(m_intrinsicWidth) * made;
            drawnHeight = knownSize(m_intrinsicHeight) * made;
        }
        // Equal sizes skip the scaling, and a region already has its scale from showRegion. An
        // 800-wide drawable in a 400-wide box is scaled by 0.5.
        if (!region && drawnWidth > 0 && drawnHeight > 0 && (drawnWidth != out.width || drawnHeight != out.height))
            canvas->scale(static_cast<float>(out.width / drawnWidth), static_cast<float>(out.height / drawnHeight));
        __AbstractImage *native = drawable->isNativeImage() ? drawable->getNativeImage() : nullptr;
        if (native)
            canvas->drawNativeImage(*native, 0, 0, opacity, pass);
        else
            drawable->drawAt(*canvas, 0, 0);
    }
    if (region) {
        // Made again for the next request, at the scale that one asks for.
        std::lock_guard<std::recursive_mutex> hold(m_imageLock);
        // Another thread may have put a different image in place meanwhile; only the one just
        // drawn is dropped.
        if (m_image == image) m_image.reset();
    }
    // Tested ahead of the loading state, so a missing resource is reported as waiting and not as
    // merely unready.
    if (image->isWaitingForResource()) {
        checkMissingResource();
        return kImageWaiting;
    }
    // An image that is still loading is not drawn yet: the page is drawn again later.
    return missing || !image->isLoaded() ? kImageNotReady : kImageDrawn;
}

int32_t ImageContent::drawChildren(DrawContext *context, int32_t pass, const Rectangle &clip)
{
    __AbstractCanvas *canvas = context ? context->canvas : nullptr;
    if (!canvas) return kImageDrawn;
    CanvasFrameGuard frame(*canvas);
    Rectangle drawn;
    const int32_t image = drawImage(context, pass, drawn);
    // A region draw returns the image's result alone, without children.
    if (image == kImageNotReady || context->drawsRegion) return image;
    // Comes after the image, whose box already includes these scales; set earlier, they would
    // apply to it twice.
    if (m_scaleX != 1.0f || m_scaleY != 1.0f) canvas->scale(m_scaleX, m_scaleY);
    const int32_t children = Container::drawChildren(context, pass, clip);
    // Waiting is passed on only when the children drew fully; any other result of theirs takes
    // precedence.
    return image == kImageWaiting && children == kImageDrawn ? image : children;
}

bool ImageContent::hitTestContent(HitRequest &request)
{
    HitResult own;
    SymbolID name = 0;
    if (request.kind == 4 || request.kind == 2) {
        IDocument *document = findDocument();
        // A content without a document is treated as not fixed-layout. Either request kind marks
        // this content as hit, but only kind 4 opens the viewer.
        if (!(document && document->isFixedLayout()) && getResourceName(name)) {
            if (request.kind == 4) {
                if (DocRenderImpl *view = getDocRender()) {
                    Rectangle bounds;
                    getBounds(bounds, quorsdk::kSym_border_bounds);
                    std::string text;
                    getResourceNameText(text);
                    view->openImageViewer(static_cast<int32_t>(getId()), &bounds, text.c_str());
                }
                own.flags[1] = 1;
            }
            own.flags[0] = 1;
            own.content = this;
        }
    }
    FixedFrameContent::hitTestContent(request);
    // The own hit is gathered apart and joined only after the base test has worked on the
    // request's result.
    request.result.merge(own);
    return request.result.found();
}

bool ImageContent::isTextLine() const
{
    IDocument *document = findDocument();
    return document && !document->supportsGraphicalHighlights();
}

// Unlike getImage this never creates an image. The returned copy keeps the image alive after the
// lock is released, even if m_image is reset.
std::shared_ptr<VariableQualityImage> ImageContent::currentImage() const
{
    std::lock_guard<std::recursive_mutex> hold(m_imageLock);
    return m_image;
}

void ImageContent::resetZoom(bool keep)
{
    if (std::shared_ptr<VariableQualityImage> image = currentImage()) image->resetZoom(keep);
    Container::resetZoom(keep);
}

void ImageContent::prepareImages(int32_t quality)
{
    // Called for its effect of creating the image; a null result is ignored.
    getImage();
    Container::prepareImages(quality);
}

void ImageContent::releaseResources()
{
    if (std::shared_ptr<VariableQualityImage> image = currentImage()) image->releaseResources();
    Container::releaseResources();
}

bool ImageContent::isBackgroundReady(DrawContext *, const Rectangle &, int32_t quality, bool wait)
{
    std::shared_ptr<VariableQualityImage> image = getImage();
    if (!image) return false;
    double width = 0, height = 0;
    pixelSize(width, height);
    // Off the page there is nothing to draw, so it is ready without preparing any pixels.
    if (!intersectsPage(Rectangle(0, 0, static_cast<float>(width), static_cast<float>(height)))) return true;
    const std::shared_ptr<AbstractGC> gc = viewContext();
    updateImageView(image, wait, gc);
    const bool ready = image->prepareFor(getViewLoader(), gc, quality, 0);
    // An image still not loaded may lack its container, so the content is registered to be called
    // back.
    if (!image->isLoaded()) checkMissingResource();
    return ready;
}

bool ImageContent::matchesA(const void *argument) const
{
    std::shared_ptr<VariableQualityImage> image = currentImage();
    return image && image->matchesContext(viewContext(), argument);
}

void ImageContent::preloadResources(int32_t mode, int32_t quality, bool bind)
{
    // Without a view there is no context to preload for, but the children are still passed the
    // request.
    if (getDocRender()) {
        std::shared_ptr<VariableQualityImage> image = getImage();
        if (image) {
            const std::shared_ptr<AbstractGC> gc = viewContext();
            updateImageView(image, bind, gc);
            image->preloadFor(getViewLoader(), gc, mode, quality);
        }
    }
    Container::preloadResources(mode, quality, bind);
}

void ImageContent::setResourceQuality(int32_t quality)
{
    // Acts only on an image that already exists; changing the quality does not create one.
    if (std::shared_ptr<VariableQualityImage> image = currentImage()) image->setQuality(getViewLoader(), quality, false);
    Container::setResourceQuality(quality);
}

}  // namespace quor
