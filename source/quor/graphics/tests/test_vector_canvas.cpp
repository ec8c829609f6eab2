// The vector canvas's text: byte-exact lines, the stream it writes to and its file copy.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TestTempDir.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/VectorCanvas.h"
#include "render/property/RenderPropertyList.h"

namespace {

using quor::__AbstractCanvas;

// A vector canvas writing to a caller's stream.
std::shared_ptr<__AbstractCanvas> canvasOver(std::ostream &out, int32_t width = 100, int32_t height = 50)
{
    // The context receives the bare address of out, so the stream must outlive the canvas, whose
    // destruction still writes a line.
    return quor::createVectorCanvas(width, height, std::make_shared<quor::VectorGC>(&out));
}

TEST(VectorCanvas, WritesEachCallAsOneLineFromCreationToDeletion)
{
    // The inner scope below destroys the canvas before the text is read, which is what puts Delete
    // Canvas in the expected string.
    std::ostringstream out;
    {
        auto canvas = canvasOver(out);
        ASSERT_TRUE(canvas);
        canvas->moveTo(10, -2.5f);
        // The expected line has the last two values in reverse, 30 and 40 coming out as
        // 40.00:30.00, whereas setSourceGradient writes its rectangle in the order given.
        canvas->setClip(quor::Rectangle(1, 2, 30, 40));
        const float dash[] = {3, 1};
        // The offset comes first in the line, then the count, then the bracketed values with a
        // comma after each, the last included.
        canvas->setDash(dash, 2, 0);
        canvas->setShadow(nullptr);
    }
    EXPECT_EQ(out.str(),
              "Create Canvas:100:50\nmoveTo:10.00:-2.50\nsetClip:1.00:2.00:40.00:30.00\nsetDash:0.00:2[3.00,1.00,]\n"
              "setShadow:NULL\nDelete Canvas\n");
}

// One row of the table test: name labels a failure, call runs the operation, and line is the
// expected text without its final newline, which the loop adds.
struct LineCase {
    const char *name;
    std::function<void(__AbstractCanvas &)> call;
    std::string line;
};

TEST(VectorCanvas, EveryOperationWritesItsKeywordAndFields)
{
    quor::Shadow shadow;
    shadow.horizontalOffset = 1;
    shadow.verticalOffset = -2;
    shadow.blur = 3.5f;
    // The bytes are alpha, red, green, blue. The shadow line ends in 1.00:0.50:0.00 for FF, 80 and
    // 00 and leaves out the alpha.
    shadow.color = 0x80FF8000;
    // Six different entries make a swapped pair visible. The line puts the two scales first and
    // fourth, m10 and m01 between them, and m20 and m21 last; the million also shows that fields
    // never switch to an exponent.
    quor::QuorTransform t = quor::QuorTransform::makeScale(2, 3);
    t.m10 = 0.25;  // x from y
    t.m01 = -0.5;  // y from x
    t.m20 = 7;
    t.m21 = 1000000;
    int pixel = 0;
    // The address is written as a plain decimal integer, so this part of the expected text has to
    // be built at run time.
    const std::string pointer = std::to_string(reinterpret_cast<intptr_t>(&pixel));

    // Colours go in as alpha, red, green, blue and come out as red, green, blue, alpha on a 0 to 1
    // scale. setSourceRGBA also multiplies the alpha by its second argument: 0x80 is 0.502, times
    // 0.5 gives 0.25. Keywords are part of the format and can differ from the method:
    // addCubicCurve writes addQuadCurve with six fields, resetCanvasToColor writes resetCanvas,
    // and stroke has a trailing colon that fill lacks. A null dash still prints its count, and the
    // 99 passed to setDataPointer does not appear.
    const std::vector<LineCase> cases = {
        {"rgba", [](__AbstractCanvas &c) { c.setSourceRGBA(0x80FF0000, 0.5f); }, "setSourceRGBA:1.00:0.00:0.00:0.25"},
        {"fill colour", [](__AbstractCanvas &c) { c.setFillColor(0xFF0080FF); }, "setFillColor:0.00:0.50:1.00:1.00"},
        {"stroke colour", [](__AbstractCanvas &c) { c.setStrokeColor(0x00FFFFFF); },
         "setStrokeColor:1.00:1.00:1.00:0.00"},
        {"quadratic", [](__AbstractCanvas &c) { c.addQuadCurve(1, 2, 3, 4); }, "addQuadCurve:1.00:2.00:3.00:4.00"},
        {"cubic", [](__AbstractCanvas &c) { c.addCubicCurve(1, 2, 3, 4, 5, 6); },
         "addQuadCurve:1.00:2.00:3.00:4.00:5.00:6.00"},
        {"transform", [&](__AbstractCanvas &c) { c.transform(t); },
         "transform:2.00:0.25:-0.50:3.00:7.00:1000000.00"},
        {"linear transform", [](__AbstractCanvas &c) { c.transform(1, 2, 3, 4); }, "transform:1.00:2.00:3.00:4.00"},
        {"reset to colour", [](__AbstractCanvas &c) { c.resetCanvasToColor(0xFF336699); },
         "resetCanvas:0.20:0.40:0.60:1.00"},
        {"line width", [](__AbstractCanvas &c) { c.setLineWidth(0.5f); }, "setLineWidth:0.50"},
        {"line cap", [](__AbstractCanvas &c) { c.setLineCap(2); }, "setLineCap:2"},
        {"line join", [](__AbstractCanvas &c) { c.setLineJoin(1); }, "setLineJoin:1"},
        {"miter", [](__AbstractCanvas &c) { c.setMiterLimit(4); }, "setMiterLimit:4.00"},
        {"empty dash", [](__AbstractCanvas &c) { c.setDash(nullptr, 0, 1.5f); }, "setDash:1.50:0[]"},
        {"null dash with a count", [](__AbstractCanvas &c) { c.setDash(nullptr, 3, 0); }, "setDash:0.00:3[]"},
        {"rectangle", [](__AbstractCanvas &c) { c.rectangle(1, 2, -3, 4); }, "rectangle:1.00:2.00:-3.00:4.00"},
        {"clear rectangle", [](__AbstractCanvas &c) { c.clearRectangle(0, 0, 5, 6); },
         "clearRectangle:0.00:0.00:5.00:6.00"},
        {"draw path", [](__AbstractCanvas &c) { c.drawPath(5); }, "drawPath:5"},
        {"circular arc", [](__AbstractCanvas &c) { c.addCircularArc(1, 2, 3, 0, 90, 1); },
         "addCircularArc:1.00:2.00:3.00:0.00:90.00:1"},
        {"elliptical arc", [](__AbstractCanvas &c) { c.addEllipticalArc(1, 2, 3, 4, 270, 180, 0); },
         "addEllipticalArc:1.00:2.00:3.00:4.00:270.00:180.00:0"},
        {"add path", [](__AbstractCanvas &c) { c.addPath(nullptr, 1, -1); }, "addPath:1.00:-1.00"},
        {"line to", [](__AbstractCanvas &c) { c.lineTo(0.124f, 99.999f); }, "lineTo:0.12:100.00"},
        {"relative line", [](__AbstractCanvas &c) { c.relativeLineTo(-12, 0); }, "relativeLineTo:-12.00:0.00"},
        {"anti-alias on", [](__AbstractCanvas &c) { c.setAntiAlias(true); }, "setAntiAlias:1"},
        {"anti-alias off", [](__AbstractCanvas &c) { c.setAntiAlias(false); }, "setAntiAlias:0"},
        {"shadow", [&](__AbstractCanvas &c) { c.setShadow(&shadow); }, "setShadow:1.00:-2.00:3.50:1.00:0.50:0.00"},
        {"gradient", [](__AbstractCanvas &c) { c.setSourceGradient(nullptr, quor::Rectangle(1, 2, 3, 4), 0.5f); },
         "setSourceGradient:1.00:2.00:3.00:4.00:0.50"},
        {"clip path", [](__AbstractCanvas &c) { c.setClipPath(nullptr, 2); }, "setClipPath:2"},
        {"fill", [](__AbstractCanvas &c) { c.fill(); }, "fill"},
        {"stroke", [](__AbstractCanvas &c) { c.stroke(); }, "stroke:"},
        {"begin path", [](__AbstractCanvas &c) { c.beginPath(); }, "beginPath"},
        {"close path", [](__AbstractCanvas &c) { c.closePath(); }, "closePath"},
        {"reset clip", [](__AbstractCanvas &c) { c.resetClip(); }, "resetClip"},
        {"translate", [](__AbstractCanvas &c) { c.translate(3, 4); }, "translate:3.00:4.00"},
        {"scale", [](__AbstractCanvas &c) { c.scale(0.5f, 2); }, "scale:0.50:2.00"},
        {"rotate", [](__AbstractCanvas &c) { c.rotate(45, 10, 20); }, "rotate:45.00:10.00:20.00"},
        {"pass", [](__AbstractCanvas &c) { quor::CanvasPass pass(c); }, "saveFrame\nrestoreFrame"},
        {"set context", [](__AbstractCanvas &c) { EXPECT_FALSE(c.setContext(7, 8, nullptr)); }, "setContext"},
        {"data pointer", [&](__AbstractCanvas &c) { EXPECT_FALSE(c.setDataPointer(7, 8, &pixel, 99, 28)); },
         "setDataPointer:7:8:" + pointer + ":28"},
        {"image", [](__AbstractCanvas &c) { EXPECT_FALSE(c.convertToImage()); }, "convertToImage"},
        {"reset", [](__AbstractCanvas &c) { c.resetCanvas(0.1f, 0.2f, 0.3f, 0.4f); },
         "resetCanvas:0.10:0.20:0.30:0.40"},
    };
    for (const LineCase &c : cases) {
        std::ostringstream out;
        auto canvas = canvasOver(out);
        // Drops the Create Canvas line, so that just the text of the call remains.
        out.str("");
        c.call(*canvas);
        // The canvas is still alive here, so there is no Delete Canvas line. The pass row expects
        // two lines because its CanvasPass is destroyed before the lambda returns, which writes
        // restoreFrame.
        EXPECT_EQ(out.str(), c.line + "\n") << c.name;
    }
}

TEST(VectorCanvas, OwnOperationsWriteTheirLines)
{
    std::ostringstream out;
    auto made = canvasOver(out);
    auto *canvas = dynamic_cast<quor::__VectorCanvas *>(made.get());
    ASSERT_NE(canvas, nullptr);
    out.str("");
    canvas->initialize();
    canvas->FillImage(1, 2, 3, 4);
    // The integers are written without decimals, unlike the fields of FillImage, and the null
    // first argument leaves no trace.
    canvas->blit(nullptr, 5, -6);
    EXPECT_EQ(out.str(), "initialize\nFillImage:1.00:2.00:3.00:4.00\nblit:5:-6\n");
}

TEST(VectorCanvas, QueriesWriteNothingAndAnswerEmpty)
{
    std::ostringstream out;
    auto canvas = canvasOver(out);
    out.str("");
    // Non-zero starting values would reveal a readPixelsRGB that overwrote its arguments while
    // failing.
    int32_t width = 3, height = 4;
    EXPECT_FALSE(canvas->readPixelsRGB(width, height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(canvas->getWidth(), 0);
    EXPECT_EQ(canvas->getHeight(), 0);
    EXPECT_FALSE(canvas->isClipped());
    EXPECT_FALSE(canvas->reservedFlag());
    EXPECT_FALSE(canvas->getGradient(nullptr, 1));
    quor::Rectangle clip = canvas->getClip();
    EXPECT_EQ(clip.x, 0);
    EXPECT_EQ(clip.y, 0);
    EXPECT_EQ(clip.width, 0);
    EXPECT_EQ(clip.height, 0);
    EXPECT_EQ(canvas->getTransform().kind, quor::QuorTransform::kIdentity);
    quor::PointF point;
    // A non-zero point tells a fixed empty answer from a real mapping: an identity transform would
    // return 5 and 6, but 0 and 0 are expected.
    point.x = 5;
    point.y = 6;
    EXPECT_EQ(canvas->mapToDevice(point).x, 0);
    EXPECT_EQ(canvas->mapToDevice(point).y, 0);
    EXPECT_EQ(out.str(), "");
}

TEST(VectorCanvas, CallersStreamKeepsTheTwoDecimalFormatAndLinesIgnoreLaterChanges)
{
    std::ostringstream out;
    auto canvas = canvasOver(out);
    out.str("");
    // The test has not formatted out itself; setting up the canvas left it in fixed notation with
    // two decimals, so the caller's own 1.5 prints as 1.50.
    out << 1.5 << '\n';
    EXPECT_EQ(out.str(), "1.50\n");
    // Whatever the caller does to its stream afterwards, the canvas's fields keep two decimals.
    out.str("");
    out.precision(6);
    // This is the default float format, in which a third would print as 0.333333.
    out.unsetf(std::ios::floatfield);
    canvas->moveTo(1.0f / 3, 2);
    EXPECT_EQ(out.str(), "moveTo:0.33:2.00\n");
}

TEST(VectorCanvas, ACanvasFromAnothersContextWritesIntoTheSameStreamBetweenItsLines)
{
    std::ostringstream out;
    auto parent = canvasOver(out);
    parent->beginPath();
    {
        // The child shares the parent's context and so its stream, but adds its own Create and
        // Delete lines. The parent is still alive at the comparison, hence the single Delete
        // Canvas.
        auto child = quor::createCanvas(20, 30, parent->getGraphicsContext());
        ASSERT_TRUE(child);
        child->fill();
    }
    parent->stroke();
    EXPECT_EQ(out.str(), "Create Canvas:100:50\nbeginPath\nCreate Canvas:20:30\nfill\nDelete Canvas\nstroke:\n");
}

TEST(VectorCanvas, SaveToFileCopiesExactlyTheOwnBufferAndAnswersFalse)
{
    folimor_test::TempDir dir("vector-canvas");
    auto canvas = quor::createImageCanvas(quor::kGraphicsVector, 0, nullptr, 0, 8, 9);
    ASSERT_TRUE(canvas);
    canvas->moveTo(1, 2);
    auto child = quor::createCanvas(3, 4, canvas->getGraphicsContext());
    ASSERT_TRUE(child);
    child->lineTo(5, 6);
    const std::string first = dir.file("first.txt");
    // The answer is false although the file is written, so the content is the real check and the
    // result can't tell success from failure.
    EXPECT_FALSE(canvas->saveToFile(first.c_str()));
    EXPECT_EQ(folimor_test::TempDir::read(first), "Create Canvas:8:9\nmoveTo:1.00:2.00\nCreate Canvas:3:4\nlineTo:5.00:6.00\n");

    // Saving leaves the buffer writable: a later save holds the later lines too.
    canvas->fill();
    const std::string second = dir.file("second.txt");
    EXPECT_FALSE(canvas->saveToFile(second.c_str()));
    EXPECT_EQ(folimor_test::TempDir::read(second),
              "Create Canvas:8:9\nmoveTo:1.00:2.00\nCreate Canvas:3:4\nlineTo:5.00:6.00\nfill\n");

    // An unusable path and a null one must be survived, with the same false as a completed save.
    EXPECT_FALSE(canvas->saveToFile(dir.file("missing/folder.txt").c_str()));
    EXPECT_FALSE(canvas->saveToFile(nullptr));
}

TEST(VectorCanvas, ACanvasOverACallersStreamSavesAnEmptyFile)
{
    folimor_test::TempDir dir("vector-canvas");
    std::ostringstream out;
    auto canvas = canvasOver(out);
    canvas->fill();
    const std::string path = dir.file("empty.txt");
    // Existing content shows that saving truncates the file: had the save done nothing, the old
    // text would still be there.
    ASSERT_TRUE(folimor_test::TempDir::write(path, std::string("old text")));
    EXPECT_FALSE(canvas->saveToFile(path.c_str()));
    EXPECT_EQ(folimor_test::TempDir::read(path), "");
}

TEST(VectorCanvas, ASiblingOutlivingItsParentStillWritesToTheSharedBuffer)
{
    std::shared_ptr<__AbstractCanvas> child;
    {
        auto parent = quor::createVectorImageCanvas(1, 1);
        // Once the parent goes at the end of this scope, the context held by the child keeps the
        // buffer alive.
        child = quor::createCanvas(2, 2, parent->getGraphicsContext());
    }
    ASSERT_TRUE(child);
    child->fill();  // under ASan: no use of a freed buffer
    auto gc = std::dynamic_pointer_cast<quor::VectorGC>(child->getGraphicsContext());
    ASSERT_TRUE(gc);
    auto *text = dynamic_cast<std::stringstream *>(gc->getTarget());
    ASSERT_NE(text, nullptr);
    // The Delete Canvas line is the parent's, written at the end of its scope and so before the
    // child's fill.
    EXPECT_EQ(text->str(), "Create Canvas:1:1\nCreate Canvas:2:2\nDelete Canvas\nfill\n");
}

}  // namespace
