// The bitmap a thumbnail renderer draws into, kept for the test to read.
#pragma once

#include <memory>

#include <Vesk/Core/ThumbnailRenderer.h>
#include <Vesk/Feature/NativeGraphicsContext.h>

namespace quor_adapter_test {

class ThumbnailBitmaps : public Vesk::Core::ThumbnailRenderer::BitmapProvider {
public:
    Vesk::Feature::NativeGraphicsContext *createBitmapContext(unsigned int width, unsigned int height) override
    {
        bitmap.reset(Vesk::Feature::NativeGraphicsContext::createBitmapGraphicsContext(width, height));
        return bitmap.get();
    }
    std::unique_ptr<Vesk::Feature::NativeGraphicsContext> bitmap;
};

}  // namespace quor_adapter_test
