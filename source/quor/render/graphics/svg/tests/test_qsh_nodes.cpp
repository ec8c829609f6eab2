// Shapes, container references and their holder.
#include <gtest/gtest.h>

#include "render/container/Container.h"
#include "render/graphics/svg/QshNodes.h"

namespace {

// Sets the caller's flag when destroyed, so a test can tell whether some other object has deleted
// it. It keeps only a reference, so the flag must be declared before the container and outlive it.
class WatchedContainer : public quor::Container {
public:
    explicit WatchedContainer(bool &destroyed) : m_destroyed(destroyed) {}
    ~WatchedContainer() override { m_destroyed = true; }

private:
    bool &m_destroyed;
};

TEST(QshNodesTest, NewShapeDefaults)
{
    quor::QshImage image(20, 10);
    quor::Shape shape(&image);
    EXPECT_EQ(shape.getKind(), 1);
    EXPECT_FLOAT_EQ(shape.getScale(), 1.0f);
    EXPECT_EQ(shape.getFlags(), 0);
    EXPECT_EQ(shape.getOwner(), &image);
    const quor::QshShapeStyle &style = shape.style();
    EXPECT_FLOAT_EQ(style.strokeWidth, 0);
    EXPECT_FLOAT_EQ(style.miterLimit, 4.0f);
    EXPECT_EQ(style.lineCap, 0);
    EXPECT_EQ(style.lineJoin, 0);
    EXPECT_EQ(style.paintMode, 0);
    EXPECT_EQ(style.clipRule, 1);
    EXPECT_EQ(style.strokeColor, 0u);
    EXPECT_EQ(style.fillColor, 0xFFFFFFFFu);
    EXPECT_EQ(style.dash, nullptr);
    EXPECT_EQ(style.path.getSkiaPath(), nullptr);
    shape.setScale(2.5f);
    EXPECT_FLOAT_EQ(shape.getScale(), 2.5f);
}

TEST(QshNodesTest, DashRecordMadeOnFirstUse)
{
    quor::QshShapeStyle style;
    // Setting the phase on a fresh style is enough to make the dash record, which then starts with
    // a zero count and null intervals beside the phase.
    style.setDashPhase(3.5f);
    ASSERT_NE(style.dash, nullptr);
    EXPECT_EQ(style.dash->count, 0);
    EXPECT_EQ(style.dash->intervals, nullptr);
    EXPECT_FLOAT_EQ(style.dash->phase, 3.5f);
    std::unique_ptr<float[]> intervals(new float[2]{4, 2});
    style.setDash(std::move(intervals), 2);
    EXPECT_EQ(style.dash->count, 2);
    EXPECT_FLOAT_EQ(style.dash->intervals[1], 2);
    // New intervals replace the count and the array but leave the phase of 3.5 alone, so the phase
    // may be set first.
    EXPECT_FLOAT_EQ(style.dash->phase, 3.5f);
    // A count without intervals records none.
    style.setDash(nullptr, 5);
    EXPECT_EQ(style.dash->count, 0);
}

TEST(QshNodesTest, ShapeScalesAndStylesByIndex)
{
    quor::QshImage image(20, 10);
    image.addElement(std::unique_ptr<quor::SVGElement>(new quor::Shape(&image)));
    image.addElement(std::unique_ptr<quor::SVGElement>(new quor::ContainerShape(&image)));
    EXPECT_EQ(image.getElementCount(), 2);
    EXPECT_FLOAT_EQ(image.getShapeScale(0), 1.0f);
    // Index 1 is in range but holds a container element, 2 is one past the end, and -1 and 1000
    // lie outside on either side. Each gives a scale of -1 and a null style.
    for (int index : {1, 2, -1, 1000}) {
        EXPECT_FLOAT_EQ(image.getShapeScale(index), -1.0f) << index;
        EXPECT_EQ(image.getShapeStyle(index), nullptr) << index;
    }
    EXPECT_NE(image.getShapeStyle(0), nullptr);
    EXPECT_FLOAT_EQ(image.getWidth(), 20);
    EXPECT_FLOAT_EQ(image.getHeight(), 10);
}

TEST(QshNodesTest, ContainerElementLeavesItsContainer)
{
    bool destroyed = false;
    WatchedContainer container(destroyed);
    quor::QshImage image(1, 1);
    {
        // The inner block destroys the element before the flag is read. The container lives on the
        // stack, so an element that deleted it would free memory that never came from new.
        auto element = std::unique_ptr<quor::ContainerShape>(new quor::ContainerShape(&image));
        EXPECT_EQ(element->getKind(), 0);
        EXPECT_EQ(element->getContainer(), nullptr);
        EXPECT_EQ(element->getClipRule(), 0);
        element->setContainer(&container, 7);
        EXPECT_EQ(element->getContainerId(), 7);
    }
    EXPECT_FALSE(destroyed);
}

}  // namespace
