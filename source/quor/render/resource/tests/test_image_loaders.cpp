// Image loaders: a resource image's reduced and full stages, its quality and scale changes,
// and a large image's tiles, layers and composition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "ProxyTestSupport.h"
#include "Resource.h"
#include "SimpleIStream.h"
#include "TestTempDir.h"
#include "gfx/ImageCodec.h"
#include "graphics/BitmapImage.h"
#include "graphics/OpenGLGraphics.h"
#include "render/resource/OpenGLTextureProxy.h"
#include "render/resource/TiledImage.h"
#include "render/resource/VariableQualityLoader.h"
#include "services/Services.h"

using quor::ImageRequest;
using quor::ImageResourceProxy;
using quor::OpenGLTextureProxy;
using quor::Rectangle;
using quor::Texture;
using quor::TiledImage;
using quor::VariableQualityLoader;
using quor::Preloader::AsyncLoader;
using quor::testing::pixelImage;
using quor::testing::ProxyRuns;

namespace {

// Used both as the resource id and as part of the cache keys the tests check. Bit 31 has to stay
// clear in it, because the full image is asked for under the id with that bit set: 640 becomes
// 2147484288, a key apart from the reduced one.
const quorsdk::SymbolID kResource = 640;

// A texture of a size that holds no GL object.
class FakeTexture : public Texture {
public:
    FakeTexture(int32_t width, int32_t height) : Texture(width, height, 0) {}
    int64_t getByteSize() const override { return 0; }
    // Either out pointer may be null, and a null one is skipped. Zero for both amounts keeps these
    // textures from adding to any count of memory in use.
    bool getMemoryUsage(int32_t *cpuBytes, int32_t *gpuBytes) const override
    {
        if (cpuBytes) *cpuBytes = 0;
        if (gpuBytes) *gpuBytes = 0;
        return true;
    }
    // Draws over the texture's own size at the given point, so an 8 by 8 texture drawn at (2, 3)
    // reaches the canvas as the rectangle (2, 3, 8, 8).
    void draw(quor::TextureCanvas &canvas, float x, float y) override
    {
        canvas.drawTexture(0, x, y, float(getWidth()), float(getHeight()), getBlendMode(), nullptr);
    }
};

// A GL canvas as textures see it: the rectangles they were drawn over.
class TextureRecordingCanvas : public quor::__AbstractCanvas, public quor::TextureCanvas {
public:
    std::shared_ptr<quor::AbstractGC> getGraphicsContext() const override { return nullptr; }
    int32_t getWidth() const override { return 600; }
    int32_t getHeight() const override { return 800; }
    // Keeps the rectangle and drops the texture name, the blend mode and the resampled copy.
    // Returning true reports the draw as done.
    bool drawTexture(uint32_t, float x, float y, float width, float height, int32_t,
                     const quor::ResampledCopy *) override
    {
        drawn.push_back(Rectangle(x, y, width, height));
        return true;
    }
    // Frames and scaling change nothing here, so the recorded rectangles are the numbers passed to
    // drawTexture, without any transform set around the call.
    void saveFrame() override {}
    void scale(float, float) override {}
    void restoreFrame() override {}

    std::vector<Rectangle> drawn;
};

// The resource cache: one proxy per key, every ask recorded.
class FakeSource : public quor::ImageProxySource {
public:
    // One ask for an image proxy, with its arguments as passed. The list keeps the order of the
    // calls, which the tests rely on when they read the first and second entries.
    struct Asked {
        int32_t quality;
        ImageRequest request;
        uint64_t key;
    };
    // The ask is recorded before the lookup, so repeated asks are counted even when they return
    // the proxy made earlier. The resource id is not part of the map key, so a fixture keeps to
    // one resource per source. The map's own reference keeps a proxy alive until the map is
    // cleared.
    std::shared_ptr<ImageResourceProxy> getImageProxy(quorsdk::SymbolID resource, int32_t quality,
                                                      const ImageRequest &request, uint64_t key) override
    {
        asked.push_back({quality, request, key});
        auto id = keyOf(quality, request, key);
        std::shared_ptr<ImageResourceProxy> &proxy = images[id];
        if (!proxy) proxy = ImageResourceProxy::create(resource, request, quality);
        return proxy;
    }
    // With textures off the answer is null and nothing is recorded. A new texture proxy takes its
    // source from getImageProxy under key 0, so that source shows up in the asks once, when the
    // texture proxy is made. The stale flag is noted on every successful ask but takes effect only
    // at creation: a later ask with another flag gets the first proxy back.
    std::shared_ptr<OpenGLTextureProxy> getTextureProxy(quorsdk::SymbolID resource, int32_t quality,
                                                        const ImageRequest &request, bool stale) override
    {
        if (!textures) return nullptr;
        std::shared_ptr<OpenGLTextureProxy> &proxy = texturesMade[keyOf(quality, request, 0)];
        if (!proxy) proxy = OpenGLTextureProxy::create(stale, getImageProxy(resource, quality, request, 0));
        staleFlags.push_back(stale);
        return proxy;
    }
    bool hasThumbnails(quorsdk::SymbolID) override { return thumbnails; }
    bool isReducedStageOn() override { return reducedStage; }

    // Field order matters to the tests: index 1 is the scale and index 2 is x, which they read
    // with std::get. Since quality comes first, the map's first entry is one of the lowest quality
    // asked for. Floats are compared exactly, so two requests share a proxy only when their
    // numbers are equal.
    typedef std::tuple<int32_t, float, float, float, float, float, uint64_t> Key;
    static Key keyOf(int32_t quality, const ImageRequest &r, uint64_t key)
    {
        return Key(quality, r.scale, r.x, r.y, r.width, r.height, key);
    }

    // With all three switches off and a scale of 1, a resource image has just its full stage, and
    // asks for texture proxies get null. Tests turn on what they need before they build the image.
    bool thumbnails = false;
    bool reducedStage = false;
    bool textures = false;
    std::vector<Asked> asked;
    std::map<Key, std::shared_ptr<ImageResourceProxy>> images;
    std::map<Key, std::shared_ptr<OpenGLTextureProxy>> texturesMade;
    // The stale-on-context-change flag of every texture proxy asked for.
    std::vector<bool> staleFlags;
};

// Fixture for the loader tests. It joins a loader without a thread, the replaceable decode and
// build functions in runs, and a recording cache, so a test can switch what a load does between
// two calls and see the outcome as soon as the call returns.
class LoaderTest : public quor::testing::ProxyTest {
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        // The loader is handed runs before any decode function is set, and tests replace the
        // functions later, so it has to work on this very object and not on a copy taken here.
        loader.reset(new AsyncLoader(nullptr, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), runs));
        decodeAt(1.0f);
    }
    void TearDown() override
    {
        // The loader goes first, while runs and the base fixture it was set up under still exist.
        loader.reset();
        ProxyTest::TearDown();
    }
    // Decodes store a fresh image at the scale (loads run in place: the loader has no thread);
    // the qualities decoded are recorded.
    void decodeAt(float scale)
    {
        // The picture is 8 by 8 whatever was asked, and only the scale stored with it varies. The
        // scale is captured by value, so a later decodeAt affects coming decodes and leaves images
        // already stored as they are.
        runs.decode = [this, scale](AsyncLoader &, ImageResourceProxy &p) {
            decodedQualities.push_back(p.getQuality());
            p.setImage(pixelImage(8, 8), scale);
            p.setStatus(ImageResourceProxy::kLoaded);
            return true;
        };
    }
    void decodeMissing()
    {
        // Leaves the proxy without an image, marks it unavailable and returns false, which is how
        // a load of a missing resource ends. The quality is still recorded, so a repeated attempt
        // would show.
        runs.decode = [this](AsyncLoader &, ImageResourceProxy &p) {
            decodedQualities.push_back(p.getQuality());
            p.setStatus(ImageResourceProxy::kUnavailable);
            return false;
        };
    }
    // Texture builds store a texture of the request's size made from the source.
    void buildTextures()
    {
        runs.buildTexture = [](AsyncLoader &, const std::shared_ptr<OpenGLTextureProxy> &p) {
            std::shared_ptr<quor::AbstractImageProxy> source = p->getSource();
            // The texture is 8 by 8 for any request. The image in the source is not fetched, so
            // building a texture this way starts no decode of its own.
            return p->setTexture(0, std::make_shared<FakeTexture>(8, 8), source);
        };
    }

    // Declared before the loader so that it is destroyed after it, since members go in reverse
    // order.
    ProxyRuns runs;
    std::unique_ptr<AsyncLoader> loader;
    FakeSource source;
    // Filled by the decode functions of decodeAt and decodeMissing, in the order the decodes ran.
    // A test that installs another decode function leaves it empty.
    std::vector<int32_t> decodedQualities;
};

}  // namespace

// Resource images.

TEST_F(LoaderTest, ANewImageAsksNothingUntilAnotherQuality)
{
    // Thumbnails give the image a reduced stage, so both stages would be there to ask for. Quality
    // starts at 2, which is neither the reduced stage (0) nor the full one (1), and setting 2
    // again is no change, so no proxy is even looked up.
    source.thumbnails = true;
    VariableQualityLoader image(&source, kResource, 1.0f);
    EXPECT_EQ(image.getQuality(), 2);
    image.setQuality(loader.get(), 2, false);
    EXPECT_EQ(image.getQuality(), 2);
    EXPECT_TRUE(source.asked.empty());
    EXPECT_EQ(runs.decodes.load(), 0);
    EXPECT_FALSE(image.isFullPending());
    EXPECT_FALSE(image.isReducedPending());
    // Without a loader nothing happens either.
    image.setQuality(nullptr, 0, false);
    EXPECT_EQ(image.getQuality(), 2);
}

// Any one of thumbnails, a reduced stage or a scale other than 1 is enough to give an image two
// stages. The last case is off by 0.00005 and still counts as scale 1, so the comparison has a
// tolerance and rounding in a computed scale does not add a stage.
TEST_F(LoaderTest, FullOnlyUnlessThumbnailsAReducedStageOrAnotherScale)
{
    struct Case {
        bool thumbnails, reducedStage;
        float scale;
        bool fullOnly;
    } cases[] = {{false, false, 1.0f, true},
                 {true, false, 1.0f, false},
                 {false, true, 1.0f, false},
                 {false, false, 0.5f, false},
                 {false, false, 1.00005f, true}};
    for (const Case &c : cases) {
        source.thumbnails = c.thumbnails;
        source.reducedStage = c.reducedStage;
        VariableQualityLoader image(&source, kResource, c.scale);
        EXPECT_EQ(image.isFullQualityOnly(), c.fullOnly) << c.thumbnails << c.reducedStage << c.scale;
        // Asked without an argument, the image tells whether it has a reduced stage.
        EXPECT_EQ(image.matchesContext(nullptr, nullptr), !c.fullOnly);
        // Any second argument that is not null gives false, whatever the stages are. The address
        // of the case serves merely as such a pointer.
        EXPECT_FALSE(image.matchesContext(nullptr, &c));
    }
}

// Quality 0 is raised to 1 when there is no reduced stage: the image reports 1, waits for the full
// stage and decodes just that one, although the reduced proxy is looked up as well.
TEST_F(LoaderTest, AFullOnlyImageAskedForTheReducedStageDecodesOnlyTheFullImage)
{
    VariableQualityLoader image(&source, kResource, 1.0f);
    ASSERT_TRUE(image.isFullQualityOnly());
    image.setQuality(loader.get(), 0, false);
    EXPECT_EQ(image.getQuality(), 1);
    EXPECT_TRUE(image.isFullPending());
    EXPECT_FALSE(image.isReducedPending());
    EXPECT_EQ(decodedQualities, std::vector<int32_t>({1}));
    // Both proxies are asked for at once: the reduced under the id, the full under the id
    // with bit 31 set.
    ASSERT_EQ(source.asked.size(), 2u);
    EXPECT_EQ(source.asked[0].quality, 0);
    EXPECT_EQ(source.asked[0].key, uint64_t(kResource));
    EXPECT_EQ(source.asked[1].quality, 1);
    EXPECT_EQ(source.asked[1].key, uint64_t(kResource) | (uint64_t(1) << 31));
    // A newly arrived image is reported by one poll. The second returns false because the arrival
    // has been seen, which keeps a page from redrawing for the same picture again and again.
    EXPECT_TRUE(image.poll(loader.get(), false));
    EXPECT_FALSE(image.poll(loader.get(), false));
}

// Walks through both stages in order. Quality 0 decodes the reduced image and one poll reports it;
// quality 1 decodes the full one, and one more poll reports that. By then the reduced proxy has
// been dropped altogether.
TEST_F(LoaderTest, TheReducedStageArrivesFirstAndTheFullOneReplacesIt)
{
    source.thumbnails = true;
    VariableQualityLoader image(&source, kResource, 1.0f);
    image.setQuality(loader.get(), 0, false);
    EXPECT_TRUE(image.isReducedPending());
    EXPECT_FALSE(image.isFullPending());
    EXPECT_EQ(decodedQualities, std::vector<int32_t>({0}));
    EXPECT_TRUE(image.poll(loader.get(), false));
    EXPECT_FALSE(image.poll(loader.get(), false));
    // Held by the test so that the proxy can still be examined after the loader has let it go.
    // Without this reference the release of its image could not be checked.
    std::shared_ptr<ImageResourceProxy> reduced = image.peekReducedProxy();
    ASSERT_TRUE(reduced);
    EXPECT_EQ(image.getImage(loader.get(), false), reduced->getImage());

    image.setQuality(loader.get(), 1, false);
    EXPECT_EQ(decodedQualities, std::vector<int32_t>({0, 1}));
    // Asking for the full stage releases the reduced image at once.
    EXPECT_FALSE(reduced->getImage());
    EXPECT_TRUE(image.poll(loader.get(), false));
    EXPECT_FALSE(image.peekReducedProxy());
    EXPECT_FALSE(image.poll(loader.get(), false));
}

// An image already decoded in full is not replaced by a poorer one. The reduced proxy exists
// beforehand, though nothing was decoded into it; asking for quality 0 then makes the full stage
// the pending one and runs no second decode.
TEST_F(LoaderTest, TheReducedStageAskedWithTheFullImageLoadedIsTheFullOne)
{
    source.thumbnails = true;
    VariableQualityLoader image(&source, kResource, 1.0f);
    std::shared_ptr<quor::__AbstractImage> full = image.getFullImage(loader.get());
    ASSERT_TRUE(full);
    ASSERT_TRUE(image.peekReducedProxy());
    image.setQuality(loader.get(), 0, false);
    EXPECT_TRUE(image.isFullPending());
    EXPECT_FALSE(image.isReducedPending());
    EXPECT_EQ(decodedQualities, std::vector<int32_t>({1}));
    EXPECT_TRUE(image.poll(loader.get(), false));
    EXPECT_FALSE(image.peekReducedProxy());
    EXPECT_FALSE(image.poll(loader.get(), false));
    // The same object as before, not an equal copy: the image decoded by getFullImage is the one
    // shown after the change of quality.
    EXPECT_EQ(image.getImage(loader.get(), false), full);
}

TEST_F(LoaderTest, AMissingResourceIsReadyWithoutAnImage)
{
    decodeMissing();
    VariableQualityLoader image(&source, kResource, 1.0f);
    // Ready means that there is nothing left to wait for, not that there is a picture. A page with
    // a missing image can therefore still be drawn instead of waiting for good.
    EXPECT_TRUE(image.prepare(loader.get(), true, false, true));
    EXPECT_FALSE(image.getImage(loader.get(), false));
    EXPECT_TRUE(image.isNotLoaded());
    EXPECT_TRUE(image.isUnavailable());
    EXPECT_FALSE(image.isLoaded());
    EXPECT_TRUE(image.isWaitingForResource());
    // A single full-quality attempt in spite of the calls after prepare, so getImage does not try
    // the unavailable resource again.
    EXPECT_EQ(decodedQualities, std::vector<int32_t>({1}));
}

TEST_F(LoaderTest, PrepareAsksForWhatIsMissingOnlyWhenTold)
{
    source.thumbnails = true;
    VariableQualityLoader image(&source, kResource, 1.0f);
    // The last argument tells whether missing stages may be loaded. With false the answer is just
    // that the image is not ready, and no decode runs.
    EXPECT_FALSE(image.prepare(loader.get(), false, false, false));
    EXPECT_EQ(runs.decodes.load(), 0);
    // The best proxy without a full image is the reduced one.
    EXPECT_TRUE(image.prepare(loader.get(), false, false, true));
    EXPECT_TRUE(image.isReducedPending());
    EXPECT_EQ(decodedQualities, std::vector<int32_t>({0}));
    // The full image is wanted, then it is the target.
    EXPECT_TRUE(image.prepare(loader.get(), true, false, true));
    EXPECT_TRUE(image.isFullPending());
    EXPECT_EQ(decodedQualities, std::vector<int32_t>({0, 1}));
}

// Setting a scale is not news by itself. Poll reports it once the full image held was decoded at
// that scale: at 1.5 with 2 wanted it stays false, at 2 it returns true a single time.
TEST_F(LoaderTest, ANewScaleIsSeenOnceTheFullImageIsDecodedAtIt)
{
    source.thumbnails = true;
    VariableQualityLoader image(&source, kResource, 1.0f);
    image.setScale(2.0f);
    EXPECT_EQ(image.getScale(), 2.0f);
    EXPECT_FALSE(image.poll(loader.get(), false));
    decodeAt(1.5f);
    image.getFullImage(loader.get());
    EXPECT_FALSE(image.poll(loader.get(), false));
    // The proxy still holds the image decoded at 1.5, and getFullImage would return that one. Its
    // memory has to go first for the decode at 2.0 to run.
    image.peekFullProxy()->releaseMemory();
    decodeAt(2.0f);
    image.getFullImage(loader.get());
    EXPECT_TRUE(image.poll(loader.get(), false));
    EXPECT_FALSE(image.poll(loader.get(), false));
}

TEST_F(LoaderTest, WithTexturesAQualityChangeUploadsAndPollSeesTheNewTextureOnce)
{
    buildTextures();
    source.thumbnails = true;
    VariableQualityLoader image(&source, kResource, 1.0f);
    EXPECT_FALSE(image.prepare(loader.get(), false, true, true));
    image.setQuality(loader.get(), 1, true);
    // The source has its textures switched off and hands out no texture proxy, so the proxy built
    // here was obtained without it. One build has run in total, counting the prepare call above.
    EXPECT_EQ(runs.textureBuilds.load(), 1);
    EXPECT_TRUE(image.poll(loader.get(), true));
    EXPECT_FALSE(image.poll(loader.get(), true));
    EXPECT_TRUE(image.prepare(loader.get(), true, true, true));
    EXPECT_TRUE(image.getTexture(loader.get(), false));
    image.releaseTexture();
    // With a null loader nothing can be built anew, so a null result shows that releaseTexture
    // really let the texture go.
    EXPECT_FALSE(image.getTexture(nullptr, false));
}

// The GL canvas draws no native images: on an OpenGL context the face readies, loads and draws
// the picture as a texture; on any other context it draws the decoded image.
TEST_F(LoaderTest, OnAnOpenGLContextTheFaceDrawsATextureAndElsewhereTheImage)
{
    buildTextures();
    VariableQualityLoader image(&source, kResource, 1.0f);
    const std::shared_ptr<quor::AbstractGC> gl = std::make_shared<quor::OpenGLGC>();
    // The preload already builds the texture, since loads run in place. The prepare and drawable
    // calls that follow find it there and the count stays at one build.
    image.preloadFor(loader.get(), gl, 0, 1);
    EXPECT_EQ(runs.textureBuilds.load(), 1);
    EXPECT_TRUE(image.prepareFor(loader.get(), gl, 1, 0));
    std::shared_ptr<quor::ImageDrawable> texture = image.getDrawableFor(loader.get(), gl, false);
    ASSERT_TRUE(texture);
    EXPECT_FALSE(texture->isNativeImage());
    EXPECT_EQ(texture->getWidth(), 8);
    TextureRecordingCanvas canvas;
    // Drawing goes through FakeTexture, which passes its size on, so the recorded rectangle joins
    // the point (2, 3) with the texture's 8 by 8.
    texture->drawAt(canvas, 2, 3);
    ASSERT_EQ(canvas.drawn.size(), 1u);
    EXPECT_EQ(canvas.drawn[0].x, 2);
    EXPECT_EQ(canvas.drawn[0].y, 3);
    EXPECT_EQ(canvas.drawn[0].width, 8);
    EXPECT_EQ(canvas.drawn[0].height, 8);

    // A null context counts as one that is not OpenGL, so the same image object now gives its
    // decoded picture instead of the texture.
    std::shared_ptr<quor::ImageDrawable> picture = image.getDrawableFor(loader.get(), nullptr, true);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->isNativeImage());
    // Texture and picture together cost one decode: moving from one kind of context to the other
    // does not read the resource a second time.
    EXPECT_EQ(runs.decodes.load(), 1);
}

// Large images.

namespace {

// Fixture for large images: it adds a fixed image geometry, a clock the test moves by hand and a
// helper that zooms as a view would.
class TiledImageTest : public LoaderTest {
protected:
    // 1000 x 600 based at 0.5 over the whole base region, previewed at 0.25.
    std::unique_ptr<TiledImage> make()
    {
        std::unique_ptr<TiledImage> image(
            new TiledImage(&source, kResource, 0.5f, 1000, 600, 0.25f, Rectangle(0, 0, 500, 300)));
        // Polls read the time from the fixture's now, so a test decides how much time has passed.
        // The function captures the fixture, so the image must not be polled after the fixture is
        // gone.
        image->setClock([this]() { return now; });
        return image;
    }
    // Sets the scale and the region before updating the tiles, as the grid depends on both. The
    // visible rectangle is in pixels at the new scale: the whole image is 1000 by 600 at 1.0, 2000
    // by 1200 at 2.0 and 250 by 150 at 0.25.
    void zoom(TiledImage &image, float scale, const Rectangle &visible)
    {
        image.setScale(scale);
        image.setVisibleRect(visible);
        image.updateTiles(loader.get());
    }

    // Starts an hour after the clock's zero point, far more than the tenth of a second between
    // polls, so a last-poll time of zero would not hold back the first poll.
    TiledImage::Clock::time_point now = TiledImage::Clock::time_point() + std::chrono::hours(1);
};

}  // namespace

// Follows the grid through several scales. At the base scale there are no tiles; at 1.0 they start
// every 512 pixels, so 1000 by 600 needs two columns and two rows. Inner tiles are 513 wide and
// high and overlap the next by one pixel, while the last is cut at the image's edge: 1000 - 512 =
// 488 and 600 - 512 = 88.
TEST_F(TiledImageTest, AZoomedImageIsTiledAtTheNewScale)
{
    source.textures = true;
    std::unique_ptr<TiledImage> image = make();
    EXPECT_EQ(image->getScale(), 0.5f);
    // It follows the view's scale, not the quality: its page has no quick render.
    EXPECT_FALSE(image->isFullQualityOnly());
    EXPECT_FALSE(image->matchesContext(nullptr, nullptr));
    image->prepare(loader.get(), false, true, false);
    EXPECT_TRUE(image->isAtBase());
    EXPECT_TRUE(image->getTileRequests().empty());
    zoom(*image, 1.0f, Rectangle(0, 0, 1000, 600));
    image->prepare(loader.get(), false, true, false);
    EXPECT_FALSE(image->isAtBase());
    EXPECT_EQ(image->getRows(), 2u);
    EXPECT_EQ(image->getColumns(), 2u);
    std::vector<ImageRequest> tiles = image->getTileRequests();
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[0].width, 513);
    EXPECT_EQ(tiles[0].height, 513);
    EXPECT_EQ(tiles[3].x, 512);
    EXPECT_EQ(tiles[3].y, 512);
    EXPECT_EQ(tiles[3].width, 488);
    EXPECT_EQ(tiles[3].height, 88);
    // Zoomed so far that 101 columns would be needed: the grid stays.
    zoom(*image, 51.5f, Rectangle(0, 0, 1000, 600));
    // At 51.5 the image is 51500 pixels wide, and 51500 / 512 is about 100.6, hence 101 columns.
    // The grid is not rebuilt, and its tiles keep the scale of 1.0 they were made for.
    image->prepare(loader.get(), false, true, false);
    EXPECT_EQ(image->getColumns(), 2u);
    EXPECT_EQ(image->getTileRequests()[3].scale, 1.0f);
    // Back at the preview scale there are no tiles.
    zoom(*image, 0.25f, Rectangle(0, 0, 250, 150));
    image->prepare(loader.get(), false, true, false);
    EXPECT_TRUE(image->getTileRequests().empty());
}

// An image smaller than the tile step in both directions gets one tile cut to its real size, 300
// by 200, and not a full 513 by 513 one.
TEST_F(TiledImageTest, ASmallImageIsOneTileOfItsScaledSize)
{
    source.textures = true;
    TiledImage image(&source, kResource, 0.5f, 300, 200, 0.25f, Rectangle(0, 0, 150, 100));
    zoom(image, 1.0f, Rectangle(0, 0, 300, 200));
    image.prepare(loader.get(), false, true, false);
    std::vector<ImageRequest> tiles = image.getTileRequests();
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].width, 300);
    EXPECT_EQ(tiles[0].height, 200);
}

TEST_F(TiledImageTest, OnlyVisibleTilesAreLoaded)
{
    std::unique_ptr<TiledImage> image = make();
    // Loads what is shown at the base scale beforehand. Together with clearing the records after
    // the zoom, this leaves the tile's load as the one decode to be counted.
    image->getImage(loader.get(), true);
    zoom(*image, 1.0f, Rectangle(0, 0, 400, 400));
    source.asked.clear();
    decodedQualities.clear();
    EXPECT_FALSE(image->prepare(loader.get(), true, false, false));
    // The first tile alone overlaps the visible region; its load went out.
    int tileAsks = 0;
    // Scale tells the layers apart: tiles are asked for at 1.0, the base at 0.5 and the preview at
    // 0.25. The visible 400 by 400 pixels lie inside the first tile, which reaches to 513.
    for (const FakeSource::Asked &asked : source.asked)
        if (asked.request.scale == 1.0f) {
            ++tileAsks;
            EXPECT_EQ(asked.request.x, 0);
            EXPECT_EQ(asked.request.y, 0);
        }
    EXPECT_EQ(tileAsks, 1);
    EXPECT_EQ(decodedQualities.size(), 1u);
    // The first call returned false although its load had already run in place, as it answers for
    // the state it found. Asked again, it finds the tile loaded.
    EXPECT_TRUE(image->prepare(loader.get(), true, false, false));
}

// Parts are listed from coarse to fine, with the preview before the base. The composition measures
// 500 by 300, which is 1000 by 600 at the base scale of 0.5, whatever the size of the 8 by 8
// textures inside it.
TEST_F(TiledImageTest, AtBaseTheCompositionIsBaseAndPreview)
{
    source.textures = true;
    buildTextures();
    std::unique_ptr<TiledImage> image = make();
    image->prepare(loader.get(), false, true, false);
    ASSERT_TRUE(image->isAtBase());
    std::shared_ptr<Texture> texture = image->getTexture(loader.get(), true);
    auto *composite = dynamic_cast<quor::CompositeTexture *>(texture.get());
    ASSERT_TRUE(composite);
    ASSERT_EQ(composite->getParts().size(), 2u);
    EXPECT_EQ(composite->getParts()[0].request.scale, 0.25f);
    EXPECT_EQ(composite->getParts()[1].request.scale, 0.5f);
    EXPECT_EQ(composite->getWidth(), 500);
    EXPECT_EQ(composite->getHeight(), 300);
}

// A page shown smaller than its view has a view region reaching past the image on either
// side: the base is the image's part of it, placed where that part lies.
TEST_F(TiledImageTest, TheBaseOfARegionPastTheImageIsTheImagesPartOfIt)
{
    source.textures = true;
    buildTextures();
    struct Case {
        Rectangle region;
        Rectangle base;
    };
    // The base is the overlap of the region with the image at base scale, 500 by 300. In the first
    // case y runs from -50 to 350 and is cut to 0 to 300. In the second x runs from -20 to 520 and
    // is cut to 0 to 500, while y, from 10 to 210, already fits and keeps its offset of 10.
    for (const Case &c : {Case{Rectangle(0, -50, 500, 400), Rectangle(0, 0, 500, 300)},
                          Case{Rectangle(-20, 10, 540, 200), Rectangle(0, 10, 500, 200)},
                          Case{Rectangle(0, 0, 500, 300), Rectangle(0, 0, 500, 300)}}) {
        TiledImage image(&source, kResource, 0.5f, 1000, 600, 0.25f, c.region);
        image.prepare(loader.get(), false, true, false);
        ASSERT_TRUE(image.isAtBase());
        std::shared_ptr<Texture> texture = image.getTexture(loader.get(), true);
        auto *composite = dynamic_cast<quor::CompositeTexture *>(texture.get());
        ASSERT_TRUE(composite);
        ASSERT_EQ(composite->getParts().size(), 2u);
        const quor::ImageRequest &base = composite->getParts()[1].request;
        EXPECT_EQ(base.scale, 0.5f);
        EXPECT_EQ(base.x, c.base.x);
        EXPECT_EQ(base.y, c.base.y);
        EXPECT_EQ(base.width, c.base.width);
        EXPECT_EQ(base.height, c.base.height);
    }
}

TEST_F(TiledImageTest, DuringAZoomTheOldTilesAreDrawnScaled)
{
    source.textures = true;
    buildTextures();
    std::unique_ptr<TiledImage> image = make();
    zoom(*image, 1.0f, Rectangle(0, 0, 1000, 600));
    image->prepare(loader.get(), true, true, false);
    // This reference keeps the composition alive for the plain pointer taken from it below.
    std::shared_ptr<Texture> first = image->getTexture(loader.get(), true);
    auto *atOne = dynamic_cast<quor::CompositeTexture *>(first.get());
    ASSERT_TRUE(atOne);
    // The preview and the four tiles (the base was never loaded away from base).
    EXPECT_EQ(atOne->getParts().size(), 5u);
    EXPECT_EQ(atOne->getParts()[0].request.scale, 0.25f);

    // Zoomed again: no texture loads for the new tiles yet.
    runs.buildTexture = nullptr;
    // At 2.0 the image is 2000 by 1200, which takes four columns and three rows of new tiles. None
    // of them can get a texture now that the build function is gone.
    zoom(*image, 2.0f, Rectangle(0, 0, 2000, 1200));
    image->prepare(loader.get(), false, true, false);
    EXPECT_EQ(image->getOldTileCount(), 4u);
    EXPECT_EQ(image->getColumns(), 4u);
    std::shared_ptr<Texture> zoomed = image->getTexture(loader.get(), false);
    auto *atTwo = dynamic_cast<quor::CompositeTexture *>(zoomed.get());
    ASSERT_TRUE(atTwo);
    // The preview and the four tiles from scale 1.0 still cover the picture, so the view has no
    // holes while the new tiles load. The composition already has the new size, 2000 wide, with
    // the old parts keeping the scale they were made at.
    ASSERT_EQ(atTwo->getParts().size(), 5u);
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(atTwo->getParts()[i].request.scale, 1.0f) << i;
    EXPECT_EQ(atTwo->getWidth(), 2000);
}

TEST_F(TiledImageTest, WithNoPreviewAndEveryLayerMissingTheCompositionIsEmpty)
{
    source.textures = true;
    std::unique_ptr<TiledImage> image = make();
    zoom(*image, 1.0f, Rectangle(0, 0, 1000, 600));
    image->prepare(loader.get(), false, true, false);
    // No build function was set, so no layer has a texture. The result is then null and not a
    // composition without parts, so callers have to check for it.
    EXPECT_FALSE(image->getTexture(loader.get(), false));
}

// Times run from the first poll: at 50 ms the poll is turned away, at 110 ms it goes on and sees
// the tile. A poll turned away does not start the wait again; if it did, just 60 ms would have
// passed at the third one. The poll 10 ms later is again too early.
TEST_F(TiledImageTest, PollsAreSpacedByATenthOfASecondOfTheSteadyClock)
{
    source.textures = true;
    std::unique_ptr<TiledImage> image = make();
    zoom(*image, 1.0f, Rectangle(0, 0, 400, 400));
    // The first poll goes on; nothing has arrived.
    EXPECT_FALSE(image->poll(loader.get(), true));
    // The visible tile arrives, but within 0.1 s of the last poll nothing is seen.
    buildTextures();
    now += std::chrono::milliseconds(50);
    EXPECT_FALSE(image->poll(loader.get(), true));
    now += std::chrono::milliseconds(60);
    EXPECT_TRUE(image->poll(loader.get(), true));
    now += std::chrono::milliseconds(10);
    EXPECT_FALSE(image->poll(loader.get(), true));
    // Drawn once, the tile is no longer new.
    ASSERT_TRUE(image->getTexture(loader.get(), false));
    now += std::chrono::seconds(1);
    EXPECT_FALSE(image->poll(loader.get(), true));
}

// The spacing is measured as a difference of two times. On a clock that can be set back, that
// difference could turn negative and hold polls up until the old time was reached again.
TEST(TiledImageClock, PollsAreSpacedOnAClockThatNeverStepsBack)
{
    EXPECT_TRUE(TiledImage::Clock::is_steady);
}

TEST_F(TiledImageTest, VisibleTileTexturesArePinnedUntilTheImageIsHidden)
{
    source.textures = true;
    buildTextures();
    std::unique_ptr<TiledImage> image = make();
    // Pinning applies to a shown image, so it is made visible before the tiles are prepared.
    image->setVisible(true);
    zoom(*image, 1.0f, Rectangle(0, 0, 400, 400));
    image->prepare(loader.get(), true, true, false);
    std::vector<std::shared_ptr<OpenGLTextureProxy>> tiles;
    // Picks the tiles out of the cache by their scale of 1.0, which leaves out the preview and the
    // base. One entry is expected, since tiles outside the visible region get no texture proxy.
    for (auto &made : source.texturesMade)
        if (std::get<1>(made.first) == 1.0f) tiles.push_back(made.second);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0]->getCacheKey(), OpenGLTextureProxy::kPinnedKey);
    // Scrolled away, the tile is unpinned.
    image->setVisibleRect(Rectangle(600, 520, 100, 50));
    image->updateTiles(loader.get());
    image->prepare(loader.get(), true, true, false);
    EXPECT_NE(tiles[0]->getCacheKey(), OpenGLTextureProxy::kPinnedKey);
    // Hidden, the grid is emptied and every tile unpinned.
    std::shared_ptr<OpenGLTextureProxy> corner;
    for (auto &made : source.texturesMade)
        if (std::get<1>(made.first) == 1.0f && std::get<2>(made.first) == 512.0f) corner = made.second;
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->getCacheKey(), OpenGLTextureProxy::kPinnedKey);
    // Hiding acts at once: no updateTiles or prepare call is needed for the grid to empty and the
    // pins to go. The proxy is held by the test, so its key can still be read.
    image->setVisible(false);
    EXPECT_TRUE(image->getTileRequests().empty());
    EXPECT_NE(corner->getCacheKey(), OpenGLTextureProxy::kPinnedKey);
}

// Loads are held in a queue instead of being run, so their priorities can be read. No zoom is
// made, so the queued loads belong to the image at its base scale. The flag turns the priority
// from 3 to 2 for all of them.
TEST_F(TiledImageTest, TileLoadsGoOutAtPriorityThreeOrTwoWhenLow)
{
    source.textures = true;
    for (bool low : {false, true}) {
        quor::testing::ProxyRuns held;
        quor::testing::HeldProxyLoader running(held);
        // Made after the held loader and inside the loop, so it is destroyed before the loader at
        // the end of the pass.
        std::unique_ptr<TiledImage> image = make();
        image->setTileFlag(low);
        image->prepare(&running.loader, false, true, false);
        std::vector<quor::testing::RecordQueue::Queued> queued = running.queued();
        ASSERT_FALSE(queued.empty()) << low;
        for (const auto &q : queued) {
            EXPECT_EQ(q.kind, quor::Preloader::WorkItem::LoadTexture) << low;
            EXPECT_EQ(q.priority, low ? 2 : 3) << low;
        }
        // The source lives on into the second pass. Left in place, its proxies would be handed out
        // again with loads already asked for, and the low priority might not show on new ones.
        source.texturesMade.clear();
        source.images.clear();
    }
}

// The resource cache of the composition root hands out texture proxies that a change of the
// drawing context makes stale for a large image's layers, never for a resource image's: marked
// stale, exactly the flagged proxies whose source is of full quality upload once more.
TEST_F(LoaderTest, AContextChangeMakesTheCachesFlaggedFullQualityTexturesAgain)
{
    std::vector<std::shared_ptr<OpenGLTextureProxy>> built;
    // Notes each proxy as its texture is built, in order and with repeats, so that the list can be
    // compared later with the proxies that had an upload due.
    runs.buildTexture = [&built](AsyncLoader &, const std::shared_ptr<OpenGLTextureProxy> &p) {
        built.push_back(p);
        return p->setTexture(0, std::make_shared<FakeTexture>(8, 8), p->getSource());
    };
    // The program's own resource services are used here instead of FakeSource, because what is
    // checked is how they set the flag on the proxies they hand out.
    quor::ResourceServices &resources = *quor::services().resources;
    std::shared_ptr<quor::VariableQualityImage> whole = resources.createImage(kResource, 1.0);
    auto *plain = dynamic_cast<VariableQualityLoader *>(whole.get());
    ASSERT_NE(plain, nullptr);
    quor::TiledImageSizes sizes;
    sizes.width = 300;
    sizes.height = 200;
    sizes.wantedScale = 0.5;
    sizes.pageRect = Rectangle(0, 0, 150, 100);
    // A second id keeps the large image's proxies apart from those of the resource image. At the
    // wanted scale of 0.5 its 300 by 200 pixels become the page rectangle of 150 by 100.
    std::shared_ptr<quor::VariableQualityImage> large = resources.createTiledImage(kResource + 1, sizes);
    auto *tiled = dynamic_cast<TiledImage *>(large.get());
    ASSERT_NE(tiled, nullptr);

    plain->setQuality(loader.get(), 1, true);
    tiled->setVisible(true);
    // Zooming to 1.0 leaves the base scale, so a tile is loaded next to the preview. The visible
    // rectangle is the whole image at that scale.
    tiled->setScale(1.0f);
    tiled->setVisibleRect(Rectangle(0, 0, 300, 200));
    tiled->updateTiles(loader.get());
    tiled->prepare(loader.get(), true, true, false);
    ASSERT_GE(built.size(), 3u);  // the resource image's, and the tile's and the preview's at least
    // As a page's draw asks for them.
    auto drawBoth = [&] {
        plain->prepare(loader.get(), true, true, true);
        tiled->prepare(loader.get(), true, true, false);
        EXPECT_TRUE(plain->getTexture(loader.get(), false));
        EXPECT_TRUE(tiled->getTexture(loader.get(), false));
    };
    std::vector<std::shared_ptr<OpenGLTextureProxy>> owed;
    bool flaggedOne = false, unflaggedOne = false;
    for (const std::shared_ptr<OpenGLTextureProxy> &p : built) {
        (p->isStaleOnContextChange() ? flaggedOne : unflaggedOne) = true;
        // Two conditions make an upload due after a change of context: the proxy carries the flag
        // and its source is of quality 1. Proxies that meet only one of them must stay out of the
        // later builds.
        if (p->isStaleOnContextChange() && p->sourceQuality() == 1) owed.push_back(p);
    }
    EXPECT_TRUE(flaggedOne);
    EXPECT_TRUE(unflaggedOne);
    ASSERT_FALSE(owed.empty());
    built.clear();
    // The control draw before the change: everything is loaded, so nothing is built. Any build
    // after the marking below is then due to the marking.
    drawBoth();
    EXPECT_TRUE(built.empty());

    resources.markTexturesStale();
    for (const std::shared_ptr<OpenGLTextureProxy> &p : owed) EXPECT_FALSE(p->isUpToDate());
    drawBoth();
    // The order of the uploads does not matter, so both lists are sorted by pointer before
    // comparing. The comparison also catches a proxy built twice, as the lists would then differ
    // in length.
    std::sort(built.begin(), built.end());
    std::sort(owed.begin(), owed.end());
    EXPECT_EQ(built, owed);
    for (const std::shared_ptr<OpenGLTextureProxy> &p : owed) EXPECT_TRUE(p->isUpToDate());
    built.clear();
    // The new textures count as up to date, so the next draw builds nothing. Without this a stale
    // mark that stuck would cause an upload on every draw.
    drawBoth();
    EXPECT_TRUE(built.empty());
}

// Null stands for both the loader and the context here. Until something is loaded the image has no
// drawable and is not ready, and even preload starts nothing without a loader.
TEST_F(LoaderTest, TheFaceDrawsWhatIsLoadedWithoutPostingAnything)
{
    source.thumbnails = true;
    VariableQualityLoader image(&source, kResource, 1.0f);
    EXPECT_FALSE(image.getDrawable(nullptr, nullptr));
    EXPECT_FALSE(image.isReady(nullptr, nullptr, 1, 0, 0));
    image.preload(nullptr, nullptr, 0, 1);
    EXPECT_EQ(runs.decodes.load(), 0);
    image.getFullImage(loader.get());
    // After one load through getFullImage the same calls with a null loader succeed, as they just
    // hand out what is held. The decode count stays at one.
    std::shared_ptr<quor::ImageDrawable> drawable = image.getDrawable(nullptr, nullptr);
    ASSERT_TRUE(drawable);
    EXPECT_EQ(drawable->getWidth(), 8);
    EXPECT_TRUE(drawable->isNativeImage());
    EXPECT_TRUE(image.isReady(nullptr, nullptr, 1, 0, 0));
    EXPECT_TRUE(image.isLoaded());
    EXPECT_EQ(runs.decodes.load(), 1);
}

TEST_F(TiledImageTest, TheFaceAppliesTheViewScaleAndRegionWhenPreparing)
{
    std::unique_ptr<TiledImage> image = make();
    // Drawn from images, the preview is made at the first scale prepared.
    image->prepareFor(nullptr, nullptr, 0, 0);
    image->setViewScale(1.0);
    image->setVisibleRect(Rectangle(0, 0, 400, 400));
    // The new view scale is kept aside until the next prepareFor, so the old value of 0.5 is still
    // reported. The scale and the region then take effect together, and the grid is built for
    // both: two columns at 1.0.
    EXPECT_EQ(image->getViewScale(), 0.5);
    image->prepareFor(nullptr, nullptr, 0, 0);
    EXPECT_EQ(image->getViewScale(), 1.0);
    EXPECT_EQ(image->getVisibleRect().width, 400);
    EXPECT_EQ(image->getColumns(), 2u);
}

namespace {

// A resource over the PNG of a 1000 x 600 pattern that counts the reads of its data.
class CountingPngResource : public quorsdk::Resource {
public:
    CountingPngResource() : quorsdk::Resource(nullptr, nullptr)
    {
        gfx::Bitmap bitmap;
        bitmap.setConfig(gfx::PixelConfig::BGRA8888, 1000, 600);
        bitmap.tryAllocPixels();
        // Blue is x, green is y and red is x ^ y, each cut to 8 bits: the pixel at (300, 5) holds
        // 44, 5 and 41. Neighbouring pixels differ, so a cut that is off by one pixel is noticed.
        // Full alpha keeps the colours unchanged by any premultiplying.
        for (int y = 0; y < 600; ++y) {
            uint8_t *row = static_cast<uint8_t *>(bitmap.getAddr(0, y));
            for (int x = 0; x < 1000; ++x) {
                row[4 * x] = uint8_t(x);
                row[4 * x + 1] = uint8_t(y);
                row[4 * x + 2] = uint8_t(x ^ y);
                row[4 * x + 3] = 0xFF;
            }
        }
        folimor_test::TempDir dir("tiled-png");
        const std::string path = dir.file("pattern.png");
        // The file is read back while its temporary directory still exists. If encoding fails,
        // bytes stays empty, and both getContentStream and the fixture's SetUp check for that.
        if (gfx::encodePngFile(bitmap, path.c_str())) {
            const std::string file = folimor_test::TempDir::read(path);
            bytes.assign(file.begin(), file.end());
        }
    }
    // Counts the ask before looking at the data, so failed reads are counted too. Returns 0 with a
    // stream, or 1 without touching out when there are no bytes.
    int getContentStream(quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &out) override
    {
        ++reads;
        if (bytes.empty()) return 1;
        out = quorsdk::SharedPtr<quorsdk::__ISimpleIStream>(
            new quorsdk::__SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), false));
        return 0;
    }

    std::vector<unsigned char> bytes;
    std::atomic<int> reads{0};
};

// Gives an empty bitmap for a null image or one of another kind, so comparisons fail instead of
// crashing. Otherwise the reference points into the image and is good only as long as that image
// lives.
const gfx::Bitmap &bitmapOf(const std::shared_ptr<quor::__AbstractImage> &image)
{
    static const gfx::Bitmap none;
    const quor::BitmapImage *bitmap = dynamic_cast<const quor::BitmapImage *>(image.get());
    return bitmap ? bitmap->getBitmap() : none;
}

// The pixels of the image equal those of the whole one from (x, y) on.
bool isRegionOf(const gfx::Bitmap &part, const gfx::Bitmap &whole, int x, int y)
{
    // An empty part or one reaching past the whole is refused before any row address is taken.
    // Rows are compared one at a time because the two bitmaps may have different row lengths in
    // memory; both are taken to have four bytes a pixel.
    if (part.drawsNothing() || x + part.width() > whole.width() || y + part.height() > whole.height()) return false;
    for (int row = 0; row < part.height(); ++row)
        if (std::memcmp(part.getAddr(0, row), whole.getAddr(x, y + row), size_t(part.width()) * 4) != 0)
            return false;
    return true;
}

// Runs the tiled image over a real PNG, with decode and build functions that call the library's
// own decoding. It counts the reads of the data and keeps every image a texture was made from.
class SharedDecodeTest : public TiledImageTest {
protected:
    void SetUp() override
    {
        TiledImageTest::SetUp();
        ASSERT_FALSE(png.bytes.empty());
        whole = quor::decodeResourceImage(&png);
        ASSERT_TRUE(whole);
        // Decoding the reference picture above has read the data too. The count starts again here
        // so that tests see just their own reads.
        png.reads = 0;
        // Loads decode the resource as the loader does; texture builds keep what they were
        // made from and let the image go, as the loader does.
        runs.decode = [this](AsyncLoader &, ImageResourceProxy &p) {
            ImageRequest produced;
            std::shared_ptr<quor::SharedDecode> shared = p.getSharedDecode();
            std::shared_ptr<quor::__AbstractImage> image =
                quor::loadResourceImage(nullptr, png, quorsdk::kSym_png, &produced, p.getRequest(), shared.get());
            if (!image) {
                p.setStatus(ImageResourceProxy::kDecodeFailed);
                return false;
            }
            // Stores the scale the decode reports and not the one requested. A request at 0.25 is
            // answered with the whole image, so the two can differ.
            p.setImage(image, produced.scale);
            p.setStatus(ImageResourceProxy::kLoaded);
            return true;
        };
        runs.buildTexture = [this](AsyncLoader &l, const std::shared_ptr<OpenGLTextureProxy> &p) {
            std::shared_ptr<quor::AbstractImageProxy> from = p->getSource();
            std::shared_ptr<quor::__AbstractImage> image = from ? from->fetchImage(&l, true) : nullptr;
            auto *proxy = dynamic_cast<ImageResourceProxy *>(from.get());
            if (!image || !proxy) return false;
            // Keeps a reference of its own to the image, so its pixels can still be compared after
            // the proxy has let it go.
            made.push_back({proxy->getRequest(), image});
            std::shared_ptr<quor::SharedDecode> shared = proxy->getSharedDecode();
            // Has to be noted before the images are let go below, since that is when the shared
            // decode may be dropped. A proxy without a shared decode counts as not held.
            heldWhileMaking.push_back(shared && shared->isHeld());
            // Both the local reference and the proxy's are given up, so the test's own list can
            // show later that nothing else kept the image.
            image.reset();
            from->releaseMemory();
            return p->setTexture(0, std::make_shared<FakeTexture>(8, 8), from);
        };
    }

    struct Made {
        ImageRequest request;
        std::shared_ptr<quor::__AbstractImage> image;
    };
    CountingPngResource png;
    std::shared_ptr<quor::__AbstractImage> whole;
    std::vector<Made> made;
    std::vector<bool> heldWhileMaking;
};

}  // namespace

TEST_F(SharedDecodeTest, TheTilesOfABitmapAreCutFromOneDecodeLetGoOnceTheirTexturesExist)
{
    source.textures = true;
    std::unique_ptr<TiledImage> image = make();
    zoom(*image, 1.0f, Rectangle(0, 0, 1000, 600));
    image->prepare(loader.get(), true, true, false);
    std::shared_ptr<Texture> composed = image->getTexture(loader.get(), true);
    ASSERT_TRUE(composed);
    // The preview and the four tiles, from one read of the data.
    ASSERT_EQ(made.size(), 5u);
    EXPECT_EQ(png.reads.load(), 1);
    EXPECT_EQ(std::count(heldWhileMaking.begin(), heldWhileMaking.end(), true), 5);
    int tiles = 0;
    for (const Made &m : made) {
        const gfx::Bitmap &bitmap = bitmapOf(m.image);
        if (m.request.scale != 1.0f) {
            // The preview asks another scale: the whole image.
            EXPECT_EQ(bitmap.width(), 1000);
            EXPECT_EQ(bitmap.height(), 600);
            continue;
        }
        ++tiles;
        const int x = int(m.request.x), y = int(m.request.y);
        // A tile ends at the image's edge. In the first row and column it is 513 by 513; in the
        // last, min(488, 1000 - 512) gives 488 and min(88, 600 - 512) gives 88.
        EXPECT_EQ(bitmap.width(), std::min(int(m.request.width), 1000 - x));
        EXPECT_EQ(bitmap.height(), std::min(int(m.request.height), 600 - y));
        EXPECT_TRUE(isRegionOf(bitmap, bitmapOf(whole), x, y)) << x << "," << y;
    }
    EXPECT_EQ(tiles, 4);
    // Every layer holds its texture: the decode is let go with the images it was cut into.
    std::shared_ptr<quor::SharedDecode> shared = source.images.begin()->second->getSharedDecode();
    ASSERT_TRUE(shared);
    EXPECT_FALSE(shared->isHeld());
    // A weak reference does not keep the image alive. Once the test's list is cleared it expires,
    // which proves that neither proxies, textures nor the shared decode still hold the pixels.
    std::weak_ptr<quor::__AbstractImage> preview = made.front().image;
    made.clear();
    EXPECT_TRUE(preview.expired());

    // Panned to tiles whose textures went: they are cut from one new decode.
    for (auto &entry : source.texturesMade) entry.second->releaseMemory();
    image->setVisibleRect(Rectangle(0, 0, 400, 400));
    image->updateTiles(loader.get());
    image->prepare(loader.get(), true, true, false);
    ASSERT_TRUE(image->getTexture(loader.get(), true));
    EXPECT_EQ(png.reads.load(), 2);
    EXPECT_FALSE(shared->isHeld());
    // Asked to give its memory back, the image lets the decode go with its textures.
    shared->obtain([this] { return whole; });
    image->releaseTexture();
    EXPECT_FALSE(shared->isHeld());
    // Hidden, the image lets a decode still kept go.
    shared->obtain([this] { return whole; });
    image->setVisible(false);
    EXPECT_FALSE(shared->isHeld());
}

TEST_F(SharedDecodeTest, ARegionAtScaleOneIsCutAndAnyOtherRequestIsTheWholeImage)
{
    struct Case {
        ImageRequest request;
        int x, y, width, height;  // the part produced; width 0: none
    };
    // Edges are rounded outwards and cut to the image. For x from 10.5 to 15.5 the part runs from
    // 10 to 16, so 6 pixels; from -10 to 10 it runs from 0 to 10. A region starting at or past the
    // edge gives no image, while an empty region or another scale gives the whole one.
    const Case cases[] = {
        {{1.0f, 512, 0, 513, 513}, 512, 0, 488, 513},
        {{1.0f, 0, 512, 513, 513}, 0, 512, 513, 88},
        {{1.0f, 10.5f, 20.25f, 5, 5}, 10, 20, 6, 6},
        {{1.0f, -10, -10, 20, 20}, 0, 0, 10, 10},
        {{1.0f, 0, 0, 1000, 600}, 0, 0, 1000, 600},
        {{1.0f, 0, 0, 0, 0}, 0, 0, 1000, 600},
        {{0.25f, 0, 0, 250, 150}, 0, 0, 1000, 600},
        {{1.0f, 1000, 0, 10, 10}, 0, 0, 0, 0},
        {{1.0f, 0, 700, 10, 10}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream;
        ASSERT_EQ(png.getContentStream(stream), 0);
        ImageRequest produced;
        std::shared_ptr<quor::__AbstractImage> part =
            quor::loadImage(quorsdk::kSym_png, &produced, c.request, stream);
        const std::string at = std::to_string(c.request.x) + "," + std::to_string(c.request.y);
        if (c.width == 0) {
            EXPECT_FALSE(part) << at;
            continue;
        }
        ASSERT_TRUE(part) << at;
        EXPECT_EQ(part->getPixelWidth(), c.width) << at;
        EXPECT_EQ(part->getPixelHeight(), c.height) << at;
        EXPECT_TRUE(isRegionOf(bitmapOf(part), bitmapOf(whole), c.x, c.y)) << at;
        // The region reported back is the one really cut: for a request at 10.5 with width 5 it
        // says x 10 and width 6. Requests answered with the whole image for want of a region or
        // for their scale are left out of this check.
        if (c.request.width > 0 && c.request.scale == 1.0f) {
            EXPECT_EQ(produced.x, c.x) << at;
            EXPECT_EQ(produced.y, c.y) << at;
            EXPECT_EQ(produced.width, c.width) << at;
        }
    }
    // A shared decode reads the data once for any number of regions, and again after a release.
    quor::SharedDecode shared;
    png.reads = 0;
    // The first three cases are three different regions, so a single read shows that the decode is
    // shared and not just one finished part handed out again.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(quor::loadResourceImage(nullptr, png, quorsdk::kSym_png, nullptr, cases[i].request, &shared));
    EXPECT_EQ(png.reads.load(), 1);
    EXPECT_TRUE(shared.isHeld());
    shared.release();
    EXPECT_FALSE(shared.isHeld());
    EXPECT_TRUE(quor::loadResourceImage(nullptr, png, quorsdk::kSym_png, nullptr, cases[0].request, &shared));
    EXPECT_EQ(png.reads.load(), 2);
    // Undecodable data keeps nothing and is asked again.
    CountingPngResource broken;
    // A hundred equal bytes do not start with the PNG signature, so decoding fails. The second
    // call goes through the same shared decode, to show that the first failure left nothing in it
    // that could pass for an image.
    broken.bytes.assign(100, 7);
    quor::SharedDecode none;
    EXPECT_FALSE(quor::loadResourceImage(nullptr, broken, quorsdk::kSym_png, nullptr, cases[0].request, &none));
    EXPECT_FALSE(quor::loadResourceImage(nullptr, broken, quorsdk::kSym_png, nullptr, cases[0].request, &none));
    EXPECT_FALSE(none.isHeld());
}
