// Font faces: style synthesis, the instance cache, tables, and faces made by the engine from
// names, files and streams.
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "BookFactory.h"
#include "FontTestSupport.h"
#include "SimpleIStream.h"
#include "render/property/RenderPropertyList.h"

namespace {

using namespace quorsdk;
using quor::Font;
using quor::FontStyle;
using quor_test::InstanceRef;

// Weight and stretch default to normal, so a test row names just what differs from a plain face.
FontStyle styleOf(SymbolID style, SymbolID weight = kSym_normal, SymbolID stretch = kSym_normal)
{
    FontStyle s;
    s.style = style;
    s.weight = weight;
    s.stretch = stretch;
    return s;
}

class FaceTest : public quor_test::FontFixture {};

TEST_F(FaceTest, SynthesisFakesOnlyWhatTheFaceLacks)
{
    // A row gives the face's own style, the style asked for and what must be faked. Italic and
    // oblique stand in for each other, so neither is slanted again for the other. A heavier
    // request yields the difference in weight, such as 300 from normal to bold, but medium on
    // normal yields 0, as does a lighter request such as thin. The stretch rows fit requested
    // width over own width in whole percent: with condensed at 80 and expanded at 120, 80/120 is
    // cut to 66 and 120/80 gives 150.
    struct Case {
        FontStyle face, requested;
        int32_t weightDelta, stretchPercent;
        uint8_t slant;
    } cases[] = {
        {styleOf(kSym_normal), styleOf(kSym_italic), 0, 100, 1},
        {styleOf(kSym_normal), styleOf(kSym_oblique), 0, 100, 1},
        {styleOf(kSym_italic), styleOf(kSym_italic), 0, 100, 0},
        {styleOf(kSym_oblique), styleOf(kSym_italic), 0, 100, 0},
        {styleOf(kSym_italic), styleOf(kSym_oblique), 0, 100, 0},
        {styleOf(kSym_normal), styleOf(kSym_normal, kSym_bold), 300, 100, 0},
        {styleOf(kSym_normal), styleOf(kSym_normal, kSym_semi_bold), 200, 100, 0},
        {styleOf(kSym_normal), styleOf(kSym_normal, kSym_medium), 0, 100, 0},
        {styleOf(kSym_normal), styleOf(kSym_normal, kSym_thin), 0, 100, 0},
        {styleOf(kSym_normal, kSym_bold), styleOf(kSym_normal, kSym_ultra_heavy), 300, 100, 0},
        {styleOf(kSym_normal, kSym_normal, kSym_expanded), styleOf(kSym_normal, kSym_normal, kSym_condensed), 0, 66, 0},
        {styleOf(kSym_normal), styleOf(kSym_normal, kSym_normal, kSym_condensed), 0, 80, 0},
        {styleOf(kSym_normal, kSym_normal, kSym_condensed), styleOf(kSym_normal, kSym_normal, kSym_expanded), 0, 150, 0},
    };
    auto font = quor_test::fixtureFont("F.ttf");
    for (const Case &c : cases) {
        // One font object serves the whole table, with its own style overwritten per row. The
        // first and third rows both ask it for italic at size 12, yet expect slant 1 and then 0.
        // An instance cached by the requested style alone would bring the first row's slant back
        // in the third.
        font->style = c.face.style;
        font->weight = c.face.weight;
        font->stretch = c.face.stretch;
        quor::FontSynthesis s = font->synthesize(c.requested);
        SCOPED_TRACE(testing::Message() << c.requested.style << " " << c.requested.weight << " " << c.requested.stretch
                                        << " on " << c.face.style << " " << c.face.weight << " " << c.face.stretch);
        EXPECT_EQ(s.weightDelta, c.weightDelta);
        EXPECT_EQ(s.stretchPercent, c.stretchPercent);
        EXPECT_EQ(s.syntheticSlant, c.slant);
        // This is 1 in every row, even where nothing is faked.
        EXPECT_EQ(s.secondSynthesis, 1);
        InstanceRef instance(font->getFontInstance(c.requested, 12, kSym_normal));
        // The checks below dereference the instance, so a null one has to end the test here.
        ASSERT_TRUE(instance.instance);
        EXPECT_EQ(instance->weightDelta, c.weightDelta);
        EXPECT_EQ(instance->stretchPercent, c.stretchPercent);
        EXPECT_EQ(instance->syntheticSlant, c.slant);
        // A face from a file slants and emboldens what it fakes.
        const gfx::ScalerRec &rec = instance.skia().getScalerRec();
        // With y pointing down, a negative x skew leans the tops of the glyphs to the right.
        EXPECT_FLOAT_EQ(rec.xSkew, c.slant ? -0.15f : 0.0f);
        // Emboldening is a flag, not an amount: deltas of 200 and 300 both just switch it on.
        EXPECT_EQ(rec.embolden, c.weightDelta > 100);
        // The scale comes from the whole percent, so the expanded face asked for condensed is
        // scaled by 0.66, not by two thirds.
        EXPECT_FLOAT_EQ(rec.xScale, float(c.stretchPercent / 100.0));
    }
}

TEST_F(FaceTest, InstancesAreSharedBySizeAndBaselineStyle)
{
    auto font = quor_test::fixtureFont("F.ttf");
    // The size match has a tolerance. 12.00005 is a different float from 12 but must find the same
    // instance, while 12.001 must get its own, so the limit lies between 0.00005 and 0.001.
    InstanceRef a(instanceOf(*font, 12.0f));
    InstanceRef b(instanceOf(*font, 12.00005f));
    InstanceRef c(instanceOf(*font, 12.001f));
    InstanceRef super(instanceOf(*font, 12.0f, kSym_superscript));
    InstanceRef sub(instanceOf(*font, 12.0f, kSym_subscript));
    InstanceRef italic(font->getFontInstance(styleOf(kSym_italic), 12.0f, kSym_normal));
    EXPECT_EQ(a.instance, b.instance);
    EXPECT_NE(a.instance, c.instance);
    EXPECT_NE(a.instance, super.instance);
    EXPECT_NE(super.instance, sub.instance);
    EXPECT_NE(a.instance, italic.instance);
    // The cache's reference and the two callers'.
    EXPECT_EQ(a->getReferenceCount(), 3);
    // No other caller asked for 12.001, which leaves the cache's reference and this one.
    EXPECT_EQ(c->getReferenceCount(), 2);
    EXPECT_EQ(super.skia().getBaselineStyle(), kSym_superscript);
    EXPECT_EQ(a->getFont(), font.get());
    // Sizes that are not finite share one instance that draws nothing.
    InstanceRef nan(instanceOf(*font, NAN));
    InstanceRef infinite(instanceOf(*font, INFINITY));
    EXPECT_EQ(nan.instance, infinite.instance);
    EXPECT_FALSE(nan->isValid());
    EXPECT_EQ(nan->getFontSize(), 0.0f);
}

TEST_F(FaceTest, InstanceTakesTheNodesSizeAndBaselineStyle)
{
    // The inner block ends the life of the font, the property lists and the instance references
    // before terminate runs.
    BookFactory::initialize();
    {
        auto font = quor_test::fixtureFont("F.ttf");
        quor::RenderPropertyListPtr plain = quor::__RenderPropertyList::create(nullptr);
        quor::RenderPropertyListPtr raised = quor::__RenderPropertyList::create(nullptr);
        ASSERT_TRUE(plain && raised);
        plain->setProperty(kSym_font_size, PropertyValue::fromDouble(20, kUnitNone));
        raised->setProperty(kSym_font_size, PropertyValue::fromDouble(20, kUnitNone));
        // The two nodes differ in baseline style alone, so whatever differs between their
        // instances comes from it.
        raised->setProperty(kSym_baseline_style, PropertyValue::initSymbol(kSym_superscript));
        // This overload takes the size and baseline style from the node instead of from arguments.
        InstanceRef a(font->getFontInstance(FontStyle(), *plain));
        InstanceRef b(font->getFontInstance(FontStyle(), *raised));
        ASSERT_TRUE(a.instance && b.instance);
        EXPECT_NE(a.instance, b.instance);
        // Superscript keeps the size of the plain instance; it shows in the shift checked below.
        EXPECT_FLOAT_EQ(a->getFontSize(), b->getFontSize());
        EXPECT_EQ(a.skia().getBaselineStyle(), kSym_normal);
        EXPECT_EQ(b.skia().getBaselineStyle(), kSym_superscript);
        // The shift is a third or so of the ascent with its sign turned: an ascent of 10 would
        // give -3.3. The product is formed in double from the float constant and then narrowed,
        // and the expected value repeats those steps so that rounding matches.
        EXPECT_FLOAT_EQ(b->getBaselineShift(), float(double(b->getAscent()) * double(-0.33f)));
    }
    BookFactory::terminate();
}

// Counts the table blocks a face loads.
class CountingFont : public quor::SkiaFont {
public:
    using SkiaFont::SkiaFont;
    std::atomic<int> loads{0};

protected:
    void *loadFontTable(uint32_t tag, uint32_t &length) override
    {
        // Counting comes before the base class answers, so a try at a table that does not exist
        // would show up too. The test below relies on that when it asks for GSUB.
        ++loads;
        return SkiaFont::loadFontTable(tag, length);
    }
};

TEST_F(FaceTest, TablesLoadOnceAndMissingOnesCostNothing)
{
    // The font is built directly on the typeface because the test needs the overridden loader in
    // place.
    CountingFont font(gfx::Typeface::makeFromFile(folimor_test::fontFixture("F.ttf")), false);
    const uint32_t head = Font::makeTag('h', 'e', 'a', 'd');
    uint32_t length = 0;
    const void *data = font.getTable(head, length);
    ASSERT_NE(data, nullptr);
    // The OpenType head table has a fixed length of 54 bytes, and its magic number starts at byte
    // 12 with 0x5F. Together the two checks show that the right table came back from its first
    // byte.
    EXPECT_EQ(length, 54u);
    EXPECT_EQ(static_cast<const unsigned char *>(data)[12], 0x5F);
    // A second request gives the same pointer without another load, so the block stays with the
    // font and a caller must not free it.
    EXPECT_EQ(font.getTable(head, length), data);
    EXPECT_EQ(font.loads.load(), 1);

    // The length starts at 99 to show that a failed request resets it to 0 and does not leave the
    // old value standing. The load count stays at 1, so the absence is known without calling the
    // loader.
    length = 99;
    EXPECT_EQ(font.getTable(Font::makeTag('G', 'S', 'U', 'B'), length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(font.loads.load(), 1);
    EXPECT_TRUE(font.hasTable(Font::makeTag('c', 'm', 'a', 'p')));
    EXPECT_FALSE(font.hasTable(Font::makeTag('k', 'e', 'r', 'n')));
    EXPECT_FALSE(font.hasOpenTypeLayout());

    EXPECT_TRUE(quor_test::fixtureFont("GdefOnly.ttf")->hasOpenTypeLayout());
    EXPECT_TRUE(quor_test::dejaVuFont("DejaVuSans.ttf")->hasOpenTypeLayout());
}

TEST_F(FaceTest, FaceAnswersThroughItsTypeface)
{
    auto font = quor_test::fixtureFont("F.ttf");
    EXPECT_TRUE(font->isValid());
    EXPECT_EQ(font->getUnitsPerEm(), 1000);
    // The fixture maps 'A' to glyph 4. Tests further down use that number to tell that a face
    // really came from this file.
    EXPECT_EQ(font->getGlyphIndex('A'), 4u);
    // A character the face does not map gives glyph 0, the missing glyph, and not an error.
    EXPECT_EQ(font->getGlyphIndex(0xE000), 0u);
    EXPECT_EQ(font->getGlyphCount(), 6);
    auto other = quor_test::fixtureFont("F.ttf");
    // Equality goes by the typeface, not by the file: two loads of the same file differ, while a
    // second font object over the same typeface is equal.
    EXPECT_FALSE(font->equals(*other));
    quor::SkiaFont same(font->getTypeface(), false);
    EXPECT_TRUE(font->equals(same));
    float value = 1;
    uint8_t flag = 1;
    InstanceRef instance(instanceOf(*font, 12));
    // Without a kern table the answer is 0, which callers have to read as no kerning for the pair.
    EXPECT_EQ(font->getKerning(4, 5, value, flag, *instance.instance), 0);
}

// Many threads on one face: instances, tables, the layout answer and the kern table.
TEST_F(FaceTest, ThreadsShareOneFace)
{
    auto font = quor_test::dejaVuFont("DejaVuSerif.ttf");
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The font
        // and the counter can be captured by reference since both outlive the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // The sizes run from 10 to 14, shifted by thread number. The threads therefore
                // compete for the same five instances while asking for them in different order.
                InstanceRef instance(instanceOf(*font, float(10 + (i + t) % 5)));
                uint32_t length = 0;
                if (font->getTable(Font::makeTag('G', 'S', 'U', 'B'), length) && length > 0) ++found;
                font->hasOpenTypeLayout();
                float value = 0;
                uint8_t flag = 0;
                font->getKerning(uint16_t(i), uint16_t(i + 1), value, flag, *instance.instance);
                instance->getGlyphWidth(instance->getGlyphIndex(U'a' + char32_t(i % 26)));
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    // Four threads of 50 rounds give 200, so no lookup of GSUB may fail. The count is read after
    // the joins, when no thread can still change it.
    EXPECT_EQ(found.load(), 200);
}

// Bytes in memory behind a stream that may claim more than it holds or start elsewhere.
class TestStream : public __ISimpleIStream {
public:
    TestStream(std::vector<char> bytes, int64_t claimed) : m_bytes(std::move(bytes)), m_claimed(claimed) {}
    int read(void *buffer, int length) override
    {
        ++reads;
        if (length > maxRead) maxRead = length;
        int64_t left = int64_t(m_bytes.size()) - m_position;
        // A read gives the least of what is left, what was asked and the chunk limit. With 250
        // bytes and a chunk of 100, the reads return 100, 100, 50 and then 0 for the end.
        int n = int(std::min<int64_t>(left, std::min(length, chunk)));
        if (n <= 0) return 0;
        std::memcpy(buffer, m_bytes.data() + m_position, size_t(n));
        m_position += n;
        return n;
    }
    bool isValid() override { return valid; }
    bool seek(int64_t position) override
    {
        // The end itself is a valid position, from which reads return 0. A refused seek leaves the
        // position as it was.
        if (position < 0 || position > int64_t(m_bytes.size())) return false;
        m_position = position;
        return true;
    }
    int64_t tell() override { return m_position; }
    // This is the claim given to the constructor, which need not match the bytes held.
    int64_t getSize() override { return m_claimed; }

    bool valid = true;
    // The default is far larger than a fixture file, so reads are not cut short unless a test
    // lowers it.
    int chunk = 1 << 30;
    int reads = 0;
    int maxRead = 0;

private:
    std::vector<char> m_bytes;
    int64_t m_claimed;
    int64_t m_position = 0;
};

// A file that cannot be opened gives an empty vector and no error, so the caller has to check for
// that.
std::vector<char> fileBytes(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(FaceTest, InstalledFamiliesAreAskedForBoldAndItalicOnly)
{
    // Bold begins at semi-bold; medium, book and thin ask for the regular face. Oblique does not
    // count as italic here, although either satisfies a request for the other when a slant is
    // synthesized.
    struct Case {
        FontStyle style;
        bool bold, italic;
    } cases[] = {
        {styleOf(kSym_oblique, kSym_bold), true, false},
        {styleOf(kSym_italic), false, true},
        {styleOf(kSym_italic, kSym_heavy), true, true},
        {styleOf(kSym_normal, kSym_medium), false, false},
        {styleOf(kSym_normal, kSym_semi_bold), true, false},
        {styleOf(kSym_normal, kSym_ultra_heavy), true, false},
        {styleOf(kSym_normal, kSym_book), false, false},
        {styleOf(kSym_normal, kSym_thin), false, false},
    };
    for (const Case &c : cases) {
        quor::TypefaceStyle s = quor::typefaceStyleOf(c.style);
        EXPECT_EQ(s.bold, c.bold) << c.style.style << " " << c.style.weight;
        EXPECT_EQ(s.italic, c.italic) << c.style.style << " " << c.style.weight;
    }
}

TEST_F(FaceTest, EngineMakesFacesFromNamesFilesAndStreams)
{
    std::unique_ptr<quor::FontEngine> engine(quor::createSkiaFontEngine());
    ASSERT_TRUE(engine);

    quor::__FontEntry byName;
    // With this flag set, the path holds a family name. The file entries below leave it alone and
    // put a real path there.
    byName.systemFlag = 1;
    byName.path = "DejaVu Sans";
    byName.style = styleOf(kSym_oblique, kSym_bold);
    engine->createFont(byName, "DejaVu Sans");
    ASSERT_TRUE(byName.font);
    auto &named = static_cast<quor::SkiaFont &>(*byName.font);
    EXPECT_TRUE(named.isCreatedByName());
    EXPECT_TRUE(named.getTypeface()->isBold());
    EXPECT_FALSE(named.getTypeface()->isItalic());
    // A face by name fakes no slant or weight, but stretches.
    InstanceRef fake(named.getFontInstance(styleOf(kSym_italic, kSym_ultra_heavy, kSym_condensed), 12, kSym_normal));
    // The delta is counted from normal although the typeface is bold: normal to bold is 300 and
    // bold to ultra-heavy another 300. The instance records weight and slant, but the scaler
    // checks below show that neither is applied.
    EXPECT_EQ(fake->weightDelta, 600);
    EXPECT_EQ(fake->syntheticSlant, 1);
    EXPECT_FLOAT_EQ(fake.skia().getScalerRec().xSkew, 0.0f);
    EXPECT_FALSE(fake.skia().getScalerRec().embolden);
    EXPECT_FLOAT_EQ(fake.skia().getScalerRec().xScale, 0.8f);

    quor::__FontEntry medium;
    medium.systemFlag = 1;
    medium.path = "DejaVu Sans";
    medium.style = styleOf(kSym_normal, kSym_medium);
    engine->createFont(medium, "DejaVu Sans");
    ASSERT_TRUE(medium.font);
    // Medium and semi-bold lie on either side of the limit for asking for a bold face.
    EXPECT_FALSE(static_cast<quor::SkiaFont &>(*medium.font).getTypeface()->isBold());
    quor::__FontEntry semiBold = {};
    semiBold.systemFlag = 1;
    semiBold.path = "DejaVu Sans";
    semiBold.style = styleOf(kSym_normal, kSym_semi_bold);
    engine->createFont(semiBold, "DejaVu Sans");
    ASSERT_TRUE(semiBold.font);
    EXPECT_TRUE(static_cast<quor::SkiaFont &>(*semiBold.font).getTypeface()->isBold());

    quor::__FontEntry file;
    file.path = folimor_test::fontFixture("F.ttf");
    engine->createFont(file, "F");
    ASSERT_TRUE(file.font);
    EXPECT_FALSE(static_cast<quor::SkiaFont &>(*file.font).isCreatedByName());
    EXPECT_EQ(file.font->getGlyphIndex('A'), 4u);

    quor::__FontEntry missing;
    missing.path = folimor_test::fontFixture("missing.ttf");
    // A file that is not there leaves the entry without a font, which is how the caller learns of
    // the failure.
    engine->createFont(missing, "missing");
    EXPECT_FALSE(missing.font);
}

TEST_F(FaceTest, StreamsAreReadFromTheirStartWithinTheCap)
{
    std::unique_ptr<quor::FontEngine> engine(quor::createSkiaFontEngine());
    std::vector<char> bytes = fileBytes(folimor_test::fontFixture("F.ttf"));
    ASSERT_FALSE(bytes.empty());
    int64_t size = int64_t(bytes.size());
    // The claimed size and the bytes delivered are set apart, so a row can lie about its length.
    // The size of 4 GiB is widened before the shift because it does not fit in an int.
    struct Case {
        const char *what;
        int64_t claimed;
        int64_t startAt;
        int chunk;
        bool valid;
        bool makesFace;
    } cases[] = {
        {"whole", size, 0, 1 << 30, true, true},
        // It claims more than it delivers: the face is made from what came.
        {"short", size + 100, 0, 1 << 30, true, true},
        // Positioned past the start: read from the start.
        {"positioned", size, 200, 1 << 30, true, true},
        // Delivered in small pieces.
        {"pieces", size, 0, 100, true, true},
        {"invalid", size, 0, 1 << 30, false, false},
        {"empty", 0, 0, 1 << 30, true, false},
        // Claims 4 GiB: no face, nothing allocated or read.
        {"huge", int64_t(4) << 30, 0, 1 << 30, true, false},
        {"past the cap", quor::SkiaFontEngine::kMaxStreamBytes + 1, 0, 1 << 30, true, false},
    };
    for (const Case &c : cases) {
        // The entry's shared pointer takes ownership below. The raw pointer is kept to read the
        // counter, which works as long as the entry lives, that is, to the end of this round.
        auto stream = new TestStream(bytes, c.claimed);
        stream->valid = c.valid;
        stream->chunk = c.chunk;
        // The fixture must hold at least 200 bytes. A seek past the end would be refused, and the
        // positioned row would then start at 0 like the others.
        stream->seek(c.startAt);
        quor::__FontEntry entry;
        entry.stream = SharedPtr<__ISimpleIStream>(stream);
        engine->createFont(entry, "stream");
        EXPECT_EQ(bool(entry.font), c.makesFace) << c.what;
        if (entry.font) {
            // A face alone could come from damaged bytes; the known glyph number shows that the
            // character map arrived intact.
            EXPECT_EQ(entry.font->getGlyphIndex('A'), 4u) << c.what;
        }
        // A valid stream that gives no face is turned down by its claimed size alone, before a
        // single read. The invalid stream is left out of this check.
        if (!c.makesFace && c.valid) {
            EXPECT_EQ(stream->reads, 0) << c.what;
        }
    }
}

}  // namespace
