/*
 * Checks how named resources are found in shared bundles and books, and how long the image
 * proxies, PDF documents and waiting containers made from them are kept. Each fixture writes small
 * generated containers into a temporary directory, opens them as bundles or as a book, and puts
 * fakes behind the graphics, resource and content services to count and record what is asked of
 * them. The fixtures build on each other, from bundles to an open book to an image cache or PDF
 * pages over that book, and each tears down its own part before the one below it. Many tests
 * depend on who still holds a shared pointer, so the order of their resets matters. Others run
 * lookups on several threads while the shared state changes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BookFactory.h"
#include "ContainerBuilder.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "PdfWriter.h"
#include "PropertyList.h"
#include "Resource.h"
#include "SimpleIStream.h"
#include "SymbolTable.h"
#include "graphics/AbstractGraphics.h"
#include "interface/Log.h"
#include "render/container/ContainerRegistry.h"
#include "render/container/ImageLookups.h"
#include "render/container/PdfDocuments.h"
#include "render/container/SharedResources.h"
#include "render/container/tests/ResourceBundles.h"
#include "render/container/tests/SharedResourcesFixture.h"
#include "render/resource/AbstractImageProxy.h"
#include "render/resource/ImageCache.h"
#include "render/resource/VariableQualityImage.h"
#include "services/PdfDocument.h"
#include "interface/Composition.h"
#include "interface/Document.h"
#include "render/structure/tests/ViewFixtures.h"
#include "services/testing/FakeImages.h"
#include "services/testing/FakeServices.h"
#include "services/testing/TreeBuilder.h"

namespace {

using container_test::Bytes;
using container_test::ContainerBuilder;
using container_test::ionString;
using container_test::ionStruct;
using container_test::ionSymbol;
using quorsdk::SharedPtr;
using quor_test::BundleResource;
using quor_test::bundleBytes;

std::string readAll(const SharedPtr<quorsdk::__ISimpleIStream> &stream)
{
    // A missing stream becomes a text of its own, so a test can compare it like any content, and a
    // failed lookup differs from a resource with no bytes.
    return stream ? container_test::readAll(stream.get()) : std::string("(none)");
}

class SharedResourcesTest : public quor_test::SharedResourcesFixture {
protected:
    std::string bundle(const std::vector<BundleResource> &resources)
    {
        Bytes bytes = bundleBytes(resources);
        // The counter gives each bundle of a test its own file name, so a later bundle does not
        // overwrite the file of one that is already open.
        return ContainerBuilder::write(m_dir, "bundle" + std::to_string(m_files++), bytes);
    }

    int m_files = 0;
};

TEST_F(SharedResourcesTest, ANameInTwoBundlesComesFromTheOneLoadedLast)
{
    // One clearing for each bundle that opens: icons cached from an earlier bundle may be replaced
    // by the new one.
    EXPECT_CALL(fakes.graphics, clearIconCache()).Times(2);
    ASSERT_TRUE(quor::openResourceBundle(bundle({BundleResource("res/img/close_icn", "first", quorsdk::kSym_png, "image/png"),
                                                 BundleResource("res/bin/hyph_en", "patterns")}).c_str()));
    ASSERT_TRUE(quor::openResourceBundle(
        bundle({BundleResource("res/img/close_icn", "second", quorsdk::kSym_jpg, "image/jpeg")}).c_str()));
    EXPECT_EQ(quor::getSharedResourceBundleCount(), 2);

    quorsdk::SymbolID format = 0;
    SharedPtr<quorsdk::__PropertyList> properties;
    int32_t mime = -1;
    // Format, mime and data must all come from the same bundle, the later one; a mix, such as the
    // data of the second with the png format of the first, fails one of the checks below.
    SharedPtr<quorsdk::__ISimpleIStream> stream =
        quor::openSharedResource(&format, &properties, "res/img/close_icn", &mime);
    EXPECT_EQ(readAll(stream), "second");
    EXPECT_EQ(format, quorsdk::kSym_jpg);
    EXPECT_EQ(mime, quor::kMimeJpeg);
    ASSERT_TRUE(properties);

    // Only the first bundle has this one; it has no format or mime.
    format = 0;
    mime = -1;
    // The search goes on to the earlier bundle when the later one lacks the name. Null is passed
    // for the properties, so a caller may leave out what it does not need.
    EXPECT_EQ(readAll(quor::openSharedResource(&format, nullptr, "res/bin/hyph_en", &mime)), "patterns");
    EXPECT_EQ(format, quorsdk::kSym_null);
    EXPECT_EQ(mime, quor::kMimeUnknown);
    // The dictionary lookup puts "res/bin/" before the name, so it finds the same resource as the
    // full name above.
    EXPECT_EQ(readAll(quor::openHyphenationDictionary("hyph_en")), "patterns");

    // Names no bundle has give nothing, and leave the outs alone.
    format = 7;
    for (const char *name : {"res/img/missing", "", "res/img/close_icn.data.x"})
        EXPECT_FALSE(quor::openSharedResource(&format, nullptr, name)) << name;
    EXPECT_FALSE(quor::openSharedResource(&format, nullptr, nullptr));
    EXPECT_FALSE(quor::openHyphenationDictionary("hyph_xx"));
    EXPECT_FALSE(quor::openHyphenationDictionary(nullptr));
    // Four failed lookups were given the address of the format, and the 7 is still there: a
    // caller's value is written only on success.
    EXPECT_EQ(format, 7u);
}

TEST_F(SharedResourcesTest, BundlesThatCannotBeOpenedAreNotAdded)
{
    // A bundle that was refused adds no resources, so the cached icons stay valid and must not be
    // thrown away.
    EXPECT_CALL(fakes.graphics, clearIconCache()).Times(0);
    const std::string garbage = m_dir.file("garbage");
    storage_test::TempDir::write(garbage, "CONT\x02\x00 not really a container");
    const std::string empty = m_dir.file("empty");
    storage_test::TempDir::write(empty, "");
    // Besides bad content, the list has a file that does not exist and the directory itself, which
    // has a path but cannot be read as a file.
    for (const std::string &path : {garbage, empty, m_dir.file("missing"), m_dir.path(), std::string()})
        EXPECT_FALSE(quor::openResourceBundle(path.c_str())) << path;
    EXPECT_FALSE(quor::openResourceBundle(nullptr));
    EXPECT_EQ(quor::getSharedResourceBundleCount(), 0);
    EXPECT_FALSE(quor::openSharedResource(nullptr, nullptr, "res/img/close_icn"));
}

TEST_F(SharedResourcesTest, AnEarlierBundleAnswersWhenTheLaterOneCannotBeRead)
{
    ASSERT_TRUE(quor::openResourceBundle(bundle({BundleResource("res/img/back_icn", "kept")}).c_str()));
    // The later bundle is asked first for back_icn. Finding the name there without data has to
    // count as a miss, or the older, complete resource would be hidden.
    const std::string later = bundle({BundleResource("res/img/back_icn", "").withoutData(), BundleResource("res/img/other", "o")});
    ASSERT_TRUE(quor::openResourceBundle(later.c_str()));
    // The later bundle names the resource but holds no data for it.
    EXPECT_EQ(readAll(quor::openSharedResource(nullptr, nullptr, "res/img/back_icn")), "kept");
    // Names of data entities are not resources.
    EXPECT_FALSE(quor::openSharedResource(nullptr, nullptr, "res/img/other.data"));
    // An open bundle keeps answering when its file is cut short and removed under it.
    storage_test::TempDir::write(later, "");
    // The file is emptied before it is removed, since removing alone could leave its content
    // readable through an open handle. An answer after both steps shows that the bundle no longer
    // depends on the file.
    std::remove(later.c_str());
    EXPECT_EQ(readAll(quor::openSharedResource(nullptr, nullptr, "res/img/other")), "o");
    EXPECT_EQ(readAll(quor::openSharedResource(nullptr, nullptr, "res/img/back_icn")), "kept");
}

TEST_F(SharedResourcesTest, BundlesOpenedFromSeveralThreadsAreAllKept)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) paths.push_back(bundle({BundleResource("res/bin/b" + std::to_string(i), "x")}));
    std::vector<std::thread> threads;
    std::atomic<int> opened{0};
    for (const std::string &path : paths)
        threads.emplace_back([&opened, path] {
            // The threads just count their successes; the main thread checks the total after all
            // of them have been joined.
            if (quor::openResourceBundle(path.c_str())) ++opened;
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(opened.load(), 6);
    EXPECT_EQ(quor::getSharedResourceBundleCount(), 6);
    // The count alone would not show a bundle that was registered but lost its content, so each
    // one is also asked for the resource that it alone holds.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(readAll(quor::openHyphenationDictionary(("b" + std::to_string(i)).c_str())), "x");
}

TEST_F(SharedResourcesTest, LookupsWhileBundlesAreLoadedAndReleased)
{
    ASSERT_TRUE(quor::openResourceBundle(bundle({BundleResource("res/qsh/plus_icn", "base")}).c_str()));
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) paths.push_back(bundle({BundleResource("res/qsh/plus_icn", "layer " + std::to_string(i))}));
    std::atomic<bool> done{false};
    // Counts texts that no bundle holds. The readers may see the base, any layer, or nothing at
    // all while the bundles are released; anything else would be data mixed up or read after it
    // was freed.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!done.load()) {
                std::string text = readAll(quor::openSharedResource(nullptr, nullptr, "res/qsh/plus_icn"));
                // The first six characters are enough to accept any of the layers, since which one
                // is on top changes while the readers run.
                if (text != "base" && text.compare(0, 6, "layer ") != 0 && text != "(none)") ++wrong;
            }
        });
    }
    // The checks up to the join are EXPECT and not ASSERT: an early return would destroy threads
    // that are still running, which ends the program.
    for (const std::string &path : paths) EXPECT_TRUE(quor::openResourceBundle(path.c_str()));
    // Released while the readers are in the middle of lookups, so a stream already handed out must
    // stay readable without its bundle being registered.
    quor::releaseSharedResources();
    EXPECT_FALSE(quor::openSharedResource(nullptr, nullptr, "res/qsh/plus_icn"));
    // The shared state is set up again before the next bundle is opened, since the release above
    // took it down.
    quor::initSharedResources();
    // The last path is the one made with i = 3, and it is now the sole bundle, which is why the
    // final lookup gives "layer 3" and not the base.
    EXPECT_TRUE(quor::openResourceBundle(paths.back().c_str()));
    // The readers loop until this is set, so it has to come before the joins or they would wait
    // forever.
    done.store(true);
    for (std::thread &t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(readAll(quor::openSharedResource(nullptr, nullptr, "res/qsh/plus_icn")), "layer 3");
}

TEST(MimeCodes, KnownTextsHaveTheirCodes)
{
    EXPECT_EQ(quor::mimeCode("image/png"), quor::kMimePng);
    EXPECT_EQ(quor::mimeCode("image/jpeg"), quor::kMimeJpeg);
    EXPECT_EQ(quor::mimeCode("application/pdf"), quor::kMimePdf);
    // Standard mime texts are matched exactly, letter case included, unlike the two resource kinds
    // below.
    EXPECT_EQ(quor::mimeCode("IMAGE/PNG"), quor::kMimeUnknown);
    // The bundles' own kinds in any case.
    EXPECT_EQ(quor::mimeCode("res/img"), quor::kMimeResourceImage);
    EXPECT_EQ(quor::mimeCode("RES/Img"), quor::kMimeResourceImage);
    EXPECT_EQ(quor::mimeCode("Res/QSH"), quor::kMimeResourceQsh);
    // Ignoring case does not mean trimming: one trailing space makes the text unknown.
    EXPECT_EQ(quor::mimeCode("res/qsh "), quor::kMimeUnknown);
    EXPECT_EQ(quor::mimeCode(""), quor::kMimeUnknown);
    EXPECT_EQ(quor::mimeCode(nullptr), quor::kMimeUnknown);
}

// A book opened from a bundle, its resources looked up by name.
class BookTest : public SharedResourcesTest {
protected:
    // The asserts here return from this helper alone, so after a failure the calling test goes on
    // with an empty book or content.
    void openBook(const std::vector<BundleResource> &resources)
    {
        std::string path = bundle(resources);
        ASSERT_EQ(quorsdk::BookFactory::openTextBook(path.c_str(), book), 0);
        ASSERT_EQ(book->getBookContent(content), 0);
    }
    // Symbol numbers belong to one book's table, so an id from here must not be used with another
    // book.
    quorsdk::SymbolID id(const char *name) { return book->getSymbolTable()->findSymbol(name, -1); }
    // A failed query is reported with the resource's name and gives a null pointer; the test goes
    // on, so callers check the result.
    SharedPtr<quorsdk::IResource> resource(const char *name)
    {
        SharedPtr<quorsdk::IResource> out;
        EXPECT_EQ(content->getResource(out, id(name)), 0) << name;
        return out;
    }
    // The content was obtained from the book, so it is released first, and both are gone before
    // the base fixture takes its services down.
    void TearDown() override
    {
        content.reset();
        book.reset();
        SharedResourcesTest::TearDown();
    }

    SharedPtr<quorsdk::IDigitalBook> book;
    SharedPtr<quorsdk::IBookContent> content;
};

TEST_F(BookTest, ResourceQueriesReadTheResourcesProperties)
{
    // The three resources cover the cases asked for below: one with a thumbnail and a format, one
    // with neither, and one with a format but no thumbnail.
    openBook({BundleResource("pic", "x", quorsdk::kSym_png).withThumbnail("pic_thumb"), BundleResource("pic_thumb", "t"), BundleResource("doc", "d", quorsdk::kSym_pdf)});
    EXPECT_EQ(quor::getThumbnailId(book.get(), id("pic")), id("pic_thumb"));
    EXPECT_EQ(quor::getThumbnailId(book.get(), id("doc")), 0u);
    EXPECT_EQ(quor::getResourceFormat(book.get(), id("pic")), quorsdk::kSym_png);
    EXPECT_EQ(quor::getResourceFormat(book.get(), id("doc")), quorsdk::kSym_pdf);
    EXPECT_EQ(quor::getResourceFormat(book.get(), id("pic_thumb")), quorsdk::kSym_null);
    // Unknown resources: no thumbnail, format null, no size.
    float width = -1, height = -1;
    // Symbol 0, a number the book has no resource for, and the name of a data entity, which exists
    // in the book but is not a resource.
    for (quorsdk::SymbolID unknown : {quorsdk::SymbolID(0), quorsdk::SymbolID(99999), id("pic.data")}) {
        EXPECT_EQ(quor::getThumbnailId(book.get(), unknown), 0u);
        EXPECT_EQ(quor::getResourceFormat(book.get(), unknown), quorsdk::kSym_null);
        EXPECT_FALSE(quor::getResourceSize(book.get(), unknown, width, height));
    }
    EXPECT_EQ(quor::getResourceFormat(nullptr, id("pic")), quorsdk::kSym_null);
    // Still the starting value, so the failed size queries wrote nothing.
    EXPECT_EQ(width, -1);
    // A known resource succeeds even when its size is 0 by 0. Callers must tell "unknown" from "no
    // size" by the return value and not by the numbers.
    EXPECT_TRUE(quor::getResourceSize(book.get(), id("pic"), width, height));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

// A proxy that never loads an image. The tests look at the quality it was made with and at the
// resource id and changed mark of its base class.
class TestProxy : public quor::AbstractImageProxy {
public:
    TestProxy(quorsdk::SymbolID id, int32_t quality) : AbstractImageProxy(id), quality(quality) {}
    std::shared_ptr<quor::__AbstractImage> getImage() override { return nullptr; }
    int32_t getStatus() override { return 1002; }
    std::shared_ptr<quor::__AbstractImage> fetchImage(quor::Preloader::AsyncLoader *, bool) override
    {
        return nullptr;
    }
    bool requestLoad(quor::Preloader::AsyncLoader *, int32_t, bool) override { return false; }
    float getCacheKey() override { return 0; }
    bool getMemoryUsage(uint64_t *, uint64_t *) override { return false; }
    void releaseMemory() override {}
    int32_t quality;
};

// An image whose load state and quality are set by the test, and which counts the calls made to
// lower its quality or release its resources instead of doing either.
class TestVariableImage : public quor::VariableQualityImage {
public:
    TestVariableImage(std::shared_ptr<quor::AbstractImageProxy> proxy, bool low) : proxy(std::move(proxy)), low(low) {}
    bool isLoaded() const override { return loaded; }
    int32_t getQuality() const override { return quality; }
    void lowerQuality() override { ++lowered; }
    void releaseResources() override { ++released; }
    // Held strongly, so a proxy stays alive, and findable under its key in the cache, for as long
    // as the image made over it.
    std::shared_ptr<quor::AbstractImageProxy> proxy;
    bool low;
    bool loaded = false;
    int32_t quality = 0;
    int lowered = 0;
    int released = 0;
};

class ImageLookupTest : public BookTest {
protected:
    void SetUp() override
    {
        BookTest::SetUp();
        openBook({BundleResource("pic", "x", quorsdk::kSym_png).withThumbnail("pic_thumb"),
                  BundleResource("pic_thumb", "t"),
                  BundleResource("plain", "p", quorsdk::kSym_png),
                  BundleResource("gone", "", quorsdk::kSym_png).withoutData()});
        // The cache is given the book as a plain pointer and does not share ownership, so TearDown
        // drops the cache before the book.
        cache.reset(new quor::ImageCache(book.get()));
        // Stands in for the proxy factory and counts what it makes. A lookup answered from the
        // cache does not come here, so the count tells a reused proxy from a new one.
        ON_CALL(fakes.resources, createImageProxy(_, _, _, _))
            .WillByDefault([this](quorsdk::IDigitalBook *from, quorsdk::SymbolID proxyId, int32_t quality,
                                  const quor::ImageRequest &) {
                EXPECT_EQ(from, book.get());
                ++made;
                return std::make_shared<TestProxy>(proxyId, quality);
            });
        ON_CALL(fakes.resources, createVariableQualityImage(_, _))
            .WillByDefault([](const std::shared_ptr<quor::AbstractImageProxy> &proxy, bool low) {
                return std::make_shared<TestVariableImage>(proxy, low);
            });
    }
    void TearDown() override
    {
        cache.reset();
        BookTest::TearDown();
    }
    // The test chooses the key itself, apart from the resource, so it can ask for one resource
    // under two keys.
    quor::ImageLookup lookup(const char *name, uint64_t key, bool full = false)
    {
        quor::ImageLookup l;
        l.resource = id(name);
        l.key = key;
        l.fullResource = full;
        return l;
    }
    std::unique_ptr<quor::ImageCache> cache;
    int made = 0;
};

using ::testing::_;

TEST_F(ImageLookupTest, OneKeyGivesOneProxyWhileItIsHeld)
{
    std::shared_ptr<quor::AbstractImageProxy> first = quor::getImage(cache.get(), lookup("plain", 5));
    ASSERT_TRUE(first);
    // The same key while the first proxy is held gives the same pointer, and the factory count
    // stays at 1.
    EXPECT_EQ(quor::getImage(cache.get(), lookup("plain", 5)), first);
    EXPECT_EQ(made, 1);
    // Another key is another proxy, even for the same resource.
    std::shared_ptr<quor::AbstractImageProxy> other = quor::getImage(cache.get(), lookup("plain", 6));
    EXPECT_NE(other, first);
    EXPECT_EQ(made, 2);
    // Once nobody holds it, the key makes a new one.
    const quor::AbstractImageProxy *old = first.get();
    // This was the last holder of the proxy for key 5. The cache does not keep proxies alive, so
    // the next lookup has to make one, the third in all.
    first.reset();
    std::shared_ptr<quor::AbstractImageProxy> again = quor::getImage(cache.get(), lookup("plain", 5));
    ASSERT_TRUE(again);
    EXPECT_EQ(made, 3);
    (void)old;
    // Keys 5 and 6: the new proxy took the place of the dead one under key 5 and did not add a
    // third entry.
    EXPECT_EQ(cache->images.size(), 2u);
}

TEST_F(ImageLookupTest, AThumbnailIsDecodedUnlessTheFullImageIsAsked)
{
    const struct {
        const char *name;
        bool full;
        const char *decoded;
        int32_t quality;
    } cases[] = {{"pic", false, "pic_thumb", 0}, {"pic", true, "pic", 1}, {"plain", false, "plain", 1},
                 {"plain", true, "plain", 1}};
    // Each case gets a fresh key, so a proxy made for one case cannot answer the next. Both "pic"
    // cases would otherwise compete for one entry, although they decode different resources.
    uint64_t key = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.full ? " full" : ""));
        std::shared_ptr<quor::AbstractImageProxy> proxy = quor::getImage(cache.get(), lookup(c.name, key++, c.full));
        ASSERT_TRUE(proxy);
        // The proxy carries the id of what will be decoded, not of what was asked: "pic" gives
        // pic_thumb at quality 0 unless the full image is wanted, while "plain" has no thumbnail
        // and gives itself at quality 1.
        EXPECT_EQ(proxy->getResourceId(), id(c.decoded));
        EXPECT_EQ(static_cast<TestProxy &>(*proxy).quality, c.quality);
    }
}

TEST_F(ImageLookupTest, WithoutACacheOrAProxyNothingIsKept)
{
    EXPECT_FALSE(quor::getImage(nullptr, lookup("plain", 1)));
    EXPECT_FALSE(quor::getVariableQualityImage(nullptr, lookup("plain", 1)));
    // This expectation takes over from the fixture's factory, so the cache exists but no proxy can
    // be made.
    EXPECT_CALL(fakes.resources, createImageProxy(_, _, _, _)).WillRepeatedly(::testing::Return(nullptr));
    EXPECT_FALSE(quor::getImage(cache.get(), lookup("plain", 1)));
    EXPECT_FALSE(quor::getVariableQualityImage(cache.get(), lookup("plain", 1)));
    // A lookup that failed must not leave an entry behind under its key in any of the three
    // collections.
    EXPECT_TRUE(cache->images.empty());
    EXPECT_TRUE(cache->variableImages.empty());
    EXPECT_TRUE(cache->entries.empty());
    // Functions over no cache do nothing.
    quor::invalidateChangedResources(nullptr, {});
    quor::releaseAllVariableImages(nullptr);
    quor::dropHighQuality(nullptr);
}

TEST_F(ImageLookupTest, AnUndecidedLowQualitySwitchIsStoredAsOff)
{
    // A new cache has not decided yet whether low quality may be used; the first variable quality
    // lookup settles it.
    EXPECT_EQ(cache->lowQuality, quor::ImageCache::kLowQualityUndecided);
    quor::ImageLookup asked = lookup("plain", 1);
    asked.lowQuality = true;
    // The lookup asks for low quality, yet the undecided switch becomes off and wins, so the image
    // is made with low set to false.
    std::shared_ptr<quor::VariableQualityImage> image = quor::getVariableQualityImage(cache.get(), asked);
    ASSERT_TRUE(image);
    EXPECT_EQ(cache->lowQuality, quor::ImageCache::kLowQualityOff);
    EXPECT_FALSE(static_cast<TestVariableImage &>(*image).low);
    EXPECT_EQ(quor::getVariableQualityImage(cache.get(), asked), image);

    // Switched on, low quality is allowed only when the look-up asks for it.
    cache->lowQuality = quor::ImageCache::kLowQualityOn;
    // A new key is needed here: key 1 still has a live image made while the switch was off, and
    // that one would be returned unchanged.
    asked.key = 2;
    std::shared_ptr<quor::VariableQualityImage> low = quor::getVariableQualityImage(cache.get(), asked);
    EXPECT_TRUE(static_cast<TestVariableImage &>(*low).low);
    quor::ImageLookup plain = lookup("plain", 3);
    std::shared_ptr<quor::VariableQualityImage> full = quor::getVariableQualityImage(cache.get(), plain);
    EXPECT_FALSE(static_cast<TestVariableImage &>(*full).low);
    EXPECT_EQ(cache->lowQuality, quor::ImageCache::kLowQualityOn);

    // The image is made over the proxy the image map holds for the key.
    EXPECT_EQ(static_cast<TestVariableImage &>(*full).proxy, quor::getImage(cache.get(), plain));
    // With the last holder gone, key 1 has a dead entry in the map. The lookup has to replace it
    // and not hand out the empty pointer.
    image.reset();
    asked.key = 1;
    EXPECT_NE(quor::getVariableQualityImage(cache.get(), asked), nullptr);
}

TEST_F(ImageLookupTest, ReleasesAndQualityDropsReachOnlyLiveImages)
{
    // Keeping the images in these variables matters, as the cache drops what nobody holds. The
    // casts are valid because the fixture's factory makes this type.
    auto first = std::static_pointer_cast<TestVariableImage>(quor::getVariableQualityImage(cache.get(), lookup("plain", 1)));
    auto second = std::static_pointer_cast<TestVariableImage>(quor::getVariableQualityImage(cache.get(), lookup("pic", 2)));
    auto third = std::static_pointer_cast<TestVariableImage>(quor::getVariableQualityImage(cache.get(), lookup("pic", 3)));
    first->loaded = true;
    first->quality = 1;
    second->loaded = true;  // loaded at reduced quality
    third->quality = 1;     // not loaded
    // An image must be both loaded and at quality 1 to be lowered. The second fails on quality and
    // the third on loading, so the first alone gets the call.
    quor::dropHighQuality(cache.get());
    EXPECT_EQ(first->lowered, 1);
    EXPECT_EQ(second->lowered, 0);
    EXPECT_EQ(third->lowered, 0);
    // The third image dies here but its map entry stays until a pass over the map finds it dead,
    // so the release below takes the size from 3 to 2.
    third.reset();
    quor::releaseAllVariableImages(cache.get());
    EXPECT_EQ(first->released, 1);
    EXPECT_EQ(second->released, 1);
    EXPECT_EQ(cache->variableImages.size(), 2u);  // the dead entry was dropped
}

TEST_F(ImageLookupTest, ChangedResourcesMarkTheirProxies)
{
    std::shared_ptr<quor::AbstractImageProxy> plain = quor::getImage(cache.get(), lookup("plain", 1));
    std::shared_ptr<quor::AbstractImageProxy> thumb = quor::getImage(cache.get(), lookup("pic", 2));
    // A proxy can be made for a resource without data; the lack shows later, when something tries
    // to read it.
    std::shared_ptr<quor::AbstractImageProxy> gone = quor::getImage(cache.get(), lookup("gone", 3));
    auto stranger = std::make_shared<TestProxy>(99999, 1);
    // Put into the list directly, since its id belongs to no resource of the book.
    cache->entries.push_back(stranger);

    quor::invalidateChangedResources(cache.get(), {id("plain"), 99999});
    // Reads the mark and clears it, so that the check after the second pass shows what that pass
    // did and not what was left over from this one.
    EXPECT_TRUE(plain->takeChanged());
    EXPECT_FALSE(thumb->isChanged());
    EXPECT_FALSE(gone->isChanged());
    EXPECT_FALSE(stranger->isChanged());  // the book does not know it

    // Without a change set, the proxies whose data cannot be read any more.
    quor::invalidateChangedResources(cache.get(), {});
    EXPECT_FALSE(plain->isChanged());
    EXPECT_FALSE(thumb->isChanged());
    EXPECT_TRUE(gone->isChanged());
    EXPECT_FALSE(stranger->isChanged());
}

TEST_F(ImageLookupTest, ConcurrentLookupsOfOneKeyShareOneProxy)
{
    std::vector<std::shared_ptr<quor::AbstractImageProxy>> got(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t)
        threads.emplace_back([&, t] {
            // Each thread writes its own slot, so the vector needs no lock. A slot keeps its old
            // proxy until the new lookup has returned, so once made the proxy never dies between
            // rounds, even if the threads happen to run one after another.
            for (int i = 0; i < 50; ++i) got[t] = quor::getImage(cache.get(), lookup("plain", 7));
        });
    for (std::thread &t : threads) t.join();
    for (const auto &p : got) EXPECT_EQ(p, got[0]);
    EXPECT_EQ(made, 1);
}

// PDF pages: a fake document whose pages render into images that keep, as the back-end's
// do, what the document face is made over but not the face itself.
class FakePdf : public quor::PdfDocument, public std::enable_shared_from_this<FakePdf> {
public:
    class Page : public quor::PdfPage {
    public:
        // A page shares ownership of its document, so rendering cannot outlive the list and the
        // lock that it uses.
        Page(std::shared_ptr<FakePdf> document, int32_t index) : document(std::move(document)), index(index) {}
        std::shared_ptr<quor::__AbstractImage> render(int32_t, int32_t, float, const quor::Rectangle &) override
        {
            // Pages of one document may be rendered on several threads, and they all append to the
            // same list.
            std::lock_guard<std::mutex> lock(document->lock);
            document->rendered.push_back(index);
            auto image = std::make_shared<quor::testing::SizedImage>();
            // The image keeps the inner object and not this document. When a test finds the
            // document alive along with an image, the cache must have arranged that, not the fake.
            image->setSource(1, document->inner);
            return image;
        }
        std::shared_ptr<FakePdf> document;
        int32_t index;
    };
    bool isValid() const override { return valid; }
    std::shared_ptr<quor::PdfPage> getPage(int32_t index) override
    {
        // Sharing from this works only if the document itself is owned by a shared pointer, so the
        // tests create it with make_shared. The index is not checked: the fake has a page for any
        // number.
        return std::make_shared<Page>(shared_from_this(), index);
    }
    bool valid = true;
    std::shared_ptr<int> inner = std::make_shared<int>(0);
    std::mutex lock;
    // Page indices in the order of rendering, which shows both which page was drawn and which
    // document drew it.
    std::vector<int32_t> rendered;
};

class PdfTest : public BookTest {
protected:
    void SetUp() override
    {
        BookTest::SetUp();
        // Three of the resources point into book.pdf and must share a document, although one of
        // them names no page. other.pdf is a second file, and the last resource has a location but
        // no data.
        openBook({BundleResource("page1", "%PDF-1.4", quorsdk::kSym_pdf).at("book.pdf").page(0),
                  BundleResource("page2", "%PDF-1.4", quorsdk::kSym_pdf).at("book.pdf").page(1),
                  BundleResource("nopage", "%PDF-1.4", quorsdk::kSym_pdf).at("book.pdf"),
                  BundleResource("other", "%PDF-1.4", quorsdk::kSym_pdf).at("other.pdf").page(0),
                  BundleResource("lost", "", quorsdk::kSym_pdf).at("lost.pdf").page(0).withoutData()});
        ON_CALL(fakes.graphics, openPdfDocument(_)).WillByDefault([this](const SharedPtr<quorsdk::__ISimpleIStream> &) {
            auto document = std::make_shared<FakePdf>();
            std::lock_guard<std::mutex> lock(openedLock);
            // Kept as a weak pointer, so this list does not hold documents open. Its size is the
            // number of openings so far, and expired() tells whether a document is gone.
            opened.push_back(document);
            return std::shared_ptr<quor::PdfDocument>(document);
        });
        // One test changes the log level, which is global to the program, so TearDown puts this
        // one back.
        level = quor::getLogLevel();
    }
    void TearDown() override
    {
        quor::setLogLevel(level);
        opened.clear();
        BookTest::TearDown();
    }
    // Goes through the cache as a view would, at a fixed size. The result is the caller's to hold,
    // and how long it does so decides how long the document stays open.
    std::shared_ptr<quor::__AbstractImage> page(const char *name)
    {
        SharedPtr<quorsdk::IResource> r = resource(name);
        return r ? quor::PDFMan::instance()->getImage(book.get(), *r, 100, 100, 1.0f, quor::Rectangle()) : nullptr;
    }
    // Pages of one file may be opened from several threads.
    std::mutex openedLock;
    std::vector<std::weak_ptr<FakePdf>> opened;
    int level = 0;
};

TEST_F(PdfTest, TwoResourcesOfOnePdfShareOneDocument)
{
    ASSERT_NE(quor::PDFMan::instance(), nullptr);
    std::shared_ptr<quor::__AbstractImage> first = page("page1");
    std::shared_ptr<quor::__AbstractImage> second = page("page2");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(opened.size(), 1u);
    // One document rendered both pages in the order asked; had each resource opened its own, this
    // list would hold a single index.
    EXPECT_EQ(opened[0].lock()->rendered, (std::vector<int32_t>{0, 1}));
    // Another file is another document; a resource without properties' page index gets 0.
    EXPECT_TRUE(page("other"));
    // Counts openings, not live documents: the image of the other file was already dropped at the
    // end of the line that made it.
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(page("nopage"));
    EXPECT_EQ(opened[0].lock()->rendered, (std::vector<int32_t>{0, 1, 0}));

    // While one image lives the document stays; when none does, it is opened again.
    first.reset();
    EXPECT_TRUE(page("page1"));
    // The image of page2 still keeps book.pdf open, so page1 is rendered again without a third
    // opening.
    EXPECT_EQ(opened.size(), 2u);
    second.reset();
    // The cache does not own its documents: with the last image gone this one closes, and the next
    // page needs a third opening.
    EXPECT_TRUE(opened[0].expired());
    EXPECT_TRUE(page("page2"));
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(PdfTest, TheSameLocationInAnotherBookIsAnotherDocument)
{
    // Held until the end, so the document of the first book is still live when the second book
    // asks for the same location.
    std::shared_ptr<quor::__AbstractImage> mine = page("page1");
    SharedPtr<quorsdk::IDigitalBook> other;
    std::string path = bundle({BundleResource("theirs", "%PDF-1.4", quorsdk::kSym_pdf).at("book.pdf").page(0)});
    ASSERT_EQ(quorsdk::BookFactory::openTextBook(path.c_str(), other), 0);
    SharedPtr<quorsdk::IBookContent> theirContent;
    ASSERT_EQ(other->getBookContent(theirContent), 0);
    SharedPtr<quorsdk::IResource> theirs;
    ASSERT_EQ(theirContent->getResource(theirs, other->getSymbolTable()->findSymbol("theirs", -1)), 0);
    std::shared_ptr<quor::__AbstractImage> image =
        quor::PDFMan::instance()->getImage(other.get(), *theirs, 10, 10, 1.0f, quor::Rectangle());
    ASSERT_TRUE(image && mine);
    EXPECT_EQ(opened.size(), 2u);
    // The book is part of what identifies a document. The openings came in this order, so the
    // first belongs to this book and the second to the other one.
    EXPECT_EQ(quor::PDFMan::instance()->findDocument(book.get(), "book.pdf"), opened[0].lock());
    EXPECT_EQ(quor::PDFMan::instance()->findDocument(other.get(), "book.pdf"), opened[1].lock());
    // Finding does not open: no page of other.pdf has been asked for in this test, so there is
    // nothing to return.
    EXPECT_FALSE(quor::PDFMan::instance()->findDocument(book.get(), "other.pdf"));
    // The first book's document is still the one its pages get.
    EXPECT_TRUE(page("page2"));
    EXPECT_EQ(opened.size(), 2u);
}

// What a view holds to keep its book's documents open while it lays its pages out again.
TEST_F(PdfTest, TheDocumentsOfABookAreItsLiveOnesOnly)
{
    std::shared_ptr<quor::PDFMan> cache = quor::PDFMan::instance();
    ASSERT_TRUE(cache);
    EXPECT_TRUE(cache->documentsOf(book.get()).empty());
    std::shared_ptr<quor::__AbstractImage> first = page("page1");
    std::shared_ptr<quor::__AbstractImage> second = page("page2");
    std::shared_ptr<quor::__AbstractImage> other = page("other");
    ASSERT_TRUE(first && second && other);
    ASSERT_EQ(opened.size(), 2u);
    std::vector<std::shared_ptr<quor::PdfDocument>> kept = cache->documentsOf(book.get());
    // Three images but two files, so the list has one entry for each document and not one for each
    // page.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NE(kept[0], kept[1]);
    for (const std::weak_ptr<FakePdf> &document : opened)
        EXPECT_NE(std::find(kept.begin(), kept.end(), document.lock()), kept.end());
    EXPECT_TRUE(cache->documentsOf(nullptr).empty());

    // Held, a document outlives its pages' images and serves the next page without opening again.
    std::vector<std::shared_ptr<quor::PdfDocument>> one{cache->findDocument(book.get(), "book.pdf")};
    first.reset();
    second.reset();
    other.reset();
    // This list holds both documents as strongly as an image would, so it has to be emptied too
    // before other.pdf can close.
    kept.clear();
    EXPECT_TRUE(opened[1].expired());
    // Closed documents are left out of the answer, so what remains is just the one still held
    // here.
    EXPECT_EQ(cache->documentsOf(book.get()), one);
    EXPECT_TRUE(page("page2"));
    EXPECT_EQ(opened.size(), 2u);
    // The image of page2 was not kept, so this was the last holder of book.pdf and the document
    // closes.
    one.clear();
    EXPECT_TRUE(cache->documentsOf(book.get()).empty());
}

// The loader's decode of a page resource: each resource its own page, of the one document
// its file shares, and the region asked for handed back.
TEST_F(PdfTest, AResourceImageIsTheResourcesOwnPage)
{
    quor::ImageRequest request;
    request.scale = 0.5f;
    request.width = 150;
    request.height = 200;
    quor::ImageRequest produced;
    auto load = [&](const char *name) {
        SharedPtr<quorsdk::IResource> r = resource(name);
        return r ? quor::loadResourceImage(book.get(), *r, quorsdk::kSym_pdf, &produced, request) : nullptr;
    };
    // Loaded in reverse order on purpose: the recorded indices are then 1, 0, which a loader that
    // counts pages or takes the first one would not give.
    std::shared_ptr<quor::__AbstractImage> second = load("page2");
    std::shared_ptr<quor::__AbstractImage> first = load("page1");
    ASSERT_TRUE(first && second);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].lock()->rendered, (std::vector<int32_t>{1, 0}));
    // The region that was produced is reported back to the caller, here with the same scale and
    // width as the request.
    EXPECT_EQ(produced.scale, 0.5f);
    EXPECT_EQ(produced.width, 150);
    EXPECT_FALSE(load("lost"));
    // Without the cache the page is still the resource's own, from a document of its own.
    quor::PDFMan::destroy();
    std::shared_ptr<FakePdf> alone;
    // The document is captured strongly, since without the cache nothing else is sure to keep it
    // alive until the checks below.
    EXPECT_CALL(fakes.graphics, openPdfDocument(_)).WillOnce([&](const SharedPtr<quorsdk::__ISimpleIStream> &) {
        alone = std::make_shared<FakePdf>();
        return std::shared_ptr<quor::PdfDocument>(alone);
    });
    EXPECT_TRUE(load("page2"));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->rendered, (std::vector<int32_t>{1}));
    // The two images keep the earlier document alive although the cache is gone, and its list has
    // not grown, so the last page was not drawn by it.
    EXPECT_EQ(opened[0].lock()->rendered, (std::vector<int32_t>{1, 0}));
}

TEST_F(PdfTest, FailuresGiveNoImage)
{
    EXPECT_FALSE(page("lost"));  // no data
    EXPECT_CALL(fakes.graphics, openPdfDocument(_)).WillOnce(::testing::Return(nullptr));
    EXPECT_FALSE(page("page1"));
    // The newer expectation is matched first, so this next opening gives a document that exists
    // but is not valid. It must be called once, which also shows that the failed opening before it
    // was not remembered as an answer.
    EXPECT_CALL(fakes.graphics, openPdfDocument(_)).WillOnce([this](const SharedPtr<quorsdk::__ISimpleIStream> &) {
        auto invalid = std::make_shared<FakePdf>();
        invalid->valid = false;
        opened.push_back(invalid);
        return std::shared_ptr<quor::PdfDocument>(invalid);
    });
    EXPECT_FALSE(page("page1"));
    // Without the cache there is nothing to ask.
    quor::PDFMan::destroy();
    EXPECT_EQ(quor::PDFMan::instance(), nullptr);
}

TEST_F(PdfTest, TheCacheGoesWhileOtherThreadsRenderPages)
{
    // Both resources are fetched before the threads start, so the readers need nothing from the
    // fixture but the book.
    SharedPtr<quorsdk::IResource> one = resource("page1");
    SharedPtr<quorsdk::IResource> two = resource("page2");
    std::atomic<bool> done{false};
    std::atomic<int> rendered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            while (!done.load()) {
                // The pointer may be null between destroy and create. When it is not, the local
                // copy keeps the cache alive until getImage has returned, even if it is destroyed
                // meanwhile.
                if (std::shared_ptr<quor::PDFMan> cache = quor::PDFMan::instance()) {
                    if (cache->getImage(book.get(), t % 2 ? *one : *two, 10, 10, 1.0f, quor::Rectangle())) ++rendered;
                }
            }
        });
    // Destroyed and made again until the readers have rendered a good number of pages.
    for (int round = 0; round < 1000000 && rendered.load() < 50; ++round) {
        quor::PDFMan::destroy();
        std::this_thread::yield();
        // Created last in each round, so the loop leaves a cache in place for the final check.
        quor::PDFMan::create();
        std::this_thread::yield();
    }
    done.store(true);
    for (std::thread &t : threads) t.join();
    EXPECT_GE(rendered.load(), 50);
    ASSERT_TRUE(quor::PDFMan::instance());
}

TEST_F(PdfTest, CreatingANewDocumentIsLoggedOnlyAboveLevelFour)
{
    // This variable hides the member of the same name, which still holds the level that TearDown
    // restores.
    for (int level : {4, 5}) {
        SCOPED_TRACE(level);
        quor::setLogLevel(level);
        ::testing::internal::CaptureStdout();
        std::shared_ptr<quor::__AbstractImage> image = page("page1");
        // The first image is still held, so the second page finds the open document and adds no
        // line. Both go at the end of the round, which is why level 5 opens the file again and
        // logs it.
        std::shared_ptr<quor::__AbstractImage> again = page("page2");
        std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(image);
        if (level == 4) {
            EXPECT_EQ(out, "");
        } else {
            // The line names the resource that caused the opening, not the PDF file.
            EXPECT_EQ(out, "QUOR-DEBUG:   PDFMan::getImage - Creating new doc: page1\n");
        }
    }
}

TEST_F(PdfTest, ConcurrentPagesOfOneFileKeepOneDocument)
{
    std::vector<std::shared_ptr<quor::__AbstractImage>> images(6);
    std::vector<SharedPtr<quorsdk::IResource>> resources;
    for (size_t i = 0; i < images.size(); ++i) resources.push_back(resource(i % 2 ? "page1" : "page2"));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < images.size(); ++i)
        threads.emplace_back([&, i] {
            // Each thread fills its own slot, and the images stay there after the join, so the
            // document that was kept is still open when it is checked.
            images[i] = quor::PDFMan::instance()->getImage(book.get(), *resources[i], 10, 10, 1.0f, quor::Rectangle());
        });
    for (std::thread &t : threads) t.join();
    for (const auto &image : images) ASSERT_TRUE(image);
    // Documents opened at the same moment are dropped for the one kept: one stays open.
    size_t live = 0;
    // Several documents may have been opened, depending on timing, so the test counts those still
    // live and not the openings.
    for (const auto &document : opened) live += document.expired() ? 0 : 1;
    EXPECT_EQ(live, 1u);
    EXPECT_EQ(quor::PDFMan::instance()->size(), 1u);
    std::shared_ptr<quor::PdfDocument> kept = quor::PDFMan::instance()->findDocument(book.get(), "book.pdf");
    ASSERT_TRUE(kept);
    // All six pages are in the list of the one document kept. A thread whose own document was
    // dropped must therefore render from the kept one.
    EXPECT_EQ(static_cast<FakePdf &>(*kept).rendered.size(), images.size());
}

// The real back-end: pages of one generated PDF file through the root's graphics services.
TEST_F(BookTest, PagesOfARealPdfShareItsDocumentAndRenderTheirOwnPage)
{
    // The pages have the widths 100, 200 and 300, so the width of an image tells which page it was
    // made from.
    const std::string pdf = pdftest::makePdf(pdftest::widthPages({100, 200, 300}));
    openBook({BundleResource("p1", pdf, quorsdk::kSym_pdf).at("real.pdf").page(0),
              BundleResource("p3", pdf, quorsdk::kSym_pdf).at("real.pdf").page(2),
              BundleResource("far", pdf, quorsdk::kSym_pdf).at("real.pdf").page(40),
              BundleResource("broken", "%PDF-1.4 not really", quorsdk::kSym_pdf).at("broken.pdf").page(0)});
    int opens = 0;
    // Counts the openings and passes each on to the real back-end, so sharing can be checked
    // without a fake document.
    ON_CALL(fakes.graphics, openPdfDocument(_)).WillByDefault([&opens](const SharedPtr<quorsdk::__ISimpleIStream> &stream) {
        ++opens;
        return quor::rootGraphicsServices().openPdfDocument(stream);
    });
    // The pages' pixels become images through the root as well.
    ON_CALL(fakes.graphics, createImageFromBitmap(_, _, _, _))
        .WillByDefault([](const gfx::Bitmap &bitmap, float width, float height,
                          const std::shared_ptr<quor::CSourceResource> &source) {
            return quor::rootGraphicsServices().createImageFromBitmap(bitmap, width, height, source);
        });
    auto render = [this](const char *name) {
        SharedPtr<quorsdk::IResource> r = resource(name);
        // With no size asked for and a scale of 1, the image comes out at the page's own width.
        return quor::PDFMan::instance()->getImage(book.get(), *r, 0, 0, 1.0f, quor::Rectangle());
    };
    std::shared_ptr<quor::__AbstractImage> first = render("p1");
    std::shared_ptr<quor::__AbstractImage> third = render("p3");
    std::shared_ptr<quor::__AbstractImage> past = render("far");  // past the end: the last page
    ASSERT_TRUE(first && third && past);
    // One opening for three resources, although each of them carries its own copy of the same PDF
    // data: the location decides, not the bytes.
    EXPECT_EQ(opens, 1);
    EXPECT_NEAR(first->getWidth(), 100, 1);
    EXPECT_NEAR(third->getWidth(), 300, 1);
    EXPECT_NEAR(past->getWidth(), 300, 1);
    EXPECT_FALSE(render("broken"));
    // The broken file was tried, as the count shows, but gave no image.
    EXPECT_EQ(opens, 2);
}

// The document's registry of containers waiting for resources.
class Releasing : public quor::testing::TestContainer {
public:
    using TestContainer::TestContainer;
    // Counts the calls and releases nothing, so a test can see which containers the registry
    // reached.
    void releaseResources() override { ++released; }
    int released = 0;
};

TEST(ContainerRegistryTest, AWaitingImageIsListedOnceAfterItsResourceArrives)
{
    std::set<std::string> attached;
    // The function tells the registry which container names are available. It reads the set by
    // reference, so adding a name below changes the answer without telling the registry.
    quor::ContainerRegistry registry(nullptr, [&](const std::string &name) { return attached.count(name) != 0; });
    std::unique_ptr<Releasing> image(quor::testing::TreeBuilder::add<Releasing>(nullptr, {}, 2));
    std::unique_ptr<Releasing> other(quor::testing::TreeBuilder::add<Releasing>(nullptr, {}, 2));
    registry.addWaiting(image.get(), "images.container");
    registry.addWaiting(other.get(), "more.container");
    std::vector<quor::Container *> listed;
    registry.attachAvailable(listed);
    EXPECT_TRUE(listed.empty());

    attached.insert("images.container");
    registry.attachAvailable(listed);
    EXPECT_EQ(listed, std::vector<quor::Container *>{image.get()});
    registry.attachAvailable(listed);
    // The list was not cleared after the first call, so a size of 1 means that the second call
    // added nothing.
    EXPECT_EQ(listed.size(), 1u);  // once
    EXPECT_FALSE(registry.isWaiting(image.get()));
    EXPECT_TRUE(registry.isWaiting(other.get()));

    // Dropping graphics releases every entry's resources and keeps the entries.
    registry.dropGraphics();
    EXPECT_EQ(image->released, 1);
    EXPECT_EQ(other->released, 1);
    EXPECT_EQ(registry.size(), 2u);
    // A new canvas: the available ones are listed once more.
    registry.refresh();
    listed.clear();
    registry.attachAvailable(listed);
    EXPECT_EQ(listed, std::vector<quor::Container *>{image.get()});

    // A container that goes is forgotten, waiting or not.
    registry.remove(other.get());
    registry.remove(image.get());
    // Removing null does nothing, so callers need not check first.
    registry.remove(nullptr);
    EXPECT_EQ(registry.size(), 0u);
    // The name that the removed container waited for arrives now. The registry was given plain
    // pointers, so an entry left behind could hand out a container that has been deleted.
    attached.insert("more.container");
    listed.clear();
    registry.attachAvailable(listed);
    EXPECT_TRUE(listed.empty());
}

TEST(ContainerRegistryTest, WithoutADocumentNothingBecomesAvailable)
{
    // With no document and no function of its own to ask, the registry treats each name as not
    // available.
    quor::ContainerRegistry registry(nullptr);
    std::unique_ptr<quor::Container> image(quor::testing::TreeBuilder::add(nullptr));
    registry.addWaiting(image.get(), "images.container");
    registry.addWaiting(image.get(), "images.container");  // again: one entry
    // A null container is not registered, so the size below counts just the one real entry, which
    // was added twice.
    registry.addWaiting(nullptr, "x");
    EXPECT_EQ(registry.size(), 1u);
    std::vector<quor::Container *> listed;
    registry.attachAvailable(listed);
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(registry.getDocument(), nullptr);
}

// The composition root's content services over these pieces.
TEST_F(SharedResourcesTest, TheRootOpensBundlesAndMakesTheDocumentsRegistry)
{
    quor::ContentServices &root = quor::rootContentServices();
    // The fixture has already set up the library state, so it is taken down first to see the root
    // create it.
    root.destroyLibraryState();
    EXPECT_EQ(quor::PDFMan::instance(), nullptr);
    root.createLibraryState();
    root.createLibraryState();  // made once
    ASSERT_NE(quor::PDFMan::instance(), nullptr);
    EXPECT_FALSE(root.openResourceBundle(nullptr));
    EXPECT_FALSE(root.openResourceBundle(m_dir.file("missing").c_str()));
    ASSERT_TRUE(root.openResourceBundle(bundle({BundleResource("res/bin/hyph_en", "dictionary")}).c_str()));
    EXPECT_EQ(readAll(quor::openHyphenationDictionary("hyph_en")), "dictionary");

    SharedPtr<view_test::Book> book(new view_test::Book);
    book->content->order = view_test::readingOrder({11});
    // The document asks the content services for its registry while it is built, so the fake has
    // to pass that on to the root before the document is made.
    ON_CALL(fakes.content, createContainerRegistry(_)).WillByDefault([&root](quor::Document &document) {
        return root.createContainerRegistry(document);
    });
    {
        // Closing the document deletes it.
        quor::Document *document = new quor::Document(book);
        std::shared_ptr<quor::ContainerRegistry> registry = document->getContainerRegistry();
        ASSERT_TRUE(registry);
        EXPECT_EQ(registry->getDocument(), document);
        std::unique_ptr<Releasing> image(quor::testing::TreeBuilder::add<Releasing>(nullptr, {}, 2));
        registry->addWaiting(image.get(), "images.container");
        std::vector<quor::Container *> listed;
        root.attachAvailableContainers(registry, listed);
        EXPECT_TRUE(listed.empty());  // the book has no such container
        root.dropRegistryGraphics(registry);
        EXPECT_EQ(image->released, 1);
        root.refreshContainerRegistry(registry);
        EXPECT_EQ(registry->size(), 1u);
        // Taken out before the unique pointer deletes it, since the registry holds no ownership
        // and would keep a pointer to a deleted container.
        registry->remove(image.get());
        // No registry: nothing to do.
        root.attachAvailableContainers(nullptr, listed);
        root.refreshContainerRegistry(nullptr);
        root.dropRegistryGraphics(nullptr);
        EXPECT_EQ(document->close(), 1001);
    }

    // Set after the bundle above was opened, so it counts just the clearing caused by taking the
    // library state down, when the icons of the bundles go as well.
    EXPECT_CALL(fakes.graphics, clearIconCache()).Times(1);
    root.destroyLibraryState();
    EXPECT_EQ(quor::getSharedResourceBundleCount(), 0);
    EXPECT_FALSE(quor::openHyphenationDictionary("hyph_en"));
    EXPECT_EQ(quor::PDFMan::instance(), nullptr);
}

}  // namespace
