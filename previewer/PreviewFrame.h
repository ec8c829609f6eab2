// The previewer's device window: a frameless window painted with the device's skin, the
// book's page on the skin's screen area, a close button, the inspector icon and shortcuts.
#ifndef PREVIEWER_PREVIEWFRAME_H
#define PREVIEWER_PREVIEWFRAME_H

#include <QFrame>
#include <QHBoxLayout>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <boost/shared_ptr.hpp>

class DeviceProfile;
class EventNotifier;
class IBookViewManager;
class QPushButton;

// The frame's container: whatever geometry Qt hands a top-level layout on a resize, it
// keeps the screen area it was given.
class PinnedLayout : public QHBoxLayout {
public:
    explicit PinnedLayout(QWidget *aParent) : QHBoxLayout(aParent) { setContentsMargins(0, 0, 0, 0); }
    void pin(const QRect &aRect);
    void setGeometry(const QRect &) override;
    QRect pinned() const { return fPinned; }

private:
    QRect fPinned;
};

class PreviewFrame : public QFrame {
    Q_OBJECT

public:
    PreviewFrame(const boost::shared_ptr<EventNotifier> &aNotifier, QWidget *aParent = nullptr);

    // The canvas of the open book into the container, shown (sized to the device first in
    // landscape).
    void attachCanvas();
    void setManager(IBookViewManager *aManager) { manager = aManager; }
    IBookViewManager *bookViewManager() const { return manager; }
    void setCanvas(QWidget *aCanvas) { canvas = aCanvas; }
    QWidget *canvasWidget() const { return canvas; }
    DeviceProfile *deviceProfile() const { return device; }
    QRect screenArea() const { return screenRect; }
    bool inspectorIconVisible() const;
    float zoomPercent() const { return currentZoom; }

public slots:
    void previewFrameShow();

private slots:
    void on_closeButton_clicked();
    void previousPage();
    void nextPage();
    void previousSection();
    void nextSection();
    void orientationChange(bool aIsLandscape);
    void deviceChange(int aDeviceIndex);
    void deviceOrientationChange();
    void resizeDeviceNotSupportedWidget();
    void openBook(const char *fileName);
    void closeBook();
    void gotoCover();
    void viewTOC();
    void viewNCX();
    void gotoBeginning();
    void gotoEnd();
    void gotoLocation(int aIndex);
    void showPropertyInpectorIcon();
    void on_propertyInspectorIcon_clicked();
    void zoom(float aZoomValue);
    void zoomIn();
    void zoomOut();
    void scrollDown();
    void scrollUp();
    void navigateLeft();
    void navigateRight();
    void switchOrientation();

protected:
    void mousePressEvent(QMouseEvent *aEvent) override;
    void mouseMoveEvent(QMouseEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;
    void dragEnterEvent(QDragEnterEvent *aEvent) override;
    void dropEvent(QDropEvent *aEvent) override;
    void closeEvent(QCloseEvent *aEvent) override;

private:
    QRect screenOf(const DeviceProfile &aDevice) const;
    void updateScreenRect();
    void applyDevice(DeviceProfile *aDevice);
    void applyFrameGeometry(const DeviceProfile &aDevice);
    void placeCloseButton();
    void applySkin();
    void placeCanvas();
    void placeContainer();
    void resizeCanvasToDevice();
    static void applyMask(QWidget *aWidget);

    DeviceProfile *device = nullptr;
    IBookViewManager *manager = nullptr;
    boost::shared_ptr<EventNotifier> notifier;
    QPoint pressPoint;
    float zoomScale = 1.0f;
    float zoomDivisor = 100.0f;
    float currentZoom = 100.0f;
    QPushButton *closeButton = nullptr;
    QWidget *notSupportedWidget = nullptr;
    PinnedLayout *container = nullptr;
    // Deleted with the frame or by closeBook; the managers hold it too.
    QPointer<QWidget> canvas;
    QPushButton *inspectorIcon = nullptr;
    QRect screenRect;
    bool dragging = false;
};

#endif
