/*
 * Checks how a book's external resources are found by name and turned into streams, images and
 * on-screen plug-ins. The fixture writes real files and a text book into a temporary directory,
 * opens the book and sets one provider over it. A name leads to a resource, and the format and
 * mime type of that resource decide what can be made from it. The plug-in tests first install a
 * folder of recording plug-ins, whose journals show the calls the provider made and in which
 * order. The stream adapter is tested apart from the book, over a stream held in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>

#include <boost/make_shared.hpp>

#include <Vesk/Core/Exception.h>
#include <Vesk/Feature/Image.h>

#include "BookFactory.h"
#include "IDigitalBook.h"
#include "RecordingPlugins.h"
#include "SymbolTable.h"
#include "ResourceProviderQuor.h"
#include "ResourceStreamAdapter.h"
#include "TestTempDir.h"

using Vesk::Plugin::ResourceProviderQuor;
using Vesk::Plugin::ResourceStreamQuor;
namespace Format = Vesk::Plugin::ResourceFormatQuor;

namespace {

// A 2x1 RGBA image.
const char kPng[] = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08"
                    "\x06\x00\x00\x00\xf4\x22\x7f\x8a\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x42"
                    "\x0d\x00\x0f\x7a\x03\x7e\x77\xe9\x7f\x97\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

// Each entry covers one case. The img entry also has a search path, the mime type of page
// disagrees with its format, link and web are manifests that describe a plug-in, missing names a
// file that is never written, and bare has neither location nor format.
const char kBook[] =
    "ZunaroDigitalBook\n"
    "resource_path::{entries:[{resource_name:img, search_path:\"res/a.png\"}]}\n"
    "external_resource::{resource_name:img, location:\"a.png\", format:png, search_path:\"res/a.png\"}\n"
    "external_resource::{resource_name:page, location:\"page.html\", format:png, mime:\"plugin/ulx-html-article\"}\n"
    "external_resource::{resource_name:bitmap, location:\"b.bmp\", format:bmp}\n"
    "external_resource::{resource_name:link, location:\"link.ion\", format:pobject}\n"
    "external_resource::{resource_name:web, location:\"web.ion\", format:pobject}\n"
    "external_resource::{resource_name:missing, location:\"nowhere.ion\", format:pobject}\n"
    "external_resource::{resource_name:bare}\n";

class ResourceProviderTest : public testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        // The explicit length keeps the zero bytes inside the image, where a plain C string would
        // end after the first 8 bytes. The 1 taken off is the literal's closing zero.
        ASSERT_TRUE(folimor_test::TempDir::write(m_dir.file("a.png"), std::string(kPng, sizeof kPng - 1)));
        ASSERT_TRUE(folimor_test::TempDir::write(m_dir.file("page.html"), "<p>page</p>"));
        ASSERT_TRUE(folimor_test::TempDir::write(m_dir.file("b.bmp"), "BM"));
        ASSERT_TRUE(folimor_test::TempDir::write(m_dir.file("link.ion"), "button::{id:\"b1\"}"));
        ASSERT_TRUE(folimor_test::TempDir::write(m_dir.file("web.ion"), "webview::{facets:{uri:page}}"));
        std::string path = m_dir.file("book.ion");
        ASSERT_TRUE(folimor_test::TempDir::write(path, kBook));
        ASSERT_EQ(quorsdk::BookFactory::openTextBook(path.c_str(), m_book), 0);
        // The provider gets a bare pointer to the book, so the book has to outlive it. TearDown
        // keeps that order and ends the factory last.
        m_provider.reset(new ResourceProviderQuor(m_book.get()));
    }
    void TearDown() override
    {
        m_provider.reset();
        m_book.reset();
        quorsdk::BookFactory::terminate();
    }
    quorsdk::SymbolID symbol(const char *name) { return m_book->getSymbolTable()->findSymbol(name, -1); }
    // Gives the symbol of the resource that a name leads to, or 0 when there is none. The naming
    // test therefore makes sure first that the symbol of img is not 0.
    quorsdk::SymbolID idOf(const std::string &name)
    {
        quorsdk::SharedPtr<quorsdk::IResource> resource = m_provider->getResource(name);
        if (!resource) return 0;
        quorsdk::SymbolID id = 0;
        resource->getResourceName(id);
        return id;
    }

    folimor_test::TempDir m_dir{"folimor-adapter-resources"};
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    std::unique_ptr<ResourceProviderQuor> m_provider;
};

TEST_F(ResourceProviderTest, NamesResolveByNumberSymbolPathOrUlxUri)
{
    ResourceProviderQuor withoutBook(nullptr);
    EXPECT_TRUE(withoutBook.isValidResourceName("42"));  // a number needs no book
    EXPECT_TRUE(withoutBook.isValidResourceName(" -7"));
    // Blanks and a sign may stand before the digits, but nothing may follow them, not even a
    // blank.
    EXPECT_FALSE(withoutBook.isValidResourceName("42x"));
    EXPECT_FALSE(withoutBook.isValidResourceName("42 "));
    // A valid name promises no resource: 42 passes the check above, yet without a book there is
    // nothing to look it up in.
    EXPECT_FALSE(withoutBook.getResource("42"));

    const quorsdk::SymbolID img = symbol("img");
    ASSERT_NE(img, 0);
    // The last spelling shows that both the scheme and the path behind it match without regard to
    // case.
    for (const char *name : {"img", "res/a.png", "ulx://res/a.png", "ULX://res/a.png", "Ulx://RES/A.PNG"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(m_provider->isValidResourceName(name));
        EXPECT_EQ(idOf(name), img);
    }
    // The symbol's number written in decimal is a name as well.
    EXPECT_EQ(idOf(std::to_string(img)), img);
    // A foreign scheme, a path that the book does not list, digits with a tail and an empty name
    // all give a null resource and no exception.
    for (const char *name : {"http://res/a.png", "ulx://elsewhere/a.png", "42x", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(m_provider->getResource(name));
    }
}

TEST_F(ResourceProviderTest, UrisAndResourceIds)
{
    // Each id is turned into a URI and back, and must come out unchanged. An empty id gives a null
    // pointer, not a bare scheme.
    struct Case {
        std::string id;
        const char *uri;  // null: none
    };
    for (const Case &c : {Case{"a/b/c", "ulx://a/b/c"}, Case{"cover", "ulx://cover"}, Case{"res/img/cover.jpg", "ulx://res/img/cover.jpg"},
                          Case{"", nullptr}}) {
        SCOPED_TRACE(c.id);
        boost::shared_ptr<std::string> uri = ResourceProviderQuor::createUriFromResourceId(c.id);
        if (!c.uri) {
            EXPECT_FALSE(uri);
            // There is no string to read or to convert back in this case.
            continue;
        }
        ASSERT_TRUE(uri);
        EXPECT_EQ(*uri, c.uri);
        boost::shared_ptr<std::string> back = ResourceProviderQuor::createResourceIdFromUri(*uri);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c.id);
    }
    // The way back needs the ulx scheme; another scheme or none at all gives null.
    EXPECT_FALSE(ResourceProviderQuor::createResourceIdFromUri("http://a/b"));
    EXPECT_FALSE(ResourceProviderQuor::createResourceIdFromUri("a/b"));
}

TEST_F(ResourceProviderTest, FormatsAndPaths)
{
    struct Case {
        const char *name;
        Format::eResourceFormatQuor format;
        const char *path;  // null: none
    };
    // The path of img is its search path, res/a.png, and not its location, a.png. For bitmap the
    // format is not served, yet the path is still given. For unknown a null resource goes into
    // getResourceFormat, which must answer None.
    for (const Case &c : {Case{"img", Format::eResourceFormatImage, "res/a.png"},
                          Case{"page", Format::eResourceFormatHtml, "page.html"},  // mime beats format png
                          Case{"bitmap", Format::eResourceFormatNone, "b.bmp"},
                          Case{"link", Format::eResourceFormatManifest, "link.ion"},
                          Case{"bare", Format::eResourceFormatNone, nullptr},
                          Case{"unknown", Format::eResourceFormatNone, nullptr}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_provider->getResourceFormat(m_provider->getResource(c.name)), c.format);
        boost::shared_ptr<std::string> path = m_provider->createResourcePathForResource(c.name);
        // Null is replaced by a fixed text on both sides, so one comparison covers a path as well
        // as its absence.
        EXPECT_EQ(path ? *path : std::string("(none)"), c.path ? c.path : "(none)");
    }
}

TEST_F(ResourceProviderTest, StreamsAndImages)
{
    std::unique_ptr<Vesk::Types::ResourceStream> stream(m_provider->createResourceStream("page"));
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->isOpen());
    // The length of "<p>page</p>": 3 + 4 + 4 bytes.
    EXPECT_EQ(stream->getSize(), 11);
    char text[32] = {};
    EXPECT_EQ(stream->read(text, 4), 4);
    EXPECT_EQ(stream->tell(), 4);
    // A negative count reads nothing; taken as an unsigned size it would be enormous.
    EXPECT_EQ(stream->read(text, -1), 0);
    // Back to the start, so that the large read below can return all 11 bytes.
    EXPECT_TRUE(stream->seek(0));
    {
        // A count of 2^32 is not cut to 0 bits. The buffer really has that size: the kernel
        // refuses a read whose range runs past the end of the address space, as one from a
        // small buffer near the top of the stack would.
        const size_t bytes = (size_t(1) << 32) + 16;
        // Only address space is taken: MAP_NORESERVE sets no swap aside, and memory is used just
        // for the pages that the 11 bytes touch.
        void *big = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(big, MAP_FAILED);
        EXPECT_EQ(stream->read(big, int64_t(1) << 32), 11);
        EXPECT_EQ(std::string(static_cast<const char *>(big), 11), "<p>page</p>");
        munmap(big, bytes);
    }
    // Three different failures give the same null: no location, a location without a file, and no
    // such resource.
    EXPECT_FALSE(m_provider->createResourceStream("bare"));
    EXPECT_FALSE(m_provider->createResourceStream("missing"));
    EXPECT_FALSE(m_provider->createResourceStream("unknown"));

    Vesk::Feature::ImageContainer *image = m_provider->getImage("ulx://res/a.png", 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 2u);
    EXPECT_EQ(image->getHeight(), 1u);
    m_provider->releaseImage(image);
    // Null is accepted and needs no check by the caller.
    m_provider->releaseImage(nullptr);
    EXPECT_EQ(m_provider->getImage("page", 0), nullptr);  // not an image
    for (const char *name : {"unknown", "missing"}) {
        try {
            m_provider->getImage(name, 0);
            // Reached only when getImage returns, so a missing exception fails the test where it
            // would otherwise go unnoticed.
            ADD_FAILURE() << name << " gave no exception";
        } catch (const Vesk::Core::InvalidArgument &e) {
            EXPECT_STREQ(e.what(), "Exception");
        }
    }
}

// A framework stream that hands out a fixed text and notes the counts asked for.
class CountingStream : public Vesk::Types::ResourceStream {
public:
    int64_t read(void *buffer, int64_t count) override
    {
        // Noted before any limit is applied, so counts holds exactly what the adapter passed on.
        counts.push_back(count);
        // The smaller of the wish and what is left. At the end of the text, or for a negative
        // count, this is not positive and nothing is copied.
        int64_t n = std::min<int64_t>(count, static_cast<int64_t>(text.size()) - position);
        if (n <= 0) return 0;
        std::memcpy(buffer, text.data() + position, static_cast<size_t>(n));
        position += n;
        // Only the reported number is replaced. The bytes are already copied and the position has
        // moved: with answer 100, a read of 2 from position 1 ends at 3.
        return answer >= 0 ? answer : n;
    }
    bool isOpen() override { return true; }
    bool seek(int64_t p) override
    {
        // The position just past the last byte is allowed; beyond it the call fails and the
        // position stays.
        if (p < 0 || p > static_cast<int64_t>(text.size())) return false;
        position = p;
        return true;
    }
    int64_t tell() override { return position; }
    int64_t getSize() override { return static_cast<int64_t>(text.size()); }

    std::string text = "abcdef";
    int64_t position = 0;
    int64_t answer = -1;  // -1: the real count
    std::vector<int64_t> counts;
};

TEST(ResourceStreamAdapter, ForwardsToTheFrameworkStream)
{
    auto stream = boost::make_shared<CountingStream>();
    Vesk::Utils::ResourceStreamToSimpleIStreamAdapter adapter(stream);
    char buffer[8] = {};
    EXPECT_EQ(adapter.read(buffer, 4), 4);
    EXPECT_EQ(adapter.tell(), 4);
    EXPECT_EQ(adapter.getSize(), 6);
    EXPECT_TRUE(adapter.isValid());
    EXPECT_EQ(adapter.read(buffer, -5), 0);
    EXPECT_TRUE(adapter.seek(1));
    stream->answer = 100;  // a stream claiming more than asked reads nothing
    EXPECT_EQ(adapter.read(buffer, 2), 0);
    // Only two counts arrived, so the read of -5 was answered by the adapter and never reached the
    // stream.
    EXPECT_EQ(stream->counts, (std::vector<int64_t>{4, 2}));

    // The extra parentheses are needed: without them this line would declare a function. An
    // adapter over a null stream must read 0 bytes and report itself invalid.
    Vesk::Utils::ResourceStreamToSimpleIStreamAdapter empty((boost::shared_ptr<Vesk::Types::ResourceStream>()));
    EXPECT_EQ(empty.read(buffer, 4), 0);
    EXPECT_FALSE(empty.isValid());
}

TEST_F(ResourceProviderTest, PluginsByFormat)
{
    // The folder has to be in place before getPlugin is asked. The journals are compared as whole
    // lists, so an added, lost or reordered call fails the test.
    adapter_test::PluginFolder plugins(RECORDING_PLUGINS);
    boost::shared_ptr<Vesk::Core::OnScreenPlugin> image = m_provider->getPlugin("res/a.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getName(), "ImageVesk");
    EXPECT_EQ(adapter_test::journal(image),
              (std::vector<std::string>{"setImageName=\"res/a.png\"", "setImageProvider=ImageProvider"}));

    boost::shared_ptr<Vesk::Core::OnScreenPlugin> page = m_provider->getPlugin("page");
    // HTML content is handed over as an open stream, while the web manifest below passes a URI.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->getName(), "WebViewPlugin");
    EXPECT_EQ(adapter_test::journal(page),
              (std::vector<std::string>{"setContentData=ResourceStream", "setUserInteractionEnabled=true",
                                        "setBackgroundTransparent=false", "setResourceProvider=ResourceProvider"}));

    boost::shared_ptr<Vesk::Core::OnScreenPlugin> link = m_provider->getPlugin("link");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->getName(), "ButtonVesk");
    EXPECT_EQ(adapter_test::journal(link),
              (std::vector<std::string>{"setPluginId=\"b1\"", "setNavigationActionMap={}", "setImageProvider=ImageProvider"}));

    // A web view names its content by resource, which becomes a "ulx" URI of its path.
    EXPECT_EQ(adapter_test::journal(m_provider->getPlugin("web")),
              (std::vector<std::string>{"setContentResourceUri=\"ulx://page.html\"", "setResourceProvider=ResourceProvider"}));

    // An unserved format, no format, a file that is not there and an unknown name each end in a
    // null plug-in.
    for (const char *name : {"bitmap", "bare", "missing", "unknown"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(m_provider->getPlugin(name));
    }
}

TEST_F(ResourceProviderTest, ManifestOfAnUnloadedPluginGivesNone)
{
    adapter_test::PluginFolder plugins(OTHER_RECORDING_PLUGINS);
    EXPECT_TRUE(m_provider->getResource("link"));  // the book's own first-use lines go before
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_provider->getPlugin("link"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR:  There is no ButtonVesk registered.\nERROR:  Failed to create plugin\n");
    // Image and web view plug-ins are not guarded.
    testing::internal::CaptureStdout();
    EXPECT_THROW(m_provider->getPlugin("img"), std::invalid_argument);
    // Ends the capture and drops the text. A capture left open would make the next CaptureStdout
    // abort the run.
    testing::internal::GetCapturedStdout();
}

}  // namespace

namespace {

TEST_F(ResourceProviderTest, ImageAndWebViewPluginsOfNoOnScreenKindGiveNone)
{
    // These plug-ins carry the expected names but are not on-screen plug-ins, so the provider has
    // to give null, and without printing an error.
    adapter_test::PluginFolder plugins(PLAIN_RECORDING_PLUGINS);
    EXPECT_TRUE(m_provider->getResource("img"));  // the book's own first-use lines go before
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_provider->getPlugin("img"));
    EXPECT_FALSE(m_provider->getPlugin("page"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Both were made: the plug-ins exist, of another kind.
    EXPECT_TRUE(Vesk::Core::PluginManager::getPluginManager().newInstance("ImageVesk"));
}

}  // namespace
