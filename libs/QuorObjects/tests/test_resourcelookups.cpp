/*
 * Checks how a book's content finds resources, gradients, fonts, preview images and resource
 * paths. Most tests open a text book from entities they spell out themselves, look things up by
 * symbol or path, and compare the object addresses to tell a kept object from one built anew. One
 * test opens a book from storage instead, to reach a resource registered at run time. The error
 * codes are part of what is checked, as they tell a zero id from an entity that is absent or of
 * another type. Two tests ask from four threads at once, to show that a load shared by callers is
 * complete before it is used.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BookContent.h"
#include "BookFactory.h"
#include "BookFixtures.h"
#include "IDigitalBook.h"
#include "LogCapture.h"
#include "ObjectFactory.h"
#include "ObjectManager.h"
#include "PreviewImages.h"
#include "PropertyList.h"
#include "Resource.h"
#include "SymbolTable.h"
#include "TestTempDir.h"

using namespace quorsdk;

namespace {

class ResourceLookupTest : public testing::Test {
protected:
    // Opens no book: a test calls open with its own entities, or opens one by other means.
    void SetUp() override
    {
        BookFactory::initialize();
        folimor_test::TempDir::write(m_dir.file("f.ttf"), "FONT");
    }
    void TearDown() override
    {
        m_book.reset();
        BookFactory::terminate();
    }
    // May be called again in one test once m_book has been reset. An ASSERT that fails in here
    // ends only this helper, not the test that called it.
    void open(const std::string &entities)
    {
        std::string path = book_test::textBook(m_dir, entities);
        ASSERT_EQ(BookFactory::openTextBook(path.c_str(), m_book), 0);
        SharedPtr<IBookContent> out;
        ASSERT_EQ(m_book->getBookContent(out), 0);
        // A plain pointer that owns nothing. The handle it comes from ends with this method, so
        // m_content may be used only as long as m_book keeps the book open.
        m_content = static_cast<BookContent *>(out.get());
    }
    // Only looks names up, so they should occur in the opened entities. Tests that need an id
    // without an entity use addSymbol.
    SymbolID symbol(const char *name) { return m_book->getSymbolTable()->findSymbol(name, -1); }

    folimor_test::TempDir m_dir{"folimor-reslookup"};
    SharedPtr<IDigitalBook> m_book;
    BookContent *m_content = nullptr;
};

TEST_F(ResourceLookupTest, ResourcesAreReadAnewByIdAndType)
{
    open("external_resource::{resource_name:r1, location:\"f.ttf\", referred_resources:[\"r2\"]}\n"
         "plugin::{name:p1, resource_name:p1, location:\"p.bin\"}\n"
         "section::{section_name:s1}\n"
         "external_resource::{resource_name:broken, keep_together:{first:1, middle:2}}\n");
    SharedPtr<IResource> first, second;
    ASSERT_EQ(m_content->getResource(first, symbol("r1")), 0);
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->getLocation(), "f.ttf");
    ASSERT_EQ(m_content->lookupResource(second, symbol("r1")), 0);
    // first is still held, so a newly built object cannot have landed at the same address by
    // chance.
    EXPECT_NE(second.get(), first.get());  // not cached
    SymbolID name = 0;
    second->getResourceName(name);
    EXPECT_EQ(name, symbol("r1"));

    SharedPtr<__PropertyList> properties;
    ASSERT_EQ(m_content->getResourceProperties(properties, symbol("r1")), 0);
    EXPECT_TRUE(properties->getProperty(kSym_referred_resources).isPropertyVector());
    // A plugin entity can be fetched as a resource too.
    EXPECT_EQ(m_content->getResource(first, symbol("p1")), 0);

    quorsdk_test::LogCapture log;
    // Starts out with a valid object, so the check after the failing calls can prove that they
    // neither clear nor replace their output.
    SharedPtr<IResource> untouched = first;
    EXPECT_EQ(m_content->getResource(untouched, 0), 2);
    EXPECT_EQ(m_content->lookupResource(untouched, 0), 2);
    // The id exists but names a section: getResource answers 1 for that, while
    // getResourceProperties below answers 2.
    EXPECT_EQ(m_content->getResource(untouched, symbol("s1")), 1);  // a section
    // addSymbol yields a valid id that no entity uses, which is a different failure from id 0.
    EXPECT_NE(m_content->getResource(untouched, m_book->getSymbolTable()->addSymbol("nothing", -1)), 0);
    EXPECT_NE(m_content->getResource(untouched, symbol("broken")), 0);
    EXPECT_EQ(untouched.get(), first.get());
    EXPECT_EQ(m_content->getResourceProperties(properties, symbol("s1")), 2);
    EXPECT_EQ(m_content->getResourceProperties(properties, 0), 2);
    // Of the failing calls above, those with id 0 or the section's id leave no log entry.
    EXPECT_EQ(log.taken().size(), 2u);  // the missing stream and the failed parse

    ImmutableString container;
    EXPECT_EQ(m_book->getResourceContainerName(container, symbol("r1")), 1);  // a text book has no containers
    EXPECT_EQ(m_book->getResourceContainerName(container, symbol("s1")), 1);
}

TEST_F(ResourceLookupTest, ARegisteredResourceComesFromTheObjectManager)
{
    // Does not go through open, so m_content stays null here and the content is fetched from the
    // book.
    ASSERT_EQ(BookFactory::openWithStorage(m_book, book_test::bookDatabase(m_dir)), 0);
    SharedPtr<IBookContent> content;
    ASSERT_EQ(m_book->getBookContent(content), 0);
    SharedPtr<IObjectFactory> factory;
    ASSERT_EQ(m_book->getObjectFactory(factory), 0);
    SharedPtr<IResource> made;
    ASSERT_EQ(factory->createResource(made), 0);
    // Registration is what makes the new object known by its id. The lookup then answers this same
    // object, unlike resources read from entities, which are built again on each request.
    ASSERT_EQ(made->registerObject(), 0);
    SymbolID id = 0;
    made->getResourceName(id);
    SharedPtr<IResource> found;
    ASSERT_EQ(content->getResource(found, id), 0);
    EXPECT_EQ(found.get(), made.get());
}

TEST_F(ResourceLookupTest, GradientsAreKept)
{
    open("gradient::{gradient_name:g1, gradient_type:linear, gradient_stops:[{gradient_stop:0}, {gradient_stop:1}]}\n");
    SharedPtr<__GradientDefinition> first, second;
    ASSERT_EQ(m_content->getGradient(first, symbol("g1")), 0);
    EXPECT_EQ(first->stops.size(), 2u);
    EXPECT_EQ(first->type, symbol("linear"));
    ASSERT_EQ(m_content->getGradient(second, symbol("g1")), 0);
    // The second lookup gives the same object, so a change made to a gradient would be seen by its
    // other holders.
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(m_content->getGradient(second, 0), 2);
    // "linear" is a known symbol but not the name of a gradient, hence 13; id 0 is turned down
    // earlier with 2. Neither call touches second.
    EXPECT_EQ(m_content->getGradient(second, symbol("linear")), 13);
    EXPECT_EQ(second.get(), first.get());
}

TEST_F(ResourceLookupTest, EmbeddedFontsLoadOnceForEveryThread)
{
    open("font::{location:\"f.ttf\", font_weight:bold}\n"
         "font::{location:\"gone.ttf\", font_family:\"G\"}\n");
    quorsdk_test::LogCapture log;
    std::atomic<int> seen{0};
    // One slot for each thread, so the threads write without a lock. A slot stays null if its call
    // fails, and that thread then adds nothing to seen.
    std::vector<const Vector<EmbeddedFontRecord> *> lists(4, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            if (m_content->getEmbeddedFonts(&lists[i]) == 0 && lists[i]) seen += static_cast<int>(lists[i]->size());
        });
    for (std::thread &t : threads) t.join();
    // 4 threads times 2 fonts. The equal pointers checked next show that all threads got one list,
    // not equal copies.
    EXPECT_EQ(seen, 8);
    for (const auto *list : lists) EXPECT_EQ(list, lists[0]);
    const Vector<EmbeddedFontRecord> &fonts = *lists[0];
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(fonts[0].weight, static_cast<int32_t>(kSym_bold));
    EXPECT_TRUE(fonts[0].data);
    // A font whose file cannot be opened keeps its place in the list with its properties, such as
    // the family, but has no data.
    EXPECT_FALSE(fonts[1].data);
    EXPECT_STREQ(fonts[1].family.c_str(), "G");
    EXPECT_EQ(log.taken().size(), 1u);  // the font that does not open, once
    EXPECT_EQ(m_content->getEmbeddedFonts(nullptr), 1);
}

TEST_F(ResourceLookupTest, PreviewImagesBySectionAndOrientation)
{
    open("preview_images::{section_name:s1, thumbnails:[a]}\n"
         "preview_images::{section_name:s1, orientation:landscape, thumbnails:[b, c]}\n"
         "preview_images::{section_name:s2, orientation:landscape, toc:[a]}\n");
    SharedPtr<IPreviewImages> images;
    const ResourceNameVector *list = nullptr;
    ASSERT_EQ(m_content->getPreviewImages(symbol("s1"), kSym_landscape, images), 0);
    ASSERT_EQ(images->getImages(IPreviewImages::kThumbnails, list), 0);
    // The landscape entry [b, c] is chosen over the one without an orientation, which holds a
    // single image.
    EXPECT_EQ(list->size(), 2u);
    ASSERT_EQ(m_content->getPreviewImages(symbol("s1"), kSym_portrait, images), 0);
    ASSERT_EQ(images->getImages(IPreviewImages::kThumbnails, list), 0);
    // No s1 entry is marked portrait, so the one without an orientation answers.
    EXPECT_EQ(*list, ResourceNameVector{symbol("a")});
    // s2 has only a landscape entry, and that does not stand in for portrait.
    EXPECT_EQ(m_content->getPreviewImages(symbol("s2"), kSym_portrait, images), 13);
    EXPECT_EQ(m_content->getPreviewImages(m_book->getSymbolTable()->addSymbol("s3", -1), kSym_portrait, images), 13);
}

TEST_F(ResourceLookupTest, ResourcePathsComeFromTheirEntityOrTheResources)
{
    open("resource_path::{entries:[{resource_name:r1, search_path:\"Img/One.png\"}]}\n"
         "external_resource::{resource_name:r2, search_path:\"two.png\"}\n");
    int32_t id = 0;
    // Letter case does not matter: "IMG/ONE.PNG" finds "Img/One.png".
    ASSERT_EQ(m_content->getResourceIdForPath(id, "IMG/ONE.PNG"), 0);
    EXPECT_EQ(id, static_cast<int32_t>(symbol("r1")));
    EXPECT_EQ(m_content->getResourceIdForPath(id, "two.png"), 13);  // only the path entity counts

    // The first book is let go before textBook puts the next one into the same folder. From here
    // until open returns, m_content must not be used.
    m_book.reset();
    open("external_resource::{resource_name:r2, search_path:\"two.png\", location:\"x\"}\n"
         "external_resource::{resource_name:r3, location:\"three.png\"}\n");
    // This book has no resource_path entity, so the search_path of the resources themselves is
    // used.
    ASSERT_EQ(m_content->getResourceIdForPath(id, "two.png"), 0);
    EXPECT_EQ(id, static_cast<int32_t>(symbol("r2")));
    // r3 has a location but no search_path, and a location is not taken as a path.
    EXPECT_EQ(m_content->getResourceIdForPath(id, "three.png"), 13);
}

TEST_F(ResourceLookupTest, ThreadsThatAskDuringThePathLoadWaitForIt)
{
    std::string entries;
    // Many entries make the load long enough for threads to arrive during it. The joined text ends
    // in a comma, which Ion allows in a list.
    for (int i = 0; i < 300; ++i)
        entries += "{resource_name:r" + std::to_string(i) + ", search_path:\"p" + std::to_string(i) + ".png\"},";
    open("resource_path::{entries:[" + entries + "]}\n");
    int32_t last = m_content->addSymbol("r299", 0);
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            int32_t id = 0;
            // Asks for the last of the 300 entries, so a thread that looked into a half-filled
            // table would miss it and found would stay below 4.
            if (m_content->getResourceIdForPath(id, "p299.png") == 0 && id == last) ++found;
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(found, 4);
}

}  // namespace
