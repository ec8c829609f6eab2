// Icons: bitmap, non-scalable, vector and code-drawn icons on the vector and OpenGL canvases,
// and the standard icons loaded from resource bundles into the process-wide cache.
#include <gtest/gtest.h>

#include <GLWorks/GLContext.h>

#include <array>
#include <atomic>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GLTestDisplay.h"
#include "PropertyList.h"
#include "QshSamples.h"
#include "SimpleIStream.h"
#include "UlxSymbols.h"
#include "TestTempDir.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/GLResources.h"
#include "graphics/Icon.h"
#include "graphics/OpenGLCanvas.h"
#include "graphics/RenderTarget.h"
#include "graphics/StandardIcons.h"
#include "interface/Composition.h"
#include "render/container/ColorThemes.h"
#include "render/container/tests/ResourceBundles.h"
#include "render/container/tests/SharedResourcesFixture.h"
#include "render/graphics/svg/QshNodes.h"

namespace {

using qsh_test::kSquare;
using qsh_test::streamOf;
using quor::Icon;
using quor_test::BundleResource;

// The bytes of a PNG of the size.
std::string pngOf(int32_t width, int32_t height)
{
    // The folder belongs to this call, so the file has to be read into the returned string before
    // the call ends. A save that failed would give an empty string, as its result is not checked.
    folimor_test::TempDir dir;
    const std::string path = dir.path() + "/icon.png";
    std::shared_ptr<quor::__AbstractCanvas> canvas = quor::createRGBAImageCanvas(width, height);
    // Opaque red all over, which the texture test below compares against.
    canvas->resetCanvas(1, 0, 0, 1);
    canvas->saveToFile(path.c_str());
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines a vector canvas writes while the icon draws at (x, y); the canvas's theme draws
// icons in 0xFF336699.
std::string vectorLines(Icon &icon, float x, float y)
{
    // The context holds a plain pointer to this stream, so it is declared before the canvas and
    // outlives it.
    std::ostringstream out;
    std::shared_ptr<quor::__AbstractCanvas> canvas =
        quor::createVectorCanvas(100, 100, std::make_shared<quor::VectorGC>(&out));
    uint32_t colors[quor::IColorTheme::kColorCount] = {};
    // 0x33, 0x66 and 0x99 over 255 are 0.20, 0.40 and 0.60, the values in the expected lines. The
    // other entries are 0, so an icon that took another colour would not match.
    colors[quor::IColorTheme::kViewerIconColor] = 0xFF336699u;
    canvas->setColorTheme(std::make_shared<quor::CustomColorTheme>(7, colors));
    // Drops what creating the canvas and setting the theme may have written, leaving the icon's
    // lines alone.
    out.str("");
    icon.draw(*canvas, x, y);
    return out.str();
}

class StandardIcons : public quor_test::SharedResourcesFixture {
protected:
    // The cache is process-wide: an icon left in it would be served to the next test in place of
    // one from that test's bundle.
    void TearDown() override
    {
        quor::clearStandardIconCache();
        quor_test::SharedResourcesFixture::TearDown();
    }
    // Writes the resources as a bundle file and opens it. m_files gives each bundle of a test a
    // new name, so a second load does not overwrite the first. A failed ASSERT returns from load
    // alone.
    void load(const std::vector<BundleResource> &resources)
    {
        const container_test::Bytes bytes = quor_test::bundleBytes(resources);
        const std::string path = container_test::ContainerBuilder::write(m_dir, "icons" + std::to_string(m_files++), bytes);
        ASSERT_TRUE(quor::openResourceBundle(path.c_str()));
    }

    int m_files = 0;
};

TEST_F(StandardIcons, AnIndexPastTheTableHasNoIcon)
{
    load({BundleResource("plus_icn", kSquare, 0, "res/qsh")});
    // 19 is the first index past the table, as 18 still names an icon, and 0xFFFFFFFF is what -1
    // becomes when unsigned. A usable stream does not help such an index.
    for (uint32_t index : {19u, 20u, 0xFFFFFFFFu}) {
        EXPECT_EQ(quor::getStandardIcon(index), nullptr) << index;
        EXPECT_EQ(quor::createStandardIcon(index, true, nullptr, streamOf(kSquare)), nullptr) << index;
    }
    float width = -1, height = -1;
    EXPECT_FALSE(quor::rootGraphicsServices().getStandardIconSize(19, width, height));
    EXPECT_FALSE(quor::rootGraphicsServices().getStandardIconSize(-1, width, height));
    // A failed size query leaves the outputs alone, so the -1 put in beforehand survives.
    EXPECT_FLOAT_EQ(width, -1);
    ASSERT_TRUE(quor::rootGraphicsServices().getStandardIconSize(13, width, height));
    EXPECT_FLOAT_EQ(width, 24);
    EXPECT_FLOAT_EQ(height, 24);
}

TEST_F(StandardIcons, AnIndexLoadsOnceUntilTheCacheIsCleared)
{
    load({BundleResource("plus_icn", kSquare, 0, "res/qsh")});
    std::shared_ptr<Icon> first = quor::getStandardIcon(13);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(quor::getStandardIcon(13), first);
    EXPECT_TRUE(quor::clearStandardIconCache());
    std::shared_ptr<Icon> second = quor::getStandardIcon(13);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The icon dropped from the cache stays usable for whoever still holds it. Holding it also
    // keeps its address from being reused, which makes the comparison with second meaningful.
    EXPECT_DOUBLE_EQ(first->getBaseWidth(), 24);
    EXPECT_EQ(quor::getStandardIcon(13), second);
    // A bundle loaded later may have a newer icon: the root's clear drops the cached ones.
    quor::rootGraphicsServices().clearIconCache();
    EXPECT_NE(quor::getStandardIcon(13), second);
}

TEST_F(StandardIcons, AnIconMadeFromAResourceReplacesTheCachedOne)
{
    load({BundleResource("plus_icn", kSquare, 0, "res/qsh")});
    std::shared_ptr<Icon> loaded = quor::getStandardIcon(13);
    ASSERT_NE(loaded, nullptr);
    // A vector image 8 wide with no shapes: enough to tell it from the loaded one, which is 24
    // wide.
    std::shared_ptr<Icon> made = quor::createStandardIcon(13, true, nullptr, streamOf("8\n4\n0\n"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(quor::getStandardIcon(13), made);
    EXPECT_DOUBLE_EQ(made->getBaseWidth(), 8);
    // No stream: nothing made, and nothing left cached under the index.
    EXPECT_EQ(quor::createStandardIcon(13, true, nullptr, nullptr), nullptr);
    // The failed creation above also threw out the icon made before, so this lookup cannot return
    // it.
    EXPECT_NE(quor::getStandardIcon(13), made);
}

TEST_F(StandardIcons, TheResourcesMimeDecidesTheKindWhateverItsCase)
{
    const std::string png = pngOf(8, 6);
    // Letter case is ignored, but the name must otherwise be exactly res/qsh or res/img.
    // image/png, a missing type and the longer res/qsh2 give no icon, even though the bytes behind
    // them are good.
    load({BundleResource("plus_icn", kSquare, 0, "RES/QSH"), BundleResource("minus_icn", png, 0, "Res/Img"),
          BundleResource("notes_icn", png, 0, "image/png"), BundleResource("quor_icn", png),
          BundleResource("ellipsis_icn", kSquare, 0, "res/qsh2")});
    struct Case {
        uint32_t index;
        // -1 stands for no icon expected.
        int32_t type;
    } cases[] = {{13, Icon::kVectorIcon}, {14, Icon::kRasterIcon}, {8, -1}, {10, -1}, {3, -1}, {15, -1}};
    for (const Case &c : cases) {
        std::shared_ptr<Icon> icon = quor::getStandardIcon(c.index);
        if (c.type < 0) {
            EXPECT_EQ(icon, nullptr) << c.index;
            continue;
        }
        ASSERT_NE(icon, nullptr) << c.index;
        EXPECT_EQ(icon->getIconType(), c.type) << c.index;
    }
    EXPECT_DOUBLE_EQ(quor::getStandardIcon(14)->getBaseWidth(), 8);
    EXPECT_DOUBLE_EQ(quor::getStandardIcon(14)->getBaseHeight(), 6);
}

TEST_F(StandardIcons, SelectionHandleBitmapsKeepTheirSizeWhenScaled)
{
    const std::string png = pngOf(8, 6);
    load({BundleResource("sel_handle_left_lite_icn", png, 0, "res/img")
              .with(quorsdk::kSym_horizontal_offset, container_test::ionFloat(5.7))
              .with(quorsdk::kSym_vertical_offset, container_test::ionInt(-3)),
          BundleResource("sel_handle_mid_lite_icn", png, 0, "res/img")});
    std::shared_ptr<Icon> handle = quor::getStandardIcon(16);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(dynamic_cast<quor::NonScalableIcon *>(handle.get()), nullptr);
    // The horizontal offset is truncated and negated, 5.7 to 5 to -5, while the vertical one keeps
    // its sign, -3.
    EXPECT_DOUBLE_EQ(handle->getOffsetX(), -5);
    EXPECT_DOUBLE_EQ(handle->getOffsetY(), -3);
    // setScale is ignored by this kind of icon. setWidth and setHeight do work and set the scale
    // through the size: 16 / 8 = 2 takes the offset to -10, and 3 / 6 gives 0.5.
    handle->setScale(2);
    EXPECT_DOUBLE_EQ(handle->getScale(), 1);
    EXPECT_DOUBLE_EQ(handle->getWidth(), 8);
    handle->setWidth(16);
    EXPECT_DOUBLE_EQ(handle->getWidth(), 16);
    EXPECT_DOUBLE_EQ(handle->getOffsetX(), -10);
    handle->setHeight(3);
    EXPECT_DOUBLE_EQ(handle->getScale(), 0.5);

    std::shared_ptr<Icon> middle = quor::getStandardIcon(18);
    ASSERT_NE(middle, nullptr);
    // The middle handle is an ordinary bitmap icon, so setScale doubles its width from 8 to 16. It
    // was given no offsets and stays at 0.
    EXPECT_EQ(dynamic_cast<quor::NonScalableIcon *>(middle.get()), nullptr);
    middle->setScale(2);
    EXPECT_DOUBLE_EQ(middle->getWidth(), 16);
    EXPECT_DOUBLE_EQ(middle->getOffsetX(), 0);
}

TEST_F(StandardIcons, ThreadsDrawSharedIconsWhileTheCacheIsReleasedAndCleared)
{
    load({BundleResource("plus_icn", kSquare, 0, "res/qsh"), BundleResource("minus_icn", pngOf(8, 6), 0, "res/img")});
    std::atomic<bool> stop{false};
    std::atomic<int> missing{0};
    // Alternates between dropping the textures and dropping the icons themselves while the drawers
    // run, so that a drawer may lose an icon from the cache between fetching and drawing it.
    std::thread keeper([&stop] {
        for (int i = 0; !stop; ++i) {
            if (i % 2)
                quor::releaseStandardIconTextures();
            else
                quor::clearStandardIconCache();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> drawers;
    for (int t = 0; t < 4; ++t)
        drawers.emplace_back([&missing, t] {
            std::ostringstream out;
            std::shared_ptr<quor::__AbstractCanvas> canvas =
                quor::createVectorCanvas(10, 10, std::make_shared<quor::VectorGC>(&out));
            for (int i = 0; i < 200; ++i) {
                // Starting from i + t puts neighbouring threads on different icons, and both icons
                // are in use at any stage of the loop.
                const uint32_t index = (i + t) % 2 ? 13 : 14;
                // A cleared cache has to load the icon again rather than answer null. Misses are
                // counted here and checked on the main thread at the end.
                if (!quor::getStandardIcon(index)) ++missing;
                quor::drawStandardIcon(*canvas, index, float(8 + t), 0);
                out.str("");
            }
        });
    // The drawers are joined before stop is set, so the keeper goes on disturbing them until the
    // last one is done. Setting stop first would end the contention early.
    for (std::thread &drawer : drawers) drawer.join();
    stop = true;
    keeper.join();
    EXPECT_EQ(missing.load(), 0);
}

TEST(Icons, BitmapOffsetsComeFromNumbersOnly)
{
    const std::string png = pngOf(4, 4);
    quorsdk::SharedPtr<quorsdk::__PropertyList> none;
    // A null property list is accepted and means no offsets.
    quor::NonScalableIcon plain(streamOf(png), none);
    EXPECT_DOUBLE_EQ(plain.getOffsetX(), 0);
    EXPECT_DOUBLE_EQ(plain.getOffsetY(), 0);
    EXPECT_DOUBLE_EQ(plain.getBaseWidth(), 4);
    // A string, a symbol or a bool is no offset; an integer and a float are, truncated.
    quorsdk::SharedPtr<quorsdk::__PropertyList> words = quorsdk::__PropertyList::create(nullptr);
    // The string "5" is not converted to a number, so the offset stays 0; neither is the symbol
    // below.
    words->setProperty(quorsdk::kSym_horizontal_offset,
                       quorsdk::PropertyValue::makeString(words->getStringTable(), "5", -1), false);
    words->setProperty(quorsdk::kSym_vertical_offset, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_left), false);
    quor::NonScalableIcon worded(streamOf(png), words);
    EXPECT_DOUBLE_EQ(worded.getOffsetX(), 0);
    EXPECT_DOUBLE_EQ(worded.getOffsetY(), 0);
    words->setProperty(quorsdk::kSym_horizontal_offset, quorsdk::PropertyValue::makeTrue(), false);
    // Truncated toward zero: -2.9 becomes -2, not -3. The sign is kept because this is the
    // vertical offset.
    words->setProperty(quorsdk::kSym_vertical_offset, quorsdk::PropertyValue::setNumber(-2.9f, 0), false);
    quor::NonScalableIcon numbered(streamOf(png), words);
    EXPECT_DOUBLE_EQ(numbered.getOffsetX(), 0);
    EXPECT_DOUBLE_EQ(numbered.getOffsetY(), -2);
    words->setProperty(quorsdk::kSym_horizontal_offset, quorsdk::PropertyValue::setInteger(7, 0), false);
    quor::NonScalableIcon integer(streamOf(png), words);
    // The horizontal offset is negated, so 7 gives -7.
    EXPECT_DOUBLE_EQ(integer.getOffsetX(), -7);
    // Bytes that do not decode leave an icon of size 0 that draws nothing, not even an empty
    // frame.
    quor::ImageIcon broken(streamOf("not an image"));
    EXPECT_DOUBLE_EQ(broken.getBaseWidth(), 0);
    EXPECT_EQ(vectorLines(broken, 0, 0), "");
}

TEST(Icons, CodeDrawnIconsStrokeInTheThemesIconColour)
{
    quor::CloseIcon close;
    EXPECT_EQ(close.getIconType(), Icon::kDrawnIcon);
    EXPECT_DOUBLE_EQ(close.getBaseWidth(), 90);
    EXPECT_EQ(close.getTexture(), nullptr);
    // The cross runs between 18 and 72, a margin of one fifth of the 90 wide box on either side.
    EXPECT_EQ(vectorLines(close, 0, 0),
              "saveFrame\ntranslate:0.00:0.00\nscale:1.00:1.00\nsetLineWidth:3.00\n"
              "setStrokeColor:0.20:0.40:0.60:1.00\nmoveTo:18.00:18.00\nlineTo:72.00:72.00\nmoveTo:72.00:18.00\n"
              "lineTo:18.00:72.00\nstroke:\nrestoreFrame\n");
    quor::BackIcon back;
    // The scale appears in the scale line alone: the points and the line width are written in the
    // icon's own 90 unit box.
    back.setScale(0.5);
    EXPECT_EQ(vectorLines(back, 4, 2),
              "saveFrame\ntranslate:4.00:2.00\nscale:0.50:0.50\nsetLineWidth:3.00\n"
              "setStrokeColor:0.20:0.40:0.60:1.00\nmoveTo:18.00:45.00\nlineTo:45.00:18.00\nmoveTo:18.00:45.00\n"
              "lineTo:45.00:72.00\nmoveTo:18.00:45.00\nlineTo:72.00:45.00\nstroke:\nrestoreFrame\n");
}

TEST(Icons, SoftwareDrawingScalesBitmapsAndTransformsVectorImages)
{
    quor::ImageIcon bitmap(streamOf(pngOf(8, 6)));
    bitmap.setScale(2);
    // The position is truncated to whole units, (3.7, 4.2) to (3, 4), and the bitmap is written at
    // its own 8 by 6 with the scale as a separate line.
    EXPECT_EQ(vectorLines(bitmap, 3.7f, 4.2f), "saveFrame\nscale:2.00:2.00\ndrawNativeImage:3:4:8.00:6.00:1.00\nrestoreFrame\n");

    quor::VectorIcon vector(streamOf(kSquare));
    EXPECT_DOUBLE_EQ(vector.getBaseWidth(), 24);
    EXPECT_DOUBLE_EQ(vector.getBaseHeight(), 24);
    EXPECT_EQ(vector.getImage()->getElementCount(), 1);
    // The scale is 1 already, so the image is not given a transform.
    vector.setScale(1);
    EXPECT_FALSE(vector.getImage()->hasOwnTransform());
    // 48 / 24 = 2. Unlike a bitmap icon, a vector icon passes the scale on to its image's
    // transform, so drawing it writes a transform line and no scale line.
    vector.setWidth(48);
    ASSERT_TRUE(vector.getImage()->hasOwnTransform());
    EXPECT_DOUBLE_EQ(vector.getImage()->getTransform().m00, 2);
    const std::string framed = "saveFrame\ntranslate:5.00:6.00\nsaveFrame\ntransform:2.00:0.00:0.00:2.00:0.00:0.00\n";
    // Only the opening lines are compared, so the shapes written after them may change without
    // breaking this.
    EXPECT_EQ(vectorLines(vector, 5, 6).substr(0, framed.size()), framed);
}

// The RGB bytes of a pixel of the canvas.
std::array<int, 3> rgbAt(quor::__AbstractCanvas &canvas, int32_t x, int32_t y)
{
    int32_t width = 0, height = 0;
    std::unique_ptr<uint8_t[]> rgb = canvas.readPixelsRGB(width, height);
    // No real colour equals -1, so a missing buffer or a pixel past the right or bottom edge fails
    // the comparison instead of reading outside the buffer. Negative coordinates are not caught.
    if (!rgb || x >= width || y >= height) return {-1, -1, -1};
    // Rows are packed with three bytes a pixel. The size_t casts keep the product from overflowing
    // int.
    const uint8_t *p = rgb.get() + (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {p[0], p[1], p[2]};
}

TEST(Icons, AVectorIconFillsItsShapesOnTheSoftwareCanvas)
{
    quor::VectorIcon icon(streamOf(kSquare));
    // 24 * 0.5 = 12, drawn at 4: the square covers 4 to 16, so 5 and 15 are inside while 2 and 17
    // are outside.
    icon.setScale(0.5);
    std::shared_ptr<quor::__AbstractCanvas> canvas = quor::createRGBAImageCanvas(32, 32);
    ASSERT_TRUE(canvas);
    canvas->resetCanvas(0, 0, 0, 1);
    icon.draw(*canvas, 4, 4);
    const std::array<int, 3> green{0, 255, 0}, black{0, 0, 0};
    EXPECT_EQ(rgbAt(*canvas, 5, 5), green);
    EXPECT_EQ(rgbAt(*canvas, 15, 15), green);
    EXPECT_EQ(rgbAt(*canvas, 17, 17), black);
    EXPECT_EQ(rgbAt(*canvas, 2, 2), black);
}

// The commands of the image's shape at the index.
std::vector<float> shapeCommands(quor::QshImage &image, int32_t index)
{
    const quor::QshShapeStyle *style = image.getShapeStyle(index);
    // A missing shape or path gives an empty list, so the comparison fails with a message instead
    // of a crash.
    if (!style) return {};
    std::shared_ptr<quor::PathCommands> commands = style->path.getCommands();
    return commands ? *commands : std::vector<float>();
}

TEST(SelectionHandles, AreAKnobOnAStemUprightOrFlipped)
{
    // Opcodes with their points: 0 moves, 3 is a cubic curve, 4 closes. Four curves make a circle
    // of radius 11 around (11, 11); the control points lie 11 * 0.5523 = 6.075 from the axis,
    // giving 17.075 and 4.925.
    const std::vector<float> knob = {0,  22, 11, 3, 22, 17.075132f, 17.075132f, 22, 11, 22, 3, 4.924868f, 22, 0,
                                     17.075132f, 0, 11, 3, 0, 4.924868f, 4.924868f, 0, 11, 0, 3, 17.075132f, 0, 22,
                                     4.924868f, 22, 11, 4};
    // A rectangle from x 9 to 13 and y 12 to 42; opcode 1 is a line. It starts inside the knob,
    // which ends at 22, so the two overlap without a seam, and the part that shows is 42 - 22 =
    // 20, the extension.
    const std::vector<float> stem = {0, 9, 12, 1, 13, 12, 1, 13, 42, 1, 9, 42, 4};
    // Of these, 1 and 17 are flipped. 5 is no selection handle and still gives an upright one.
    for (uint32_t index : {0u, 1u, 16u, 17u, 5u}) {
        quor::SelectionHandleIcon_iOS handle(index);
        const bool flipped = index == 1 || index == 17;
        EXPECT_EQ(handle.isFlipped(), flipped) << index;
        EXPECT_EQ(handle.getIconType(), Icon::kVectorIcon) << index;
        EXPECT_DOUBLE_EQ(handle.getBaseWidth(), 22) << index;
        EXPECT_DOUBLE_EQ(handle.getBaseHeight(), 42) << index;
        EXPECT_DOUBLE_EQ(handle.getExtension(), 20) << index;
        quor::QshImage &image = *handle.getImage();
        EXPECT_FLOAT_EQ(image.getWidth(), 22) << index;
        EXPECT_FLOAT_EQ(image.getHeight(), 42) << index;
        ASSERT_EQ(image.getElementCount(), 2) << index;
        EXPECT_EQ(shapeCommands(image, 0), knob) << index;
        EXPECT_EQ(shapeCommands(image, 1), stem) << index;
        for (int32_t shape : {0, 1}) {
            EXPECT_EQ(image.getShapeStyle(shape)->fillColor, 0xFF1470E0u) << index;
            EXPECT_EQ(image.getShapeStyle(shape)->paintMode, 1) << index;
        }
        const quor::QuorTransform &t = image.getTransform();
        // Flipping maps y to 42 - y, so the knob's centre moves from 11 to 31 and the image stays
        // within 0 to 42. These values are checked before the loop below rescales the same
        // transform.
        EXPECT_DOUBLE_EQ(t.m11, flipped ? -1 : 1) << index;
        EXPECT_DOUBLE_EQ(t.m21, flipped ? 42 : 0) << index;
        for (double scale : {1.0, 2.5}) {
            handle.setScale(scale);
            // The offset to the left is half the width of 22. Vertically it is the full height of
            // 42 for an upright handle, but just the extension of 20 for a flipped one. Both grow
            // with the scale.
            EXPECT_DOUBLE_EQ(handle.getOffsetX(), -11 * scale) << index;
            EXPECT_DOUBLE_EQ(handle.getOffsetY(), (flipped ? 20 : 42) * scale) << index;
        }
    }
}

TEST(SelectionHandles, ScaleThroughTheImageTransformAndStayFlipped)
{
    quor::SelectionHandleIcon_iOS upright(0), flipped(17);
    upright.setScale(2);
    flipped.setScale(2);
    const quor::QuorTransform &up = upright.getImage()->getTransform();
    EXPECT_EQ(up.kind, quor::QuorTransform::kScale);
    EXPECT_DOUBLE_EQ(up.m00, 2);
    EXPECT_DOUBLE_EQ(up.m11, 2);
    EXPECT_DOUBLE_EQ(up.m21, 0);
    const quor::QuorTransform &down = flipped.getImage()->getTransform();
    EXPECT_DOUBLE_EQ(down.m00, 2);
    // Scaling has to keep the sign of the flip, and the shift grows along with it: 42 * 2 = 84.
    // Without that shift the handle would be drawn above its place.
    EXPECT_DOUBLE_EQ(down.m11, -2);
    EXPECT_DOUBLE_EQ(down.m21, 84);
    // The size stays; the drawn size follows the scale.
    EXPECT_DOUBLE_EQ(flipped.getBaseHeight(), 42);
    EXPECT_DOUBLE_EQ(flipped.getHeight(), 84);
    flipped.setScale(0.5);
    EXPECT_DOUBLE_EQ(flipped.getImage()->getTransform().m11, -0.5);
    EXPECT_DOUBLE_EQ(flipped.getImage()->getTransform().m21, 21);

    // The same scale again leaves the image alone.
    upright.getImage()->setTransform(quor::QuorTransform::makeTranslate(1, 1));
    upright.setScale(2);
    EXPECT_DOUBLE_EQ(upright.getImage()->getTransform().m20, 1);
    upright.setScale(1);
    EXPECT_FALSE(upright.isFlipped());
    // An upright handle at scale 1 goes back to a plain identity, not to a scale by 1.
    EXPECT_EQ(upright.getImage()->getTransform().kind, quor::QuorTransform::kIdentity);
}

TEST(SelectionHandles, TheExtensionLengthensTheStemInDrawnUnits)
{
    for (uint32_t index : {0u, 17u}) {
        quor::SelectionHandleIcon_iOS handle(index);
        handle.setScale(2);
        // The length is in drawn units, so it is divided by the scale: 60 / 2 = 30. The stem then
        // ends at 22 + 30 = 52, which becomes the new height, and a flipped handle shifts by 52 *
        // 2 = 104.
        handle.setExtension(60);
        EXPECT_DOUBLE_EQ(handle.getExtension(), 30) << index;
        EXPECT_EQ(shapeCommands(*handle.getImage(), 1), (std::vector<float>{0, 9, 12, 1, 13, 12, 1, 13, 52, 1, 9, 52, 4}))
            << index;
        EXPECT_DOUBLE_EQ(handle.getBaseHeight(), 52) << index;
        EXPECT_FLOAT_EQ(handle.getImage()->getHeight(), 52) << index;
        EXPECT_DOUBLE_EQ(handle.getImage()->getTransform().m21, index == 17 ? 104 : 0) << index;
        // The flipped handle is offset by its extension and the upright one by its height, each
        // times the scale: 60 and 104.
        EXPECT_DOUBLE_EQ(handle.getOffsetY(), (index == 17 ? 30 : 52) * 2) << index;
        // Again with the same length: nothing changes.
        handle.getImage()->setSize(1, 1);
        handle.setExtension(60);
        EXPECT_FLOAT_EQ(handle.getImage()->getHeight(), 1) << index;
        // A later scale keeps the flipped handle's foot on the stem's end.
        handle.setScale(1);
        EXPECT_DOUBLE_EQ(handle.getImage()->getTransform().m21, index == 17 ? 52 : 0) << index;
    }
    quor::SelectionHandleIcon_iOS none(0);
    // At scale 0 the drawn length cannot be divided back, so the request is dropped and the
    // extension stays 20. A negative scale and non-finite lengths are dropped too.
    none.setScale(0);
    none.setExtension(60);
    EXPECT_DOUBLE_EQ(none.getExtension(), 20);
    EXPECT_DOUBLE_EQ(none.getBaseHeight(), 42);
    none.setScale(-1);
    none.setExtension(60);
    // Back to a usable scale, so that the lengths below are refused for their own sake and not for
    // the scale.
    none.setScale(1);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        none.setExtension(bad);
        EXPECT_DOUBLE_EQ(none.getBaseHeight(), 42);
    }
    // The base icons have no stem to lengthen.
    quor::VectorIcon plain(streamOf(kSquare));
    const double height = plain.getBaseHeight();
    plain.setExtension(60);
    EXPECT_DOUBLE_EQ(plain.getBaseHeight(), height);
}

TEST(SelectionHandles, DrawTheirKnobOnTopOrAtTheBottom)
{
    const std::array<int, 3> blue{0x14, 0x70, 0xE0}, black{0, 0, 0};
    for (uint32_t index : {0u, 17u}) {
        quor::SelectionHandleIcon_iOS handle(index);
        std::shared_ptr<quor::__AbstractCanvas> canvas = quor::createRGBAImageCanvas(22, 42);
        ASSERT_TRUE(canvas);
        canvas->resetCanvas(0, 0, 0, 1);
        handle.draw(*canvas, 0, 0);
        // The knob's centre is at 11 upright and at 42 - 11 = 31 flipped; row 34 of the stem
        // becomes 42 - 34 = 8.
        const int knobY = index == 17 ? 31 : 11, stemY = index == 17 ? 8 : 34;
        EXPECT_EQ(rgbAt(*canvas, 11, knobY), blue) << index;
        // Column 3 is 8 from the axis: inside the knob's radius of 11 but outside the stem, which
        // spans 9 to 13. That makes it blue on the knob's row and black on the stem's.
        EXPECT_EQ(rgbAt(*canvas, 3, knobY), blue) << index;
        EXPECT_EQ(rgbAt(*canvas, 11, stemY), blue) << index;
        EXPECT_EQ(rgbAt(*canvas, 3, stemY), black) << index;
        EXPECT_EQ(rgbAt(*canvas, 18, stemY), black) << index;
    }
}

// Counts the frames saved and the textures drawn.
class CountingGLCanvas : public quor::OpenGLCanvas {
public:
    // A real OpenGL canvas underneath: the overrides count a call and pass it on, so pixels can be
    // checked in the same test.
    CountingGLCanvas(int32_t width, int32_t height) : OpenGLCanvas(width, height, std::make_shared<quor::OpenGLGC>()) {}
    void saveFrame() override
    {
        ++saves;
        OpenGLCanvas::saveFrame();
    }
    void restoreFrame() override
    {
        ++restores;
        OpenGLCanvas::restoreFrame();
    }
    bool drawTexture(uint32_t name, float x, float y, float width, float height, int32_t blendMode,
                     const quor::ResampledCopy *copy) override
    {
        ++textures;
        // Overwritten at each call, so after an icon drawn in tiles it describes the last tile.
        drawn = {x, y, width, height};
        return OpenGLCanvas::drawTexture(name, x, y, width, height, blendMode, copy);
    }
    // Running totals; a test that wants the count of one draw sets them to 0 first.
    int saves = 0, restores = 0, textures = 0;
    quor::Rectangle drawn;
};

class GLStandardIcons : public StandardIcons {
protected:
    // The context must be initialised before the render target and the canvas, which need it.
    // Binding the target sends drawing and pixel reads to its 32 by 32 surface.
    void SetUp() override
    {
        StandardIcons::SetUp();
        FOLIMOR_REQUIRE_GL_DISPLAY();
        m_context = std::make_unique<GLWorks::GLOffscreenContext>(32, 32, nullptr);
        ASSERT_TRUE(m_context->initialize());
        quor::flushGLResources();
        m_target = quor::createRenderTarget(32, 32, true);
        ASSERT_TRUE(m_target);
        quor::bindRenderTarget(*m_target);
        m_canvas = std::make_unique<CountingGLCanvas>(32, 32);
    }
    // The canvas, the cached icons and the target let go of their textures while the context still
    // exists; it is finalised after them. The null check covers a SetUp that stopped before
    // creating the context.
    void TearDown() override
    {
        m_canvas.reset();
        quor::clearStandardIconCache();
        m_target.reset();
        quor::freePixelScratchBuffer();
        quor::flushGLResources();
        quor::forgetGLThreads();
        quor::setTextureCanvasSize(0, 0);
        if (m_context) m_context->finalize();
        StandardIcons::TearDown();
    }

    // Declared first and so destroyed last, after the target and the canvas that use it.
    std::unique_ptr<GLWorks::GLOffscreenContext> m_context;
    std::shared_ptr<quor::GLRenderTarget> m_target;
    std::unique_ptr<CountingGLCanvas> m_canvas;
};

TEST_F(GLStandardIcons, AnIconAtTheOriginAtScaleOneSavesNoFrame)
{
    load({BundleResource("plus_icn", kSquare, 0, "res/qsh"), BundleResource("minus_icn", pngOf(8, 6), 0, "res/img")});
    for (uint32_t index : {13u, 14u}) {
        std::shared_ptr<Icon> icon = quor::getStandardIcon(index);
        ASSERT_NE(icon, nullptr);
        m_canvas->saves = m_canvas->restores = m_canvas->textures = 0;
        // Without an offset or a scale there is nothing to undo afterwards, so no frame is saved.
        // The draw at x = 5 needs one frame, saved and restored once.
        icon->draw(*m_canvas, 0, 0);
        EXPECT_EQ(m_canvas->saves, 0) << index;
        EXPECT_EQ(m_canvas->textures, 1) << index;
        // The texture is drawn at the icon's own size, 24 or 8 wide.
        EXPECT_FLOAT_EQ(m_canvas->drawn.width, float(icon->getBaseWidth())) << index;
        icon->draw(*m_canvas, 5, 0);
        EXPECT_EQ(m_canvas->saves, 1) << index;
        EXPECT_EQ(m_canvas->restores, 1) << index;
        EXPECT_EQ(m_canvas->textures, 2) << index;
    }
}

TEST_F(GLStandardIcons, ReleasedTexturesAreRenderedAgainAtTheNextDraw)
{
    load({BundleResource("plus_icn", kSquare, 0, "res/qsh"), BundleResource("minus_icn", pngOf(8, 6), 0, "res/img")});
    for (uint32_t index : {13u, 14u}) {
        std::shared_ptr<Icon> icon = quor::getStandardIcon(index);
        ASSERT_NE(icon, nullptr);
        icon->draw(*m_canvas, 0, 0);
        EXPECT_FALSE(icon->needsLoad()) << index;
        std::shared_ptr<quor::Texture> first = icon->getTexture();
        ASSERT_NE(first, nullptr) << index;
        quor::releaseStandardIconTextures();
        EXPECT_TRUE(icon->needsLoad()) << index;
        // Releasing textures keeps the icons cached, unlike clearing the cache. The same object
        // just has to render its texture again.
        EXPECT_EQ(quor::getStandardIcon(index), icon) << index;
        icon->draw(*m_canvas, 0, 0);
        std::shared_ptr<quor::Texture> second = icon->getTexture();
        ASSERT_NE(second, nullptr) << index;
        // first is still held, so the new texture cannot have taken its address.
        EXPECT_NE(second, first) << index;
        // The view's release of its graphics does the same.
        quor::rootGraphicsServices().emptyIconCache();
        EXPECT_TRUE(icon->needsLoad()) << index;
    }
}

TEST_F(GLStandardIcons, AnOpenGLCanvasTakesTheIconTexturesWithIt)
{
    load({BundleResource("plus_icn", kSquare, 0, "res/qsh")});
    std::shared_ptr<Icon> icon = quor::getStandardIcon(13);
    ASSERT_NE(icon, nullptr);
    icon->draw(*m_canvas, 0, 0);
    EXPECT_FALSE(icon->needsLoad());
    // Destroying the canvas releases the textures of the cached icons, although the test still
    // holds the icon. A later draw would have to load it again.
    m_canvas.reset();
    EXPECT_TRUE(icon->needsLoad());
}

TEST_F(GLStandardIcons, IconTexturesHoldTheirPixels)
{
    load({BundleResource("plus_icn", kSquare, 0, "res/qsh"), BundleResource("minus_icn", pngOf(8, 6), 0, "res/img")});
    std::shared_ptr<Icon> bitmap = quor::getStandardIcon(14);
    ASSERT_NE(bitmap, nullptr);
    m_canvas->resetCanvas(0, 0, 0, 1);
    bitmap->draw(*m_canvas, 20, 2);
    const std::array<int, 3> red{255, 0, 0};
    EXPECT_EQ(rgbAt(*m_canvas, 20, 2), red);
    // The 8 by 6 bitmap at (20, 2) covers columns 20 to 27 and rows 2 to 7, so this is its last
    // pixel; the two reads below are one step outside it, to the right and downwards.
    EXPECT_EQ(rgbAt(*m_canvas, 27, 7), red);
    EXPECT_EQ(rgbAt(*m_canvas, 28, 7), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(rgbAt(*m_canvas, 27, 8), (std::array<int, 3>{0, 0, 0}));

    std::shared_ptr<Icon> icon = quor::getStandardIcon(13);
    ASSERT_NE(icon, nullptr);
    icon->setScale(0.5);
    icon->draw(*m_canvas, 4, 4);
    const std::array<int, 3> green{0, 255, 0}, black{0, 0, 0};
    // Half of 24 is 12, so the square at 4 covers columns and rows 4 to 15.
    EXPECT_EQ(rgbAt(*m_canvas, 5, 5), green);
    EXPECT_EQ(rgbAt(*m_canvas, 15, 15), green);
    EXPECT_EQ(rgbAt(*m_canvas, 17, 17), black);
    EXPECT_EQ(rgbAt(*m_canvas, 2, 2), black);
}

TEST_F(GLStandardIcons, AnIconWiderThanATextureDrawsItsTilesOverItsWidth)
{
    // One shape, a rectangle of 5000 by 4. The 13 counts the path numbers after it: a move and
    // three lines of three numbers each, and a single 4 that closes.
    const std::string wide = "5000\n4\n1\n0\nff0000ff\n0\n13\n0\n0\n0\n1\n5000\n0\n1\n5000\n4\n1\n0\n4\n4\n";
    quor::VectorIcon icon(streamOf(wide));
    // Half scale asks for a texture 2500 wide, as textures are rendered at the drawn size.
    icon.setScale(0.5);
    icon.draw(*m_canvas, 0, 0);
    // Half the width fits one texture.
    ASSERT_NE(icon.getTexture(), nullptr);
    EXPECT_NE(icon.getTexture()->getTextureId(), 0u);
    EXPECT_EQ(icon.getTexture()->getWidth(), 2500);
    EXPECT_EQ(m_canvas->textures, 1);
    m_canvas->textures = 0;
    icon.setScale(1);
    // Drops the half-size texture, so that the next draw renders the icon at its full width.
    icon.unload();
    icon.draw(*m_canvas, 0, 0);
    ASSERT_NE(icon.getTexture(), nullptr);
    // An id of 0 here means that no single texture holds the image; it is split into tiles.
    EXPECT_EQ(icon.getTexture()->getTextureId(), 0u);
    // Two tiles, the second holding what the first cannot.
    EXPECT_EQ(m_canvas->textures, 2);
    // The second tile starts where the first ends. With a limit of 4096, for example, it is at x =
    // 4096 and 5000 - 4096 = 904 wide. The test needs a limit of at least 2500 and below 5000.
    EXPECT_FLOAT_EQ(m_canvas->drawn.x, float(quor::getMaxTextureSize()));
    EXPECT_FLOAT_EQ(m_canvas->drawn.width, float(5000 - quor::getMaxTextureSize()));
}

TEST_F(GLStandardIcons, TheServiceDrawsAnIconAtTheWantedSize)
{
    load({BundleResource("plus_icn", kSquare, 0, "res/qsh")});
    // The wanted size becomes a scale, 48 / 24 = 2, which is set on the shared cached icon and
    // stays there. As it is not 1, the draw saves a frame.
    quor::rootGraphicsServices().drawStandardIcon(*m_canvas, 13, 48, 48);
    EXPECT_EQ(m_canvas->textures, 1);
    EXPECT_EQ(m_canvas->saves, 1);
    EXPECT_DOUBLE_EQ(quor::getStandardIcon(13)->getScale(), 2);
    // The texture is rendered at the scale it is drawn at.
    EXPECT_EQ(quor::getStandardIcon(13)->getTexture()->getWidth(), 48);
    // A size of 0 means the icon's own size. The scale goes back to 1, so no further frame is
    // saved, but a texture is drawn.
    quor::rootGraphicsServices().drawStandardIcon(*m_canvas, 13, 0, 0);
    EXPECT_DOUBLE_EQ(quor::getStandardIcon(13)->getScale(), 1);
    EXPECT_EQ(m_canvas->saves, 1);
    // The bundle holds no icon for 12, and -1 is no index. Both calls do nothing, so the two
    // textures counted are the ones from the draws above.
    quor::rootGraphicsServices().drawStandardIcon(*m_canvas, 12, 48, 48);
    quor::rootGraphicsServices().drawStandardIcon(*m_canvas, -1, 48, 48);
    EXPECT_EQ(m_canvas->textures, 2);
}

}  // namespace
