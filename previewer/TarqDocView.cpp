/*
 * Scales one page picture when it arrives, so that paintEvent only draws the stored copy; a null
 * picture or unreadable file clears the old page.
 */
#include "TarqDocView.h"

#include <QPainter>

QPointer<TarqDocView> TarqDocView::sInstance;

TarqDocView *TarqDocView::instance()
{
    // QPointer turns null when the widget is destroyed, so a deleted canvas is never returned.
    if (!sInstance) sInstance = new TarqDocView();
    return sInstance;
}

void placeCanvasWidget(QWidget *aWidget, int aWidth, int aHeight, int aX, int aY)
{
    if (!aWidget) return;
    aWidget->setGeometry(aX, aY, aWidth, aHeight);
    aWidget->setFixedSize(aWidth, aHeight);
    aWidget->resize(aWidth, aHeight);
}

void TarqDocView::showImage(const QImage &aImage, int aWidth, int aHeight, int aX, int aY)
{
    placeCanvasWidget(this, aWidth, aHeight, aX, aY);
    // The aspect ratio is kept: a 1000 x 500 picture on a 400 x 400 canvas becomes 400 x 200.
    fImage = aImage.isNull() ? QImage() : aImage.scaled(aWidth, aHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    update();
}

void TarqDocView::showImageFile(const QString &aPath, int aWidth, int aHeight, int aX, int aY)
{
    placeCanvasWidget(this, aWidth, aHeight, aX, aY);
    QImage loaded;
    if (loaded.load(aPath))
        fImage = loaded.scaled(aWidth, aHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else
        fImage = QImage();
    update();
}

void TarqDocView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(0, 0, fImage);
}
