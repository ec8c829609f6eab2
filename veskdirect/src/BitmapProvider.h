#pragma once

// The bitmaps a book's thumbnail renderer draws into: one bitmap context, made on request
// and owned by the provider.

#include <Vesk/Core/ThumbnailRenderer.h>

class BitmapProvider : public Vesk::Core::ThumbnailRenderer::BitmapProvider {
public:
    BitmapProvider();
    ~BitmapProvider() override;
    BitmapProvider(BitmapProvider const&) = delete;
    BitmapProvider& operator=(BitmapProvider const&) = delete;

    // A new context of that size, replacing the one made before; null for a zero side.
    Vesk::Feature::NativeGraphicsContext* createBitmapContext(unsigned int width, unsigned int height) override;

    Vesk::Feature::NativeGraphicsContext* context;
};
