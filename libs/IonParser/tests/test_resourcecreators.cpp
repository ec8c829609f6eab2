/*
 * Tests the creators that turn Ion text into resources, font records, preview images, gradients
 * and resource path entries. They run against a book opened from a small text file in a temporary
 * directory, whose metadata supplies symbol names the tests look up. The creator calls here answer
 * 0, or 4 when there is no usable value, and several tests check that a failure leaves the output
 * pointer alone. The later tests send malformed and deeply nested input through the same entry
 * points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "BookContent.h"
#include "BookFactory.h"
#include "FontCreator.h"
#include "IDigitalBook.h"
#include "LogCapture.h"
#include "PreviewImagesCreator.h"
#include "PropertyList.h"
#include "Resource.h"
#include "ResourceCreator.h"
#include "SimpleIStream.h"
#include "StreamReaderUtils.h"
#include "SymbolTable.h"
#include "TestTempDir.h"

using namespace quorsdk;

namespace {

SharedPtr<__ISimpleIStream> textStream(const std::string &text)
{
    return SharedPtr<__ISimpleIStream>(new __SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true));
}

// Reads in pieces of 64 bytes until read returns 0 or less. A null stream gives an empty string,
// so that case looks the same as an empty file.
std::string readAll(const SharedPtr<__ISimpleIStream> &stream)
{
    std::string out;
    char buffer[64];
    int got = 0;
    while (stream && (got = stream->read(buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
    return out;
}

class CreatorsTest : public testing::Test {
protected:
    void SetUp() override
    {
        BookFactory::initialize();
        // Written next to book.ion, so that the relative location "f.ttf" used by the tests
        // resolves to it.
        folimor_test::TempDir::write(m_dir.file("f.ttf"), "FONTDATA");
        std::string path = m_dir.file("book.ion");
        folimor_test::TempDir::write(path, "ZunaroDigitalBook\nmetadata::{names:[a, b, bold, portrait, landscape, g1, extra, other_list]}\n");
        // A fatal failure in SetUp skips the test body, so the tests can use m_book without
        // checking it.
        ASSERT_EQ(BookFactory::openTextBook(path.c_str(), m_book), 0);
    }
    void TearDown() override
    {
        // The book has to go before the factory that was initialized ahead of it is shut down.
        m_book.reset();
        BookFactory::terminate();
    }
    SymbolID symbol(const char *name) { return m_book->getSymbolTable()->findSymbol(name, -1); }
    // Creates a resource and checks the code. The cast gives access to the concrete class and
    // yields null when nothing was created, which is why callers assert the pointer before using
    // it.
    SharedPtr<Resource> resource(const std::string &ion, int expected = 0)
    {
        SharedPtr<IResource> out;
        EXPECT_EQ(ResourceCreator(m_book.get()).create(out, textStream(ion)), expected) << ion;
        return boost::dynamic_pointer_cast<Resource>(out);
    }
    SharedPtr<EmbeddedFontRecord> font(const std::string &ion)
    {
        SharedPtr<EmbeddedFontRecord> out;
        EXPECT_EQ(FontCreator(m_book.get()).create(out, textStream(ion)), 0) << ion;
        return out;
    }
    // c_str() is checked for null first, because building a std::string from a null pointer is
    // undefined.
    std::string text(const ImmutableString &s) { return s.c_str() ? std::string(s.c_str(), s.length()) : ""; }

    folimor_test::TempDir m_dir{"folimor-rescreators"};
    SharedPtr<IDigitalBook> m_book;
};

TEST_F(CreatorsTest, ResourcePropertiesAndName)
{
    SharedPtr<Resource> r = resource(
        "{resource_name:r1, location:\"one.png\", location:\"f.ttf\", mime:\"font/ttf\", extra:{a:1}, "
        "other_list:[1, 2], version_info:{version:{major_version:1}}}");
    ASSERT_TRUE(r);
    SymbolID name = 0;
    r->getResourceName(name);
    // resource_name serves as both the name and the id, as the second lookup below confirms.
    EXPECT_EQ(name, symbol("r1"));
    SharedPtr<IUlxId> id;
    r->getId(id);
    SymbolID idValue = 0;
    id->getValue(idValue);
    EXPECT_EQ(idValue, name);
    EXPECT_STREQ(r->getLocation(), "f.ttf");  // the later location wins
    // The data is compared by its length, since file bytes carry no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r->getData()), r->getDataSize()), "FONTDATA");
    PropertyValue value;
    EXPECT_EQ(r->getProperty(kSym_mime, value), 0);
    EXPECT_TRUE(value.isString());
    ASSERT_NE(symbol("extra"), 0u);
    EXPECT_TRUE(r->getPropertyList()->getProperty(symbol("extra")).isPropertyList());
    // Without this check the next line could pass for the wrong reason: an unknown name would look
    // up symbol 0, which is unset as well.
    ASSERT_NE(symbol("other_list"), 0u);
    // A list in an unrecognized field is dropped, while the struct in extra is kept as a property
    // list.
    EXPECT_TRUE(r->getPropertyList()->getProperty(symbol("other_list")).isUnset());
    EXPECT_EQ(r->getVersionInfoResult(), 0);

    // Without resource_name: named by symbol 0. No value at all: 4.
    SharedPtr<Resource> unnamed = resource("{location:\"x\"}");
    ASSERT_TRUE(unnamed);
    unnamed->getId(id);
    id->getValue(idValue);
    EXPECT_EQ(idValue, 0u);
    // The output already holds a resource, and the failing call must leave that pointer as it was.
    SharedPtr<IResource> untouched(unnamed);
    EXPECT_EQ(ResourceCreator(m_book.get()).create(untouched, textStream("")), 4);
    EXPECT_EQ(untouched.get(), static_cast<IResource *>(unnamed.get()));
    EXPECT_EQ(ResourceCreator(m_book.get()).create(untouched, textStream("{location:")), 4);
}

TEST_F(CreatorsTest, ReferredResourcesAreSymbols)
{
    struct Case {
        const char *list;
        std::vector<const char *> names;  // empty: nothing stored
    } cases[] = {
        {"[\"a\", \"new-one\"]", {"a", "new-one"}},
        {"[a, b]", {"a", "b"}},
        {"[a, \"late\"]", {"a", "late"}},  // a string later in the list names its resource too
        {"[\"\", b]", {"b"}},              // an empty text names nothing
        {"[]", {}},
        {"\"a\"", {}},                     // not a list
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        SharedPtr<Resource> r = resource(std::string("{resource_name:r, referred_resources:") + c.list + ", mime:m}");
        ASSERT_TRUE(r);
        // mime comes after the list in the text, so finding it shows that the parser left the list
        // at the right place.
        EXPECT_TRUE(r->getPropertyList()->getProperty(kSym_mime).isSymbol());  // the walk went on
        PropertyValue referred = r->getPropertyList()->getProperty(kSym_referred_resources);
        // An empty list, like a value that is not a list, leaves the property unset rather than
        // set to an empty vector.
        if (c.names.empty()) {
            EXPECT_TRUE(referred.isUnset());
            continue;
        }
        PropertyVector elements;
        ASSERT_TRUE(referred.copyPropertyVector(elements));
        ASSERT_EQ(elements.size(), c.names.size());
        for (std::size_t i = 0; i < elements.size(); ++i)
            EXPECT_EQ(elements[i], PropertyValue::initSymbol(symbol(c.names[i])));
        // The same list is also reported as references, with the external resource type added to
        // the symbol's id.
        UlxObjectInfoList references;
        r->getReferences(references);
        ASSERT_EQ(references.size(), c.names.size());
        EXPECT_EQ(references[0]->id, static_cast<int32_t>(symbol(c.names[0])));
        EXPECT_EQ(references[0]->type, static_cast<int32_t>(kSym_external_resource));
    }
}

TEST_F(CreatorsTest, FontRecordFromItsStruct)
{
    SharedPtr<EmbeddedFontRecord> f = font("{location:\"f.ttf\", font_weight:bold}");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->weight, static_cast<int32_t>(kSym_bold));
    // Neither style nor stretch is in the text, so both fall back to normal.
    EXPECT_EQ(f->style, static_cast<int32_t>(kSym_normal));
    EXPECT_EQ(f->stretch, static_cast<int32_t>(kSym_normal));
    EXPECT_EQ(text(f->location), "f.ttf");
    char buffer[2048];
    // The record must hold the same path the book itself gives for this location.
    EXPECT_EQ(text(f->resolvedLocation), m_book->resolvePath(buffer, "f.ttf"));
    EXPECT_EQ(f->resolvedLocation.table(), m_book->getStringTable());
    EXPECT_EQ(readAll(f->data), "FONTDATA");
    EXPECT_EQ(f->getVersionInfo(), 0);

    // A nested struct's fields count as the font's own; lists are passed over.
    f = font("{font_style:italic, info:{font_family:\"Serif\"}, tags:[1, {font_family:\"No\"}]}");
    // Serif is taken from inside info, but the font_family inside the tags list is ignored.
    ASSERT_TRUE(f);
    EXPECT_EQ(text(f->family), "Serif");
    EXPECT_EQ(f->style, static_cast<int32_t>(symbol("italic")));
    EXPECT_TRUE(f->location.empty());
    // Without a location there is nothing to open, so the data stream stays null.
    EXPECT_FALSE(f->data);
}

TEST_F(CreatorsTest, AFontThatDoesNotOpenIsStillDelivered)
{
    quorsdk_test::LogCapture log;
    SharedPtr<EmbeddedFontRecord> f = font("{location:\"missing.ttf\", font_family:\"Sans\"}");
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->data);
    EXPECT_EQ(text(f->location), "missing.ttf");
    // The path is resolved and stored even though opening it fails, so it can still be used for
    // diagnosis.
    EXPECT_NE(text(f->resolvedLocation).find("missing.ttf"), std::string::npos);
    EXPECT_EQ(text(f->family), "Sans");
    int errors = 0;
    // Each match adds 1, so the check below asks for exactly one report and not merely at least
    // one.
    for (const std::string &m : log.taken()) errors += m.find("Error geting stream for embedded font") != std::string::npos;
    EXPECT_EQ(errors, 1);
    SharedPtr<EmbeddedFontRecord> none;
    EXPECT_EQ(FontCreator(m_book.get()).create(none, textStream("")), 4);
    EXPECT_FALSE(none);
}

TEST_F(CreatorsTest, PreviewImagesKeepSymbolsOfTheirLists)
{
    SharedPtr<IPreviewImages> images;
    // Only symbols are kept: the string "c" and the nested [a] drop out. The lists are found by
    // field name, so other is ignored although it has the same form.
    ASSERT_EQ(PreviewImagesCreator(m_book.get())
                  .parsePreviewImages(textStream("{section_name:s1, thumbnails:[a, b, \"c\"], toc:[a], "
                                                 "scrubbers:[b, [a]], other:[a, b], story_name:st, x:1}"),
                                      images),
              0);
    ASSERT_TRUE(images);
    SymbolID section = 0, orientation = 0;
    EXPECT_EQ(images->getSectionName(section), 0);
    EXPECT_EQ(section, symbol("s1"));
    EXPECT_EQ(images->getOrientation(orientation), 0);
    // The text gives no orientation, so this is the default.
    EXPECT_EQ(orientation, kSym_portrait);
    const ResourceNameVector *list = nullptr;
    ASSERT_EQ(images->getImages(IPreviewImages::kThumbnails, list), 0);
    EXPECT_EQ(*list, (ResourceNameVector{symbol("a"), symbol("b")}));
    ASSERT_EQ(images->getImages(IPreviewImages::kToc, list), 0);
    EXPECT_EQ(*list, (ResourceNameVector{symbol("a")}));
    ASSERT_EQ(images->getImages(IPreviewImages::kScrubbers, list), 0);
    EXPECT_EQ(*list, (ResourceNameVector{symbol("b")}));
    // 3 is none of the three list kinds and is answered with 1.
    EXPECT_EQ(images->getImages(3, list), 1);

    SharedPtr<IPreviewImages> none;
    EXPECT_EQ(PreviewImagesCreator(m_book.get()).parsePreviewImages(textStream(""), none), 4);
    EXPECT_FALSE(none);
}

TEST_F(CreatorsTest, GradientStopsInOrder)
{
    SharedPtr<__GradientDefinition> g;
    // Six entries give four stops. 0.3 follows 0.5 and is left out, as offsets may not go down; 7
    // is no struct; the empty struct is kept with default values.
    ASSERT_EQ(GradientCreator(m_book.get())
                  .parseGradient(g, textStream("{gradient_name:g1, gradient_stops:["
                                               "{gradient_stop:0.0, fill_color:0x00FF0000},"
                                               "{gradient_stop:0.5, fill_color:0x8000FF00, fill_opacity:0.25},"
                                               "{gradient_stop:0.3, fill_color:0xFFFFFFFF},"
                                               "{gradient_stop:1, fill_color:255e0},"
                                               "{}, 7]}")),
              0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->name, symbol("g1"));
    // No gradient_type is given, so the type reads as none.
    EXPECT_EQ(g->type, kSym_none);
    ASSERT_EQ(g->stops.size(), 4u);
    const double offsets[] = {0.0, 0.5, 1.0, 1.0};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(g->stops[i].offset, offsets[i]) << i;
    // 0x00FF0000 holds red as 0xFF, and 255 / 255 = 1.0. Its top byte is 0, yet the stop is opaque
    // because opacity comes only from fill_opacity.
    EXPECT_DOUBLE_EQ(g->stops[0].red, 1.0);
    EXPECT_DOUBLE_EQ(g->stops[0].green, 0.0);
    EXPECT_DOUBLE_EQ(g->stops[0].blue, 0.0);
    EXPECT_DOUBLE_EQ(g->stops[0].opacity, 1.0);
    EXPECT_DOUBLE_EQ(g->stops[1].green, 1.0);  // the alpha byte is not kept
    EXPECT_DOUBLE_EQ(g->stops[1].opacity, 0.25);
    EXPECT_DOUBLE_EQ(g->stops[2].blue, 1.0);  // a float colour is taken whole
    // A stop without fields: offset 1, black, opaque.
    EXPECT_DOUBLE_EQ(g->stops[3].red + g->stops[3].green + g->stops[3].blue, 0.0);
    EXPECT_DOUBLE_EQ(g->stops[3].opacity, 1.0);

    // g still holds the first gradient, so the empty stops below show that the result is replaced
    // and not added to.
    ASSERT_EQ(GradientCreator(m_book.get()).parseGradient(g, textStream("{gradient_type:linear}")), 0);
    EXPECT_EQ(g->type, m_book->getSymbolTable()->findSymbol("linear", -1));
    EXPECT_TRUE(g->stops.empty());
}

TEST_F(CreatorsTest, ResourcePathEntriesNeedNameAndPath)
{
    // The plain pointer stays valid after the block because the book keeps its content alive.
    BookContent *content = nullptr;
    {
        SharedPtr<IBookContent> out;
        ASSERT_EQ(m_book->getBookContent(out), 0);
        content = static_cast<BookContent *>(out.get());
    }
    ResourcePathCreator creator(m_book.get());
    // Only the first entry is stored. The second lacks a path, the third lacks a name, 5 is no
    // struct, and the last gives its name as a string where a symbol is needed.
    EXPECT_EQ(creator.parseResourcePathRoot(textStream(
                  "{entries:[{resource_name:a, search_path:\"Img/A.png\"}, {resource_name:b}, "
                  "{search_path:\"nobody.png\"}, 5, {resource_name:\"b\", search_path:\"str.png\"}], x:[1]}")),
              0);
    EXPECT_EQ(creator.parseResourcePathEntry(textStream("{resource_name:b, search_path:\"b.png\", n:1}")), 0);
    EXPECT_EQ(creator.parseResourcePathEntry(textStream("")), 4);
    int32_t id = 0;
    // Stored as Img/A.png but found in lower case, so the lookup does not depend on case.
    EXPECT_EQ(content->getResourceIdForPath(id, "img/a.png"), 0);
    EXPECT_EQ(id, static_cast<int32_t>(symbol("a")));
    EXPECT_EQ(content->getResourceIdForPath(id, "b.png"), 0);
    EXPECT_EQ(id, static_cast<int32_t>(symbol("b")));
    // 13 means no entry has this path. Both paths looked up here belonged to entries that were
    // passed over.
    EXPECT_EQ(content->getResourceIdForPath(id, "nobody.png"), 13);
    EXPECT_EQ(content->getResourceIdForPath(id, "str.png"), 13);
}

TEST_F(CreatorsTest, HostileEntitiesGiveCodesNotCrashes)
{
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "{a:";
    deep += "1";
    for (int i = 0; i < 40; ++i) deep += "}";
    // Entities of the wrong kind, cut off, or with field values of unexpected types. The last one
    // aims at the arithmetic of gradient stops, with a nan offset and a huge negative colour.
    const char *odd[] = {
        "", "{", "[1, 2]", "5", "{location:5, font_weight:\"bold\", font_family:sym, version_info:[1]}",
        "{referred_resources:{a:1}, thumbnails:{x:1}, entries:{resource_name:a}, gradient_stops:{gradient_stop:1}}",
        "{gradient_stops:[{fill_color:\"red\", gradient_stop:nan, fill_opacity:a}, {fill_color:-1e300}]}",
    };
    std::vector<std::string> inputs(std::begin(odd), std::end(odd));
    inputs.push_back(deep);
    // The inputs are not sorted by creator: each goes through all five, so a creator also meets
    // fields meant for another.
    for (const std::string &ion : inputs) {
        SCOPED_TRACE(ion.substr(0, 60));
        SharedPtr<IResource> r;
        int rc = ResourceCreator(m_book.get()).create(r, textStream(ion));
        EXPECT_TRUE(rc == 0 || rc == 4);
        // The pointer must be set exactly when the code is 0, so callers may rely on either.
        EXPECT_EQ(rc == 0, static_cast<bool>(r));
        SharedPtr<EmbeddedFontRecord> f;
        rc = FontCreator(m_book.get()).create(f, textStream(ion));
        EXPECT_TRUE(rc == 0 || rc == 4);
        SharedPtr<IPreviewImages> p;
        rc = PreviewImagesCreator(m_book.get()).parsePreviewImages(textStream(ion), p);
        EXPECT_TRUE(rc == 0 || rc == 4);
        SharedPtr<__GradientDefinition> g;
        rc = GradientCreator(m_book.get()).parseGradient(g, textStream(ion));
        EXPECT_TRUE(rc == 0 || rc == 4);
        if (g)
            for (const GradientStop &stop : g->stops) {
                // A nan offset must not get through: comparisons with nan are false, so it would
                // slip past any later check on order.
                EXPECT_FALSE(std::isnan(stop.offset));
                EXPECT_GE(stop.red, 0.0);
                EXPECT_LE(stop.red, 1.0);
            }
        rc = ResourcePathCreator(m_book.get()).parseResourcePathRoot(textStream(ion));
        EXPECT_TRUE(rc == 0 || rc == 4);
    }
}

// Builds "1" wrapped depth times: ("{a:", "}", 2) gives {a:{a:1}}.
std::string nestedValue(const std::string &open, const std::string &close, int depth)
{
    std::string ion;
    for (int i = 0; i < depth; ++i) ion += open;
    ion += "1";
    for (int i = 0; i < depth; ++i) ion += close;
    return ion;
}

TEST_F(CreatorsTest, AnExtraFieldNestedBeyondTheLimitFailsTheResource)
{
    const int cap = StreamReaderUtils::kMaxGenericNesting;
    // cap passes and cap + 1 fails, which fixes the limit from both sides; 20000 shows that a far
    // deeper value is refused with the same code.
    struct Case {
        int depth;
        int rc;
    } cases[] = {{cap, 0}, {cap + 1, 4}, {20000, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        SharedPtr<Resource> r =
            resource("{resource_name:r1, extra:" + nestedValue("{a:", "}", c.depth) + ", location:\"x.png\"}", c.rc);
        // On failure no partly filled resource is handed out, although resource_name was read
        // before the nested field.
        EXPECT_EQ(static_cast<bool>(r), c.rc == 0);
        if (r) {
            EXPECT_TRUE(r->getPropertyList()->getProperty(symbol("extra")).isPropertyList());
        }
    }
    // The limit is per value: the next resource reads normally.
    EXPECT_TRUE(resource("{resource_name:r2, extra:{a:{a:1}}}"));
}

}  // namespace
