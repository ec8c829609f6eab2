/*
 * Answers the general picture interface in terms of the operations a concrete loader supplies:
 * requests become setQuality or prepare, and drawables come from its image and texture getters.
 * The drawing context picks the carrier, textures for OpenGL and images for any other context or
 * none; calls that take no context use images. The result is wrapped in a drawable that shares
 * ownership of it, so it stays alive while the drawable is held, whatever the loader lets go of.
 */
#include "render/resource/AbstractImageLoader.h"

#include "graphics/AbstractGraphics.h"
#include "graphics/OpenGLGraphics.h"
#include "services/Canvas.h"

namespace quor {

namespace {

// A decoded image drawn at its natural size.
class RasterDrawable : public ImageDrawable {
public:
    explicit RasterDrawable(std::shared_ptr<__AbstractImage> image) : m_image(std::move(image)) {}
    float getWidth() const override { return m_image->getWidth(); }
    float getHeight() const override { return m_image->getHeight(); }
    bool isNativeImage() const override { return m_image->isNative(); }
    // The plain pointer is owned by this drawable and is valid only as long as something still
    // holds the image.
    __AbstractImage *getNativeImage() override { return m_image->isNative() ? m_image.get() : nullptr; }
    void drawAt(__AbstractCanvas &canvas, float x, float y) override
    {
        // The position is cut to whole pixels toward zero: 3.9 draws at 3 and -0.5 at 0.
        drawImage(*m_image, canvas, static_cast<int32_t>(x), static_cast<int32_t>(y), 1.0f, 0);
    }

private:
    std::shared_ptr<__AbstractImage> m_image;
};

// A GL texture of the image at the size it was made; it draws only on a canvas that draws
// textures.
class TextureDrawable : public ImageDrawable {
public:
    explicit TextureDrawable(std::shared_ptr<Texture> texture) : m_texture(std::move(texture)) {}
    float getWidth() const override { return static_cast<float>(m_texture->getWidth()); }
    float getHeight() const override { return static_cast<float>(m_texture->getHeight()); }
    // A composition's size is its whole pixels; its parts are placed at its scale.
    float getMadeScale() const override
    {
        // Only a composition has a scale it was made at; 0 tells the caller that there is none.
        const CompositeTexture *composite = dynamic_cast<const CompositeTexture *>(m_texture.get());
        return composite ? composite->getScale() : 0.0f;
    }
    bool isNativeImage() const override { return false; }
    void drawAt(__AbstractCanvas &canvas, float x, float y) override
    {
        if (TextureCanvas *target = dynamic_cast<TextureCanvas *>(&canvas)) m_texture->draw(*target, x, y);
    }

private:
    std::shared_ptr<Texture> m_texture;
};

std::shared_ptr<ImageDrawable> drawableOf(std::shared_ptr<__AbstractImage> image)
{
    // Null is passed on and not wrapped, since the drawable reads its image without a check.
    // Callers test just the one pointer.
    return image ? std::make_shared<RasterDrawable>(std::move(image)) : nullptr;
}

std::shared_ptr<ImageDrawable> drawableOf(std::shared_ptr<Texture> texture)
{
    return texture ? std::make_shared<TextureDrawable>(std::move(texture)) : nullptr;
}

// An OpenGL context draws images as textures: it is readied and loaded with them.
bool usesTextures(const std::shared_ptr<AbstractGC> &gc) { return gc && gc->getType() == kGraphicsOpenGL; }

}  // namespace

void AbstractImageLoader::preload(Preloader::AsyncLoader *loader, CacheManager *, int32_t, int32_t quality)
{
    setQuality(loader, quality, false);
}

void AbstractImageLoader::setQuality(int32_t quality) { setQuality(nullptr, quality, false); }

bool AbstractImageLoader::isReady(Preloader::AsyncLoader *loader, CacheManager *, int32_t quality, int32_t, int32_t)
{
    // Quality 1 asks for the full stage; any other value accepts less. The last argument lets
    // prepare request what is missing.
    return prepare(loader, quality == 1, false, true);
}

std::shared_ptr<ImageDrawable> AbstractImageLoader::getDrawable(Preloader::AsyncLoader *loader, CacheManager *)
{
    // Does not wait for a load: while no image is there the drawable is null.
    return drawableOf(getImage(loader, false));
}

// The scale and visible region set since are applied first.
bool AbstractImageLoader::prepareFor(Preloader::AsyncLoader *loader, const std::shared_ptr<AbstractGC> &gc,
                                     int32_t quality, int32_t)
{
    updateTiles(loader);
    return prepare(loader, quality == 1, usesTextures(gc), true);
}

void AbstractImageLoader::preloadFor(Preloader::AsyncLoader *loader, const std::shared_ptr<AbstractGC> &gc, int32_t,
                                     int32_t quality)
{
    setQuality(loader, quality, usesTextures(gc));
}

std::shared_ptr<ImageDrawable> AbstractImageLoader::getDrawableFor(Preloader::AsyncLoader *loader,
                                                                   const std::shared_ptr<AbstractGC> &gc,
                                                                   bool fullQuality)
{
    // The type of the pointer picks the matching drawableOf. The reduced path passes false so as
    // not to wait, and either path may give null.
    if (usesTextures(gc)) return drawableOf(fullQuality ? getFullTexture(loader) : getTexture(loader, false));
    return drawableOf(fullQuality ? getFullImage(loader) : getImage(loader, false));
}

}  // namespace quor
