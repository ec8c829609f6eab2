// A converted PDF book in a host with page transitions on: a next-page turn through the
// page-transition plug-in, read back from the host's pbuffer frame by frame.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include <Vesk/Core/EventHandler.h>
#include <Vesk/Core/NavigationHandler.h>
#include <Vesk/Core/PluginHost.h>
#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/UIEventHandler.h>
#include <Vesk/Core/ViewSettings.h>

#include "BookFactory.h"
#include "BookQuor.h"
#include "ConvertedBook.h"
#include "GLTestDisplay.h"
#include "HostPbufferContext.h"
#include "PdfPictures.h"
#include "ReadBackPbuffer.h"
#include "PdfWriter.h"
#include "TestTempDir.h"

// Named: the program's sources are built as one unit.
namespace main_road_slide {

using folimor_test::compare;
using folimor_test::Difference;
using folimor_test::Picture;
using quor_adapter_test::waitFor;
using Vesk::Core::UIData;

int const kWidth = 600;
int const kHeight = 800;
int const kPages = 3;

// The host's pbuffer; each presentation keeps its picture.
class SlideReadBack : public quor_adapter_test::ReadBackPbuffer {
public:
    SlideReadBack() : ReadBackPbuffer(kWidth, kHeight) {}
};

// The columns [x, x + width) of a picture.
Picture columns(Picture const &picture, int x, int width)
{
    Picture out;
    out.width = width;
    out.height = picture.height;
    out.rgb.resize(size_t(width) * size_t(picture.height) * 3);
    for (int y = 0; y < picture.height; ++y)
        for (int i = 0; i < width * 3; ++i)
            out.rgb[(size_t(y) * width) * 3 + size_t(i)] = picture.rgb[(size_t(y) * picture.width + size_t(x)) * 3 + size_t(i)];
    return out;
}

bool alike(Difference const &d) { return d.mean <= 3 && d.psnr >= 30; }

// Page n: a ground of its own tint and its number in text, at the left and at the right, so
// that each half of a page differs from the halves of the others.
std::string fixture()
{
    pdftest::DocSpec doc;
    for (int n = 0; n < kPages; ++n) {
        pdftest::PageSpec page;
        page.mediaBox = {0, 0, 300, 400};
        float const tint = 0.3f * float(n);
        page.content = "1 " + pdftest::fmt(1 - tint) + " " + pdftest::fmt(0.4f + tint) + " rg 0 0 300 400 re f\n" +
                       "0 0 0 rg BT /F1 28 Tf 20 320 Td (Page " + std::to_string(n + 1) + ") Tj ET\n" +
                       "BT /F1 28 Tf 170 60 Td (P" + std::to_string(n + 1) + ") Tj ET\n";
        doc.pages.push_back(page);
    }
    return pdftest::makePdf(doc);
}

class SlideTurnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        Vesk::Core::PluginManager::getPluginManager().loadLibrary(SWIPETURN_PLUGIN_PATH);
        quor_adapter_test::registerAdapter();
        quorsdk::BookFactory::initialize();
        pdf = dir.file("fixture.pdf");
        ASSERT_TRUE(folimor_test::TempDir::write(pdf, fixture()));
        std::string error;
        ASSERT_TRUE(quor_adapter_test::ConvertedBook::convert(dir.path(), pdf, kPages, error)) << error;
        ASSERT_TRUE(converted.open(dir.path(), error)) << error;
        document = FSPDFWrapper::createPDFDocument(pdf);
        ASSERT_TRUE(document);
        for (int i = 0; i < kPages; ++i) pages.push_back(folimor_test::pdfRender(*document, i, kWidth));
    }
    void TearDown() override
    {
        if (host) host->stop();
        host.reset();
        converted.close();
        Vesk::Plugin::QuorRendererLibrary::stop();
        quorsdk::BookFactory::terminate();
    }

    // True once a presented frame passes the test; the best difference seen is left in closest.
    template <class Test>
    bool presents(Test test, Difference &closest)
    {
        closest = Difference{255, 0};
        return waitFor([&] {
            Difference const d = test(context->last());
            if (d.mean < closest.mean) closest = d;
            return alike(d);
        });
    }

    folimor_test::TempDir dir{"main-road-slide"};
    std::string pdf;
    quor_adapter_test::ConvertedBook converted;
    std::shared_ptr<FSPDFWrapper::IPDFDocument> document;
    std::vector<Picture> pages;
    boost::shared_ptr<Vesk::Core::PluginHost> host;
    boost::shared_ptr<SlideReadBack> context = boost::make_shared<SlideReadBack>();
};

// A drag held at half the width shows the right half of the first page on the left and the
// left half of the second page on the right; dragged on past the half and let go, the turn
// ends on the second page, drawn as the PDF layer renders it.
TEST_F(SlideTurnTest, ANextPageTurnSlidesFromTheOldPageToTheNewOne)
{
    boost::shared_ptr<Vesk::Core::ViewSettings> settings = quor_adapter_test::pageViewSettings(kWidth, kHeight);
    settings->setPageTransitionPlugin(true);
    host = boost::dynamic_pointer_cast<Vesk::Core::PluginHost>(converted.framework->createContentViewer(settings));
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->getPageTransitionPlugin());
    host->setGLContext(context);
    boost::shared_ptr<Vesk::Core::NavigationHandler> navigation = host->getNavigationHandler();
    ASSERT_TRUE(navigation);
    ASSERT_TRUE(navigation->gotoFirstPage());
    Difference d;
    ASSERT_TRUE(presents([&](Picture const &frame) { return compare(frame, pages[0]); }, d))
        << "the first page: mean " << d.mean << " psnr " << d.psnr;
    ASSERT_TRUE(waitFor([&] { return navigation->canGotoNextPage(); }));

    int const half = kWidth / 2;
    boost::shared_ptr<Vesk::Core::UIHandle> handle = host->UIStartTransaction(500, 400, UIData::Touch);
    ASSERT_TRUE(handle);
    // The adapter's route has the transaction first and leaves drags alone: the plug-in joins
    // at the first drag and starts its gesture where that drag stands.
    host->UISendEvent(handle, UIData(UIData::Touch, UIData::Drag, 500, 400, 0, 0, 0));
    ASSERT_TRUE(host->UISendEvent(handle, UIData(UIData::Touch, UIData::Drag, 500 - half, 400, 0, -half, 0)));
    EXPECT_TRUE(presents(
        [&](Picture const &frame) {
            Difference const old = compare(columns(frame, 0, half), columns(pages[0], half, half));
            Difference const next = compare(columns(frame, half, half), columns(pages[1], 0, half));
            return old.mean >= next.mean ? old : next;
        },
        d))
        << "half way: mean " << d.mean << " psnr " << d.psnr;
    // Neither page alone.
    EXPECT_FALSE(alike(compare(context->last(), pages[0])));
    EXPECT_FALSE(alike(compare(context->last(), pages[1])));

    int const past = 2 * kWidth / 3;
    ASSERT_TRUE(host->UISendEvent(handle, UIData(UIData::Touch, UIData::Drag, 500 - past, 400, 0, half - past, 0)));
    host->UIEndTransaction(handle);
    EXPECT_TRUE(presents([&](Picture const &frame) { return compare(frame, pages[1]); }, d))
        << "the second page: mean " << d.mean << " psnr " << d.psnr;
    EXPECT_TRUE(waitFor([&] { return navigation->canGotoPreviousPage(); }));
}

}  // namespace main_road_slide
