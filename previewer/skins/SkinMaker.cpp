// Build-time tool: draws the previewer's pictures (device skins in both orientations and
// the small controls) into a folder and writes the resource file that lists them.
// Usage: previewer_skinmaker <output folder>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <QTransform>

#include <cstdio>

#include "DeviceProfile.h"

namespace {

// A new QImage has undefined pixels; the fill makes whatever is not painted transparent.
QImage blank(int aWidth, int aHeight)
{
    QImage image(aWidth, aHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A body in the device's colour with rounded, transparent corners, the screen area and a
// mark in the middle of the top edge.
QImage portraitSkin(const DeviceProfile &aDevice)
{
    const int width = static_cast<int>(aDevice.skinWidth), height = static_cast<int>(aDevice.skinHeight);
    QImage image = blank(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The hue steps by 40 degrees per id and wraps at 360: id 10 gives 400 % 360 = 40, the same
    // hue as id 1.
    painter.setBrush(QColor::fromHsv((aDevice.id() * 40) % 360, 110, 80));
    painter.drawRoundedRect(QRectF(0, 0, width, height), 90, 90);
    // Without smoothing the screen area gets hard edges on whole pixels; it is switched on again
    // for the round mark.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(QColor(250, 250, 246));
    painter.drawRect(QRect(static_cast<int>(aDevice.marginLeft), static_cast<int>(aDevice.marginTop),
                           static_cast<int>(aDevice.screenWidth), static_cast<int>(aDevice.screenHeight)));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(20, 20, 20));
    // The radius is 30 % of the top margin, at most 24: a margin of 60 gives 18, one of 100 gives
    // 24. Centred at half the margin, the mark stays clear of the screen.
    const qreal mark = qMin<qreal>(aDevice.marginTop * 0.3, 24.0);
    painter.drawEllipse(QPointF(width / 2.0, aDevice.marginTop / 2.0), mark, mark);
    return image;
}

bool save(const QImage &aImage, const QString &aPath)
{
    // The format is given explicitly, so it does not depend on the ending of the path.
    if (aImage.save(aPath, "PNG")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(aPath));
    return false;
}

QImage circleButton(int aSize)
{
    QImage image = blank(aSize, aSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 40));
    painter.drawEllipse(QRectF(2, 2, aSize - 4, aSize - 4));
    painter.setPen(QPen(Qt::white, aSize / 10.0, Qt::SolidLine, Qt::RoundCap));
    // The cross runs from 32 % to 68 % of the side, which keeps its round line ends inside the
    // disc: for size 83 from about 26.6 to 56.4.
    const qreal a = aSize * 0.32, b = aSize * 0.68;
    painter.drawLine(QPointF(a, a), QPointF(b, b));
    painter.drawLine(QPointF(a, b), QPointF(b, a));
    return image;
}

QImage arrow(int aSize, bool aRight)
{
    QImage image = blank(aSize, aSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 220, 220));
    QPainterPath path;
    // A quarter of the side stays free all round: size 54 gives a triangle from 13.5 to 40.5 with
    // its tip at height 27.
    const qreal m = aSize * 0.25;
    if (aRight) {
        path.moveTo(m, m);
        path.lineTo(aSize - m, aSize / 2.0);
        path.lineTo(m, aSize - m);
    } else {
        path.moveTo(aSize - m, m);
        path.lineTo(m, aSize / 2.0);
        path.lineTo(aSize - m, aSize - m);
    }
    path.closeSubpath();
    painter.drawPath(path);
    return image;
}

QImage filled(int aWidth, int aHeight, const QColor &aColour, bool aRound)
{
    QImage image = blank(aWidth, aHeight);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(aColour);
    // The ellipse touches all four sides, so unequal sides such as 25 x 27 give a slight oval.
    if (aRound) painter.drawEllipse(QRectF(0, 0, aWidth, aHeight));
    else painter.drawRect(QRect(0, 0, aWidth, aHeight));
    return image;
}

}  // namespace

// Returns 2 for wrong usage, 1 when a folder or file cannot be written and 0 on success.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Creates the output folder as well; the subfolder is needed by the two pictures whose names
    // start with "images/".
    if (!QDir().mkpath(out + "/images")) return 1;
    QString entries;
    auto add = [&](const QString &aAlias, const QString &aFile, const QImage &aImage) {
        // The entry is added only after the picture is saved, so the list names no picture that
        // failed.
        if (!save(aImage, out + "/" + aFile)) return false;
        // Both texts are put in by one arg() call, so a percent sign in a device name is not taken
        // for a placeholder.
        entries += QString("    <file alias=\"%1\">%2</file>\n").arg(aAlias, aFile);
        return true;
    };
    bool ok = true;
    for (const DeviceProfile &device : deviceTable) {
        const QImage portrait = portraitSkin(device);
        const QString name = QString::fromStdString(device.name());
        // Files are named by device id, while the alias carries the device name by which the
        // resource is found.
        const QString file = QString("skin%1").arg(device.id());
        // Once ok is false, the && skips every later add(), so the first failure ends the writing.
        ok = ok && add(name, file + ".png", portrait);
        // A quarter turn clockwise: a 600 x 800 skin becomes 800 x 600 and its top edge, with the
        // mark, lies on the right.
        ok = ok && add(name + " L", file + "L.png", portrait.transformed(QTransform().rotate(90)));
    }
    QImage notSupported = filled(499, 809, QColor(235, 235, 235), false);
    ok = ok && add("deviceNotSupportedPage", "deviceNotSupportedPage.png", notSupported);
    ok = ok && add("closeButton.png", "closeButton.png", circleButton(83));
    ok = ok && add("inspector.png", "inspector.png", filled(38, 40, QColor(90, 90, 90), false));
    ok = ok && add("prevPage.png", "prevPage.png", arrow(54, false));
    ok = ok && add("nextPage.png", "nextPage.png", arrow(54, true));
    ok = ok && add("slider.png", "slider.png", filled(25, 27, QColor(200, 200, 200), true));
    ok = ok && add("images/more-info.png", "images/more-info.png", filled(12, 12, QColor(120, 160, 220), true));
    ok = ok && add("images/dropdown-arrow.png", "images/dropdown-arrow.png", arrow(10, true));
    // Leaves before the resource file is opened, so a failed run does not touch an existing list.
    if (!ok) return 1;
    QFile qrc(out + "/previewer.qrc");
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    // The prefix makes the pictures available as ":/icon/" and the alias, for example
    // ":/icon/slider.png". The temporary stream flushes at the end of this statement, before the
    // file is closed.
    QTextStream(&qrc) << "<RCC>\n  <qresource prefix=\"/icon\">\n" << entries << "  </qresource>\n</RCC>\n";
    return 0;
}
