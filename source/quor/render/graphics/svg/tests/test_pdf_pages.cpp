// PDF-backed pages: documents and their page cache, page renders into bitmap images, the
// request sent to the PDF layer, broken files and the process-wide document cache.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PdfWriter.h"
#include "SDKLog.h"
#include "SimpleIStream.h"
#include "TestTempDir.h"
#include "UlxSymbols.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/BitmapImage.h"
#include "interface/Composition.h"
#include "pdfwrapper/PDFPage.h"
#include "render/graphics/svg/FoxitPDFWrapper.h"
#include "render/graphics/svg/PDFDocumentCache.h"
#include "render/graphics/svg/PdfFaces.h"
#include "services/PdfDocument.h"

namespace {

using quorsdk::SharedPtr;
using quorsdk::__ISimpleIStream;

// Guards g_log, since one of the tests renders pages on several threads and messages may then come
// from more than one of them.
std::mutex g_logMutex;
std::vector<std::string> g_log;

// Keeps each message as `file|text`, so a test can match the source and the wording in one search.
// vsnprintf cuts a text after 511 characters.
void captureLog(int, const char *file, int, const char *format, va_list args)
{
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.push_back(std::string(file) + "|" + text);
}

SharedPtr<__ISimpleIStream> sdkStream(const std::string &bytes)
{
    return SharedPtr<__ISimpleIStream>(
        new quorsdk::__SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true));
}

std::shared_ptr<quor::FoxitPDFDoc> openDoc(const std::string &bytes)
{
    return std::make_shared<quor::FoxitPDFDoc>(sdkStream(bytes));
}

// The document goes in twice, as the object asked and as the owner the page is to keep; without a
// matching owner getPage() leaves `page` empty.
std::shared_ptr<quor::PDFPage> pageOf(const std::shared_ptr<quor::FoxitPDFDoc> &doc, uint32_t index)
{
    std::shared_ptr<quor::PDFPage> page;
    doc->getPage(page, index, doc);
    return page;
}

// A failed cast is recorded as a test failure, but the helper goes on with an empty static bitmap,
// so the caller still gets a valid reference.
const gfx::Bitmap &bitmapOf(const std::shared_ptr<quor::__AbstractImage> &image)
{
    auto *bitmapImage = dynamic_cast<quor::BitmapImage *>(image.get());
    EXPECT_NE(bitmapImage, nullptr);
    static const gfx::Bitmap none;
    return bitmapImage ? bitmapImage->getBitmap() : none;
}

// The channels in memory order: opaque red reads 0, 0, 255, 255. A point without an address gives
// an empty vector, which fails the comparison instead of crashing the test.
std::vector<int> bgraAt(const std::shared_ptr<quor::__AbstractImage> &image, int x, int y)
{
    const auto *p = static_cast<const unsigned char *>(bitmapOf(image).getAddr(x, y));
    if (!p) return {};
    return {p[0], p[1], p[2], p[3]};
}

// Installs the composition root and redirects the SDK log around each test. TearDown() works in
// reverse order, so whatever is logged while the root goes away reaches the former sink and not
// the captured list.
class PdfPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = quor::installCompositionRoot();
        m_previousSink = quorsdk::setSdkLogSink(captureLog);
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_log.clear();
    }
    void TearDown() override
    {
        quorsdk::setSdkLogSink(m_previousSink);
        m_root.reset();
    }
    // Searches everything captured since SetUp() or the last explicit clearing, so a match may
    // stem from an earlier step of the same test.
    static bool logged(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        for (const std::string &line : g_log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

private:
    std::unique_ptr<quor::ScopedServices> m_root;
    quorsdk::SdkLogSink m_previousSink = nullptr;
};

TEST_F(PdfPagesTest, OnePageObjectPerIndexWhileItIsHeld)
{
    auto doc = openDoc(pdftest::makePdf(pdftest::widthPages({100, 200, 300})));
    ASSERT_TRUE(doc->isValid());
    EXPECT_EQ(doc->getPageCount(), 3);
    auto first = pageOf(doc, 0), second = pageOf(doc, 1), third = pageOf(doc, 2);
    ASSERT_TRUE(first && second && third);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_NE(first, third);
    // Index 7 lies past the three pages and is clamped to 2, so it must give the very object held
    // as `third`.
    EXPECT_EQ(pageOf(doc, 7), third);
    EXPECT_EQ(pageOf(doc, 2), third);
    float width = 0, height = 0;
    third->getSize(width, height);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);

    // An image keeps its page: asked again, the same page comes back.
    auto image = third->render(1, 0, 0, 0, 0, third);
    ASSERT_TRUE(image);
    // After the reset below only a weak pointer is left on the test's side, so the page lives
    // through the image alone.
    std::weak_ptr<quor::PDFPage> held = third;
    third.reset();
    EXPECT_EQ(pageOf(doc, 7), held.lock());
    image.reset();
    EXPECT_TRUE(held.expired());
    // The remade page is recognised by its width. Comparing addresses would prove nothing, since a
    // new object may land where the old one was.
    auto remade = pageOf(doc, 7);
    ASSERT_TRUE(remade);
    remade->getSize(width, height);
    EXPECT_EQ(width, 300);
}

TEST_F(PdfPagesTest, AnImageKeepsItsPageAndDocumentOpen)
{
    auto doc = openDoc(pdftest::onePage(612, 792, "1 0 0 rg 0 0 306 792 re f"));
    auto page = pageOf(doc, 0);
    ASSERT_TRUE(page);
    auto image = page->render(1, 0, 0, 0, 0, page);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getSourceKind(), quor::kSourceResourceKind);
    // The image holds its source as the base class, so the page pointer is cast to that type
    // before the addresses are compared.
    EXPECT_EQ(image->getSource().get(), static_cast<quor::CSourceResource *>(page.get()));
    std::weak_ptr<quor::FoxitPDFDoc> document = doc;
    // Both outer owners go while the image lives, so only the chain from image to page to document
    // can keep the document open. The deletion message is looked for before and after the image is
    // dropped, which ties it to that moment.
    doc.reset();
    page.reset();
    EXPECT_FALSE(document.expired());
    EXPECT_FALSE(logged("Doc Deleted"));
    image.reset();
    EXPECT_TRUE(document.expired());
    // The separators in the file part and the line ending are part of the expected text, so a
    // change to either fails the test.
    EXPECT_TRUE(logged("render\\graphics\\svg\\FoxitPDFWrapper|INFO::Doc Deleted\n\r"));
}

TEST_F(PdfPagesTest, ARenderIsTheRedLeftHalfInBlueGreenRedAlpha)
{
    auto doc = openDoc(pdftest::onePage(612, 792, "1 0 0 rg 0 0 306 792 re f"));
    auto page = pageOf(doc, 0);
    ASSERT_TRUE(page);
    auto image = page->render(1, 0, 0, 0, 0, page);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelWidth(), 612);
    EXPECT_EQ(image->getPixelHeight(), 792);
    // The rectangle covers x from 0 to 306 over the full height: x 10 lies inside it and x 500 on
    // the white paper.
    EXPECT_EQ(bgraAt(image, 10, 400), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(bgraAt(image, 500, 400), (std::vector<int>{255, 255, 255, 255}));

    // At 1.5 the whole page: 918 x 1188 pixels and the same logical size.
    auto larger = page->render(1.5f, 0, 0, 0, 0, page);
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->getPixelWidth(), 918);
    EXPECT_EQ(larger->getPixelHeight(), 1188);
    EXPECT_EQ(larger->getWidth(), 918);
    EXPECT_EQ(larger->getHeight(), 1188);
    // The edge moves to 306 * 1.5 = 459, so pixel 458 is the last red one and 460 lies on the
    // white side.
    EXPECT_EQ(bgraAt(larger, 458, 600), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(bgraAt(larger, 460, 600), (std::vector<int>{255, 255, 255, 255}));
}

// A layer page that records the request and answers images of the size the layer gives.
class RecordingLayerImage : public FSPDFWrapper::IRenderedPageImage {
public:
    RecordingLayerImage(int32_t width, int32_t height) : width(width), height(height) {}
    uint8_t *getPixels() override { return pixels; }
    // Keeps the pointer only: the memory belongs to the caller and is not freed here.
    void setPixels(uint8_t *p) override { pixels = p; }
    int32_t getWidth() override { return width; }
    int32_t getHeight() override { return height; }
    void save(FSPDFWrapper::PDFError &status, const std::string &, FSPDFWrapper::PDFImageType) override
    {
        status = FSPDFWrapper::PDF_SDK_ERROR;
    }
    int32_t width, height;
    uint8_t *pixels = nullptr;
};

// A fixed page of 612 x 792. Creating the image and drawing into it fail independently through two
// flags, and the counters show how far a render got.
class RecordingLayerPage : public FSPDFWrapper::IPDFPage {
public:
    void getSize(float &w, float &h) override
    {
        w = 612;
        h = 792;
    }
    FSPDFWrapper::PDFPageRotation getRotation() override { return FSPDFWrapper::PDF_ROTATION_0; }
    void setRotation(FSPDFWrapper::PDFPageRotation) override {}
    // The two extra integers are ignored, and the call counts as the same kind of render.
    void render(FSPDFWrapper::PDFError &status, const std::shared_ptr<FSPDFWrapper::IRenderedPageImage> &image,
                int32_t, int32_t) override
    {
        render(status, image);
    }
    void render(FSPDFWrapper::PDFError &status,
                const std::shared_ptr<FSPDFWrapper::IRenderedPageImage> &image) override
    {
        ++renders;
        uint8_t *pixels = image->getPixels();
        // ASSERT_NE returns from this function alone, so on a null buffer the status keeps the
        // value the caller passed in.
        ASSERT_NE(pixels, nullptr);
        // Only half the rows are drawn before a failure.
        int32_t rows = renderFails ? image->getHeight() / 2 : image->getHeight();
        std::fill(pixels, pixels + size_t(image->getWidth()) * 4 * size_t(rows), uint8_t(0x7F));
        status = renderFails ? FSPDFWrapper::PDF_SDK_ERROR : FSPDFWrapper::PDF_SUCCESS;
    }
    void createRenderedPageImage(FSPDFWrapper::PDFError &status, const FSPDFWrapper::PageRenderOptions &options,
                                 std::shared_ptr<FSPDFWrapper::IRenderedPageImage> &image) override
    {
        requests.push_back(options);
        // A clip counts only above scale 1 and with a width. A request for 50 x 25.5 at scale 2
        // then gives an image of 100 x 51 pixels.
        bool clip = options.scale > 1 && options.clipWidth != 0;
        float w = clip ? options.clipWidth : 612, h = clip ? options.clipHeight : 792;
        image = std::make_shared<RecordingLayerImage>(int32_t(std::lround(w * options.scale)),
                                                      int32_t(std::lround(h * options.scale)));
        status = FSPDFWrapper::PDF_SUCCESS;
        // A failure overwrites both outputs, so the caller gets an error status together with an
        // empty image.
        if (createFails) {
            image.reset();
            status = FSPDFWrapper::PDF_SDK_ERROR;
        }
    }
    void parse(FSPDFWrapper::PDFError &status) override
    {
        ++parses;
        status = FSPDFWrapper::PDF_SUCCESS;
    }
    void getBox(float &, float &, float &, float &, FSPDFWrapper::PDFPageBoxType) override {}
    std::shared_ptr<FSPDFWrapper::IPDFTextPage> getTextPage() override { return nullptr; }
    std::shared_ptr<FSPDFWrapper::IPDFPageObjectsIter> getPageObjects() override { return nullptr; }

    std::vector<FSPDFWrapper::PageRenderOptions> requests;
    int renders = 0;
    int parses = 0;
    bool renderFails = false;
    bool createFails = false;
};

// One input of scale and clip in pixels, the request expected from it in page units, and the size
// of the resulting bitmap.
struct RequestCase {
    float scale, x, y, width, height;
    float requestX, requestY, requestWidth, requestHeight;
    int pixelWidth, pixelHeight;
};

TEST_F(PdfPagesTest, TheRequestCarriesTheScaleAndTheClipInPageUnits)
{
    // In the second row the origin is cut and the size rounded to whole pixels before the division
    // by the scale: 10.9 becomes 10 and then 5, 100.4 becomes 100 and then 50, 50.5 becomes 51 and
    // then 25.5.
    const RequestCase cases[] = {
        {1.5f, 0, 0, 0, 0, 0, 0, 612, 792, 918, 1188},
        {2, 10.9f, 20.2f, 100.4f, 50.5f, 5, 10, 50, 25.5f, 100, 51},
        {1, 10.9f, 20.2f, 100.4f, 50.5f, 0, 0, 612, 792, 612, 792},   // a clip at scale 1 is ignored
        {0.5f, 10, 20, 30, 40, 0, 0, 612, 792, 306, 396},               // and below 1
        {4, -8.5f, 20, 0, 0, 0, 0, 612, 792, 2448, 3168},               // no clip width: the whole page
    };
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " clip " << c.x << "," << c.y << " " << c.width
                                        << "x" << c.height);
        auto layer = std::make_shared<RecordingLayerPage>();
        // The page gets no document, since only the request and the image are looked at here.
        // Constructing it already parses the layer page, which the next line counts.
        auto page = std::make_shared<quor::FoxitPDFPage>(layer, nullptr);
        EXPECT_EQ(layer->parses, 1);
        auto image = page->render(c.scale, c.x, c.y, c.width, c.height, page);
        ASSERT_TRUE(image);
        ASSERT_EQ(layer->requests.size(), 1u);
        const FSPDFWrapper::PageRenderOptions &r = layer->requests[0];
        EXPECT_EQ(r.scale, c.scale);
        EXPECT_FLOAT_EQ(r.clipX, c.requestX);
        EXPECT_FLOAT_EQ(r.clipY, c.requestY);
        EXPECT_FLOAT_EQ(r.clipWidth, c.requestWidth);
        EXPECT_FLOAT_EQ(r.clipHeight, c.requestHeight);
        EXPECT_EQ(r.targetWidth, -1);
        EXPECT_EQ(r.targetHeight, -1);
        EXPECT_TRUE(r.background.empty());
        EXPECT_EQ(image->getPixelWidth(), c.pixelWidth);
        EXPECT_EQ(image->getPixelHeight(), c.pixelHeight);
        // The logical size is the whole page's, clip or not.
        EXPECT_FLOAT_EQ(image->getWidth(), 612 * c.scale);
        EXPECT_FLOAT_EQ(image->getHeight(), 792 * c.scale);
        // The bottom-right pixel is filled last, so 127 in all four channels shows that the
        // drawing reached the end of the bitmap.
        EXPECT_EQ(bgraAt(image, c.pixelWidth - 1, c.pixelHeight - 1), (std::vector<int>{127, 127, 127, 127}));
    }
}

TEST_F(PdfPagesTest, AFailedRenderGivesNoImage)
{
    auto layer = std::make_shared<RecordingLayerPage>();
    auto page = std::make_shared<quor::FoxitPDFPage>(layer, nullptr);
    layer->renderFails = true;
    // The layer fills half the rows before it fails, and such a half-drawn bitmap must not come
    // out as an image.
    EXPECT_FALSE(page->render(1, 0, 0, 0, 0, page));
    EXPECT_EQ(layer->renders, 1);
    EXPECT_TRUE(logged("ERROR::Unable to render the page"));

    layer->renderFails = false;
    // The failure now comes one step earlier. The render count stays at 1 because there is no
    // image to draw into.
    layer->createFails = true;
    EXPECT_FALSE(page->render(1, 0, 0, 0, 0, page));
    EXPECT_EQ(layer->renders, 1);
    EXPECT_TRUE(logged("render\\graphics\\svg\\FoxitPDFWrapper|ERROR::Unable to get the page\r"));
}

TEST_F(PdfPagesTest, ScalesAndClipsOutsideNumbersGiveNoImageWithoutAskingTheLayer)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Each row is scale, x, y, width, height. The first five have an unusable scale, the other
    // five a good scale of 2 and one bad clip number. 1e30 and 1e20 are finite, but lead to sizes
    // or offsets beyond a 32-bit integer.
    const float bad[][5] = {
        {0, 0, 0, 0, 0},        {-1, 0, 0, 0, 0},         {nan, 0, 0, 0, 0},     {inf, 0, 0, 0, 0},
        {1e30f, 0, 0, 0, 0},    {2, 0, 0, nan, 10},       {2, 0, 0, 1e20f, 10},  {2, nan, 0, 10, 10},
        {2, 0, -1e20f, 10, 10}, {2, 0, 0, 10, inf},
    };
    auto layer = std::make_shared<RecordingLayerPage>();
    auto page = std::make_shared<quor::FoxitPDFPage>(layer, nullptr);
    for (const auto &b : bad) {
        SCOPED_TRACE(testing::Message() << b[0] << " " << b[1] << " " << b[2] << " " << b[3] << " " << b[4]);
        EXPECT_FALSE(page->render(b[0], b[1], b[2], b[3], b[4], page));
    }
    EXPECT_TRUE(layer->requests.empty());
    // One message from the whole loop satisfies this; it does not tell which rows logged it.
    EXPECT_TRUE(logged("Unable to get the page"));
}

TEST_F(PdfPagesTest, PagesTooLargeForTheLayerGiveNoImage)
{
    auto doc = openDoc(pdftest::onePage(14400, 14400, "0 0 1 rg 0 0 100 100 re f"));
    auto page = pageOf(doc, 0);
    ASSERT_TRUE(page);
    // 21600 pixels a side is beyond the layer's bitmaps.
    EXPECT_FALSE(page->render(1.5f, 0, 0, 0, 0, page));
    EXPECT_TRUE(logged("Unable to get the page"));
    // A clip of it renders.
    auto corner = page->render(1.5f, 0, 21500, 100, 100, page);
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->getPixelWidth(), 100);
    EXPECT_EQ(bgraAt(corner, 10, 90), (std::vector<int>{255, 0, 0, 255}));
}

TEST_F(PdfPagesTest, AFileThatDoesNotLoadHasNoPages)
{
    const std::string pdf = pdftest::onePage(100, 100);
    const std::string broken[] = {"", "not a pdf", std::string(4096, '\0'), "%PDF-1.4\n%%EOF\n",
                                  pdf.substr(0, 9)};
    for (const std::string &bytes : broken) {
        SCOPED_TRACE(bytes.substr(0, 16));
        {
            // Emptied for each input, since the message of the first one would otherwise satisfy
            // the search for all the later ones.
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_log.clear();
        }
        auto doc = openDoc(bytes);
        EXPECT_FALSE(doc->isValid());
        EXPECT_EQ(doc->getPageCount(), 0);
        EXPECT_FALSE(pageOf(doc, 0));
        // With a count of 0 the last page would have index -1, which is the number in the message.
        EXPECT_TRUE(logged("render\\graphics\\svg\\FoxitPDFWrapper|ERROR::Wrong PDF Index:-1\r"));
        // The face refuses such a file at opening, whereas a FoxitPDFDoc can be constructed from
        // it and then reports itself invalid.
        EXPECT_FALSE(quor::openPdfDocument(sdkStream(bytes)));
    }
    // No stream at all: an empty, unreadable file.
    auto none = std::make_shared<quor::FoxitPDFDoc>(SharedPtr<__ISimpleIStream>());
    EXPECT_FALSE(none->isValid());
    EXPECT_FALSE(pageOf(none, 0));
    EXPECT_FALSE(quor::openPdfDocument(SharedPtr<__ISimpleIStream>()));
}

// Each outcome short of a crash is accepted: the document may be invalid, a page may be empty or
// refused with the wrapper's exception, and a render may give no image. An exception of another
// type would still fail the test.
TEST_F(PdfPagesTest, DamagedFilesOpenRepairedOrNotAtAll)
{
    const std::string pdf = pdftest::makePdf(pdftest::widthPages({100, 200}));
    pdftest::DocSpec cyclic = pdftest::widthPages({100, 200});
    cyclic.kidsCycle = true;
    const std::string damaged[] = {pdftest::withBadStartxref(pdf), pdftest::withShiftedOffsets(pdf),
                                   pdf.substr(0, pdf.size() / 2), pdf.substr(0, pdf.size() - 40),
                                   pdftest::makePdf(cyclic)};
    for (const std::string &bytes : damaged) {
        auto doc = openDoc(bytes);
        if (!doc->isValid()) continue;
        // Index 5 also tries the path for an index past the last page.
        for (uint32_t index : {0u, 1u, 5u}) {
            std::shared_ptr<quor::PDFPage> page;
            try {
                doc->getPage(page, index, doc);
            } catch (const FSPDFWrapper::FoxitWrapperException &) {
                continue;
            }
            if (page) page->render(1, 0, 0, 0, 0, page);
        }
    }
}

TEST_F(PdfPagesTest, ACountClaimingMorePagesThanThereAreGivesTheRealPages)
{
    pdftest::DocSpec spec = pdftest::widthPages({100, 200});
    spec.countOverride = 2000000000;
    auto doc = openDoc(pdftest::makePdf(spec));
    ASSERT_TRUE(doc->isValid());
    EXPECT_EQ(doc->getPageCount(), 2);
    // This is the last index by the claimed count of two billion. Clamped against the two real
    // pages it becomes 1, so the same object must come back for both requests.
    auto last = pageOf(doc, 1999999999u);
    ASSERT_TRUE(last);
    EXPECT_EQ(last, pageOf(doc, 1));
}

// An SDK stream whose reads fail from some moment on, as a file cut short while open.
class FailingStream : public quorsdk::__SimpleIStream_Buffer {
public:
    explicit FailingStream(const std::string &bytes)
        : __SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), true)
    {
    }
    // A failing read answers 0 bytes. The flag is looked at on each call, so a test can open a
    // document normally and cut its data off afterwards.
    int read(void *buffer, int length) override { return fail ? 0 : __SimpleIStream_Buffer::read(buffer, length); }
    bool fail = false;
};

TEST_F(PdfPagesTest, APageTheLayerCannotLoadPassesTheLayersErrorOnOrGivesNone)
{
    const std::string pdf = pdftest::makePdf(pdftest::widthPages({100, 200, 300}));
    // The raw pointer is kept only to set the flag later. The stream itself is handed to the
    // document, so the pointer may be used only while the document is there.
    auto *stream = new FailingStream(pdf);
    auto doc = std::make_shared<quor::FoxitPDFDoc>(SharedPtr<__ISimpleIStream>(stream));
    ASSERT_TRUE(doc->isValid());
    stream->fail = true;
    int failed = 0;
    for (uint32_t index : {0u, 1u, 2u}) {
        std::shared_ptr<quor::PDFPage> page;
        try {
            doc->getPage(page, index, doc);
        } catch (const FSPDFWrapper::FoxitWrapperException &e) {
            ++failed;
            EXPECT_STREQ(e.what(), "Unable to get page");
            // A call that throws must leave the output pointer empty, so no half-made page can be
            // picked up after the catch.
            EXPECT_FALSE(page);
        }
    }
    // One failure is enough, since pages whose data was read before the stream broke may still
    // load.
    EXPECT_GE(failed, 1);

    // Through the face: no page, and the reason in the log.
    auto *faceStream = new FailingStream(pdf);
    auto face = quor::openPdfDocument(SharedPtr<__ISimpleIStream>(faceStream));
    ASSERT_TRUE(face);
    faceStream->fail = true;
    int none = 0;
    // No try block is needed: the face turns the layer's exception into an empty page, and each
    // empty page adds one to the sum.
    for (int32_t index : {0, 1, 2}) none += face->getPage(index) ? 0 : 1;
    EXPECT_GE(none, 1);
    EXPECT_TRUE(logged("ERROR::Unable to get page\r"));
}

TEST_F(PdfPagesTest, APageAskedForWithoutItsDocumentsOwnerIsRefused)
{
    auto doc = openDoc(pdftest::onePage(100, 100));
    auto other = openDoc(pdftest::onePage(100, 100));
    std::shared_ptr<quor::PDFPage> page;
    doc->getPage(page, 0, nullptr);
    EXPECT_FALSE(page);
    // `other` holds the same bytes but is a different document; a page that kept it would hold the
    // wrong one open.
    doc->getPage(page, 0, other);
    EXPECT_FALSE(page);
    // The two refusals must not spoil the document: with the right owner the page is still given.
    doc->getPage(page, 0, doc);
    EXPECT_TRUE(page);
}

TEST_F(PdfPagesTest, TheInputStreamForwardsOrAnswersNothing)
{
    std::string bytes(100000, 'x');
    bytes[99999] = 'y';
    quor::FPInputStream input(sdkStream(bytes));
    EXPECT_TRUE(input.isOpen());
    EXPECT_EQ(input.size(), 100000);
    EXPECT_TRUE(input.seek(99990));
    EXPECT_EQ(input.tell(), 99990);
    char out[32] = {};
    // From 99990 only ten of the 32 bytes asked for are left, and the last of them is the marker
    // at 99999.
    EXPECT_EQ(input.read(out, 32), 10u);
    EXPECT_EQ(out[9], 'y');
    // One past the size is refused. The size itself is a valid position, which the read-ahead test
    // below seeks to.
    EXPECT_FALSE(input.seek(100001));
    EXPECT_EQ(input.read(nullptr, 10), 0u);

    // The braces matter: with parentheses this line would declare a function instead of a stream.
    quor::FPInputStream empty{SharedPtr<__ISimpleIStream>()};
    EXPECT_FALSE(empty.isOpen());
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.tell(), 0);
    EXPECT_FALSE(empty.seek(0));
    EXPECT_EQ(empty.read(out, 32), 0u);
}

// A buffer stream counting the reads that reach it.
class CountingStream : public quorsdk::__SimpleIStream_Buffer {
public:
    explicit CountingStream(const std::string &bytes) : __SimpleIStream_Buffer(bytes.data(), int(bytes.size()), true) {}
    int read(void *buffer, int length) override
    {
        ++reads;
        return __SimpleIStream_Buffer::read(buffer, length);
    }
    int reads = 0;
};

TEST_F(PdfPagesTest, TheInputStreamAnswersSmallReadsFromOneReadAhead)
{
    const uint32_t window = quor::FPInputStream::kWindowSize;
    // Three windows and a tail, so that there is room for reads inside a window, across its end
    // and at the end of the stream.
    std::string bytes(3 * window + 123, '\0');
    // i * 7 alone would repeat every 256 bytes. The second term shifts each such block against its
    // neighbour, so bytes taken one block off do not match.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 251);
    CountingStream *counting = new CountingStream(bytes);
    quor::FPInputStream input{SharedPtr<__ISimpleIStream>(counting)};
    input.setReadAhead(true);
    struct Read {
        int64_t at;
        uint32_t count, expected;
        int streamReads;  // reads reaching the stream so far
    };
    // The last column is a running total: it stays when the window answers and grows by one when
    // the stream is asked. The 20 bytes across the window's end cost a single stream read, so the
    // new window has to begin no later than those bytes do.
    const Read reads[] = {
        {0, 100, 100, 1},                       // fills the window
        {100, 4000, 4000, 1},                   // inside it
        {int64_t(window) - 10, 10, 10, 1},      // its last bytes
        {5, 50, 50, 1},                         // back inside it
        {int64_t(window) - 10, 20, 20, 2},      // across its end: a new window
        {int64_t(window) + 500, 1000, 1000, 2}, // inside the new one
        {0, window, window, 3},                 // a window's length goes straight through
        {int64_t(bytes.size()) - 23, 100, 23, 4}, // the end of the stream
        {int64_t(bytes.size()), 10, 0, 5},      // past it: nothing
    };
    for (const Read &r : reads) {
        SCOPED_TRACE(r.at);
        ASSERT_TRUE(input.seek(r.at));
        // One byte longer than the request and filled with a mark. The byte just after the
        // expected ones must keep the mark, which shows that a short read writes no further than
        // it reports.
        std::vector<char> out(r.count + 1, '?');
        ASSERT_EQ(input.read(out.data(), r.count), r.expected);
        EXPECT_EQ(std::string(out.data(), r.expected), bytes.substr(size_t(r.at), r.expected));
        EXPECT_EQ(out[r.expected], '?');
        // The position follows the bytes delivered and not the bytes read ahead: after the first
        // row it is 100, although a whole window was fetched.
        EXPECT_EQ(input.tell(), r.at + int64_t(r.expected));
        EXPECT_EQ(counting->reads, r.streamReads);
    }
    // Reads go on from where the last one ended.
    ASSERT_TRUE(input.seek(1000));
    char first[10], second[10];
    ASSERT_EQ(input.read(first, 10), 10u);
    ASSERT_EQ(input.read(second, 10), 10u);
    EXPECT_EQ(std::string(second, 10), bytes.substr(1010, 10));
    // Two reads raise the total only from 5 to 6: the first fetches a new window, and the second
    // is answered from it.
    EXPECT_EQ(counting->reads, 6);

    // Off, every read reaches the stream.
    input.setReadAhead(false);
    ASSERT_TRUE(input.seek(1000));
    ASSERT_EQ(input.read(first, 10), 10u);
    EXPECT_EQ(std::string(first, 10), bytes.substr(1000, 10));
    ASSERT_EQ(input.read(second, 10), 10u);
    EXPECT_EQ(std::string(second, 10), bytes.substr(1010, 10));
    EXPECT_EQ(counting->reads, 8);
}

TEST_F(PdfPagesTest, PagesOfOneDocumentRenderOnSeveralThreads)
{
    auto doc = openDoc(pdftest::makePdf(pdftest::widthPages({100, 200, 300, 400})));
    ASSERT_TRUE(doc->isValid());
    std::atomic<int> rendered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                // The start is shifted by the thread number, so the threads meet on the same
                // pages: thread 1 asks for 1, 2, 3, 0, 1.
                auto page = pageOf(doc, uint32_t((t + i) % 4));
                if (!page) continue;
                auto image = page->render(1, 0, 0, 0, 0, page);
                // A missing page or image is not reported from the thread; it only leaves the
                // count short. Success means 6 threads with 5 renders each, 30 in all.
                if (image && image->getPixelHeight() == 200) ++rendered;
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(rendered.load(), 30);
}

TEST_F(PdfPagesTest, LoadImageRendersThePdfResourcesFirstPage)
{
    quor::ImageRequest request;
    request.scale = 2;
    request.x = 0;
    request.y = 0;
    request.width = 40;
    request.height = 30;
    auto image = quor::loadImage(quorsdk::kSym_pdf, nullptr, request,
                                 sdkStream(pdftest::onePage(200, 100, "0 1 0 rg 0 0 200 100 re f")));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixelWidth(), 40);
    EXPECT_EQ(image->getPixelHeight(), 30);
    // The clip decides the pixels, while the logical width stays that of the whole page at the
    // scale: 200 * 2 = 400.
    EXPECT_EQ(image->getWidth(), 400);
    EXPECT_EQ(bgraAt(image, 20, 15), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_FALSE(quor::loadImage(quorsdk::kSym_pdf, nullptr, request, sdkStream("not a pdf")));
}

TEST_F(PdfPagesTest, BitmapImagesComeOnlyFromBitmapsWithPixels)
{
    quor::GraphicsServices &root = quor::rootGraphicsServices();
    gfx::Bitmap bitmap;
    // The bitmap is tried in three stages: without a configuration, configured but without pixels,
    // and with pixels. Only the last may give an image.
    EXPECT_FALSE(root.createImageFromBitmap(bitmap, 10, 10, nullptr));
    ASSERT_TRUE(bitmap.setConfig(gfx::PixelConfig::BGRA8888, 4, 2));
    EXPECT_FALSE(root.createImageFromBitmap(bitmap, 10, 10, nullptr));
    ASSERT_TRUE(bitmap.tryAllocPixels());
    auto image = root.createImageFromBitmap(bitmap, 8, 4, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 8);
    EXPECT_EQ(image->getPixelWidth(), 4);
    // 4 x 2 pixels of 4 bytes make 32 bytes. releaseMemory() reports the amount it frees, and the
    // usage then falls to 0.
    EXPECT_EQ(image->getMemoryUsage(), 32);
    EXPECT_EQ(image->releaseMemory(), 32);
    EXPECT_EQ(image->getMemoryUsage(), 0);
    // The pixel size has to stay known after the pixels themselves have been released.
    EXPECT_EQ(image->getPixelHeight(), 2);
}


// ---- Against MuPDF's own tool ----------------------------------------------------

struct Pixmap {
    // Three bytes a pixel, with no padding between rows. An empty `rgb` marks a failed drawing;
    // width and height do not, as they may already be set when reading the pixels fails.
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// A page drawn by `mutool draw` at the resolution, as binary PNM; empty when the tool fails.
Pixmap drawWithMutool(const folimor_test::TempDir &dir, const std::string &pdf, int dpi)
{
    Pixmap out;
    std::string in = dir.file("in.pdf"), pnm = dir.file("out.pnm");
    if (!folimor_test::TempDir::write(in, pdf)) return out;
    // The tool draws the first page only. Its resolution is in dots per inch, and a PDF point is
    // 1/72 inch, so 72 corresponds to scale 1.
    std::string command = "mutool draw -q -c rgb -r " + std::to_string(dpi) + " -o '" + pnm + "' '" + in + "' 1 2>/dev/null";
    if (std::system(command.c_str()) != 0) return out;
    FILE *file = std::fopen(pnm.c_str(), "rb");
    if (!file) return out;
    int maxValue = 0;
    // Exactly one whitespace byte separates the header from the pixels, so a single fgetc() takes
    // it. Skipping whitespace in the format instead could swallow pixel bytes that look like
    // blanks. A maximum of 255 means one byte a channel.
    if (std::fscanf(file, "P6 %d %d %d", &out.width, &out.height, &maxValue) == 3 && maxValue == 255 &&
        std::fgetc(file) != EOF && out.width > 0 && out.height > 0) {
        out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
        // A file shorter than its header promises counts as a failure, so a partly filled pixmap
        // is not compared.
        if (std::fread(out.rgb.data(), 1, out.rgb.size(), file) != out.rgb.size()) out.rgb.clear();
    }
    std::fclose(file);
    return out;
}

// Mean absolute channel difference between the image and the pixmap's region at (x, y).
double meanDifference(const std::shared_ptr<quor::__AbstractImage> &image, const Pixmap &reference, int x, int y)
{
    // The reference is indexed without a bounds check, so the caller has to make sure that the
    // region lies inside it.
    const gfx::Bitmap &bitmap = bitmapOf(image);
    double total = 0;
    size_t count = 0;
    for (int row = 0; row < bitmap.height(); ++row) {
        for (int col = 0; col < bitmap.width(); ++col) {
            const auto *ours = static_cast<const unsigned char *>(bitmap.getAddr(col, row));
            const unsigned char *theirs = &reference.rgb[(size_t(row + y) * size_t(reference.width) + size_t(col + x)) * 3];
            // The image stores blue first and the reference red first, so byte 2 - c pairs up the
            // channels: for c = 0 both sides give red. Alpha is left out.
            for (int c = 0; c < 3; ++c) total += std::abs(int(ours[2 - c]) - int(theirs[c]));
            count += 3;
        }
    }
    // A bitmap without pixels gives a huge value, so that it fails the limit instead of passing as
    // a perfect match.
    return count ? total / double(count) : 1e9;
}

TEST_F(PdfPagesTest, PagesMatchMutoolDrawings)
{
    // The tool is optional on a test machine: without it the test is reported as skipped, not
    // failed.
    if (std::system("command -v mutool >/dev/null 2>&1") != 0) GTEST_SKIP() << "mutool (mupdf-tools) is not installed";
    folimor_test::TempDir dir("pdfpages");
    pdftest::DocSpec spec;
    pdftest::PageSpec text;
    // Text in two sizes, a filled rectangle, a stroked line and an image put several kinds of
    // drawing on one page.
    text.content = "BT /F1 18 Tf 72 700 Td (Sphinx of black quartz, judge my vow.) Tj ET\n"
                   "BT /F1 11 Tf 72 660 Td (The quick brown fox jumps over the lazy dog 0123456789) Tj ET\n"
                   "0.2 0.4 0.8 rg 72 400 200 120 re f 1 0 0 RG 4 w 300 300 m 500 560 l S\n"
                   "q 50 0 0 50 400 100 cm /Im1 Do Q";
    text.withImage = true;
    spec.pages.push_back(text);
    const std::string pdf = pdftest::makePdf(spec);
    auto doc = openDoc(pdf);
    auto page = pageOf(doc, 0);
    ASSERT_TRUE(page);

    // 108 is 72 * 1.5, so the 612 x 792 page becomes 918 x 1188 pixels, the same as the render at
    // scale 1.5. A failed tool run leaves the width at 0 and stops at the next check.
    Pixmap whole = drawWithMutool(dir, pdf, 108);
    ASSERT_EQ(whole.width, 918);
    ASSERT_EQ(whole.height, 1188);
    auto image = page->render(1.5f, 0, 0, 0, 0, page);
    ASSERT_TRUE(image);
    // The limit is an average of one step out of 255 per channel, so single pixels may differ by
    // much more.
    EXPECT_LE(meanDifference(image, whole, 0, 0), 1.0);

    Pixmap doubled = drawWithMutool(dir, pdf, 144);
    ASSERT_EQ(doubled.width, 1224);
    const float clips[][4] = {{150.9f, 160.2f, 100.4f, 50.5f}, {140, 150, 700, 300}, {600, 1000, 500, 400}};
    for (const auto &clip : clips) {
        auto crop = page->render(2, clip[0], clip[1], clip[2], clip[3], page);
        ASSERT_TRUE(crop);
        // The render cuts the clip's origin to whole pixels, so the same cut finds the region in
        // the reference: 150.9, 160.2 starts at 150, 160.
        int x = int(clip[0]), y = int(clip[1]);
        // These two checks keep meanDifference() inside the reference.
        ASSERT_LE(x + crop->getPixelWidth(), doubled.width);
        ASSERT_LE(y + crop->getPixelHeight(), doubled.height);
        EXPECT_LE(meanDifference(crop, doubled, x, y), 1.0) << "clip at " << x << "," << y;
    }
}

// ---- Document cache --------------------------------------------------------------

TEST(PDFDocumentCacheTest, ADocumentIsSharedWhileHeldAndOpenedAgainAfterwards)
{
    // A cache of its own keeps the counts below apart from whatever the process-wide one holds.
    quor::PDFDocumentCache cache;
    const std::string pdf = pdftest::onePage(100, 100);
    int opened = 0;
    auto open = [&] {
        ++opened;
        return std::static_pointer_cast<quor::PDFDoc>(openDoc(pdf));
    };
    auto first = cache.getOrOpen(42, open);
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.getOrOpen(42, open), first);
    EXPECT_EQ(cache.find(42), first);
    EXPECT_EQ(opened, 1);
    auto other = cache.getOrOpen(43, open);
    EXPECT_NE(other, first);
    EXPECT_EQ(opened, 2);

    // A page keeps its document in the cache.
    std::shared_ptr<quor::PDFPage> page;
    // From here the page is a second owner of the document, so dropping `first` does not close it.
    // The pointer find() returns lives only to the end of its statement and keeps nothing alive.
    first->getPage(page, 0, first);
    first.reset();
    EXPECT_TRUE(cache.find(42));
    page.reset();
    // The last owner is gone, and this lookup also erases the dead entry. The request after it has
    // to open the document again, the third opening after the first ones for 42 and 43.
    EXPECT_FALSE(cache.find(42));
    auto again = cache.getOrOpen(42, open);
    EXPECT_TRUE(again);
    EXPECT_EQ(opened, 3);

    // Nothing opened, nothing kept.
    EXPECT_FALSE(cache.getOrOpen(7, [] { return std::shared_ptr<quor::PDFDoc>(); }));
    // An empty function is treated like an opener that gives no document.
    EXPECT_FALSE(cache.getOrOpen(7, nullptr));
    EXPECT_FALSE(cache.find(7));
}

TEST(PDFDocumentCacheTest, KeysOfDocumentsThatAreGoneDoNotPileUp)
{
    quor::PDFDocumentCache cache;
    const std::string pdf = pdftest::onePage(100, 100);
    auto held = cache.getOrOpen(-1, [&] { return std::static_pointer_cast<quor::PDFDoc>(openDoc(pdf)); });
    // Each document is dropped as soon as its statement ends, so its entry is dead at once. When
    // the map reaches 16 entries the sweep leaves two, the held document and the one just opened,
    // and the threshold stays at 16, well under the limit checked below.
    for (int64_t key = 0; key < 1000; ++key)
        cache.getOrOpen(key, [&] { return std::static_pointer_cast<quor::PDFDoc>(openDoc(pdf)); });
    EXPECT_LE(cache.size(), 32u);
    // The entry of a document still held must come through all the sweeps.
    EXPECT_EQ(cache.find(-1), held);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
}

TEST(PDFDocumentCacheTest, ThreadsAskingForOneKeyOpenItOnce)
{
    quor::PDFDocumentCache &cache = quor::PDFDocumentCache::instance();
    const std::string pdf = pdftest::onePage(100, 100);
    std::atomic<int> opened{0};
    // Each thread writes to a slot of its own, so the vector needs no lock. The slots also keep
    // the document alive until the comparison; if a thread dropped it early, a later one could
    // open it again.
    std::vector<std::shared_ptr<quor::PDFDoc>> documents(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < documents.size(); ++t) {
        threads.emplace_back([&, t] {
            documents[t] = cache.getOrOpen(5, [&] {
                ++opened;
                return std::static_pointer_cast<quor::PDFDoc>(openDoc(pdf));
            });
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(opened.load(), 1);
    for (const auto &document : documents) EXPECT_EQ(document, documents[0]);
    // This test uses the process-wide cache, so it releases the documents and empties the map for
    // whatever runs after it.
    documents.clear();
    cache.clear();
}

}  // namespace
