// A 4096 x 4096 PNG resource shown at scale 1.0 as tiles: the first full composition (every
// tile, the preview and the base decoded on an idle loader, textures stood in by objects that
// hold no GL texture) beside one quor::decodeImage of the same file. Compare medians:
//   quor_tiled_image_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "SimpleIStream.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/OpenGLGraphics.h"
#include "render/resource/AsyncLoader.h"
#include "render/resource/ImageResourceProxy.h"
#include "render/resource/OpenGLTextureProxy.h"
#include "render/resource/TiledImage.h"

namespace {

const int kSide = 4096;

// Encodes on the first call and returns the same bytes afterwards. Colours follow the position and
// alpha is fully opaque: the pixel at x = 300, y = 5 gets red 44, green 5 and blue (300 ^ 5) &
// 0xff = 41.
const QByteArray &png()
{
    static QByteArray bytes;
    if (bytes.isEmpty()) {
        QImage image(kSide, kSide, QImage::Format_ARGB32);
        for (int y = 0; y < kSide; ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < kSide; ++x) row[x] = qRgba(x & 0xff, y & 0xff, (x ^ y) & 0xff, 255);
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    return bytes;
}

// Each call makes a new stream, so every decode reads from the start. The stream points at the
// static array in png, which must stay unchanged while streams are in use.
quorsdk::SharedPtr<quorsdk::__ISimpleIStream> pngStream()
{
    const QByteArray &bytes = png();
    return quorsdk::SharedPtr<quorsdk::__ISimpleIStream>(new quorsdk::__SimpleIStream_Buffer(
        reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size(), false));
}

// Carries only a size. It reports no memory and draws nothing, so the timing has no texture upload
// or drawing in it.
class StandInTexture : public quor::Texture {
public:
    StandInTexture(int32_t width, int32_t height) : Texture(width, height, 0) {}
    int64_t getByteSize() const override { return 0; }
    bool getMemoryUsage(int32_t *cpuBytes, int32_t *gpuBytes) const override
    {
        // Either pointer may be null, when the caller wants only one of the figures.
        if (cpuBytes) *cpuBytes = 0;
        if (gpuBytes) *gpuBytes = 0;
        return false;
    }
    void draw(quor::TextureCanvas &, float, float) override {}
};

// Decodes the PNG as the loader does (through the proxy's shared decode, when it has one);
// textures stand in for the decoded images.
class DecodingRuns : public quor::Preloader::LoaderRuns {
public:
    bool loadResourceID(quor::Preloader::AsyncLoader &, const std::shared_ptr<quor::ImageResourceProxy> &proxy) override
    {
        quor::ImageRequest produced;
        // Held in a local for the whole decode, because loadImage receives only the raw pointer.
        // That pointer is null when the proxy has no shared decode.
        std::shared_ptr<quor::SharedDecode> shared = proxy->getSharedDecode();
        std::shared_ptr<quor::__AbstractImage> image =
            quor::loadImage(quorsdk::kSym_png, &produced, proxy->getRequest(), pngStream(), shared.get());
        if (!image) return false;
        // The image is stored before the status changes, so a proxy marked loaded already has its
        // image. A failed decode returns earlier and leaves both untouched.
        proxy->setImage(image, proxy->getRequest().scale);
        proxy->setStatus(quor::ImageResourceProxy::kLoaded);
        return true;
    }
    bool runLoadTexture(quor::Preloader::AsyncLoader &loader,
                        const std::shared_ptr<quor::OpenGLTextureProxy> &proxy) override
    {
        std::shared_ptr<quor::AbstractImageProxy> source = proxy->getSource();
        // Passing true makes the fetch wait for the image. A missing source and a missing image
        // both end in false, with no texture set.
        std::shared_ptr<quor::__AbstractImage> image = source ? source->fetchImage(&loader, true) : nullptr;
        if (!image) return false;
        std::shared_ptr<quor::Texture> made =
            std::make_shared<StandInTexture>(image->getPixelWidth(), image->getPixelHeight());
        // The texture needed only the pixel size. Dropping this reference before releaseMemory
        // keeps this function from holding the pixels after the source lets go of them.
        image.reset();
        // As the loader does: the source lets its image go once the texture is made.
        source->releaseMemory();
        return proxy->setTexture(0, made, source);
    }
    // The benchmark needs only image and texture work, so page rendering reports failure and the
    // layout handlers below do nothing.
    bool runRenderPage(quor::Preloader::AsyncLoader &, const std::shared_ptr<quor::PageRenderProxy> &) override
    {
        return false;
    }
    void runLayoutSection(quor::Preloader::AsyncLoader &, quor::Preloader::LayoutItem &) override {}
    void runLayoutPages(quor::Preloader::AsyncLoader &, quor::Preloader::LayoutItem &) override {}
    void runLayoutPageFromStructure(quor::Preloader::AsyncLoader &, quor::Preloader::LayoutItem &) override {}
    void runPrepareState(quor::Preloader::AsyncLoader &, quor::Preloader::PrepareStateItem &) override {}
};

class Source : public quor::ImageProxySource {
public:
    std::shared_ptr<quor::ImageResourceProxy> getImageProxy(quorsdk::SymbolID resource, int32_t quality,
                                                            const quor::ImageRequest &request, uint64_t) override
    {
        // Indexing the map creates an empty entry for a new key, which is filled at once. Later
        // requests with the same key get the same proxy.
        std::shared_ptr<quor::ImageResourceProxy> &proxy = images[keyOf(quality, request)];
        if (!proxy) proxy = quor::ImageResourceProxy::create(resource, request, quality);
        return proxy;
    }
    std::shared_ptr<quor::OpenGLTextureProxy> getTextureProxy(quorsdk::SymbolID resource, int32_t quality,
                                                              const quor::ImageRequest &request,
                                                              bool staleOnContextChange) override
    {
        std::shared_ptr<quor::OpenGLTextureProxy> &proxy = textures[keyOf(quality, request)];
        // The texture proxy is built on the image proxy of the same request, so both maps hold
        // matching entries. staleOnContextChange counts only when the proxy is created; a later
        // call with another value gets the existing one.
        if (!proxy)
            proxy = quor::OpenGLTextureProxy::create(staleOnContextChange,
                                                     getImageProxy(resource, quality, request, 0));
        return proxy;
    }
    bool hasThumbnails(quorsdk::SymbolID) override { return false; }
    bool isReducedStageOn() override { return false; }

private:
    typedef std::tuple<int32_t, float, float, float, float, float> Key;
    // The resource is not part of the key, so one Source can serve only one image. The floats are
    // compared exactly, and any difference in scale or rectangle gives a separate proxy.
    static Key keyOf(int32_t quality, const quor::ImageRequest &r)
    {
        return Key(quality, r.scale, r.x, r.y, r.width, r.height);
    }
    std::map<Key, std::shared_ptr<quor::ImageResourceProxy>> images;
    std::map<Key, std::shared_ptr<quor::OpenGLTextureProxy>> textures;
};

void BM_TiledFirstComposition(benchmark::State &state)
{
    // Encodes the PNG before the loop, so that the first decode does not include it.
    png();
    DecodingRuns runs;
    quor::Preloader::AsyncLoader loader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs);
    for (auto _ : state) {
        // A new Source in each iteration starts with no proxies, which is what makes this a first
        // composition. It is declared before image, which is given its address, and so is
        // destroyed after it.
        Source source;
        quor::TiledImage image(&source, 1, 0.5f, kSide, kSide, 0.25f, quor::Rectangle(0, 0, kSide / 2, kSide / 2));
        // Scale and visible rectangle come before updateTiles, which works from them. At scale 1.0
        // the rectangle covers the full 4096 x 4096 image, so no tile is left out.
        image.setScale(1.0f);
        image.setVisibleRect(quor::Rectangle(0, 0, kSide, kSide));
        image.updateTiles(&loader);
        image.prepare(&loader, true, true, false);
        // Passing true waits for the loader, so the decoding falls inside the measured time.
        std::shared_ptr<quor::Texture> composed = image.getTexture(&loader, true);
        if (!composed) return state.SkipWithError("not composed");
        benchmark::DoNotOptimize(composed.get());
    }
}
// One iteration per repetition, so each repetition reports a single composition and the median is
// taken across repetitions.
BENCHMARK(BM_TiledFirstComposition)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DecodeImagePng(benchmark::State &state)
{
    png();
    for (auto _ : state) {
        // The stream is made and the decoded image freed inside the loop, so both are part of the
        // measured time.
        std::shared_ptr<quor::__AbstractImage> image = quor::decodeImage(pngStream());
        if (!image) return state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_DecodeImagePng)->Unit(benchmark::kMillisecond);

}  // namespace
