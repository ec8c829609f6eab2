#pragma once

// The pixel storage shared by bitmap contexts and the images made from them.

#include <Vesk/Feature/Image.h>
#include <Vesk/Feature/NativeGraphicsContext.h>

#include <boost/core/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>

#include "gfx/Bitmap.h"
#include "gfx/Canvas.h"

namespace Vesk {
namespace Feature {

struct PixelStore {
    unsigned int width = 0;
    unsigned int height = 0;
    // Premultiplied BGRA, 4 bytes a pixel, rows without padding; null for an empty store.
    std::shared_ptr<gfx::PixelRef> pixels;

    unsigned char* data() const { return pixels ? static_cast<unsigned char*>(pixels->pixels()) : nullptr; }
};

// An image over a pixel store, which it shares with whoever else holds it.
class BitmapImage : public Image, private boost::noncopyable {
public:
    explicit BitmapImage(boost::shared_ptr<PixelStore> store) : m_store(store) {}

    unsigned char* getPixels() const override { return m_store->data(); }
    unsigned int getWidth() const override { return m_store->width; }
    unsigned int getHeight() const override { return m_store->height; }
    unsigned int getBytesPerPixel() const override { return 4; }
    unsigned int getPixelFormat() const override { return kPixelFormat32Bit; }

private:
    boost::shared_ptr<PixelStore> m_store;
};

class BitmapGraphicsContext : public NativeGraphicsContext {
public:
    BitmapGraphicsContext(unsigned int width, unsigned int height);
    ~BitmapGraphicsContext() override;

    unsigned int getWidth() const override { return m_store->width; }
    unsigned int getHeight() const override { return m_store->height; }
    // A canvas over the store's bytes; null for a size the drawing layer cannot take.
    gfx::Canvas* getPlatformGCRef() const override { return m_canvas.get(); }
    unsigned char* getPixels() const override { return m_store->data(); }
    boost::shared_ptr<PixelStore> const& getStore() const { return m_store; }

private:
    boost::shared_ptr<PixelStore> m_store;
    std::unique_ptr<gfx::Canvas> m_canvas;
};

// Decodes a PNG, JPEG, GIF or BMP image from memory into a new store; null when it cannot.
boost::shared_ptr<PixelStore> decodeImage(unsigned char const* bytes, size_t size);

} // namespace Feature
} // namespace Vesk
