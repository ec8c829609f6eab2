// The page canvas of the renderers that deliver finished page pictures: one image scaled
// into the widget and painted from its top-left corner.
#ifndef PREVIEWER_TARQDOCVIEW_H
#define PREVIEWER_TARQDOCVIEW_H

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class BookRenderCanvas : public QWidget {
public:
    explicit BookRenderCanvas(QWidget *aParent = nullptr) : QWidget(aParent) {}
    virtual void showImage(const QImage &aImage, int aWidth, int aHeight, int aX, int aY) = 0;
    virtual void showImageFile(const QString &aPath, int aWidth, int aHeight, int aX, int aY) = 0;
    virtual void showRegion(int32_t, int32_t, int32_t, int32_t, int32_t) = 0;
};

class TarqDocView : public BookRenderCanvas {
public:
    // The process-wide canvas, made anew once the last one was destroyed.
    static TarqDocView *instance();

    void showImage(const QImage &aImage, int aWidth, int aHeight, int aX, int aY) override;
    // A file that cannot be loaded leaves an empty image.
    void showImageFile(const QString &aPath, int aWidth, int aHeight, int aX, int aY) override;
    void showRegion(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    const QImage &image() const { return fImage; }

protected:
    void paintEvent(QPaintEvent *aEvent) override;

private:
    TarqDocView() = default;
    static QPointer<TarqDocView> sInstance;
    QImage fImage;
};

// Geometry (x, y, width, height), fixed size and size of a widget.
void placeCanvasWidget(QWidget *aWidget, int aWidth, int aHeight, int aX, int aY);

#endif
