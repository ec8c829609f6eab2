// The content of an image structure: a raster image or a page of a PDF document kept as a
// resource of the book, sized as a fixed frame from the image's natural size. The image
// object that holds the pixels (a variable-quality image, a tiled image for PDF pages) is
// made once, on first need, under a recursive lock: the preloader's thread and the drawing
// thread may both ask for it. A double tap on an image of a reflowable book opens the
// image viewer.
#ifndef QUOR_RENDER_CONTAINER_IMAGECONTENT_H
#define QUOR_RENDER_CONTAINER_IMAGECONTENT_H

#include <memory>
#include <mutex>
#include <string>

#include "render/container/FixedFrameContent.h"

namespace quor {

class ContainerRegistry;

class AbstractGC;
class IDocument;
class VariableQualityImage;

class ImageContent : public FixedFrameContent {
public:
    // A new content over the node, owned by the caller.
    static ImageContent *create(const RenderPropertyListPtr &properties);
    explicit ImageContent(const RenderPropertyListPtr &properties = RenderPropertyListPtr());
    ~ImageContent() override;

    uint32_t getKind() const override { return 2; }
    void resetZoom(bool keep) override;
    // Makes the image, then asks the children.
    void prepareImages(int32_t quality) override;
    // The image, then the children through the two scales. A result of 1002 and a region draw
    // stop before the children; a missing resource (1004) is still reported after them.
    int32_t drawChildren(DrawContext *context, int32_t pass, const Rectangle &clip) override;
    // A double tap (or an unconfirmed click) on an image of a reflowable book: the viewer is
    // opened for the double tap; then the anchor regions.
    bool hitTestContent(HitRequest &request) override;
    // True when the document does not draw graphical highlights.
    bool isTextLine() const override;
    void releaseResources() override;
    // Whether the image can be drawn now; an image off the page is always ready.
    bool isBackgroundReady(DrawContext *context, const Rectangle &clip, int32_t quality, bool wait) override;
    bool matchesA(const void *argument) const override;
    void preloadResources(int32_t mode, int32_t quality, bool bind) override;
    void setResourceQuality(int32_t quality) override;
    // Decodes the resource at scale 1 for its natural size.
    bool loadResource() override;
    // `format` is pdf.
    bool isPdf() override;

    // The image object, made once when the content names a resource; empty for the format
    // null or without a resource name.
    std::shared_ptr<VariableQualityImage> getImage();
    // The scale from the natural box to the device: the transforms of the content and its
    // ancestors applied to the natural size, times the content's own scales.
    double getDeviceScale() const;
    // The scale that fills the page's margin box, the page turned to the image's orientation.
    double getFillPageScale() const;
    // The page's box in the image's orientation; false without a page or an image size.
    bool pageBox(double &width, double &height) const;
    // The scale the image is prepared for: never above the device scale (1 for a raster
    // image), but for a PDF page in a view of its shape, which is prepared to fill the view's
    // whole pixels, within a pixel of the device scale.
    double getWantedScale();
    // The part of the page the image can show, in the image's own coordinates.
    void getPageRect(Rectangle &out) const;
    // Draws the image; out gets its pixel size. 1001 drawn (or nothing to draw), 1002 not
    // ready (also while the image is still loading), 1004 waiting for a missing resource.
    int32_t drawImage(DrawContext *context, int32_t pass, Rectangle &out);
    // The resource name as the book's string table spells it; false when there is none.
    bool getResourceNameText(std::string &out) const;

private:
    // The natural size turned by the own transform.
    void turnedSize(double &width, double &height) const;
    void pixelSize(double &width, double &height) const;
    quorsdk::IDigitalBook *findBook() const;
    IDocument *findDocument() const;
    // The graphics context of the view's canvas; empty without a view or canvas.
    std::shared_ptr<AbstractGC> viewContext() const;
    // PDF pages: the image's scale and visible part follow the device; with bind it also
    // takes the context.
    void updateImageView(const std::shared_ptr<VariableQualityImage> &image, bool bind,
                         const std::shared_ptr<AbstractGC> &gc);
    // A region draw of a PDF page: the image's scale and visible part for the target, and
    // the canvas moved to centre it.
    void showRegion(VariableQualityImage &image, DrawContext &context);
    // Queues the resource on the page when the book reports it missing.
    void checkMissingResource();

    // The image made so far (empty before getImage), read under the lock: the preloader's
    // thread may be making it.
    std::shared_ptr<VariableQualityImage> currentImage() const;

    mutable std::recursive_mutex m_imageLock;
    std::shared_ptr<VariableQualityImage> m_image;
    // The document's registry while the content waits there for its resource.
    std::weak_ptr<ContainerRegistry> m_registry;
};

}  // namespace quor

#endif
