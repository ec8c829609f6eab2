// Font matching: scores, requested styles, family lists with substitution, platform families
// and the default family's nearest face.
#include "FontSystemTestSupport.h"
#include "SimpleIStream.h"
#include "interface/Log.h"

namespace {

using namespace quorsdk;
using quor::FontStyle;
using quor::FontSystem;
using quor_test::Record;
using quor_test::makeStyle;

// The two records are only described here. A test that needs them calls registerPair() first; the
// others register faces of their own.
class MatchingTest : public quor_test::FontSystemFixture {
protected:
    // Faces normal and bold of one family.
    void registerPair()
    {
        // ASSERT leaves only this helper, not the test that called it, so a failed registration
        // shows up there as a missing face.
        ASSERT_EQ(normal.add(), 1001);
        ASSERT_EQ(bold.add(), 1001);
    }

    Record normal{quor_test::dejaVuPath("DejaVuSans.ttf"), {"Pair"}};
    Record bold{quor_test::dejaVuPath("DejaVuSans-Bold.ttf"), {"Pair"}, 0, kSym_bold};
    // Only the address matters: it stands for the document that asks for fonts, and the value is
    // never read.
    int owner = 0;
};

// Enough of an entry to be scored: no path and no font, so scoring is tested without loading
// anything.
quor::__FontEntry entryOf(const FontStyle &style, const void *owner = nullptr)
{
    quor::__FontEntry entry;
    entry.style = style;
    entry.owner = owner;
    return entry;
}

TEST_F(MatchingTest, ScoresWeighStretchWeightAndSlant)
{
    // Addresses again: book is the requester in each case, and other is a stranger.
    int book = 0, other = 0;
    struct Case {
        // Lower is nearer. An upright face costs 400 when a slant is asked for, while a slanted
        // face costs 800 when upright is. Oblique for italic costs just 50. Stretch costs 200 from
        // normal to condensed and 400 from expanded to condensed.
        FontStyle face, request;
        // A face without an owner or owned by the requester adds nothing. One of another owner
        // adds 100000, far more than the other scores in the table, which reach 800 at most.
        const void *faceOwner;
        // Weight costs the distance, plus 200 when the face is not the heavier one. For a medium
        // request (500), normal (400) scores 100 + 200 = 300 and bold (700) scores 200, so bold is
        // nearer although its distance is greater.
        int32_t score;
    } cases[] = {
        {makeStyle(kSym_normal), makeStyle(kSym_normal, kSym_semi_bold), nullptr, 400},
        {makeStyle(kSym_normal, kSym_bold), makeStyle(kSym_normal, kSym_semi_bold), nullptr, 100},
        {makeStyle(kSym_normal), makeStyle(kSym_normal, kSym_medium), nullptr, 300},
        {makeStyle(kSym_normal, kSym_bold), makeStyle(kSym_normal, kSym_medium), nullptr, 200},
        {makeStyle(kSym_normal), makeStyle(kSym_normal, kSym_light), nullptr, 100},
        {makeStyle(kSym_normal, kSym_bold), makeStyle(kSym_normal, kSym_light), nullptr, 400},
        // Equal value under another symbol still counts as lighter.
        {makeStyle(kSym_normal, kSym_auto), makeStyle(kSym_normal, kSym_normal), nullptr, 200},
        {makeStyle(kSym_normal), makeStyle(kSym_italic), nullptr, 400},
        {makeStyle(kSym_normal), makeStyle(kSym_oblique), nullptr, 400},
        {makeStyle(kSym_italic), makeStyle(kSym_normal), nullptr, 800},
        {makeStyle(kSym_oblique), makeStyle(kSym_italic), nullptr, 50},
        {makeStyle(kSym_italic), makeStyle(kSym_auto), nullptr, 50},
        {makeStyle(kSym_normal), makeStyle(kSym_normal, kSym_normal, kSym_condensed), nullptr, 200},
        {makeStyle(kSym_normal, kSym_normal, kSym_expanded), makeStyle(kSym_normal, kSym_normal, kSym_condensed),
         nullptr, 400},
        // A number counts as 100 percent.
        {makeStyle(kSym_normal), makeStyle(kSym_normal, kSym_normal, SymbolID(80)), nullptr, 0},
        {makeStyle(kSym_normal), makeStyle(kSym_normal), &book, 0},
        {makeStyle(kSym_normal), makeStyle(kSym_normal), &other, 100000},
    };
    for (const Case &c : cases) {
        quor::__FontEntry entry = entryOf(c.face, c.faceOwner);
        EXPECT_EQ(FontSystem::matchScore(entry, c.request, &book), c.score)
            << c.face.style << " " << c.face.weight << " " << c.face.stretch << " for " << c.request.style << " "
            << c.request.weight << " " << c.request.stretch;
    }
}

TEST_F(MatchingTest, RequestsChooseTheNearestFaceOfTheFamily)
{
    registerPair();
    struct Case {
        SymbolID weight;
        // Follows from the weight scores: semi-bold gives 400 for normal against 100 for bold,
        // medium 300 against 200, and light 100 against 400.
        bool bold;
    } cases[] = {{kSym_semi_bold, true}, {kSym_medium, true}, {kSym_light, false}, {kSym_normal, false},
                 {kSym_ultra_heavy, true}, {kSym_thin, false}};
    for (const Case &c : cases) {
        // The owner of the request is passed although the pair was registered without one, so the
        // shared faces are open to it.
        quor::Font *font = FontSystem::getFont(makeStyle(kSym_normal, c.weight), "Pair", &owner, nullptr);
        ASSERT_NE(font, nullptr) << c.weight;
        EXPECT_EQ(font->weight == kSym_bold, c.bold) << c.weight;
        // The face is made with the entry's style and the family it was found under.
        EXPECT_EQ(font->familyName, "pair");
        EXPECT_FALSE(font->isSystemFont);
    }
}

TEST_F(MatchingTest, EqualScoresKeepTheFirstRegistered)
{
    // Condensed and expanded are equally far from the normal stretch asked for, so only the order
    // decides. The two font files differ so that the typeface name tells which face won.
    Record condensed(quor_test::fixturePath("F.ttf"), {"Tie", "Tie2"}, 0, kSym_normal, kSym_normal, kSym_condensed);
    Record expanded(quor_test::dejaVuPath("DejaVuSans.ttf"), {"Tie"}, 0, kSym_normal, kSym_normal, kSym_expanded);
    Record expandedFirst(quor_test::dejaVuPath("DejaVuSans.ttf"), {"Tie2"}, 0, kSym_normal, kSym_normal,
                         kSym_expanded);
    ASSERT_EQ(condensed.add(), 1001);
    ASSERT_EQ(expanded.add(), 1001);
    EXPECT_EQ(quor_test::typefaceFamily(FontSystem::getFont(FontStyle(), "Tie", &owner, nullptr)), "Folimor Test F");
    // Tie2: the condensed face was bound first as well.
    ASSERT_EQ(expandedFirst.add(), 1001);
    EXPECT_EQ(quor_test::typefaceFamily(FontSystem::getFont(FontStyle(), "Tie2", &owner, nullptr)),
              "Folimor Test F");
    // The same tie with the order turned round: expanded comes first and now wins, so the earlier
    // results were not a preference for condensed.
    Record expandedOnly(quor_test::dejaVuPath("DejaVuSans.ttf"), {"Tie3"}, 0, kSym_normal, kSym_normal,
                        kSym_expanded);
    Record condensedSecond(quor_test::fixturePath("F.ttf"), {"Tie3"}, 0, kSym_normal, kSym_normal, kSym_condensed);
    ASSERT_EQ(expandedOnly.add(), 1001);
    ASSERT_EQ(condensedSecond.add(), 1001);
    EXPECT_EQ(quor_test::typefaceFamily(FontSystem::getFont(FontStyle(), "Tie3", &owner, nullptr)), "DejaVu Sans");
}

TEST_F(MatchingTest, NumbersBecomeWeightSymbols)
{
    struct Case {
        // The nearest weight is taken and a tie goes to the lighter one: 450 gives 400, 150 gives
        // 100, but 151 gives 200. 390 lies halfway between book (380) and normal (400) and gives
        // book. Numbers beyond either end take the end weight.
        int32_t number;
        SymbolID weight;
    } cases[] = {{450, kSym_normal}, {550, kSym_medium}, {390, kSym_book}, {1000, kSym_ultra_heavy},
                 {1200, kSym_ultra_heavy}, {100, kSym_thin}, {150, kSym_thin}, {151, kSym_ultra_light},
                 {999, kSym_ultra_heavy}, {-5, kSym_thin}};
    for (const Case &c : cases) EXPECT_EQ(FontSystem::weightFromNumber(c.number), c.weight) << c.number;
    EXPECT_EQ(FontSystem::weightValue(kSym_book), 380);
    EXPECT_EQ(FontSystem::weightValue(kSym_auto), 400);
}

TEST_F(MatchingTest, StylesAreReadFromTheNode)
{
    struct Case {
        // Fractions are cut off before the number is judged. 390.9 becomes 390 and so book, where
        // 391 would be nearer to normal; 200.5 becomes 200 and is still within the range for
        // stretch.
        PropertyValue weight, stretch;
        // A stretch from 10 to 200 is kept as a number inside the SymbolID; 9 and 201 end as
        // normal. Weights out of range end as normal too: 1200 does here, whereas
        // weightFromNumber() would make it ultra-heavy.
        SymbolID expectedWeight, expectedStretch;
    } cases[] = {
        {PropertyValue::setInteger(450, kUnitNone), PropertyValue::setInteger(80, kUnitNone), kSym_normal,
         SymbolID(80)},
        {PropertyValue::setInteger(550, kUnitNone), PropertyValue::setInteger(10, kUnitNone), kSym_medium,
         SymbolID(10)},
        {PropertyValue::fromDouble(390.9, kUnitNone), PropertyValue::fromDouble(200.5, kUnitNone), kSym_book,
         SymbolID(200)},
        {PropertyValue::setInteger(1000, kUnitNone), PropertyValue::setInteger(9, kUnitNone), kSym_ultra_heavy,
         kSym_normal},
        {PropertyValue::setInteger(1200, kUnitNone), PropertyValue::setInteger(201, kUnitNone), kSym_normal,
         kSym_normal},
        {PropertyValue::setInteger(99, kUnitNone), PropertyValue::initSymbol(kSym_condensed), kSym_normal,
         kSym_condensed},
        {PropertyValue::initSymbol(kSym_bold), PropertyValue::initSymbol(kSym_auto), kSym_bold, kSym_auto},
    };
    for (const Case &c : cases) {
        quor::RenderPropertyListPtr node = nodeWithFamily(nullptr);
        ASSERT_TRUE(node);
        node->setProperty(kSym_font_weight, c.weight);
        node->setProperty(kSym_font_stretch, c.stretch);
        node->setProperty(kSym_font_style, PropertyValue::initSymbol(kSym_italic));
        FontStyle style;
        ASSERT_TRUE(quor::readFontStyle(node.get(), &style));
        EXPECT_EQ(style.weight, c.expectedWeight) << c.weight.getInt();
        EXPECT_EQ(style.stretch, c.expectedStretch) << c.stretch.getInt();
        EXPECT_EQ(style.style, kSym_italic);
    }
    // Unset properties leave the fields as they were.
    quor::RenderPropertyListPtr plain = nodeWithFamily(nullptr);
    // Values other than the defaults, so that a field overwritten by mistake would show.
    FontStyle kept = makeStyle(kSym_oblique, kSym_heavy, kSym_expanded);
    ASSERT_TRUE(quor::readFontStyle(plain.get(), &kept));
    EXPECT_EQ(kept.style, kSym_oblique);
    EXPECT_EQ(kept.weight, kSym_heavy);
    EXPECT_EQ(kept.stretch, kSym_expanded);
    // A missing node or a missing target gives false instead of a crash.
    EXPECT_FALSE(quor::readFontStyle(nullptr, &kept));
    EXPECT_FALSE(quor::readFontStyle(plain.get(), nullptr));
}

TEST_F(MatchingTest, DefaultInTheFamilyStandsForTheInheritedFamily)
{
    Record arial(quor_test::fixturePath("F.ttf"), {"Arial"});
    ASSERT_EQ(arial.add(), 1001);
    quor::RenderPropertyListPtr parent = nodeWithFamily("Arial");
    quor::RenderPropertyListPtr child = nodeWithFamily("default");
    quor::RenderPropertyListPtr orphan = nodeWithFamily("default");
    ASSERT_TRUE(parent && child && orphan);
    // The family is looked up through the parent, so the link has to exist before the font is
    // asked for.
    child->setParent(parent);
    quor::Font *inherited = quor::getContainerFont(*child, FontStyle());
    EXPECT_EQ(quor_test::typefaceFamily(inherited), "Folimor Test F");
    // The face is made under the folded family name: "Arial" was registered and "arial" is
    // reported.
    EXPECT_EQ(inherited->familyName, "arial");
    // Without an inherited family: serif, which the platform has.
    quor::Font *serif = quor::getContainerFont(*orphan, FontStyle());
    ASSERT_NE(serif, nullptr);
    EXPECT_EQ(serif->familyName, "serif");
    EXPECT_TRUE(serif->isSystemFont);
    EXPECT_EQ(quor_test::typefaceFamily(serif), "DejaVu Serif");
    // No family at all: serif as well.
    quor::RenderPropertyListPtr none = nodeWithFamily(nullptr);
    // The same pointer, not just an equal face: both nodes come to the one serif face made above.
    EXPECT_EQ(quor::getContainerFont(*none, FontStyle()), serif);
}

TEST_F(MatchingTest, EmptyListLogsOncePerCallAndGivesTheDefaultFont)
{
    ASSERT_EQ(quor_test::georgiaRecord().add(), 1001);
    // A default has to be set first, or there would be no font to fall back on when the list is
    // empty.
    ASSERT_EQ(FontSystem::setDefaultFont("Georgia"), 1001);
    quor::resetLogLevel();
    for (const char *list : {"", static_cast<const char *>(nullptr)}) {
        ::testing::internal::CaptureStdout();
        quor::Font *font = FontSystem::getFont(FontStyle(), list, &owner, nullptr);
        // The captured text is compared whole, so a second message from the same call would fail
        // the test.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "QUOR-ERROR:   No font name\n");
        EXPECT_EQ(font, FontSystem::getDefaultFont(FontStyle()));
        ASSERT_NE(font, nullptr);
    }
    // At this level the message is held back. The level outlives the test, so it is reset at the
    // end.
    quor::setLogLevel(1);
    ::testing::internal::CaptureStdout();
    FontSystem::getFont(FontStyle(), "", &owner, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    quor::resetLogLevel();
}

TEST_F(MatchingTest, DefaultFontDropsStretchStyleAndWeightUntilAFaceLoads)
{
    Record upright(quor_test::fixturePath("F.ttf"), {"Base"});
    // Registration returns 1001 even though the file does not exist, so the file is not opened
    // until the face is needed. That makes this face one that matches but cannot load.
    Record italic("/nonexistent/folimor/Italic.ttf", {"Base"}, 0, kSym_normal, kSym_italic);
    ASSERT_EQ(upright.add(), 1001);
    ASSERT_EQ(italic.add(), 1001);
    ASSERT_EQ(FontSystem::setDefaultFont("Base"), 1001);
    // Setting the default family does not choose a face; the key stays null until one is first
    // asked for.
    EXPECT_EQ(FontSystem::getDefaultFontKey().style, kSym_null);
    // Condensed goes first, but the italic face is still nearest and fails to load. Dropping the
    // slant then leads to the upright face. The weight is never reached, so the key below keeps
    // bold and has normal for the other two.
    quor::Font *font = FontSystem::getDefaultFont(makeStyle(kSym_italic, kSym_bold, kSym_condensed));
    EXPECT_EQ(quor_test::typefaceFamily(font), "Folimor Test F");
    FontStyle key = FontSystem::getDefaultFontKey();
    EXPECT_EQ(key.style, kSym_normal);
    EXPECT_EQ(key.weight, kSym_bold);
    EXPECT_EQ(key.stretch, kSym_normal);
    // The remembered key answers at once; the failures for the italic face are remembered.
    EXPECT_EQ(FontSystem::getDefaultFont(makeStyle(kSym_normal, kSym_bold)), font);
    EXPECT_EQ(FontSystem::findGlobalFace(makeStyle(kSym_italic, kSym_bold), FontSystem::findFamilyId("base")), nullptr);
    // Nothing matches the list: the default family's nearest face.
    EXPECT_EQ(FontSystem::getFont(FontStyle(), "Unknown Family Name", &owner, nullptr), font);
}

TEST_F(MatchingTest, PlatformFamiliesBecomeFacesOfTheRequester)
{
    const char *const kMonoList = "Georgia, DejaVu Sans Mono";
    int other = 0;
    // Georgia is not to be had here, so the search moves on to the second name in the list.
    quor::FontSystem::FontEntry *mono = FontSystem::findFontFace(&owner, kMonoList, nullptr, FontStyle());
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->owner, &owner);
    EXPECT_EQ(mono->systemFlag, 1);
    // For a platform face the path holds the family name, not a file.
    EXPECT_EQ(mono->path, "DejaVu Sans Mono");
    EXPECT_EQ(quor_test::typefaceFamily(mono->font.get()), "DejaVu Sans Mono");
    EXPECT_EQ(mono->font->familyName, "dejavu sans mono");
    // The same request again is the cached answer; another owner gets its own face.
    EXPECT_EQ(FontSystem::findFontFace(&owner, kMonoList, nullptr, FontStyle()), mono);
    // Lower case finds the same family, and the new owner still gets an entry of its own.
    quor::FontSystem::FontEntry *theirs = FontSystem::findFontFace(&other, "dejavu sans mono", nullptr, FontStyle());
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mono);
    EXPECT_EQ(theirs->owner, &other);
    // Another style of the owner is another face.
    quor::FontSystem::FontEntry *boldMono =
        FontSystem::findFontFace(&owner, "DejaVu Sans Mono", nullptr, makeStyle(kSym_normal, kSym_bold));
    ASSERT_NE(boldMono, nullptr);
    EXPECT_NE(boldMono, mono);
    EXPECT_TRUE(static_cast<quor::SkiaFont *>(boldMono->font.get())->getTypeface()->isBold());
    // The owner's faces go with its document faces; the next request starts afresh.
    FontSystem::removeDocumentFonts(&owner);
    quor::FontSystem::FontEntry *again = FontSystem::findFontFace(&owner, kMonoList, nullptr, FontStyle());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->owner, &owner);
    // Removing one owner's faces leaves those of the others in place, at the same address.
    EXPECT_EQ(FontSystem::findFontFace(&other, "dejavu sans mono", nullptr, FontStyle()), theirs);
    // Neither registered nor on the platform: none.
    EXPECT_EQ(FontSystem::findFontFace(&owner, "Georgia, , Nowhere Sans", nullptr, FontStyle()), nullptr);
    // Platform faces belong to a requester, so without an owner there is none to give.
    EXPECT_EQ(FontSystem::findFontFace(nullptr, "DejaVu Sans", nullptr, FontStyle()), nullptr);
}

TEST_F(MatchingTest, SubstitutionReplacesEveryDefaultOnce)
{
    registerPair();
    Record f(quor_test::fixturePath("F.ttf"), {"Fixture"});
    ASSERT_EQ(f.add(), 1001);
    // The unknown name fails first, then default is replaced by the substitute and found.
    EXPECT_EQ(quor_test::typefaceFamily(FontSystem::getFont(FontStyle(), "Nowhere, default", &owner, "Fixture")),
              "Folimor Test F");
    // The substitute may itself be a list, and its order counts: Pair comes before Fixture and
    // wins.
    EXPECT_EQ(quor_test::typefaceFamily(FontSystem::getFont(FontStyle(), "default", &owner, "Pair, Fixture")),
              "DejaVu Sans");
    // The substitute is not scanned again.
    EXPECT_EQ(FontSystem::findFontFace(&owner, "default", "default", FontStyle()), nullptr);
}

TEST_F(MatchingTest, NodeInstanceTakesTheMatchedFaceAtTheNodesSize)
{
    registerPair();
    quor::RenderPropertyListPtr node = nodeWithFamily("Pair");
    node->setProperty(kSym_font_size, PropertyValue::fromDouble(24, kUnitNone));
    // The number 700 on the node becomes the bold symbol, which picks the bold face of the pair.
    node->setProperty(kSym_font_weight, PropertyValue::setInteger(700, kUnitNone));
    quor_test::InstanceRef instance(quor::getNodeFontInstance(*node));
    ASSERT_TRUE(instance.instance);
    // The size is the node's scaled size, so the test compares with what the node computes rather
    // than with 24.
    EXPECT_FLOAT_EQ(instance->getFontSize(), float(node->computeScaledFontSize()));
    EXPECT_GT(instance->getFontSize(), 0);
    EXPECT_EQ(instance->getFont()->weight, kSym_bold);
    // Through the services, as the node refreshes its font.
    node->refreshFont();
    quor::FontInstance *own = node->getFontInstance();
    ASSERT_NE(own, nullptr);
    // Both ways lead to the same object, so one face at one size is shared and not made again.
    EXPECT_EQ(own, instance.instance);
    EXPECT_EQ(fontSystem.findFamilyId("PAIR"), FontSystem::findFamilyId("pair"));
    // Looking up an unknown name gives -1 and does not add it; known names are found in any case
    // and reported in lower case.
    EXPECT_EQ(fontSystem.findFamilyId("never interned"), -1);
    EXPECT_STREQ(fontSystem.getFamilyName(FontSystem::findFamilyId("pair")), "pair");
}

}  // namespace
