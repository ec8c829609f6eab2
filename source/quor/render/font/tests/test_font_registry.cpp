// The font registry: global records and their aliases, availability, the default family,
// document faces and how long faces live.
#include <atomic>
#include <thread>
#include <vector>

#include "FontSystemTestSupport.h"
#include "SimpleIStream.h"

namespace {

using namespace quorsdk;
using quor::FontStyle;
using quor::FontSystem;
using quor_test::Record;
using quor_test::makeStyle;

class RegistryTest : public quor_test::FontSystemFixture {
protected:
    // An unknown family has id 0, and the face lookup then gives null, so a caller can compare the
    // result with nullptr to see whether a name is still bound.
    static quor::Font *familyFace(const char *family, const quor::FontStyle &style = quor::FontStyle())
    {
        return FontSystem::findGlobalFace(style, FontSystem::findGlobalFamilyId(family));
    }
};

// Counts the glyph masks drawn.
class CountingCanvas : public quor::__AbstractCanvas {
public:
    std::shared_ptr<quor::AbstractGC> getGraphicsContext() const override { return nullptr; }
    int32_t getWidth() const override { return 100; }
    int32_t getHeight() const override { return 100; }
    void drawNativeImage(quor::__AbstractImage &, int32_t, int32_t, float, int32_t) override { ++images; }
    int images = 0;
};

// The result codes tell the cases apart: 1001 for the first add and for the removal that succeeds,
// 1014 for adding a record that is already there, and 1013 once the record is gone. The alias is
// registered as "Twice" and looked up as "twice", since family names match in any case.
TEST_F(RegistryTest, SameRecordTwiceBindsItsAliasOnce)
{
    Record f(quor_test::fixturePath("F.ttf"), {"Twice"});
    EXPECT_EQ(f.add(), 1001);
    EXPECT_EQ(f.add(), 1014);
    EXPECT_EQ(quor_test::typefaceFamily(familyFace("twice")), "Folimor Test F");
    // One binding: one removal takes the face, the second finds nothing.
    EXPECT_EQ(f.remove(), 1001);
    EXPECT_EQ(FontSystem::findGlobalFamilyId("Twice"), 0);
    EXPECT_EQ(f.remove(), 1013);
    int32_t code = 0;
    EXPECT_FALSE(FontSystem::lookupFont(f.record.name, kSym_normal, kSym_normal, kSym_normal, 0, &code));
    EXPECT_EQ(code, 1013);
}

// A binding is the pair of alias and style. Adding a second path under "Moved" with the same style
// replaces the face behind that name, while "Kept" still leads to the first file.
TEST_F(RegistryTest, NewPathUnderAnAliasMovesOnlyThatAlias)
{
    Record first(quor_test::fixturePath("F.ttf"), {"Moved", "Kept"});
    Record second(quor_test::dejaVuPath("DejaVuSans.ttf"), {"Moved"});
    ASSERT_EQ(first.add(), 1001);
    ASSERT_EQ(second.add(), 1001);
    EXPECT_EQ(quor_test::typefaceFamily(familyFace("Moved")), "DejaVu Sans");
    EXPECT_EQ(quor_test::typefaceFamily(familyFace("KEPT")), "Folimor Test F");
    // The first record's "Moved" is bound to the other face now; its "Kept" is its last
    // alias, so the face goes.
    EXPECT_EQ(first.remove(), 1016);
    EXPECT_EQ(FontSystem::findGlobalFamilyId("Kept"), 0);
    EXPECT_NE(FontSystem::findGlobalFamilyId("Moved"), 0);
    EXPECT_EQ(first.remove(), 1013);
    // Another style under the same alias is a second binding, not a move.
    Record bold(quor_test::dejaVuPath("DejaVuSans-Bold.ttf"), {"Moved"}, 0, kSym_bold);
    ASSERT_EQ(bold.add(), 1001);
    EXPECT_EQ(quor_test::typefaceFamily(familyFace("Moved")), "DejaVu Sans");
    EXPECT_TRUE(static_cast<quor::SkiaFont *>(familyFace("Moved", makeStyle(kSym_normal, kSym_bold)))
                    ->getTypeface()
                    ->isBold());
}

// With an empty alias list the record has an entry but no family binding. Lookup finds it by its
// exact key of name, three style symbols and flag; the routes that go through families do not.
TEST_F(RegistryTest, RecordWithoutAliasesIsFoundOnlyByLookup)
{
    Record bare(quor_test::fixturePath("F.ttf"), {});
    ASSERT_EQ(bare.add(), 1001);
    int32_t code = 0;
    EXPECT_TRUE(FontSystem::lookupFont(bare.record.name, kSym_normal, kSym_normal, kSym_normal, 0, &code));
    EXPECT_EQ(code, 1001);
    // Another style or flag is another entry.
    EXPECT_FALSE(FontSystem::lookupFont(bare.record.name, kSym_bold, kSym_normal, kSym_normal, 0, &code));
    EXPECT_EQ(code, 1013);
    EXPECT_FALSE(FontSystem::lookupFont(bare.record.name, kSym_normal, kSym_normal, kSym_normal, 1, nullptr));
    // Matching never reaches it: neither its path nor its family names a binding.
    EXPECT_EQ(FontSystem::findGlobalFamilyId(bare.record.name), 0);
    EXPECT_EQ(FontSystem::findGlobalFamilyId("Folimor Test F"), 0);
    // The address of code merely fills the owner parameter. No document font was added for it, so
    // the null result shows that the bare record is not matched as a global face either.
    EXPECT_EQ(FontSystem::findFontFace(&code, bare.record.name, nullptr, quor::FontStyle()), nullptr);
}

TEST_F(RegistryTest, AliasesAreRemovedInAnyCaseAndTheLastOneTakesTheFace)
{
    ASSERT_EQ(quor_test::georgiaRecord().add(), 1001);
    // A separate Record object with the same name and flag stands for the same entry: removal goes
    // by the record's contents, and the alias matches although it is written in capitals.
    Record upper("Georgia", {"GEORGIA"}, 1);
    ASSERT_NE(familyFace("georgia"), nullptr);
    EXPECT_EQ(upper.remove(), 1001);
    EXPECT_EQ(familyFace("Georgia"), nullptr);
    int32_t code = 0;
    EXPECT_FALSE(FontSystem::lookupFont("Georgia", kSym_normal, kSym_normal, kSym_normal, 1, &code));
    EXPECT_EQ(code, 1013);
    EXPECT_EQ(quor_test::georgiaRecord().remove(), 1013);
}

// Removal checks for each alias that it is bound to the record's own face. An alias bound
// elsewhere is left alone and turns the answer into 1016, but the remaining aliases are still
// worked through.
TEST_F(RegistryTest, AliasBoundToAnotherFaceIsNotRemoved)
{
    Record a(quor_test::fixturePath("F.ttf"), {"One", "Two"});
    Record b(quor_test::dejaVuPath("DejaVuSans.ttf"), {"Other"});
    Record wrong(quor_test::fixturePath("F.ttf"), {"Other", "One"});
    ASSERT_EQ(a.add(), 1001);
    ASSERT_EQ(b.add(), 1001);
    EXPECT_EQ(wrong.remove(), 1016);
    EXPECT_EQ(quor_test::typefaceFamily(familyFace("Other")), "DejaVu Sans");
    // "One" went; "Two" keeps the face.
    EXPECT_EQ(FontSystem::findGlobalFamilyId("One"), 0);
    EXPECT_EQ(quor_test::typefaceFamily(familyFace("Two")), "Folimor Test F");
    // Aliases after the one that destroyed the face answer 1016.
    Record rest(quor_test::fixturePath("F.ttf"), {"Two", "Three"});
    EXPECT_EQ(rest.remove(), 1016);
    EXPECT_EQ(familyFace("Two"), nullptr);
}

// setDefaultFont compares the family's id with the current default first and answers 1011 when
// they are equal; after that it answers 1013 for a name without a global family. With no default
// set both ids are 0, so "Nowhere" gives 1011 at first and 1013 once Georgia has been chosen.
TEST_F(RegistryTest, DefaultFamilyAnswersInOrder)
{
    // Nothing is the default yet, and an unknown name has id 0 as well.
    EXPECT_EQ(FontSystem::setDefaultFont("Nowhere"), 1011);
    ASSERT_EQ(quor_test::georgiaRecord().add(), 1001);
    EXPECT_EQ(FontSystem::setDefaultFont("Georgia"), 1001);
    EXPECT_EQ(FontSystem::setDefaultFont("georgia"), 1011);
    EXPECT_EQ(FontSystem::setDefaultFont("Nowhere"), 1013);
    auto *stream = new __SimpleIStream_File(quor_test::fixturePath("F.ttf").c_str());
    // The value does not matter: the address serves as the key that tells one document's fonts
    // from another's.
    int book = 0;
    FontSystem::addDocumentFont(SharedPtr<__ISimpleIStream>(stream), &book, "Embedded", kSym_normal, kSym_normal,
                                kSym_normal);
    EXPECT_EQ(FontSystem::setDefaultFont("Embedded"), 1013);
    EXPECT_EQ(FontSystem::findFamilyId("EMBEDDED"), FontSystem::findFamilyId("embedded"));
    EXPECT_NE(FontSystem::findFamilyId("embedded"), 0);
    EXPECT_EQ(FontSystem::findGlobalFamilyId("embedded"), 0);
}

TEST_F(RegistryTest, AvailabilityOfFilesAndPlatformFamilies)
{
    Record missing("/nonexistent/folimor/Missing.ttf", {"Missing"});
    // Adding does not need the file to exist: the path is registered with 1001, and the failure
    // appears as 1015 when the record is looked up.
    ASSERT_EQ(missing.add(), 1001);
    int32_t code = 0;
    EXPECT_FALSE(FontSystem::lookupFont(missing.record.name, kSym_normal, kSym_normal, kSym_normal, 0, &code));
    EXPECT_EQ(code, 1015);

    ASSERT_EQ(quor_test::georgiaRecord().add(), 1001);
    EXPECT_TRUE(FontSystem::lookupFont("Georgia", kSym_normal, kSym_normal, kSym_normal, 1, &code));
    EXPECT_EQ(code, 1001);
    // The platform has no Georgia: fontconfig gives a DejaVu face for the name. Loaded by
    // the lookup, the face keeps the path as its family name.
    quor::Font *georgia = familyFace("Georgia");
    ASSERT_NE(georgia, nullptr);
    EXPECT_EQ(quor_test::typefaceFamily(georgia).compare(0, 6, "DejaVu"), 0) << quor_test::typefaceFamily(georgia);
    EXPECT_EQ(georgia->familyName, "Georgia");
    EXPECT_TRUE(georgia->isSystemFont);
    EXPECT_EQ(georgia->engine, FontSystem::getEngine());
}

// The limit is 256 characters, so the registry keeps the first 256 of these 300. Finding an id,
// choosing the default and removing a record shorten the name in the same way; getFont does not,
// so there the caller has to pass the shortened form.
TEST_F(RegistryTest, LongFamilyNamesAreCutWhenRegistered)
{
    std::string longName(300, 'w');
    Record f(quor_test::fixturePath("F.ttf"), {longName});
    ASSERT_EQ(f.add(), 1001);
    ASSERT_EQ(quor_test::georgiaRecord().add(), 1001);
    ASSERT_EQ(FontSystem::setDefaultFont("Georgia"), 1001);
    EXPECT_EQ(FontSystem::findGlobalFamilyId(longName.c_str()),
              FontSystem::findGlobalFamilyId(std::string(256, 'W').c_str()));
    // Two unknown names would both have id 0 and compare equal, so the id must also be shown to
    // exist.
    EXPECT_NE(FontSystem::findGlobalFamilyId(longName.c_str()), 0);
    int owner = 0;
    // Matching does not cut: the full name in a style misses the face and gets the default.
    quor::Font *full = FontSystem::getFont(quor::FontStyle(), longName.c_str(), &owner, nullptr);
    EXPECT_EQ(full, FontSystem::getDefaultFont(quor::FontStyle()));
    quor::Font *cut = FontSystem::getFont(quor::FontStyle(), std::string(256, 'w').c_str(), &owner, nullptr);
    EXPECT_EQ(quor_test::typefaceFamily(cut), "Folimor Test F");
    EXPECT_EQ(FontSystem::setDefaultFont(longName.c_str()), 1001);
    EXPECT_EQ(f.remove(), 1001);
}

// A document face is reference counted. The registry entry holds one reference and the instance
// another, so removeDocumentFonts takes the entry away while the face lives on until the instance
// lets go.
TEST_F(RegistryTest, DocumentFaceOutlivesItsRemovalWhileAnInstanceHoldsIt)
{
    int book = 0;
    auto *stream = new __SimpleIStream_File(quor_test::fixturePath("F.ttf").c_str());
    FontSystem::addDocumentFont(SharedPtr<__ISimpleIStream>(stream), &book, "Embedded", kSym_normal, kSym_normal,
                                kSym_normal);
    quor::FontSystem::FontEntry *entry = FontSystem::findFontFace(&book, "Embedded", nullptr, quor::FontStyle());
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->font);
    // Other owners do not see it.
    int other = 0;
    EXPECT_EQ(FontSystem::findFontFace(&other, "Embedded", nullptr, quor::FontStyle()), nullptr);
    // The raw pointer is taken before the entry goes. It stays valid after the removal because the
    // instance below holds a reference; the entry pointer itself must not be used then.
    quor::Font *face = entry->font.get();
    quor_test::InstanceRef instance(face->getFontInstance(quor::FontStyle(), 20, kSym_normal));
    ASSERT_TRUE(instance.instance);
    EXPECT_EQ(face->getReferenceCount(), 2);
    // Glyph 4 is the fixture font's 'A', as the index lookup further down confirms. Its advance is
    // measured beforehand so that the value after the removal can be compared with it.
    float before = instance->getGlyphAdvanceX(4);

    FontSystem::removeDocumentFonts(&book);
    EXPECT_EQ(FontSystem::findFontFace(&book, "Embedded", nullptr, quor::FontStyle()), nullptr);
    // The instance still measures and draws with its face.
    EXPECT_EQ(face->getReferenceCount(), 1);
    EXPECT_EQ(instance->getFont(), face);
    EXPECT_FLOAT_EQ(instance->getGlyphAdvanceX(4), before);
    EXPECT_EQ(instance->getGlyphIndex('A'), 4);
    auto canvas = std::make_shared<CountingCanvas>();
    std::shared_ptr<quor::__AbstractCanvas> handle = canvas;
    quor::GlyphDrawRecord record;
    record.glyph = 4;
    record.x = 10;
    record.y = 20;
    EXPECT_EQ(instance->drawGlyphs(&handle, 0xFF000000u, &record, 1, 0), 1001);
    EXPECT_EQ(canvas->images, 1);
    float value = 0;
    uint8_t flag = 0;
    EXPECT_EQ(face->getKerning(4, 5, value, flag, *instance.instance), 0);
}

// The face is fetched through three routes before the removal: by name for an owner, as the
// default and by global family. Each may remember it, so after the removal each has to answer null
// and not the old pointer.
TEST_F(RegistryTest, RemovedFacesLeaveEveryCache)
{
    Record f(quor_test::fixturePath("F.ttf"), {"Cached"});
    ASSERT_EQ(f.add(), 1001);
    ASSERT_EQ(FontSystem::setDefaultFont("Cached"), 1001);
    int owner = 0;
    quor::Font *font = FontSystem::getFont(quor::FontStyle(), "Cached", &owner, nullptr);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(FontSystem::getDefaultFont(quor::FontStyle()), font);
    EXPECT_EQ(familyFace("Cached"), font);
    // Kept alive by an instance while the registry forgets it.
    quor_test::InstanceRef instance(font->getFontInstance(quor::FontStyle(), 10, kSym_normal));
    ASSERT_EQ(f.remove(), 1001);
    EXPECT_EQ(FontSystem::getFont(quor::FontStyle(), "Cached", &owner, nullptr), nullptr);
    EXPECT_EQ(FontSystem::getDefaultFont(quor::FontStyle()), nullptr);
    EXPECT_EQ(FontSystem::findGlobalFace(quor::FontStyle(), FontSystem::findFamilyId("cached")), nullptr);
    EXPECT_EQ(font->getReferenceCount(), 1);
    EXPECT_GT(instance->getGlyphAdvanceX(4), 0);
    // A fresh record under the name is found again.
    Record again(quor_test::dejaVuPath("DejaVuSans.ttf"), {"Cached"});
    // The same owner, style and name have just been asked for without success, so a remembered
    // miss would hide the new face here.
    ASSERT_EQ(again.add(), 1001);
    EXPECT_EQ(quor_test::typefaceFamily(FontSystem::getFont(quor::FontStyle(), "Cached", &owner, nullptr)),
              "DejaVu Sans");
}

// Document and global faces may share a family name. The owner sees its own face first, and adding
// or removing the global record neither replaces nor releases the document's entry.
TEST_F(RegistryTest, DocumentFacesDoNotTakeGlobalBindings)
{
    int book = 0;
    auto *stream = new __SimpleIStream_File(quor_test::fixturePath("F.ttf").c_str());
    FontSystem::addDocumentFont(SharedPtr<__ISimpleIStream>(stream), &book, "Shared", kSym_normal, kSym_normal,
                                kSym_normal);
    Record global(quor_test::dejaVuPath("DejaVuSans.ttf"), {"Shared"});
    ASSERT_EQ(global.add(), 1001);
    // The book still finds its own face first; the global one is a binding beside it.
    quor::FontSystem::FontEntry *entry = FontSystem::findFontFace(&book, "Shared", nullptr, quor::FontStyle());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->owner, &book);
    EXPECT_EQ(global.remove(), 1001);
    EXPECT_EQ(FontSystem::findFontFace(&book, "Shared", nullptr, quor::FontStyle()), entry);
    // Nothing without an owner or a stream, and no owner removes no global face.
    ASSERT_EQ(global.add(), 1001);
    FontSystem::addDocumentFont(SharedPtr<__ISimpleIStream>(), &book, "Other", kSym_normal, kSym_normal,
                                kSym_normal);
    EXPECT_EQ(FontSystem::findFamilyId("other"), 0);
    FontSystem::removeDocumentFonts(nullptr);
    EXPECT_NE(familyFace("Shared"), nullptr);
}

TEST_F(RegistryTest, BookFontsReachTheRegistryWithTheirStyle)
{
    // The services take style, weight and stretch in the order of the book's font record.
    int book = 0;
    // No book object exists. The cast gives the services an IDigitalBook pointer that must be used
    // as a key alone; dereferencing it would read an int as a book.
    auto *owner = reinterpret_cast<quorsdk::IDigitalBook *>(&book);
    auto *stream = new __SimpleIStream_File(quor_test::fixturePath("F.ttf").c_str());
    fontSystem.addDocumentFont(SharedPtr<__ISimpleIStream>(stream), owner, "Book Face", kSym_italic, kSym_bold,
                               kSym_condensed);
    // The plain style is asked for although the face is italic, bold and condensed: as the sole
    // face of the family it is still returned.
    quor::FontSystem::FontEntry *entry = FontSystem::findFontFace(owner, "Book Face", nullptr, FontStyle());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->style.style, kSym_italic);
    EXPECT_EQ(entry->style.weight, kSym_bold);
    EXPECT_EQ(entry->style.stretch, kSym_condensed);
    EXPECT_EQ(entry->font->style, kSym_italic);
    EXPECT_EQ(entry->font->familyName, "book face");
    EXPECT_TRUE(fontSystem.isDocumentFontFamily("book face"));
    fontSystem.removeDocumentFonts(owner);
    EXPECT_EQ(FontSystem::findFontFace(owner, "Book Face", nullptr, FontStyle()), nullptr);
    EXPECT_FALSE(fontSystem.isDocumentFontFamily("book face"));
}

// The list is split at commas, and names are trimmed and matched in any case. It counts as a
// document family when it names a document font and no global one: "Embedded, Georgia" fails
// because of Georgia, "Embedded, Unregistered" passes because the unknown name is ignored.
TEST_F(RegistryTest, DocumentFamiliesAreToldFromGlobalAndUnknownOnes)
{
    ASSERT_EQ(quor_test::georgiaRecord().add(), 1001);
    int book = 0;
    auto *stream = new __SimpleIStream_File(quor_test::fixturePath("F.ttf").c_str());
    FontSystem::addDocumentFont(SharedPtr<__ISimpleIStream>(stream), &book, "Embedded", kSym_normal, kSym_normal,
                                kSym_normal);
    struct Case {
        const char *list;
        bool document;
    } cases[] = {
        {"Embedded, Georgia", false}, {"Embedded, Unregistered", true}, {"Unregistered", false},
        {" EMBEDDED ", true},         {"Georgia, Embedded", false},     {"", false},
    };
    for (const Case &c : cases) EXPECT_EQ(FontSystem::isDocumentFontFamily(c.list), c.document) << c.list;
    EXPECT_FALSE(FontSystem::isDocumentFontFamily(nullptr));
}

// If setDefaultFont looked up the name before taking the lock, it would find id 0 for Georgia,
// equal to the default that is still unset, and answer 1011.
TEST_F(RegistryTest, DefaultFontTakesTheLockBeforeReadingTheFamilies)
{
    // While another thread holds the font lock and registers the family, a waiting
    // setDefaultFont must see it.
    std::atomic<int32_t> answer{0};
    FontSystem::lock().lock();
    // The thread blocks on the lock. The loop below goes on once a waiter is counted, so the
    // family is registered after the call has begun and before it can finish.
    std::thread setter([&] { answer = FontSystem::setDefaultFont("Georgia"); });
    while (FontSystem::lock().waiting() == 0) std::this_thread::yield();
    EXPECT_EQ(quor_test::georgiaRecord().add(), 1001);
    FontSystem::lock().unlock();
    setter.join();
    EXPECT_EQ(answer.load(), 1001);
}

// Three aliases and the default lead to one face, and its count is 2 before an instance exists,
// not one per alias. Shutdown has to give back exactly those references: one too many would
// destroy the face under the instance, one too few would leave the count above 1.
TEST_F(RegistryTest, ShutdownReleasesEveryFaceOnce)
{
    ASSERT_EQ(quor_test::georgiaRecord().add(), 1001);
    Record f(quor_test::fixturePath("F.ttf"), {"A", "B", "C"});
    ASSERT_EQ(f.add(), 1001);
    ASSERT_EQ(FontSystem::setDefaultFont("B"), 1001);
    quor::Font *font = FontSystem::getDefaultFont(quor::FontStyle());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getReferenceCount(), 2);
    quor_test::InstanceRef instance(font->getFontInstance(quor::FontStyle(), 12, kSym_normal));
    FontSystem::shutdown();
    EXPECT_FALSE(FontSystem::isInitialized());
    EXPECT_EQ(font->getReferenceCount(), 1);
    EXPECT_GT(instance->getAscent(), 0);
    // Nothing answers until the next start.
    EXPECT_EQ(FontSystem::setDefaultFont("B"), 1013);
    EXPECT_EQ(FontSystem::getFont(quor::FontStyle(), "B", &f, nullptr), nullptr);
    EXPECT_EQ(FontSystem::initialize(), 1001);
    EXPECT_EQ(FontSystem::findGlobalFamilyId("B"), 0);
}

TEST_F(RegistryTest, InstancesMadeWhileFacesComeAndGoKeepTheirFaces)
{
    // Threads make instances of a book's face while another thread registers and removes
    // it: an instance handed out keeps its face, whatever the registry does meanwhile.
    ASSERT_EQ(quor_test::georgiaRecord().add(), 1001);
    // While "Embedded" is missing, Georgia as the default gives the nodes something to fall back
    // on, so the threads can go on making instances in that phase.
    ASSERT_EQ(FontSystem::setDefaultFont("Georgia"), 1001);
    const void *owner = quor::fontOwnerOf(nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            quor::RenderPropertyListPtr node = nodeWithFamily("Embedded");
            node->setProperty(kSym_font_size, PropertyValue::fromDouble(12, kUnitNone));
            while (!done.load()) {
                quor_test::InstanceRef instance(quor::getNodeFontInstance(*node));
                if (!instance.instance) continue;
                EXPECT_GE(instance->getGlyphAdvanceX(4), 0);
                EXPECT_NE(instance->getFont(), nullptr);
                ++made;
            }
        });
    }
    for (int i = 0; i < 30; ++i) {
        auto *stream = new __SimpleIStream_File(quor_test::fixturePath("F.ttf").c_str());
        FontSystem::addDocumentFont(SharedPtr<__ISimpleIStream>(stream), owner, "Embedded", kSym_normal,
                                    kSym_normal, kSym_normal);
        // The round waits until three more instances have been counted after the face was added,
        // so that the removal happens while the threads are at work.
        int seen = made.load();
        while (made.load() < seen + 3) std::this_thread::yield();
        FontSystem::removeDocumentFonts(owner);
    }
    done = true;
    for (std::thread &thread : threads) thread.join();
    // 30 rounds that wait for 3 instances each give at least 90.
    EXPECT_GE(made.load(), 90);
}

}  // namespace
