// Qsh vector images: the text form, shape drawing on the vector canvas, command arrays and
// the texture an image renders for the OpenGL canvas.
#include <gtest/gtest.h>

#include <GLWorks/GLContext.h>

#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GLTestDisplay.h"
#include "QshSamples.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/GLResources.h"
#include "graphics/OpenGLGraphics.h"
#include "graphics/QshPath.h"
#include "graphics/QshText.h"
#include "graphics/RenderTarget.h"
#include "graphics/SkiaGraphics.h"
#include "interface/Composition.h"
#include "render/graphics/svg/QshNodes.h"

namespace {

using qsh_test::kSquare;
using quor::QshImage;
using quor::QshShapeStyle;
using quor::QshText;

// Takes the length from the string, so the text handed over may be empty or end in the middle of a
// line, which the tests on cut text depend on.
std::unique_ptr<QshImage> imageOf(const std::string &text) { return QshImage::readText(text.data(), text.size()); }

// The lines a vector canvas writes while the call draws on it.
template <class Draw>
std::string vectorLines(Draw draw)
{
    // The canvas writes through a raw pointer to this stream, so the stream is declared first and
    // outlives it.
    std::ostringstream out;
    std::shared_ptr<quor::__AbstractCanvas> canvas =
        quor::createVectorCanvas(100, 100, std::make_shared<quor::VectorGC>(&out));
    // Drops anything written while the canvas was set up, so that the result starts with the first
    // line of the draw call.
    out.str("");
    draw(*canvas);
    // The lines are copied before the canvas goes, so anything it writes on its way out stays out
    // of the comparison.
    std::string lines = out.str();
    canvas.reset();
    return lines;
}

// Reads exactly the bytes (a heap block of their size, so that a read past them shows).
QshText readExactly(const std::string &text)
{
    // The block holds no terminator after the last byte, so the reader has to go by the size it is
    // given. Empty text gets a block of one byte but is still passed with size 0.
    std::unique_ptr<char[]> bytes(new char[text.size() ? text.size() : 1]);
    std::memcpy(bytes.get(), text.data(), text.size());
    QshText out;
    quor::readQshText(bytes.get(), text.size(), out);
    return out;
}

// The segments of a built path as kind per segment.
std::vector<int32_t> segmentKinds(const quor::SkiaPath &path)
{
    std::vector<int32_t> kinds;
    // The lambda captures nothing, so the list travels through the context pointer. The kinds are
    // the opcodes of the command arrays: 0 move, 1 line, 2 quadratic curve, 3 cubic curve, 4
    // close.
    const_cast<quor::SkiaPath &>(path).forEachSegment(&kinds, [](void *context, int32_t kind, const float *) {
        static_cast<std::vector<int32_t> *>(context)->push_back(kind);
    });
    return kinds;
}

TEST(QshText, ASquareReadsAsOneFilledShapeThatDrawsItsPaintThenItsPath)
{
    std::unique_ptr<QshImage> image = imageOf(kSquare);
    ASSERT_NE(image, nullptr);
    EXPECT_FLOAT_EQ(image->getWidth(), 24);
    EXPECT_FLOAT_EQ(image->getHeight(), 24);
    ASSERT_EQ(image->getElementCount(), 1);
    const QshShapeStyle *style = image->getShapeStyle(0);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->fillColor, 0xFF00FF00u);
    EXPECT_EQ(style->strokeColor, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(style->strokeWidth, 2);
    EXPECT_EQ(style->paintMode, 1);
    // The outer frame comes from the image and the inner one from its single shape. An image
    // without a transform of its own adds no transform line between them, and the stroke colour
    // and width appear because the stroke is opaque.
    EXPECT_EQ(vectorLines([&](quor::__AbstractCanvas &canvas) { image->draw(canvas); }),
              "saveFrame\nsaveFrame\nsetFillColor:0.00:1.00:0.00:1.00\nsetLineCap:0\nsetLineJoin:0\n"
              "setMiterLimit:4.00\nsetStrokeColor:1.00:0.00:0.00:1.00\nsetLineWidth:2.00\nbeginPath\n"
              "addPath:0.00:0.00\ndrawPath:1\nrestoreFrame\nrestoreFrame\n");
}

// An alpha byte of zero counts as missing: 00ff0000 and ff0000 both become FFFF0000, while
// 80ff0000 keeps its 80. Text that is no hexadecimal number, or one of more than 32 bits such as
// 1ffffffff, gives opaque black.
TEST(QshText, ColoursWithoutAlphaByteAreOpaque)
{
    struct Case {
        const char *written;
        uint32_t stored;
    } cases[] = {{"80ff0000", 0x80FF0000u}, {"00ff0000", 0xFFFF0000u}, {"ff0000", 0xFFFF0000u},
                 {"0x40123456", 0x40123456u}, {"zz", 0xFF000000u}, {"1ffffffff", 0xFF000000u}};
    for (const Case &c : cases) {
        // The lines are width, height, number of shapes, then for the shape its stroke colour,
        // fill colour, stroke width and number of floats. Writing the same colour twice checks
        // both fields by the same rule.
        std::unique_ptr<QshImage> image = imageOf(std::string("4\n4\n1\n") + c.written + "\n" + c.written + "\n1\n0\n");
        const QshShapeStyle *style = image->getShapeStyle(0);
        ASSERT_NE(style, nullptr) << c.written;
        EXPECT_EQ(style->strokeColor, c.stored) << c.written;
        EXPECT_EQ(style->fillColor, c.stored) << c.written;
    }
}

TEST(QshText, AShapeWithoutFloatsHasNoPathAndDrawsOnlyItsPaint)
{
    // The last line is the float count. With 0 the shape still exists and has a style, but its
    // path stays null.
    std::unique_ptr<QshImage> image = imageOf("8\n8\n1\nff0000\nff00ff00\n1\n0\n");
    ASSERT_EQ(image->getElementCount(), 1);
    EXPECT_EQ(image->getShapeStyle(0)->path.getSkiaPath(), nullptr);
    const std::string lines = vectorLines([&](quor::__AbstractCanvas &canvas) { image->draw(canvas); });
    EXPECT_EQ(lines.find("beginPath"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("drawPath"), std::string::npos) << lines;
}

TEST(QshText, AnOpcodeOutsideTheCommandsEndsThePath)
{
    // The ten floats split into move (1, 1), line (5, 5), the unknown opcode 9, and line (7, 7).
    // Since the length of an unknown command can't be known, reading stops there and the last line
    // is lost, leaving kinds 0 and 1.
    std::unique_ptr<QshImage> image = imageOf("8\n8\n1\n0\n0\n0\n10\n0\n1\n1\n1\n5\n5\n9\n1\n7\n7\n");
    const quor::SkiaPath *path = image->getShapeStyle(0)->path.getSkiaPath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(segmentKinds(*path), (std::vector<int32_t>{0, 1}));
}

TEST(QshText, UnreadableValuesKeepTheirDefaults)
{
    // A width that is no number leaves 0 and does not stop the height after it from being read. An
    // unreadable shape count means no shapes.
    QshText text = readExactly("wide\n12\nx\n");
    EXPECT_FLOAT_EQ(text.width, 0);
    EXPECT_FLOAT_EQ(text.height, 12);
    EXPECT_TRUE(text.shapes.empty());
    // Blanks around a value and carriage returns are ignored. The empty fourth line still takes up
    // its place as the stroke colour, so ff is the fill, "thick" the stroke width and 2 the number
    // of floats.
    text = readExactly(" 7 \r\n9\r\n1\r\n\r\nff\r\nthick\r\n2\r\n+1.5\r\n-2e1\r\n");
    EXPECT_FLOAT_EQ(text.width, 7);
    ASSERT_EQ(text.shapes.size(), 1u);
    EXPECT_EQ(text.shapes[0].strokeColor, 0xFF000000u);
    // The text record keeps the number as written. The opaque alpha is only filled in on the way
    // to the style of an image, so the same ff would not stay 0xFF there.
    EXPECT_EQ(text.shapes[0].fillColor, 0xFFu);
    EXPECT_FLOAT_EQ(text.shapes[0].strokeWidth, 0);
    EXPECT_EQ(text.shapes[0].commands, (std::vector<float>{1.5f, -20.0f}));
}

TEST(QshText, TextCutAfterAnyByteReadsOnlyWhatItHas)
{
    const std::string whole = kSquare;
    // The range includes both ends: cut 0 is the empty text and the last cut is the whole sample.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        const QshText text = readExactly(whole.substr(0, cut));
        ASSERT_LE(text.shapes.size(), 1u) << cut;
        if (!text.shapes.empty()) {
            EXPECT_LE(text.shapes[0].commands.size(), 13u) << cut;
        }
        // An image of the cut text draws.
        std::unique_ptr<QshImage> image = imageOf(whole.substr(0, cut));
        // The lines are thrown away, as the point is only that drawing a partly read image comes
        // to an end. The image is used without a check, so readText has to return one for every
        // cut, even for empty text.
        vectorLines([&](quor::__AbstractCanvas &canvas) { image->draw(canvas); });
    }
    // Shows that the upper bound of 13 in the loop is the real count of the sample and not just a
    // generous limit.
    EXPECT_EQ(readExactly(whole).shapes.at(0).commands.size(), 13u);
}

TEST(QshText, CountsAboveTheLinesPresentReachNoFurtherThanTheText)
{
    // A count is a wish, limited by the lines that follow. The second case has two lines after its
    // count, which make one shape with a stroke and a fill colour and no floats. The third asks
    // for 2000000000 floats and gets the three present, the last one without a line end. Negative
    // counts act as 0.
    struct Case {
        const char *text;
        size_t shapes;
        size_t floats;
    } cases[] = {
        {"4\n4\n2000000000\n", 0, 0},
        {"4\n4\n2000000000\n1\n2\n", 1, 0},
        {"4\n4\n1\n1\n2\n3\n2000000000\n0\n1\n2", 1, 3},
        {"4\n4\n3\n1\n2\n3\n100000\n0\n", 1, 1},
        {"4\n4\n-5\n1\n2\n3\n1\n0\n", 0, 0},
        {"4\n4\n1\n1\n2\n3\n-1\n0\n", 1, 0},
    };
    for (const Case &c : cases) {
        const QshText text = readExactly(c.text);
        ASSERT_EQ(text.shapes.size(), c.shapes) << c.text;
        // Without a shape there is no first element to look at.
        if (c.shapes) {
            EXPECT_EQ(text.shapes[0].commands.size(), c.floats) << c.text;
        }
    }
}

TEST(QshPath, ABuiltPathGivesItsSegmentsBackAsCommands)
{
    std::unique_ptr<quor::SkiaPath> built(new quor::SkiaPath);
    built->moveTo(1, 2);
    built->quadTo(3, 4, 5, 6);
    built->lineTo(7, 8);
    built->cubicTo(1, 1, 2, 2, 3, 3);
    built->close();
    quor::QshPath path;
    // With neither commands nor a built path there is no array at all, rather than an empty one.
    EXPECT_EQ(path.getCommands(), nullptr);
    path.setSkiaPath(std::move(built));
    std::shared_ptr<quor::PathCommands> commands = path.getCommands();
    ASSERT_NE(commands, nullptr);
    // Each opcode is followed by its coordinates: two for move and line, four for the quadratic
    // curve, six for the cubic one and none for close. That makes 3 + 5 + 3 + 7 + 1 = 19 entries.
    EXPECT_EQ(*commands, (quor::PathCommands{0, 1, 2, 2, 3, 4, 5, 6, 1, 7, 8, 3, 1, 1, 2, 2, 3, 3, 4}));
    // The array is made once and kept, so a second call returns the same object.
    EXPECT_EQ(path.getCommands(), commands);
}

TEST(QshPath, NewCommandsRebuildThePathAndLeaveSharedArraysAlone)
{
    quor::QshPath path;
    const float square[] = {0, 0, 0, 1, 4, 0, 1, 4, 4, 4};
    // The count is in floats, not commands: three for the move, three for each of the two lines
    // and one for the close make 10.
    path.setCommands(square, 10);
    const quor::SkiaPath *first = path.getSkiaPath();
    ASSERT_NE(first, nullptr);
    // The same pointer shows that the path is built on the first request and then reused.
    EXPECT_EQ(path.getSkiaPath(), first);
    EXPECT_EQ(segmentKinds(*first), (std::vector<int32_t>{0, 1, 1, 4}));

    auto shared = std::make_shared<quor::PathCommands>(quor::PathCommands{0, 1, 1, 1, 2, 2});
    path.setSharedCommands(shared);
    // The shared array is held as it is, not copied, so whoever else holds it sees the same
    // object.
    EXPECT_EQ(path.getCommands(), shared);
    EXPECT_EQ(segmentKinds(*path.getSkiaPath()), (std::vector<int32_t>{0, 1}));
    // New commands have to go into an array of the path's own, since writing into the shared one
    // would change the shape of its other holders. The four floats are stored as given, although
    // the line at the end lacks its coordinates.
    path.setCommands(square, 4);
    EXPECT_EQ(*shared, (quor::PathCommands{0, 1, 1, 1, 2, 2}));
    EXPECT_EQ(*path.getCommands(), (quor::PathCommands{0, 0, 0, 1}));
    // A null array clears the path, whatever count comes with it.
    path.setCommands(nullptr, 3);
    EXPECT_EQ(path.getSkiaPath(), nullptr);
}

// An image gets a transform record with the first transform that is not the identity and keeps it
// from then on. So hasOwnTransform tells whether a record exists, not whether it changes anything.
TEST(QshImage, TheIdentityNeedsNoTransformOfItsOwn)
{
    QshImage image(10, 10);
    QshShapeStyle &style = image.appendShape();
    // Both must refer to the stored style, so that changes through the returned reference reach
    // the image.
    EXPECT_EQ(image.lastShapeStyle(), &style);
    image.setTransform(quor::QuorTransform::identity());
    EXPECT_FALSE(image.hasOwnTransform());
    EXPECT_EQ(vectorLines([&](quor::__AbstractCanvas &canvas) { image.draw(canvas); }).find("transform"),
              std::string::npos);

    image.setTransform(quor::QuorTransform::makeScale(2, 3));
    ASSERT_TRUE(image.hasOwnTransform());
    // The 59 characters are 10 for the first line, 40 for the transform line, both with their line
    // ends, and 9 for the second saveFrame. The transform thus comes inside the image's frame and
    // before that of the shape.
    EXPECT_EQ(vectorLines([&](quor::__AbstractCanvas &canvas) { image.draw(canvas); }).substr(0, 59),
              "saveFrame\ntransform:2.00:0.00:0.00:3.00:0.00:0.00\nsaveFrame");
    // Back to the identity: the own record holds it.
    image.setTransform(quor::QuorTransform::identity());
    EXPECT_TRUE(image.hasOwnTransform());
    EXPECT_EQ(image.getTransform().kind, quor::QuorTransform::kIdentity);
    EXPECT_DOUBLE_EQ(image.getTransform().m00, 1);
}

TEST(QshImage, AShapeDrawsItsClipAndDashAndNoStrokeWhenTransparent)
{
    // The style holds a plain pointer to the clip and does not own it, so the clip is declared
    // first and outlives the style.
    quor::SkiaPath clip;
    QshShapeStyle style;
    style.clipPath = &clip;
    style.clipRule = 2;
    // The style takes over the array. The count has to be passed along, as the array does not
    // carry its length.
    style.setDash(std::unique_ptr<float[]>(new float[2]{3, 1}), 2);
    style.setDashPhase(0.5f);
    style.lineCap = 1;
    style.lineJoin = 2;
    // The clip is set right after the frame is saved, so that it applies to all that follows and
    // ends with the frame. The white fill and miter limit 4 are defaults, and the default stroke
    // adds neither a colour nor a width line. The dash line gives phase, count and lengths.
    EXPECT_EQ(vectorLines([&](quor::__AbstractCanvas &canvas) { style.draw(canvas); }),
              "saveFrame\nsetClipPath:2\nsetFillColor:1.00:1.00:1.00:1.00\nsetLineCap:1\nsetLineJoin:2\n"
              "setMiterLimit:4.00\nsetDash:0.50:2[3.00,1.00,]\nrestoreFrame\n");
}

// As an image, a Qsh image is a vector image without pixels or memory that draws itself at the
// point it is drawn at.
TEST(QshImage, AsAnImageItIsAVectorImageThatDrawsItself)
{
    std::unique_ptr<QshImage> square = imageOf(kSquare);
    ASSERT_TRUE(square);
    quor::QshVectorImage picture(*square);
    EXPECT_FALSE(picture.isNative());
    // The size is 0 although the square itself measures 24 by 24.
    EXPECT_EQ(picture.getWidth(), 0);
    EXPECT_EQ(picture.getHeight(), 0);
    EXPECT_EQ(picture.getPixelWidth(), 0);
    EXPECT_EQ(picture.getMemoryUsage(), 0);
    EXPECT_EQ(picture.releaseMemory(), 0);
    std::shared_ptr<quor::__AbstractCanvas> canvas = quor::createRGBAImageCanvas(40, 40);
    ASSERT_TRUE(canvas);
    quor::drawImage(picture, *canvas, 10, 8, 1, 0);
    int32_t w = 0, h = 0;
    std::unique_ptr<uint8_t[]> rgb = canvas->readPixelsRGB(w, h);
    ASSERT_TRUE(rgb);
    auto pixel = [&](int x, int y) {
        // Rows of 40 pixels follow each other with three bytes per pixel, so pixel (20, 20) starts
        // at byte (20 * 40 + 20) * 3 = 2460.
        const uint8_t *p = rgb.get() + (size_t(y) * 40 + size_t(x)) * 3;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // Filled green from (10, 8) to (34, 32), nothing beside it.
    EXPECT_EQ(pixel(20, 20)[1], 255);
    // Left of the drawn square, but inside it if the offset were ignored, so black here shows that
    // the drawing point is used. The same holds for (20, 4).
    EXPECT_EQ(pixel(5, 20), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(pixel(20, 4), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(pixel(37, 36), (std::vector<int>{0, 0, 0}));
}

TEST(QshImage, AnySizeTooLargeForTheScratchBufferRendersNothing)
{
    const size_t before = quor::pixelScratchBufferSize();
    const float huge = std::numeric_limits<float>::max();
    // A side of 70000 is harmless alone, but 70000 * 70000 is 4.9e9 pixels, more than 32 bits
    // hold. The largest float and infinity fit no integer, and 0 leaves nothing to render.
    for (float side : {2.0e9f, 70000.0f, huge, std::numeric_limits<float>::infinity(), 0.0f}) {
        QshImage image(side, side);
        image.appendShape();
        EXPECT_EQ(image.getTexture(), nullptr) << side;
        EXPECT_FALSE(image.hasValidTexture()) << side;
    }
    // The size has to be refused before the scratch buffer grows for it, not after a failed
    // render.
    EXPECT_EQ(quor::pixelScratchBufferSize(), before);
}

// Two shapes, the second at twice the size, and an index that holds no shape.
class TwoShapes : public quor::QshObject {
public:
    TwoShapes()
    {
        m_styles[0].paintMode = 0;
        m_styles[1].paintMode = 0;
        m_styles[1].fillColor = 0xFF000000u;
    }
    int32_t getElementCount() override { return 3; }
    // Index 2 lies within the element count but has no style, so a caller has to check for null
    // for each index.
    const QshShapeStyle *getShapeStyle(int32_t index) override
    {
        return index >= 0 && index < 2 ? &m_styles[index] : nullptr;
    }
    // Only index 1 differs from 1, which lets the test compare a scaled and an unscaled shape in
    // one drawing.
    float getShapeScale(int32_t index) override { return index == 1 ? 2.0f : 1.0f; }
    float getWidth() override { return 10; }
    float getHeight() override { return 10; }

private:
    QshShapeStyle m_styles[2];
};

TEST(QshImage, TheServiceDrawsImagesAndOtherShapeHoldersInOneFrame)
{
    std::unique_ptr<QshImage> owned = imageOf(kSquare);
    QshImage &image = *owned;
    image.setTransform(quor::QuorTransform::makeScale(2, 2));
    // Starts at a value other than the expected one, so that 1001 can only come from the call.
    int32_t result = 0;
    const std::string drawn = vectorLines([&](quor::__AbstractCanvas &canvas) {
        result = quor::rootGraphicsServices().drawQsh(canvas, image);
    });
    EXPECT_EQ(result, 1001);
    // The service must write the same lines as the image's own draw, including the scale by 2.
    EXPECT_EQ(drawn, vectorLines([&](quor::__AbstractCanvas &canvas) { image.draw(canvas); }));

    TwoShapes shapes;
    const std::string shape = "saveFrame\nsetFillColor:1.00:1.00:1.00:1.00\nsetLineCap:0\nsetLineJoin:0\n"
                              "setMiterLimit:4.00\nrestoreFrame\n";
    // A scale other than 1 gets a frame of its own around the shape's frame, so it ends before the
    // next shape. At scale 1 neither that frame nor a scale line is written.
    const std::string scaled = "saveFrame\nscale:2.00:2.00\nsaveFrame\nsetFillColor:0.00:0.00:0.00:1.00\n"
                               "setLineCap:0\nsetLineJoin:0\nsetMiterLimit:4.00\nrestoreFrame\nrestoreFrame\n";
    // One outer frame holds both shapes, and the index without a style leaves no trace, not even
    // an empty frame.
    EXPECT_EQ(vectorLines([&](quor::__AbstractCanvas &canvas) {
                  result = quor::rootGraphicsServices().drawQsh(canvas, shapes);
              }),
              "saveFrame\n" + shape + scaled + "restoreFrame\n");
    EXPECT_EQ(result, 1001);
}

class GLQshImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOLIMOR_REQUIRE_GL_DISPLAY();
        m_context = std::make_unique<GLWorks::GLOffscreenContext>(16, 16, nullptr);
        ASSERT_TRUE(m_context->initialize());
        quor::flushGLResources();
    }
    // Renders grow the process's scratch buffer: it goes with the test.
    void TearDown() override
    {
        // The clean-up calls come before the context is finalized, so they run while it still
        // exists.
        quor::freePixelScratchBuffer();
        quor::flushGLResources();
        quor::forgetGLThreads();
        // The context is null when SetUp ended before creating it, and TearDown runs even then.
        if (m_context) m_context->finalize();
    }

    static std::unique_ptr<QshImage> filledSquare()
    {
        std::unique_ptr<QshImage> image(new QshImage(10, 10));
        QshShapeStyle &style = image->appendShape();
        // A move, three lines and a close: 4 * 3 + 1 = 13 floats, the count passed below.
        const float square[] = {0, 0, 0, 1, 10, 0, 1, 10, 10, 1, 0, 10, 4};
        style.path.setCommands(square, 13);
        style.fillColor = 0xFF0000FFu;
        style.paintMode = 1;
        return image;
    }

    std::unique_ptr<GLWorks::GLOffscreenContext> m_context;
};

TEST_F(GLQshImage, TheTextureTakesTheMappedSizeOfTheImage)
{
    struct Case {
        const char *name;
        quor::QuorTransform transform;
        int32_t side;
    };
    quor::QuorTransform turn;
    turn.m00 = 0, turn.m01 = 1, turn.m10 = -1, turn.m11 = 0;
    // The kind is stored beside the matrix and does not follow when single fields are written, so
    // it has to be worked out again.
    turn.kind = turn.classify();
    // The side is the extent of the mapped image: 10 * 2.5 = 25. The quarter turn has 0 on its
    // diagonal and moves the square to negative coordinates, yet keeps the side at 10, so the size
    // can't be taken from m00 and m11 alone.
    const Case cases[] = {{"identity", quor::QuorTransform(), 10},
                          {"scale 2.5", quor::QuorTransform::makeScale(2.5, 2.5), 25},
                          {"quarter turn", turn, 10}};
    for (const Case &c : cases) {
        // A new image for each case, so that no texture kept from the case before can answer.
        std::unique_ptr<QshImage> image = filledSquare();
        image->setTransform(c.transform);
        std::shared_ptr<quor::Texture> texture = image->getTexture();
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(texture->getWidth(), c.side) << c.name;
        EXPECT_EQ(texture->getHeight(), c.side) << c.name;
        EXPECT_NE(texture->getTextureId(), 0u) << c.name;
        EXPECT_EQ(texture->getBlendMode(), quor::kBlendPremultiplied) << c.name;
    }
}

TEST_F(GLQshImage, ATextureIsRenderedOnceUntilInvalidated)
{
    std::unique_ptr<QshImage> image = filledSquare();
    // Asking for validity does not render; only getTexture does.
    EXPECT_FALSE(image->hasValidTexture());
    std::shared_ptr<quor::Texture> first = image->getTexture();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(image->hasValidTexture());
    EXPECT_EQ(image->getTexture(), first);
    image->invalidateTexture();
    EXPECT_FALSE(image->hasValidTexture());
    std::shared_ptr<quor::Texture> second = image->getTexture();
    ASSERT_NE(second, nullptr);
    // The test still holds the first texture, so its address can't be reused and a different
    // pointer really means a new texture.
    EXPECT_NE(second, first);
    EXPECT_EQ(image->getTexture(), second);
}

}  // namespace
