// Typefaces and glyph caches over FreeType and fontconfig, on the rectangle fixtures and the
// pinned DejaVu faces.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "PinnedFonts.h"
#include "gfx/GlyphCache.h"
#include "gfx/Path.h"
#include "gfx/Typeface.h"

namespace {

using folimor_test::fontFixture;

// The array reference takes four characters plus the terminator, so a literal of another length
// does not compile. The first character lands in the top byte: "head" gives 0x68656164.
constexpr uint32_t tag(const char (&t)[5])
{
    // Each character goes through uint8_t first, because a negative char widened directly would
    // set the bits above its own byte.
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

class FontTest : public ::testing::Test {
protected:
    // Runs before each test body, so the fonts are pinned before a typeface is opened or a family
    // is matched.
    void SetUp() override { folimor_test::pinFonts(); }

    // The result may be null: a typeface that cannot be opened or a rejected scaler gives no
    // cache, and the tests on bad sizes rely on getting that null back.
    static std::shared_ptr<gfx::GlyphCache> cacheOf(const char *fixture, float size, float xScale = 1.0f,
                                                    float xSkew = 0.0f, bool embolden = false)
    {
        gfx::ScalerRec rec;
        rec.size = size;
        rec.xScale = xScale;
        rec.xSkew = xSkew;
        rec.embolden = embolden;
        return gfx::GlyphCache::make(gfx::Typeface::makeFromFile(fontFixture(fixture)), rec);
    }
};

// Records what an outline writes.
struct RecordingSink : gfx::PathSink {
    // One letter per call, in order. The coordinates go flat into points as x, y pairs: M and L
    // add two floats, Q four, C six and Z none.
    std::string verbs;
    std::vector<float> points;
    void moveTo(float x, float y) override { add('M', {x, y}); }
    void lineTo(float x, float y) override { add('L', {x, y}); }
    void quadTo(float cx, float cy, float x, float y) override { add('Q', {cx, cy, x, y}); }
    void cubicTo(float a, float b, float c, float d, float x, float y) override { add('C', {a, b, c, d, x, y}); }
    void close() override { verbs += 'Z'; }
    void add(char verb, std::initializer_list<float> p)
    {
        verbs += verb;
        points.insert(points.end(), p);
    }
};

TEST_F(FontTest, FaceAnswersFromItsTables)
{
    auto face = gfx::Typeface::makeFromFile(fontFixture("F.ttf"));
    ASSERT_TRUE(face);
    // With 1000 units to the em, a size of 10 pixels makes 100 units one pixel. The expected pixel
    // values in the tests on F.ttf follow from this.
    EXPECT_EQ(face->unitsPerEm(), 1000);
    EXPECT_EQ(face->glyphCount(), 6);
    EXPECT_EQ(face->familyName(), "Folimor Test F");
    EXPECT_EQ(face->charToGlyph(' '), 1);
    EXPECT_EQ(face->charToGlyph('-'), 2);
    EXPECT_EQ(face->charToGlyph(0x2026), 3);
    EXPECT_EQ(face->charToGlyph('A'), 4);
    EXPECT_EQ(face->charToGlyph('q'), 5);
    // A code point the face does not map gives glyph 0, the missing glyph, rather than an error.
    EXPECT_EQ(face->charToGlyph(0xE000), 0);

    int count = face->countTables();
    ASSERT_EQ(count, 10);
    // getTableTags receives a bare pointer and no capacity, so the buffer has to be sized from
    // countTables first.
    std::vector<uint32_t> tags(static_cast<size_t>(count));
    ASSERT_EQ(face->getTableTags(tags.data()), count);
    EXPECT_NE(std::find(tags.begin(), tags.end(), tag("head")), tags.end());
    EXPECT_EQ(face->getTableSize(tag("head")), 54u);
    EXPECT_EQ(face->getTableSize(tag("GSUB")), 0u);
    unsigned char head[8] = {};
    // The read starts 12 bytes into the table and asks for 8 of its 54, so the full request is
    // returned.
    EXPECT_EQ(face->getTableData(tag("head"), 12, sizeof head, head), sizeof head);
    EXPECT_EQ(head[0], 0x5F);  // the magic number
    // An offset equal to the table's size leaves nothing to copy and gives 0, the same answer as
    // for a table the face lacks.
    EXPECT_EQ(face->getTableData(tag("head"), 54, 4, head), 0u);
    EXPECT_EQ(face->getTableData(tag("GSUB"), 0, 4, head), 0u);

    gfx::AdvancedMetrics metrics;
    ASSERT_TRUE(face->getAdvancedMetrics(metrics));
    EXPECT_EQ(metrics.left, 0);
    // These bounds are in font units with y up, so the top is positive. Glyph boxes from the cache
    // are in pixels with y down, where the same 700 units become -7 at size 10.
    EXPECT_EQ(metrics.top, 700);
    EXPECT_EQ(metrics.right, 900);
    EXPECT_EQ(metrics.bottom, 0);
    EXPECT_EQ(metrics.capHeight, 700);
    EXPECT_EQ(metrics.emSize, 1000);

    auto other = gfx::Typeface::makeFromFile(fontFixture("F.ttf"));
    ASSERT_TRUE(other);
    // Two loads of one file are distinct typefaces with distinct ids.
    EXPECT_NE(other->uniqueId(), face->uniqueId());
}

TEST_F(FontTest, FacesFromFilesAndBytes)
{
    EXPECT_FALSE(gfx::Typeface::makeFromFile(fontFixture("missing.ttf")));
    EXPECT_FALSE(gfx::Typeface::makeFromFile(fontFixture("make_fixtures.py")));
    EXPECT_FALSE(gfx::Typeface::makeFromFile(nullptr));

    std::ifstream in(fontFixture("F.ttf"), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    // Ownership of the buffer moves into the call, so the length is taken from the vector, which
    // is still intact.
    auto face = gfx::Typeface::makeFromData(std::move(copy), bytes.size());
    ASSERT_TRUE(face);
    EXPECT_EQ(face->charToGlyph('A'), 4);

    std::unique_ptr<unsigned char[]> junk(new unsigned char[64]());
    EXPECT_FALSE(gfx::Typeface::makeFromData(std::move(junk), 64));
    EXPECT_FALSE(gfx::Typeface::makeFromData(nullptr, 10));
}

TEST_F(FontTest, FontMetricsAtTenPixels)
{
    auto cache = cacheOf("F.ttf", 10);
    ASSERT_TRUE(cache);
    const gfx::FontMetrics &m = cache->getFontMetrics();
    // Ascent is negative because y runs down from the baseline, while xHeight and capHeight are
    // plain positive heights: 700 units * 10 / 1000 = 7.
    EXPECT_FLOAT_EQ(m.ascent, -8.0f);
    EXPECT_FLOAT_EQ(m.descent, 2.0f);
    EXPECT_FLOAT_EQ(m.xHeight, 5.0f);
    EXPECT_FLOAT_EQ(m.capHeight, 7.0f);
}

TEST_F(FontTest, SizesThatAreNotFinitePositiveMakeNoCache)
{
    // 1e9 is finite and positive but still refused, so the size has an upper bound as well.
    for (float size : {0.0f, -1.0f, NAN, INFINITY, 1e9f})
        EXPECT_FALSE(cacheOf("F.ttf", size)) << size;
    EXPECT_FALSE(cacheOf("F.ttf", 10, NAN));
    EXPECT_FALSE(gfx::GlyphCache::make(nullptr, gfx::ScalerRec()));
}

TEST_F(FontTest, GlyphMetricsFollowTheScaler)
{
    // Boxes are whole pixels with y down and advances are 16.16 fixed point: 6 << 16 is 6 pixels,
    // 5 << 15 is 2.5. In the slanted case the right edge moves from 50 to 50 + 0.15 * 70 = 60.5,
    // which rounds out to 61, and 61 - 10 gives the width of 51.
    struct Case {
        float size, xScale, xSkew;
        bool embolden;
        uint16_t glyph;
        int left, top, width, height;
        int32_t advance;
    } cases[] = {
        {10, 1, 0, false, 4, 1, -7, 4, 7, 6 << 16},
        {100, 1, 0, false, 4, 10, -70, 40, 70, 60 << 16},
        // Stretched: the box and the advance scale.
        {100, 0.8f, 0, false, 4, 8, -70, 32, 70, 48 << 16},
        // Slanted to the right by 0.15 of the height above the baseline.
        {100, 1, -0.15f, false, 4, 10, -70, 51, 70, 60 << 16},
        {10, 1, 0, false, 2, 1, -3, 3, 1, 5 << 16},
        // The space is empty with an advance.
        {10, 1, 0, false, 1, 0, 0, 0, 0, 5 << 15},
    };
    for (const Case &c : cases) {
        auto cache = cacheOf("F.ttf", c.size, c.xScale, c.xSkew, c.embolden);
        ASSERT_TRUE(cache);
        gfx::GlyphMetrics m = cache->getMetrics(c.glyph);
        SCOPED_TRACE(testing::Message() << c.size << " " << c.xScale << " " << c.xSkew << " glyph " << c.glyph);
        EXPECT_EQ(m.left, c.left);
        EXPECT_EQ(m.top, c.top);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
        EXPECT_EQ(m.advanceX, c.advance);
        EXPECT_EQ(m.advanceY, 0);
        // Starting from -1 shows an output that was left unwritten, which a zero start would hide
        // for y.
        int32_t x = -1, y = -1;
        cache->getAdvance(c.glyph, x, y);
        EXPECT_EQ(x, c.advance);
        EXPECT_EQ(y, 0);
    }
    // Emboldening grows the box to the right and up (FreeType keeps the left and bottom
    // edges), not the advance.
    gfx::GlyphMetrics plain = cacheOf("F.ttf", 100)->getMetrics(4);
    gfx::GlyphMetrics bold = cacheOf("F.ttf", 100, 1, 0, true)->getMetrics(4);
    EXPECT_EQ(bold.left, plain.left);
    // With y down, a smaller top means the box reaches higher.
    EXPECT_LT(bold.top, plain.top);
    EXPECT_GT(bold.width, plain.width);
    EXPECT_GT(bold.height, plain.height);
    EXPECT_EQ(bold.advanceX, plain.advanceX);
}

TEST_F(FontTest, RectangleMaskIsSolidOverItsBox)
{
    for (float size : {10.0f, 20.0f}) {
        auto cache = cacheOf("F.ttf", size);
        for (uint16_t glyph : {2, 3, 4, 5}) {
            gfx::GlyphMetrics m;
            const uint8_t *mask = cache->getMask(glyph, &m);
            ASSERT_NE(mask, nullptr) << glyph;
            // Rows are padded to a multiple of four bytes, so a mask is stepped through by this
            // value and not by the width.
            size_t rowBytes = gfx::GlyphCache::maskRowBytes(m.width);
            EXPECT_EQ(rowBytes % 4, 0u);
            EXPECT_GE(rowBytes, size_t(m.width));
            for (int y = 0; y < m.height; ++y) {
                // The loop runs over the padding too, which has to be zero: a glyph 3 pixels wide
                // has at least one padding byte per row.
                for (size_t x = 0; x < rowBytes; ++x)
                    ASSERT_EQ(mask[y * rowBytes + x], x < m.width ? 255 : 0) << size << " " << glyph << " " << x << "," << y;
            }
            // The same pixels again.
            EXPECT_EQ(cache->getMask(glyph), mask);
        }
        EXPECT_EQ(cache->getMask(1), nullptr);  // the space
    }
}

// Our mask of a DejaVu glyph at twice the size matches FreeType's own rendering.
TEST_F(FontTest, MaskMatchesFreeTypeRendering)
{
    std::string file = folimor_test::dejaVuFile("DejaVuSans.ttf");
    gfx::ScalerRec rec;
    rec.size = 24;
    auto cache = gfx::GlyphCache::make(gfx::Typeface::makeFromFile(file.c_str()), rec);
    ASSERT_TRUE(cache);
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
    // FreeType takes the size in 1/64 points. At 72 dpi a point is a pixel, so 24 * 64 gives the
    // 24 pixels per em of the cache; the zero width means the same as the height.
    ASSERT_EQ(FT_Set_Char_Size(face, 0, 24 * 64, 72, 72), 0);
    for (uint32_t c : {U'g', U'A', U'@', U'&', U'1'}) {
        uint16_t glyph = cache->charToGlyph(c);
        // Hinting would move the outline to the pixel grid and an embedded bitmap would replace
        // it, and neither could be compared with a plainly scaled outline.
        ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
        // This refers into the face's glyph slot, which the next FT_Load_Glyph overwrites, so it
        // is used within this pass of the loop.
        const FT_Bitmap &theirs = face->glyph->bitmap;
        gfx::GlyphMetrics m;
        const uint8_t *mask = cache->getMask(glyph, &m);
        ASSERT_NE(mask, nullptr);
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << c);
        EXPECT_NEAR(m.left, face->glyph->bitmap_left, 1);
        // FreeType measures bitmap_top upwards from the baseline, hence the sign change.
        EXPECT_NEAR(m.top, -face->glyph->bitmap_top, 1);
        EXPECT_NEAR(m.width, int(theirs.width), 1);
        EXPECT_NEAR(m.height, int(theirs.rows), 1);
        // Total coverage is compared instead of single pixels, since the two boxes may differ by a
        // pixel at an edge. The sums must agree within one percent.
        long ours = 0, sum = 0;
        size_t rowBytes = gfx::GlyphCache::maskRowBytes(m.width);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) ours += mask[size_t(y) * rowBytes + size_t(x)];
        for (unsigned y = 0; y < theirs.rows; ++y)
            for (unsigned x = 0; x < theirs.width; ++x) sum += theirs.buffer[long(y) * theirs.pitch + x];
        EXPECT_NEAR(double(ours), double(sum), 0.01 * double(sum));
        // Both advances are 16.16 pixels; the tolerance of 1e-4 is about 6.5 of the 1/65536 steps.
        EXPECT_NEAR(double(m.advanceX) / 65536.0, double(face->glyph->linearHoriAdvance) / 65536.0, 1e-4);
    }
    // The face goes first, because FT_Done_FreeType also destroys the faces still open in the
    // library.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(FontTest, OutlineIsInPixelsYDownFromThePen)
{
    auto cache = cacheOf("F.ttf", 10);
    RecordingSink sink;
    ASSERT_TRUE(cache->getOutline(4, sink));
    // A rectangle needs at least a move, three lines and a close; an explicit fourth line back to
    // the start is allowed.
    ASSERT_GE(sink.verbs.size(), 5u);
    EXPECT_EQ(sink.verbs.front(), 'M');
    EXPECT_EQ(sink.verbs.back(), 'Z');
    EXPECT_EQ(std::count(sink.verbs.begin(), sink.verbs.end(), 'Z'), 1);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    // Stepping by two works because the sink stores whole x, y pairs for each verb.
    for (size_t i = 0; i < sink.points.size(); i += 2) {
        minX = std::min(minX, sink.points[i]);
        maxX = std::max(maxX, sink.points[i]);
        minY = std::min(minY, sink.points[i + 1]);
        maxY = std::max(maxY, sink.points[i + 1]);
    }
    EXPECT_FLOAT_EQ(minX, 1);
    EXPECT_FLOAT_EQ(maxX, 5);
    EXPECT_FLOAT_EQ(minY, -7);
    EXPECT_FLOAT_EQ(maxY, 0);

    // A curved glyph writes quadratics, one closed contour each.
    std::string file = folimor_test::dejaVuFile("DejaVuSans.ttf");
    auto dejavu = gfx::GlyphCache::make(gfx::Typeface::makeFromFile(file.c_str()), gfx::ScalerRec());
    RecordingSink o;
    ASSERT_TRUE(dejavu->getOutline(dejavu->charToGlyph('o'), o));
    // The letter has an outer and an inner contour, so two moves and two closes.
    EXPECT_EQ(std::count(o.verbs.begin(), o.verbs.end(), 'M'), 2);
    EXPECT_EQ(std::count(o.verbs.begin(), o.verbs.end(), 'Z'), 2);
    EXPECT_NE(o.verbs.find('Q'), std::string::npos);

    RecordingSink none;
    // An empty glyph answers false and leaves the sink untouched.
    EXPECT_FALSE(cache->getOutline(1, none));
    EXPECT_TRUE(none.verbs.empty());
}

TEST_F(FontTest, BrokenFontsGiveEmptyGlyphs)
{
    auto truncated = cacheOf("TruncatedGlyf.ttf", 10);
    ASSERT_TRUE(truncated);
    // Damage stays with the glyph: the face still opens, and each of these numbers, 1000 included,
    // gives an empty box, no mask and no outline.
    for (uint16_t glyph : {2, 3, 4, 5, 6, 1000}) {
        gfx::GlyphMetrics m = truncated->getMetrics(glyph);
        EXPECT_EQ(m.width, 0) << glyph;
        EXPECT_EQ(m.height, 0) << glyph;
        EXPECT_EQ(truncated->getMask(glyph), nullptr);
        RecordingSink sink;
        EXPECT_FALSE(truncated->getOutline(glyph, sink));
    }
    // The glyph before the cut is whole.
    EXPECT_EQ(truncated->getMetrics(0).width, 5);

    auto pastEnd = gfx::Typeface::makeFromFile(fontFixture("CmapPastEnd.ttf"));
    ASSERT_TRUE(pastEnd);
    // Whatever the damaged map yields for this character, the result must stay a valid glyph
    // number; intact entries such as 'Y' still resolve.
    EXPECT_LT(pastEnd->charToGlyph('Z'), pastEnd->glyphCount());
    EXPECT_EQ(pastEnd->charToGlyph('Y'), 4);
}

TEST_F(FontTest, FontconfigMatchesBestFace)
{
    // The name asked for and the family of the face that comes back, which differ for another
    // letter case, for a generic name and for a substituted family.
    struct Case {
        const char *family;
        bool bold, italic;
        const char *expected;
    } cases[] = {
        {"Folimor Test F", false, false, "Folimor Test F"},
        {"DejaVu Sans", false, false, "DejaVu Sans"},
        {"dejavu serif", false, false, "DejaVu Serif"},
        {"monospace", false, false, "DejaVu Sans Mono"},
        // Another family altogether.
        {"Georgia", false, false, "DejaVu Serif"},
    };
    for (const Case &c : cases) {
        auto face = gfx::Typeface::makeFromName(c.family, c.bold, c.italic);
        ASSERT_TRUE(face) << c.family;
        EXPECT_EQ(face->familyName(), c.expected) << c.family;
    }
    auto bold = gfx::Typeface::makeFromName("DejaVu Sans", true, false);
    ASSERT_TRUE(bold);
    EXPECT_TRUE(bold->isBold());
    auto plain = gfx::Typeface::makeFromName("DejaVu Sans", false, false);
    EXPECT_FALSE(plain->isBold());
    EXPECT_FALSE(plain->isItalic());
}

TEST_F(FontTest, ThreadsShareOneCache)
{
    std::string file = folimor_test::dejaVuFile("DejaVuSerif.ttf");
    auto face = gfx::Typeface::makeFromFile(file.c_str());
    gfx::ScalerRec rec;
    rec.size = 14;
    auto cache = gfx::GlyphCache::make(face, rec);
    rec.size = 30;
    // Both caches draw on the same typeface, so the threads meet inside one cache and also across
    // two caches on the shared face.
    auto other = gfx::GlyphCache::make(face, rec);
    std::atomic<long> sum{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the thread runs. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            long local = 0;
            for (int i = 0; i < 200; ++i) {
                // Gives glyphs 1 to 120. As 7 and 120 share no factor, 120 passes visit each glyph
                // once; the last 80 passes ask for earlier glyphs again, from the same cache since
                // i and i + 120 have equal parity.
                uint16_t glyph = uint16_t(1 + (i * 7 + t) % 120);
                // In the same pass, even and odd threads use different caches, and each thread
                // alternates between the two.
                gfx::GlyphCache &c = (i + t) % 2 ? *cache : *other;
                gfx::GlyphMetrics m;
                // Null is a normal answer for a glyph without pixels. Otherwise the pixels are
                // read while other threads may be adding glyphs, so a returned mask must stay in
                // place.
                const uint8_t *mask = c.getMask(glyph, &m);
                local += m.advanceX + (mask ? mask[0] : 0);
                RecordingSink sink;
                c.getOutline(glyph, sink);
                local += long(sink.verbs.size());
            }
            sum += local;
        });
    }
    // Joining comes before the sum is read and before the captured locals go out of scope.
    for (std::thread &t : threads) t.join();
    EXPECT_GT(sum.load(), 0);
}

}  // namespace
