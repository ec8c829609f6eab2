// A thumbnail of a converted one-page PDF book, drawn by the renderer itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <boost/make_shared.hpp>

#include <Vesk/Core/ThumbnailRenderer.h>
#include <Vesk/Core/ViewSettings.h>
#include <Vesk/Feature/NativeGraphicsContext.h>

#include "BookFactory.h"
#include "BookQuor.h"
#include "ConversionEngineFactory.h"
#include "PdfWriter.h"
#include "QuorOPFrameCreationTask.h"
#include "SilqInterfaces.h"
#include "TestTempDir.h"
#include "ThumbnailBitmaps.h"
#include "ThumbnailRendererQuor.h"

namespace {

using Vesk::Types::Dimension2D;

TEST(ThumbnailPagesTest, AConvertedSingleColourPageIsDrawnInItsColour)
{
    quorsdk::BookFactory::initialize();
    folimor_test::TempDir dir("thumbnail-pages");
    // One 200 x 300 page filled with (51, 102, 204).
    std::string const pdf = dir.file("page.pdf");
    ASSERT_TRUE(folimor_test::TempDir::write(pdf, pdftest::onePage(200, 300, "0.2 0.4 0.8 rg 0 0 200 300 re f")));

    quorsdk::SharedPtr<quorsdk::IDBStorage> storage;
    quorsdk::SharedPtr<silq::ISilqDigitalBook> book;
    ASSERT_EQ(silq::kError_Success,
              silq::ISilqObjectFactory::createStorage(dir.path().c_str(), "book",
                                                      silq::ISilqObjectFactory::kStorageDatabase, storage));
    ASSERT_EQ(silq::kError_Success, silq::openDigitalBook(storage, book));
    boost::shared_ptr<quorconversion::AbstractConversionEngine> engine;
    ASSERT_EQ(0, quorconversion::ConversionEngineFactory::createEngine(pdf, quorconversion::kEnginePdf, engine).code);
    ASSERT_EQ(0, tamsor::QuorOPFrameCreationTask(engine, book, 0, 0, 0, true).run().code);

    boost::shared_ptr<Vesk::Plugin::BookQuor> framework = Vesk::Plugin::BookQuor::create(book->getBook());
    ASSERT_TRUE(framework);
    Vesk::Core::ViewSettings settings;
    settings.setWidth(200);
    settings.setHeight(300);
    boost::shared_ptr<Vesk::Core::ThumbnailRenderer> renderer =
        framework->createThumbnailRenderer(boost::make_shared<Vesk::Core::ViewSettings>(settings), nullptr);
    ASSERT_TRUE(renderer);
    ASSERT_EQ(renderer->getPageCount(), 1u);
    quor_adapter_test::ThumbnailBitmaps bitmaps;
    // The first draw of the page waits for its image.
    ASSERT_TRUE(renderer->renderImageAtPage(0, Dimension2D(100, 150), bitmaps));
    ASSERT_TRUE(bitmaps.bitmap);
    ASSERT_EQ(bitmaps.bitmap->getWidth(), 100u);
    unsigned char const *pixel =
        bitmaps.bitmap->getPixels() + (size_t(bitmaps.bitmap->getHeight() / 2) * bitmaps.bitmap->getWidth() +
                                       bitmaps.bitmap->getWidth() / 2) * 4;
    // Premultiplied BGRA, opaque.
    EXPECT_NEAR(pixel[0], 204, 3);
    EXPECT_NEAR(pixel[1], 102, 3);
    EXPECT_NEAR(pixel[2], 51, 3);
    EXPECT_EQ(pixel[3], 255);
    renderer.reset();
    framework.reset();
    book.reset();
    storage.reset();
    quorsdk::BookFactory::terminate();
}

}  // namespace
