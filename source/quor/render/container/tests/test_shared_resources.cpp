#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BookFactory.h"
#include "ContainerBuilder.h"
#include "PropertyList.h"
#include "SimpleIStream.h"
#include "render/container/SharedResources.h"
#include "services/testing/FakeServices.h"

namespace {

using container_test::Bytes;
using container_test::ContainerBuilder;
using container_test::ionString;
using container_test::ionStruct;
using container_test::ionSymbol;
using quorsdk::SharedPtr;

// A resource of a bundle: its name, its data and its format and mime (null: left out).
struct BundleResource {
    std::string name;
    std::string data;
    SID format = 0;
    const char *mime = nullptr;
};

// A binary container holding the resources: each an external_resource entity named by its
// symbol, its data a raw media entity under the location's symbol.
Bytes bundleBytes(const std::vector<BundleResource> &resources)
{
    ContainerBuilder b;
    std::vector<std::string> names;
    for (const BundleResource &r : resources) {
        names.push_back(r.name);
        names.push_back(r.name + ".data");
    }
    b.docSymbols = container_test::documentSymbols(609, names);
    SID next = 610;
    for (const BundleResource &r : resources) {
        SID name = next++;
        SID location = next++;
        b.entity(name, quorsdk::kSym_external_resource,
                 container_test::ionDocument(ionStruct({{quorsdk::kSym_resource_name, ionSymbol(name)},
                                                        {quorsdk::kSym_location, ionString(r.name + ".data")},
                                                        {quorsdk::kSym_format, r.format ? ionSymbol(r.format) : nullptr},
                                                        {quorsdk::kSym_mime, r.mime ? ionString(r.mime) : nullptr}})));
        b.entity(location, quorsdk::kSym_bcRawMedia, r.data);
    }
    return b.build();
}

std::string readAll(const SharedPtr<quorsdk::__ISimpleIStream> &stream)
{
    return stream ? container_test::readAll(stream.get()) : std::string("(none)");
}

class SharedResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        quor::initSharedResources();
    }
    void TearDown() override
    {
        quor::releaseSharedResources();
        quorsdk::BookFactory::terminate();
    }
    std::string bundle(const std::vector<BundleResource> &resources)
    {
        Bytes bytes = bundleBytes(resources);
        return ContainerBuilder::write(m_dir, "bundle" + std::to_string(m_files++), bytes);
    }

    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    storage_test::TempDir m_dir;
    int m_files = 0;
};

TEST_F(SharedResourcesTest, ANameInTwoBundlesComesFromTheOneLoadedLast)
{
    EXPECT_CALL(fakes.graphics, emptyIconCache()).Times(2);
    ASSERT_TRUE(quor::openResourceBundle(bundle({{"res/img/close_icn", "first", quorsdk::kSym_png, "image/png"},
                                                 {"res/bin/hyph_en", "patterns"}}).c_str()));
    ASSERT_TRUE(quor::openResourceBundle(
        bundle({{"res/img/close_icn", "second", quorsdk::kSym_jpg, "image/jpeg"}}).c_str()));
    EXPECT_EQ(quor::getSharedResourceBundleCount(), 2);

    quorsdk::SymbolID format = 0;
    SharedPtr<quorsdk::__PropertyList> properties;
    int32_t mime = -1;
    SharedPtr<quorsdk::__ISimpleIStream> stream =
        quor::openSharedResource(&format, &properties, "res/img/close_icn", &mime);
    EXPECT_EQ(readAll(stream), "second");
    EXPECT_EQ(format, quorsdk::kSym_jpg);
    EXPECT_EQ(mime, quor::kMimeJpeg);
    ASSERT_TRUE(properties);

    // Only the first bundle has this one; it has no format or mime.
    format = 0;
    mime = -1;
    EXPECT_EQ(readAll(quor::openSharedResource(&format, nullptr, "res/bin/hyph_en", &mime)), "patterns");
    EXPECT_EQ(format, quorsdk::kSym_null);
    EXPECT_EQ(mime, quor::kMimeUnknown);
    EXPECT_EQ(readAll(quor::openHyphenationDictionary("hyph_en")), "patterns");

    // Names no bundle has give nothing, and leave the outs alone.
    format = 7;
    for (const char *name : {"res/img/missing", "", "res/img/close_icn.data.x"})
        EXPECT_FALSE(quor::openSharedResource(&format, nullptr, name)) << name;
    EXPECT_FALSE(quor::openSharedResource(&format, nullptr, nullptr));
    EXPECT_FALSE(quor::openHyphenationDictionary("hyph_xx"));
    EXPECT_FALSE(quor::openHyphenationDictionary(nullptr));
    EXPECT_EQ(format, 7u);
}

TEST_F(SharedResourcesTest, BundlesThatCannotBeOpenedAreNotAdded)
{
    EXPECT_CALL(fakes.graphics, emptyIconCache()).Times(0);
    const std::string garbage = m_dir.file("garbage");
    storage_test::TempDir::write(garbage, "CONT\x02\x00 not really a container");
    const std::string empty = m_dir.file("empty");
    storage_test::TempDir::write(empty, "");
    for (const std::string &path : {garbage, empty, m_dir.file("missing"), m_dir.path(), std::string()})
        EXPECT_FALSE(quor::openResourceBundle(path.c_str())) << path;
    EXPECT_FALSE(quor::openResourceBundle(nullptr));
    EXPECT_EQ(quor::getSharedResourceBundleCount(), 0);
    EXPECT_FALSE(quor::openSharedResource(nullptr, nullptr, "res/img/close_icn"));
}

TEST_F(SharedResourcesTest, LookupsWhileBundlesAreLoadedAndReleased)
{
    ASSERT_TRUE(quor::openResourceBundle(bundle({{"res/qsh/plus_icn", "base"}}).c_str()));
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) paths.push_back(bundle({{"res/qsh/plus_icn", "layer " + std::to_string(i)}}));
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!done.load()) {
                std::string text = readAll(quor::openSharedResource(nullptr, nullptr, "res/qsh/plus_icn"));
                if (text != "base" && text.compare(0, 6, "layer ") != 0 && text != "(none)") ++wrong;
            }
        });
    }
    for (const std::string &path : paths) EXPECT_TRUE(quor::openResourceBundle(path.c_str()));
    quor::releaseSharedResources();
    EXPECT_FALSE(quor::openSharedResource(nullptr, nullptr, "res/qsh/plus_icn"));
    quor::initSharedResources();
    EXPECT_TRUE(quor::openResourceBundle(paths.back().c_str()));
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
    EXPECT_EQ(quor::mimeCode("IMAGE/PNG"), quor::kMimeUnknown);
    EXPECT_EQ(quor::mimeCode(""), quor::kMimeUnknown);
    EXPECT_EQ(quor::mimeCode(nullptr), quor::kMimeUnknown);
}

}  // namespace
