// Graphics contexts, the canvas and image factories, the owner-object registry, image
// drawing and the canvas's frame guard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "graphics/AbstractGraphics.h"
#include "graphics/OwnerObjects.h"
#include "graphics/VectorCanvas.h"
#include "services/PdfDocument.h"
#include "services/testing/FakeImages.h"
#include "services/testing/FakeServices.h"
#include "services/testing/FakeViewObjects.h"

namespace {

using ::testing::_;
using ::testing::Return;

// The made-up addresses point at no canvas, so they suit only tests that compare the pointer or
// check it for null.
gfx::Canvas *skiaTarget(uintptr_t address) { return reinterpret_cast<gfx::Canvas *>(address); }

TEST(GraphicsContexts, CompareByKindAndTarget)
{
    std::ostringstream stream;
    // skiaA and skiaB differ only in the second argument, 0 against 7, and still count as the
    // same: the comparison rests on the target.
    quor::SkiaGC skiaA(skiaTarget(0x1000), 0), skiaB(skiaTarget(0x1000), 7), skiaOther(skiaTarget(0x2000));
    EXPECT_TRUE(skiaA.isSame(skiaB));
    EXPECT_TRUE(skiaB.isSame(skiaA));
    EXPECT_FALSE(skiaA.isSame(skiaOther));

    // One pointer value behind two kinds is two targets.
    quor::SkiaGC skiaAtStream(reinterpret_cast<gfx::Canvas *>(static_cast<std::ostream *>(&stream)));
    quor::VectorGC vector(&stream);
    EXPECT_FALSE(skiaAtStream.isSame(vector));
    EXPECT_FALSE(vector.isSame(skiaAtStream));
    EXPECT_TRUE(vector.isSame(quor::VectorGC(&stream)));

    // Another context class of the same kind is not taken for this one.
    quor::testing::FakeGC fakeSkia(quor::kGraphicsSkia);
    // The fake reports the Skia kind, so comparing getType alone would not be enough to tell the
    // two apart.
    EXPECT_FALSE(skiaA.isSame(fakeSkia));

    quor::VectorGC none(nullptr), none2(nullptr);
    quor::SkiaGC noSkia(nullptr);
    EXPECT_FALSE(none.isValid());
    EXPECT_FALSE(noSkia.isValid());
    // Two contexts without a target are equal although neither is valid, so isSame says nothing
    // about whether a context can be used.
    EXPECT_TRUE(none.isSame(none2));
    EXPECT_TRUE(vector.isValid());
    EXPECT_TRUE(skiaA.isValid());
    EXPECT_EQ(skiaA.getType(), 1);
    EXPECT_EQ(vector.getType(), 3);
}

TEST(GraphicsContexts, SupportedKindsAreSkiaVectorAndOpenGL)
{
    // The range runs past the supported kinds at both ends and includes 2 and 5, so the gaps
    // between them are checked as well.
    for (int32_t kind = -1; kind <= 6; ++kind)
        EXPECT_EQ(quor::isSupportedGraphicsKind(kind), kind == 1 || kind == 3 || kind == 4) << kind;
}

TEST(CanvasFactories, PickTheCanvasByTheContextsKind)
{
    EXPECT_FALSE(quor::createCanvas(10, 10, std::make_shared<quor::testing::FakeGC>(2)));
    EXPECT_FALSE(quor::createCanvas(10, 10, std::make_shared<quor::testing::FakeGC>(7)));
    EXPECT_FALSE(quor::createCanvas(10, 10, nullptr));
    // A kind-3 context that is not a vector context has no stream to write to.
    EXPECT_FALSE(quor::createCanvas(10, 10, std::make_shared<quor::testing::FakeGC>(3)));

    std::ostringstream out;
    auto gc = std::make_shared<quor::VectorGC>(&out);
    auto canvas = quor::createCanvas(gc, 10, 20);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->getGraphicsKind(), quor::kGraphicsVector);
    EXPECT_FALSE(canvas->isGL());
    EXPECT_TRUE(canvas->getGraphicsContext()->isSame(*gc));
    // Creating the canvas already writes a line. Tests that look only at later output clear the
    // stream first.
    EXPECT_EQ(out.str(), "Create Canvas:10:20\n");
}

TEST(CanvasFactories, AVectorImageCanvasWritesToItsOwnBuffer)
{
    std::ostringstream out;
    auto canvas = quor::createImageCanvas(quor::kGraphicsVector, 1, nullptr, 0, 4, 5);
    ASSERT_TRUE(canvas);
    auto gc = std::dynamic_pointer_cast<quor::VectorGC>(canvas->getGraphicsContext());
    ASSERT_TRUE(gc);
    EXPECT_TRUE(gc->isValid());
    // The cast succeeds only if the target is a string stream, which shows that the canvas brought
    // its own buffer and lets the test read it.
    auto *own = dynamic_cast<std::stringstream *>(gc->getTarget());
    ASSERT_NE(own, nullptr);
    canvas->fill();
    EXPECT_EQ(own->str(), "Create Canvas:4:5\nfill\n");
    EXPECT_FALSE(quor::createImageCanvas(2, 1, nullptr, 0, 4, 5));
}

TEST(CanvasColorTheme, WithoutAThemeEachCallGivesAFreshDefault)
{
    quor::testing::FakeServiceSet<> fakes;
    // The lambda builds a new theme on each call; Return with one shared pointer would hand out
    // the same theme twice and fail the inequality below. Times(2) also proves that the third
    // getColorTheme, after a theme was set, no longer asks the service.
    EXPECT_CALL(fakes.graphics, createColorTheme(0)).Times(2).WillRepeatedly([](int32_t) {
        return std::make_shared<quor::IColorTheme>();
    });
    auto canvas = quor::createVectorImageCanvas(1, 1);
    auto first = canvas->getColorTheme();
    auto second = canvas->getColorTheme();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);

    auto theme = std::make_shared<quor::IColorTheme>();
    canvas->setColorTheme(theme);
    EXPECT_EQ(canvas->getColorTheme(), theme);
}

// Counts deletions of gradients.
struct CountedGradient : quor::AbstractGradient {
    explicit CountedGradient(int &deleted) : deleted(deleted) {}
    ~CountedGradient() override { ++deleted; }
    int &deleted;
};

class OwnerRegistry : public ::testing::Test {
protected:
    // The registry must exist before a test adds anything, because without one addOwnerObject
    // refuses the object.
    void SetUp() override { quor::createOwnerObjectRegistry(); }
    void TearDown() override { quor::releaseAllOwnerObjects(); }

    std::shared_ptr<quor::AbstractGradient> add(const void *owner, int32_t key, int &deleted)
    {
        // The temporary pointer is gone by the time add returns, so an object the registry did not
        // keep has already raised its counter when the test checks it.
        return quor::addOwnerObject(owner, key, std::make_shared<CountedGradient>(deleted));
    }

    // Only the addresses of these two serve, as owner keys; their values are not read.
    int bookA = 0, bookB = 0;
};

TEST_F(OwnerRegistry, ReleasingAnOwnerDeletesOnlyItsObjectsOnce)
{
    int deletedA1 = 0, deletedB1 = 0, deletedA2 = 0;
    // The returned pointers are dropped on purpose: the registry then holds the last reference,
    // and releasing the owner deletes the objects at once.
    add(&bookA, 1, deletedA1);
    add(&bookB, 1, deletedB1);
    add(&bookA, 2, deletedA2);
    ASSERT_TRUE(quor::findOwnerObject(&bookA, 2));

    quor::releaseOwnerObjects(&bookA);
    EXPECT_EQ(deletedA1, 1);
    EXPECT_EQ(deletedA2, 1);
    EXPECT_EQ(deletedB1, 0);
    EXPECT_FALSE(quor::findOwnerObject(&bookA, 1));
    EXPECT_FALSE(quor::findOwnerObject(&bookA, 2));
    EXPECT_TRUE(quor::findOwnerObject(&bookB, 1));

    // A second release of the same owner finds nothing left, so the counters must stay at 1.
    quor::releaseOwnerObjects(&bookA);
    EXPECT_EQ(deletedA1, 1);
    EXPECT_EQ(deletedA2, 1);
}

TEST_F(OwnerRegistry, AKeptObjectIsAnsweredAndASecondOneDropped)
{
    int first = 0, second = 0;
    auto kept = add(&bookA, 5, first);
    // Owner and key are already taken, so the first object comes back and the new one is
    // destroyed, which sets second to 1.
    auto again = add(&bookA, 5, second);
    EXPECT_EQ(again, kept);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(quor::findOwnerObject(&bookA, 5), kept);
    EXPECT_FALSE(quor::findOwnerObject(&bookA, 6));
}

TEST_F(OwnerRegistry, AfterReleasingEverythingCallsReturnAtOnce)
{
    int deleted = 0, late = 0;
    add(&bookA, 1, deleted);
    quor::releaseAllOwnerObjects();
    EXPECT_EQ(deleted, 1);
    quor::releaseOwnerObjects(&bookA);
    // With the registry gone the object is refused: the result is empty and the new gradient dies
    // straight away, hence late is 1.
    EXPECT_FALSE(add(&bookA, 1, late));
    EXPECT_EQ(late, 1);
    EXPECT_FALSE(quor::findOwnerObject(&bookA, 1));

    // Releasing everything is not final, as a newly created registry accepts objects again.
    quor::createOwnerObjectRegistry();
    EXPECT_TRUE(add(&bookA, 1, late));
}

TEST_F(OwnerRegistry, AnObjectInUseOutlivesItsRelease)
{
    int deleted = 0;
    auto held = add(&bookA, 1, deleted);
    quor::releaseOwnerObjects(&bookA);
    // The registry has let go, but held still shares ownership, so the deletion waits for the
    // reset below.
    EXPECT_EQ(deleted, 0);
    held.reset();
    EXPECT_EQ(deleted, 1);
}

// An image that tells which way it was drawn.
class FakeImage : public quor::__AbstractImage {
public:
    explicit FakeImage(bool native) : m_native(native) {}
    // Differs from the pixel width of 13 so that a test can see which of the two was used; the
    // vector canvas writes 12.50.
    float getWidth() const override { return 12.5f; }
    float getHeight() const override { return 3; }
    int32_t getPixelWidth() const override { return 13; }
    int32_t getPixelHeight() const override { return 3; }
    bool isNative() const override { return m_native; }
    int64_t getMemoryUsage() const override { return 0; }
    int64_t getGPUMemoryUsage() const override { return 0; }
    int64_t releaseMemory() override { return 0; }
    MOCK_METHOD(void, drawOn, (quor::__AbstractCanvas &, float, float, float), (override));

private:
    bool m_native;
};

class RecordingCanvas : public quor::testing::FakeCanvas {
public:
    MOCK_METHOD(void, drawNativeImage, (quor::__AbstractImage &, int32_t, int32_t, float, int32_t), (override));
};

TEST(DrawImage, NativeImagesGoThroughTheCanvasOthersDrawThemselves)
{
    RecordingCanvas canvas;
    FakeImage native(true), own(false);
    // The native path passes on all arguments, including the final 9. The path through drawOn
    // below gets the position as floats and has no place for that last value.
    EXPECT_CALL(canvas, drawNativeImage(::testing::Ref(native), 3, 4, 0.5f, 9)).Times(1);
    EXPECT_CALL(native, drawOn(_, _, _, _)).Times(0);
    quor::drawImage(native, canvas, 3, 4, 0.5f, 9);

    EXPECT_CALL(own, drawOn(::testing::Ref(canvas), 3.0f, 4.0f, 0.5f)).Times(1);
    quor::drawImage(own, canvas, 3, 4, 0.5f, 9);
}

TEST(DrawImage, AVectorCanvasWritesTheNativeImagesLine)
{
    std::ostringstream out;
    auto canvas = quor::createCanvas(1, 1, std::make_shared<quor::VectorGC>(&out));
    FakeImage native(true);
    // Drops the line written on creation, leaving only the image's line to compare.
    out.str("");
    quor::drawImage(native, *canvas, -3, 4, 0.25f, 0);
    EXPECT_EQ(out.str(), "drawNativeImage:-3:4:12.50:3.00:0.25\n");
}

TEST(CanvasFrameGuard, RestoresTheFrameAlsoWhenTheGuardedDrawingThrows)
{
    std::ostringstream out;
    auto canvas = quor::createCanvas(1, 1, std::make_shared<quor::VectorGC>(&out));
    out.str("");
    // The guard lives inside the braces, so unwinding destroys it before the macro catches the
    // exception. That destructor writes the restoreFrame line expected below.
    EXPECT_THROW(
        {
            quor::CanvasFrameGuard guard(*canvas);
            canvas->translate(1, 2);
            throw std::runtime_error("drawing failed");
        },
        std::runtime_error);
    EXPECT_EQ(out.str(), "saveFrame\ntranslate:1.00:2.00\nrestoreFrame\n");
}

TEST(CanvasQuality, TheFullQualityHintSetsTheImageQuality)
{
    quor::testing::FakeCanvas canvas;
    ::testing::InSequence order;
    // The sequence set up above makes the order count: quality 1 for true has to come before 0 for
    // false.
    EXPECT_CALL(canvas, setImageQuality(1));
    EXPECT_CALL(canvas, setImageQuality(0));
    canvas.setFullQuality(true);
    canvas.setFullQuality(false);
}

class FakePdfDocument : public quor::PdfDocument {
public:
    MOCK_METHOD(bool, isValid, (), (const, override));
    MOCK_METHOD(std::shared_ptr<quor::PdfPage>, getPage, (int32_t), (override));
};

TEST(LoadImage, APdfResourceRendersTheRequestedRegionOfItsPage)
{
    quor::testing::FakeServiceSet<> fakes;
    auto document = std::make_shared<FakePdfDocument>();
    auto page = std::make_shared<quor::testing::FakePdfPage>();
    auto image = std::make_shared<FakeImage>(true);
    EXPECT_CALL(fakes.graphics, openPdfDocument(_)).WillOnce(Return(document));
    EXPECT_CALL(*document, isValid()).WillOnce(Return(true));
    EXPECT_CALL(*document, getPage(0)).WillOnce(Return(page));
    // Size and scale are matched by the expectation, while the clip is checked field by field in
    // the lambda. It keeps the requested 10, 20, 100 x 50 and is not multiplied by the scale of 2.
    EXPECT_CALL(*page, render(100, 50, 2.0f, ::testing::_)).WillOnce([&](int32_t, int32_t, float, const quor::Rectangle &clip) {
        EXPECT_EQ(clip.x, 10);
        EXPECT_EQ(clip.y, 20);
        EXPECT_EQ(clip.width, 100);
        EXPECT_EQ(clip.height, 50);
        return image;
    });

    quor::ImageRequest request;
    request.scale = 2;
    request.x = 10;
    request.y = 20;
    request.width = 100;
    request.height = 50;
    quor::ImageRequest produced;
    EXPECT_EQ(quor::loadImage(quorsdk::kSym_pdf, &produced, request, nullptr), image);
    // loadImage fills the output request with the region and scale it used; here they equal the
    // ones asked for.
    EXPECT_EQ(produced.scale, 2);
    EXPECT_EQ(produced.x, 10);
    EXPECT_EQ(produced.width, 100);
}

TEST(LoadImage, NoDocumentOrAnUnreadableOneGivesNoImage)
{
    quor::testing::FakeServiceSet<> fakes;
    auto unreadable = std::make_shared<FakePdfDocument>();
    EXPECT_CALL(*unreadable, isValid()).WillOnce(Return(false));
    EXPECT_CALL(*unreadable, getPage(_)).Times(0);
    // The first load gets no document at all and the second gets one that reports itself invalid.
    // Both must end without an image, and a null output request has to be accepted.
    EXPECT_CALL(fakes.graphics, openPdfDocument(_)).WillOnce(Return(nullptr)).WillOnce(Return(unreadable));
    EXPECT_FALSE(quor::loadImage(quorsdk::kSym_pdf, nullptr, quor::ImageRequest(), nullptr));
    EXPECT_FALSE(quor::loadImage(quorsdk::kSym_pdf, nullptr, quor::ImageRequest(), nullptr));
}

TEST(LoadImage, OtherFormatsNeverOpenAPdf)
{
    // Strict mocks turn an unexpected call into a failure, so opening a PDF here would fail the
    // test without an explicit Times(0).
    quor::testing::FakeServiceSet<::testing::StrictMock> fakes;
    quor::ImageRequest produced;
    // A value other than the requested scale, to show afterwards that a failed load leaves the
    // output alone.
    produced.scale = 3;
    EXPECT_FALSE(quor::loadImage(quorsdk::kSym_pdf + 1, &produced, quor::ImageRequest(), nullptr));
    EXPECT_EQ(produced.scale, 3);
}

}  // namespace
