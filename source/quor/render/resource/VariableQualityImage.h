// An image kept at a variable quality: loaded for a cache, raised or lowered in quality,
// marked stale when its source changed, released under memory pressure, and drawn through
// the drawable it hands out. The face answers as an image that never becomes ready and
// draws nothing; the resource layer makes the real ones (ResourceServices::createImage).
#ifndef QUOR_RENDER_RESOURCE_VARIABLEQUALITYIMAGE_H
#define QUOR_RENDER_RESOURCE_VARIABLEQUALITYIMAGE_H

#include <cstdint>
#include <memory>

namespace quor {

class __AbstractCanvas;
class __AbstractImage;
class CacheManager;

// What draws an image: a raster image with its natural size, or a vector shape.
class ImageDrawable {
public:
    virtual ~ImageDrawable() {}
    virtual float getWidth() const = 0;
    virtual float getHeight() const = 0;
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
    virtual void preload(CacheManager *cache, int32_t a, int32_t b)
    {
        (void)cache, (void)a, (void)b;
    }
    virtual void setQuality(int32_t quality) { (void)quality; }
    virtual int32_t getQuality() const { return 0; }
    virtual void lowerQuality() {}
    // True when it can be drawn for the cache at the quality words now.
    virtual bool isReady(CacheManager *cache, int32_t a, int32_t b, int32_t c)
    {
        (void)cache, (void)a, (void)b, (void)c;
        return false;
    }
    virtual bool isLoaded() const { return false; }
    virtual void markStale() {}
    // Drops its images.
    virtual void releaseResources() {}
    virtual int32_t getKind() const { return kRasterImage; }
    // Empty when there is nothing to draw.
    virtual std::shared_ptr<ImageDrawable> getDrawable(CacheManager *cache)
    {
        (void)cache;
        return nullptr;
    }
    // False when it carries no preferred size.
    virtual bool getPreferredSize(float &width, float &height) const
    {
        (void)width, (void)height;
        return false;
    }
};

}  // namespace quor

#endif
