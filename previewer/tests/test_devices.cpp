// The device table, its skin geometry scaled to a display, and the generated pictures.
#include "DeviceProfile.h"

#include <QImage>

#include <gtest/gtest.h>

// Checks the device table in three ways: its geometry scaled to a display height, the consistency
// of its rows, and the skin pictures against the sizes in the rows. fitDevicesToHeight writes the
// scaled fields of the shared table, so it has to run before they are read. The row and picture
// tests use the unscaled fields and do not depend on it.
TEST(DeviceTable, ScalesToTheAvailableHeight)
{
    fitDevicesToHeight(1000.0f);
    const DeviceProfile *slate = findDeviceById(1);
    ASSERT_TRUE(slate);
    EXPECT_NEAR(686.06, slate->scaledSkinWidth, 0.01);
    EXPECT_NEAR(836.36, slate->scaledScreenHeight, 0.01);
    // The rectangle holds edges, not sizes, listed here as left, top, bottom, right. The height is
    // 917 - 81 = 836, the scaled 836.36 without its fraction.
    const ScreenRect portrait = slate->screenRect(false);
    EXPECT_EQ((std::vector<int>{81, 81, 917, 603}),
              (std::vector<int>{portrait.left, portrait.top, portrait.bottom, portrait.right}));

    const DeviceProfile *phone = findDeviceById(3);
    ASSERT_TRUE(phone);
    const ScreenRect upright = phone->screenRect(false), turned = phone->screenRect(true);
    // Turning swaps the sides: upright is 448 - 31 = 417 wide and 866 - 124 = 742 high, turned is
    // 874 - 132 = 742 wide and 446 - 29 = 417 high.
    EXPECT_EQ((std::vector<int>{31, 124, 866, 448}), (std::vector<int>{upright.left, upright.top, upright.bottom, upright.right}));
    EXPECT_EQ((std::vector<int>{132, 29, 446, 874}), (std::vector<int>{turned.left, turned.top, turned.bottom, turned.right}));
}

TEST(DeviceTable, RowsAddUpAndIdsOutsideFindNothing)
{
    ASSERT_EQ(9u, deviceTable.size());
    for (std::size_t i = 0; i < deviceTable.size(); ++i) {
        const DeviceProfile &d = deviceTable[i];
        // Ids follow the table order from 1, so row 0 has id 1 and row 8 has id 9.
        EXPECT_EQ(static_cast<int>(i) + 1, d.id());
        EXPECT_EQ(&d, findDeviceById(d.id()));
        // The margins and the screen must fill the skin in both directions, or the page would not
        // sit on the screen drawn in the picture.
        EXPECT_FLOAT_EQ(d.skinWidth, d.marginLeft + d.screenWidth + d.marginRight) << d.name();
        EXPECT_FLOAT_EQ(d.skinHeight, d.marginTop + d.screenHeight + d.marginBottom) << d.name();
        // Families are compared by address, so the rows of a family must point to the one shared
        // object and not to a copy.
        EXPECT_EQ(d.eInk(), d.family() == &kFamilyPaper) << d.name();
        EXPECT_EQ(d.fontSizes().size() == 5, d.family() == &kFamilyPocket) << d.name();
        EXPECT_EQ("serif", d.fontName());
    }
    // One below the first id, one past the last, and a negative one.
    for (int id : {0, 10, -1}) EXPECT_EQ(nullptr, findDeviceById(id)) << id;
    EXPECT_EQ("Ovello_POCKET", findDeviceById(7)->family()->name);
}

TEST(DeviceTable, EverySkinIsInTheResourcesAtItsSizeInBothOrientations)
{
    // Qt does not register resources from a static library by itself; without this the pictures
    // could not be found and would load as null images.
    Q_INIT_RESOURCE(previewer);
    for (const DeviceProfile &d : deviceTable) {
        const QString name = QString::fromStdString(d.name());
        const QImage portrait(":icon/" + name), landscape(":icon/" + name + " L");
        EXPECT_EQ(QSize(int(d.skinWidth), int(d.skinHeight)), portrait.size()) << d.name();
        EXPECT_EQ(QSize(int(d.skinHeight), int(d.skinWidth)), landscape.size()) << d.name();
        // Transparent outside the rounded body, the screen light, the body dark.
        EXPECT_EQ(0, qAlpha(portrait.pixel(0, 0))) << d.name();
        // The middle of the screen area in unscaled skin pixels; the same colour is looked for in
        // the landscape picture below.
        const QRgb screen = portrait.pixel(int(d.marginLeft + d.screenWidth / 2), int(d.marginTop + d.screenHeight / 2));
        EXPECT_GT(qGray(screen), 200) << d.name();
        EXPECT_LT(qGray(portrait.pixel(int(d.skinWidth / 2), int(d.skinHeight) - 5)), 150) << d.name();
        // The landscape screen lies where the turned portrait's does.
        EXPECT_EQ(screen, landscape.pixel(int(d.marginBottom + 2), int(d.marginLeft + 2))) << d.name();
    }
    // A picture that is missing or cannot be decoded has the size 0 by 0, so the size check covers
    // that too.
    for (const auto &icon : {std::make_pair(":icon/deviceNotSupportedPage", QSize(499, 809)),
                             std::make_pair(":/icon/closeButton.png", QSize(83, 83)),
                             std::make_pair(":/icon/inspector.png", QSize(38, 40)),
                             std::make_pair(":/icon/prevPage.png", QSize(54, 54)),
                             std::make_pair(":/icon/nextPage.png", QSize(54, 54)),
                             std::make_pair(":/icon/slider.png", QSize(25, 27))})
        EXPECT_EQ(icon.second, QImage(icon.first).size()) << icon.first;
    EXPECT_FALSE(QImage(":/icon/images/more-info.png").isNull());
    EXPECT_FALSE(QImage(":/icon/images/dropdown-arrow.png").isNull());
}
