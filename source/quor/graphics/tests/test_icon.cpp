/*
 * Checks how an icon's scale governs its size: the drawn size is the base size times the scale,
 * and asking for a width or height sets that scale for both directions. A recording subclass
 * counts its draws and reads the scale twice in each. The last test shares one such icon between
 * four threads, each drawing at its own scale, and reads the results after joining them.
 */
#include "graphics/Icon.h"

#include <gtest/gtest.h>

#include "services/testing/FakeViewObjects.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace quor {
namespace {

// Records the scale each draw saw.
class RecordingIcon : public Icon {
public:
    RecordingIcon(double w, double h) : Icon(w, h) {}
    int32_t getIconType() const override { return kVectorIcon; }
    void draw(__AbstractCanvas &, float, float) override
    {
        // Yielding between the two reads gives another thread the chance to change the scale in
        // mid-draw, which would set the flag.
        double seen = getScale();
        std::this_thread::yield();
        if (getScale() != seen) mixed = true;
        ++draws;
    }
    std::shared_ptr<Texture> getTexture() override { return nullptr; }
    void unload() override {}
    void drawSoftware(__AbstractCanvas &, float, float) override {}
    bool needsLoad() const override { return false; }
    void load() override {}
    void loadTexture() override {}

    std::atomic<bool> mixed{false};
    std::atomic<int> draws{0};
};

TEST(Icon, TheDrawnSizeFollowsTheScaleAndAWantedSizeSetsIt)
{
    RecordingIcon icon(20, 10);
    EXPECT_DOUBLE_EQ(icon.getWidth(), 20);
    icon.setWidth(50);
    // 50 / 20 = 2.5, so the height follows to 10 * 2.5 = 25.
    EXPECT_DOUBLE_EQ(icon.getScale(), 2.5);
    EXPECT_DOUBLE_EQ(icon.getHeight(), 25);
    icon.setHeight(5);
    EXPECT_DOUBLE_EQ(icon.getScale(), 0.5);
    EXPECT_DOUBLE_EQ(icon.getBaseWidth(), 20);
    EXPECT_DOUBLE_EQ(icon.getOffsetX(), 0);
    EXPECT_EQ(icon.getExtraTransform().kind, Matrix2D::kIdentity);
}

TEST(Icon, AWantedSizeOfAnIconWithoutSizeOrNotFiniteKeepsTheScale)
{
    RecordingIcon empty(0, 10);
    // A base width of 0 gives no usable ratio.
    empty.setWidth(40);
    EXPECT_DOUBLE_EQ(empty.getScale(), 1.0);
    RecordingIcon icon(20, 10);
    icon.setHeight(std::numeric_limits<double>::quiet_NaN());
    icon.setWidth(std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(icon.getScale(), 1.0);
}

TEST(Icon, ContentsSharingAnIconEachDrawItAtTheirOwnScale)
{
    RecordingIcon icon(16, 16);
    testing::FakeCanvas canvas;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&icon, &canvas, t] {
            for (int i = 0; i < 500; ++i) icon.drawScaled(canvas, 1.0 + t, 0, 0);
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(icon.draws.load(), 2000);
    EXPECT_FALSE(icon.mixed.load());
}

}  // namespace
}  // namespace quor
