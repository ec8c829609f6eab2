// A fetch without wait from an image proxy that holds its image at the requested scale (a
// use stamp, the image lock and a copy of the pointer), a million times, beside a million
// copies of a shared pointer under a recursive mutex.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

#include "gfx/Bitmap.h"
#include "graphics/SkiaGraphics.h"
#include "render/resource/ImageResourceProxy.h"

namespace {

const int kUses = 1000000;

std::shared_ptr<quor::__AbstractImage> smallImage()
{
    gfx::Bitmap bitmap;
    bitmap.setConfig(gfx::PixelConfig::BGRA8888, 8, 8);
    bitmap.tryAllocPixels();
    return std::make_shared<quor::__SkiaImage>(bitmap);
}

void FetchFromLoadedProxy(benchmark::State &state)
{
    std::shared_ptr<quor::ImageResourceProxy> proxy = quor::ImageResourceProxy::create(1, quor::ImageRequest(), 1);
    proxy->setImage(smallImage(), 1.0f);
    for (auto _ : state) {
        for (int i = 0; i < kUses; ++i) {
            std::shared_ptr<quor::__AbstractImage> image = proxy->fetchImage(nullptr, false);
            benchmark::DoNotOptimize(image.get());
        }
    }
}
BENCHMARK(FetchFromLoadedProxy)->Unit(benchmark::kMillisecond);

void CopyUnderRecursiveMutex(benchmark::State &state)
{
    std::shared_ptr<quor::__AbstractImage> held = smallImage();
    std::recursive_mutex lock;
    for (auto _ : state) {
        for (int i = 0; i < kUses; ++i) {
            std::shared_ptr<quor::__AbstractImage> image;
            {
                std::lock_guard<std::recursive_mutex> hold(lock);
                image = held;
            }
            benchmark::DoNotOptimize(image.get());
        }
    }
}
BENCHMARK(CopyUnderRecursiveMutex)->Unit(benchmark::kMillisecond);

}  // namespace
