// An image kept at a variable quality: loaded for a cache, raised or lowered in quality,
// marked stale when its source changed, released under memory pressure, and drawn through
// the drawable it hands out. The face answers as an image that never becomes ready and
// draws nothing; the resource layer makes the real ones (ResourceServices::createImage).
#ifndef QUOR_RENDER_RESOURCE_VARIABLEQUALITYIMAGE_H
#define QUOR_RENDER_RESOURCE_VARIABLEQUALITYIMAGE_H

#include <cstdint>
#include <memory>

#include "render/container/QuorTransform.h"

namespace quor {

class __AbstractCanvas;
class __AbstractImage;
class AbstractGC;
class CacheManager;
class DecorationTypeRegistry;

namespace Preloader {
class AsyncLoader;
}

// What draws an image: a raster image with its natural size, or a vector shape.
class ImageDrawable {
public:
    virtual ~ImageDrawable() {}
    virtual float getWidth() const = 0;
    virtual float getHeight() const = 0;
    // The pixels a unit of the image's natural size when the drawable was put together at a
    // scale of its own rather than measured; 0 otherwise.
    virtual float getMadeScale() const { return 0; }
    // A raster image the canvas draws natively.
    virtual bool isNativeImage() const = 0;
    // The image a native raster drawable hands the canvas; null for the others.
    virtual __AbstractImage *getNativeImage() { return nullptr; }
    virtual void drawAt(__AbstractCanvas &canvas, float x, float y) = 0;
};

class VariableQualityImage {
public:
    // Kinds.
    enum Kind : int32_t { kRasterImage = 0, kVectorImage = 4 };

    virtual ~VariableQualityImage() {}

    // Starts loading for the cache at the two quality words.
    // On the view's loader (may be null).
    virtual void preload(Preloader::AsyncLoader *loader, CacheManager *cache, int32_t a, int32_t b)
    {
        (void)loader, (void)cache, (void)a, (void)b;
    }
    virtual void setQuality(int32_t quality) { (void)quality; }
    // Loads it at the quality on the view's loader (as textures when asked); the face
    // only stores the quality.
    virtual void setQuality(Preloader::AsyncLoader *loader, int32_t quality, bool useTextures)
    {
        (void)loader, (void)useTextures;
        setQuality(quality);
    }
    virtual int32_t getQuality() const { return 0; }
    virtual void lowerQuality() {}
    // True when it can be drawn for the cache at the quality words now.
    virtual bool isReady(Preloader::AsyncLoader *loader, CacheManager *cache, int32_t a, int32_t b, int32_t c)
    {
        (void)loader, (void)cache, (void)a, (void)b, (void)c;
        return false;
    }
    virtual bool isLoaded() const { return false; }
    virtual void markStale() {}
    // Drops its images.
    virtual void releaseResources() {}
    virtual int32_t getKind() const { return kRasterImage; }
    // Empty when there is nothing to draw.
    virtual std::shared_ptr<ImageDrawable> getDrawable(Preloader::AsyncLoader *loader, CacheManager *cache)
    {
        (void)loader, (void)cache;
        return nullptr;
    }
    // False when it carries no preferred size.
    virtual bool getPreferredSize(float &width, float &height) const
    {
        (void)width, (void)height;
        return false;
    }

    // What an image content asks of the image it shows (a tiled image for PDF pages).
    // The resource is not in the book yet; the image waits for it to arrive.
    virtual bool isWaitingForResource() const { return false; }
    // The scale it is shown at, and the part of it that is visible at that scale (a tiled
    // image loads only that part).
    virtual double getViewScale() const { return 1.0; }
    virtual void setViewScale(double scale) { (void)scale; }
    virtual void setVisibleRect(const Rectangle &rect) { (void)rect; }
    // The graphics context of the view it is shown in.
    virtual void bindContext(const std::shared_ptr<AbstractGC> &gc) { (void)gc; }
    // Readies it for the context at the quality words on the view's loader (may be null):
    // true when it can be drawn now.
    virtual bool prepareFor(Preloader::AsyncLoader *loader, const std::shared_ptr<AbstractGC> &gc, int32_t a,
                            int32_t b)
    {
        (void)loader, (void)gc, (void)a, (void)b;
        return false;
    }
    virtual void preloadFor(Preloader::AsyncLoader *loader, const std::shared_ptr<AbstractGC> &gc, int32_t a,
                            int32_t b)
    {
        (void)loader, (void)gc, (void)a, (void)b;
    }
    // What draws it on the context (the full quality when asked); empty while it is not
    // ready.
    virtual std::shared_ptr<ImageDrawable> getDrawableFor(Preloader::AsyncLoader *loader,
                                                          const std::shared_ptr<AbstractGC> &gc, bool fullQuality)
    {
        (void)gc, (void)fullQuality;
        return getDrawable(loader, nullptr);
    }
    // Whether it answers the argument for the context (an image content's matchesA).
    virtual bool matchesContext(const std::shared_ptr<AbstractGC> &gc, const void *argument) const
    {
        (void)gc, (void)argument;
        return false;
    }
    // Forgets the zoom it was raised for (keep: only when it is not zoomed).
    virtual void resetZoom(bool keep) { (void)keep; }
    // A page's image takes the decoration types the page is drawn with: true when it had
    // them already. Other images are not drawn with decorations.
    virtual bool setDecorationTypes(const DecorationTypeRegistry &types)
    {
        (void)types;
        return true;
    }
};

}  // namespace quor

#endif
