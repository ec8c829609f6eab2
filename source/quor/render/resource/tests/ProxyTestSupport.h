// What the proxy tests share: decoded images of a pixel size, loader runs that decode as
// each test tells them, a loader whose thread a test holds, and a record of what is queued.
#ifndef QUOR_RENDER_RESOURCE_TESTS_PROXYTESTSUPPORT_H
#define QUOR_RENDER_RESOURCE_TESTS_PROXYTESTSUPPORT_H

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "gfx/Bitmap.h"
#include "graphics/OpenGLGraphics.h"
#include "graphics/SkiaGraphics.h"
#include "interface/Composition.h"
#include "render/resource/AsyncLoader.h"
#include "render/resource/CacheManager.h"
#include "render/resource/ImageResourceProxy.h"

namespace quor {
namespace testing {

// A bitmap image of zero-filled 32-bit pixels: rowBytes x height bytes of memory.
inline std::shared_ptr<__AbstractImage> pixelImage(int width, int height)
{
    gfx::Bitmap bitmap;
    bitmap.setConfig(gfx::PixelConfig::BGRA8888, width, height);
    bitmap.tryAllocPixels();
    return std::make_shared<__SkiaImage>(bitmap);
}

// A texture of 64 GL bytes that counts its deletions.
class CountedTexture : public Texture {
public:
    CountedTexture() : Texture(4, 4, 0) {}
    ~CountedTexture() override { ++deleted(); }
    int64_t getByteSize() const override { return 64; }
    bool getMemoryUsage(int32_t *cpuBytes, int32_t *gpuBytes) const override
    {
        if (cpuBytes) *cpuBytes = 0;
        if (gpuBytes) *gpuBytes = 64;
        return true;
    }
    void draw(TextureCanvas &, float, float) override {}
    static std::atomic<int> &deleted()
    {
        static std::atomic<int> count{0};
        return count;
    }
};

// Runs that hand every decode and texture build to the test; a section layout of the gated
// index holds the thread until the test opens the gate.
class ProxyRuns : public Preloader::LoaderRuns {
public:
    bool loadResourceID(Preloader::AsyncLoader &loader, const std::shared_ptr<ImageResourceProxy> &proxy) override
    {
        ++decodes;
        return decode ? decode(loader, *proxy) : false;
    }
    bool runLoadTexture(Preloader::AsyncLoader &loader, const std::shared_ptr<OpenGLTextureProxy> &proxy) override
    {
        ++textureBuilds;
        return buildTexture ? buildTexture(loader, proxy) : false;
    }
    bool runRenderPage(Preloader::AsyncLoader &, const std::shared_ptr<PageRenderProxy> &) override { return false; }
    void runLayoutSection(Preloader::AsyncLoader &, Preloader::LayoutItem &item) override
    {
        if (item.sectionIndex != kGated) return;
        running.set_value();
        gate.get_future().wait();
    }
    void runLayoutPages(Preloader::AsyncLoader &, Preloader::LayoutItem &) override {}
    void runLayoutPageFromStructure(Preloader::AsyncLoader &, Preloader::LayoutItem &) override {}
    void runPrepareState(Preloader::AsyncLoader &, Preloader::PrepareStateItem &) override {}

    static const int32_t kGated = 99;
    std::function<bool(Preloader::AsyncLoader &, ImageResourceProxy &)> decode;
    std::function<bool(Preloader::AsyncLoader &, const std::shared_ptr<OpenGLTextureProxy> &)> buildTexture;
    std::atomic<int> decodes{0};
    std::atomic<int> textureBuilds{0};
    std::promise<void> running;
    std::promise<void> gate;
};

// The kind and priority of every item queued when the action was applied.
class RecordQueue : public Preloader::Action {
public:
    struct Queued {
        Preloader::WorkItem::Kind kind;
        int32_t priority;
    };
    void apply(Preloader::WorkQueue::Entry &entry, Preloader::WorkQueue &) override
    {
        std::lock_guard<std::mutex> hold(lock);
        queued.push_back({entry.item->kind, entry.item->priority});
    }
    std::vector<Queued> taken()
    {
        std::lock_guard<std::mutex> hold(lock);
        return queued;
    }

    std::mutex lock;
    std::vector<Queued> queued;
};

// The composition root's resource services over a cache manager of ample limits.
class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = installCompositionRoot();
        CacheManager::create();
        CacheManager::getInstance()->setLimits(uint64_t(1) << 40, uint64_t(1) << 40);
    }
    void TearDown() override
    {
        CacheManager::destroy();
        root.reset();
    }
    static CacheManager &cache() { return *CacheManager::getInstance(); }

    std::unique_ptr<ScopedServices> root;
};

// A running loader over the runs, its thread held in a gated layout until release.
class HeldProxyLoader {
public:
    explicit HeldProxyLoader(ProxyRuns &runs) : runs(runs), loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs)
    {
        loader.start(true);
        std::unique_ptr<Preloader::LayoutItem> gated(new Preloader::LayoutItem);
        gated->sectionIndex = ProxyRuns::kGated;
        held = loader.layoutSection(std::move(gated), 0);
        runs.running.get_future().wait();
    }
    ~HeldProxyLoader() { release(); }
    void release()
    {
        if (released) return;
        released = true;
        runs.gate.set_value();
    }
    // What is queued behind the held item, once the thread has taken the posts in.
    std::vector<RecordQueue::Queued> queued()
    {
        auto record = std::make_shared<RecordQueue>();
        std::future<Preloader::ResultStatusType> applied = loader.applyAction(record);
        release();
        applied.wait();
        return record->taken();
    }

    ProxyRuns &runs;
    Preloader::AsyncLoader loader;
    std::future<Preloader::ResultStatusType> held;
    bool released = false;
};

}  // namespace testing
}  // namespace quor

#endif
