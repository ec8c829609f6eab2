// The previewer's floating control panel: device, zoom, page buttons and the reading
// position as slider, location box and page line. It talks to the frame only through the
// notifier.
#ifndef PREVIEWER_PROPERTYINSPECTOR_H
#define PREVIEWER_PROPERTYINSPECTOR_H

#include <QButtonGroup>
#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QSlider>
#include <QString>

#include <boost/shared_ptr.hpp>

class EventNotifier;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

// A window moved by a drag that starts in a strip of it.
struct WindowDrag {
    void press(QMouseEvent *aEvent);
    void move(QWidget *aWindow, QMouseEvent *aEvent) const;
    void release() { dragging = false; }

    QPoint pressPoint;
    QRect dragRect;
    bool dragging = false;
};

// A slider whose click jumps straight to the clicked place.
class PISlider : public QSlider {
public:
    PISlider(Qt::Orientation aOrientation, QWidget *aParent) : QSlider(aOrientation, aParent) {}

protected:
    void mousePressEvent(QMouseEvent *aEvent) override;
};

// The translucent frameless window that holds the panel; closing it reports to the frame.
class PropertyInspectorParent : public QWidget {
public:
    PropertyInspectorParent(const boost::shared_ptr<EventNotifier> &aNotifier, QWidget *aParent);

protected:
    void closeEvent(QCloseEvent *aEvent) override;
    void mousePressEvent(QMouseEvent *aEvent) override;
    void mouseMoveEvent(QMouseEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;

private:
    boost::shared_ptr<EventNotifier> notifier;
    WindowDrag drag;
};

class PropertyInspector : public QFrame {
    Q_OBJECT

public:
    PropertyInspector(const boost::shared_ptr<EventNotifier> &aNotifier, QWidget *aParent = nullptr);
    ~PropertyInspector() override;

    PropertyInspectorParent *holderWindow() const { return holder; }
    int totalLocations() const { return total; }
    int currentLocation() const { return current; }

public slots:
    void on_portraitButton_clicked();
    void on_landscapeButton_clicked();
    void changeOrientationIcon();
    void on_deviceComboBox_currentIndexChanged(int aDeviceIndex);
    void changeDeviceOrientationIcon(const char *aDeviceName);
    void on_backButton_clicked();
    void on_nextPageButton_clicked();
    void on_prevPageButton_clicked();
    void on_coverButton_clicked();
    void on_tocButton_clicked();
    void on_ncxViewButton_clicked();
    void highlightLocation();
    void showPropertyInspector();
    void enableLocationTraversal(int aLocationIndex);
    void disableLocationTraversal();
    void gotoCustomLocation();
    void gotoSliderLocation();
    void changeLocationIndicator(int aIndex);
    void resetLocationIndicator();
    void incrementLocationIndicator();
    void decrementLocationIndicator();
    void on_zoomComboBox_currentIndexChanged(QString aZoomValue);
    void resetZoomIndexToInit();
    void setZoomIndex(int aIndex);

protected:
    void mousePressEvent(QMouseEvent *aEvent) override;
    void mouseMoveEvent(QMouseEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;

private:
    QToolButton *makeNavButton(const QString &aName, const QRect &aGeometry);
    // 1-based; clamped into the locations; nothing without locations.
    void jumpToLocation(int aLocation);
    QString percentText() const;
    void updatePageLabel();
    void updateNavigationButtons();

    boost::shared_ptr<EventNotifier> notifier;
    QButtonGroup navigationGroup;
    QToolButton *nextButton = nullptr;
    QToolButton *prevButton = nullptr;
    QToolButton *helpButton = nullptr;
    QLineEdit *locationBox = nullptr;
    QLabel *totalLabel = nullptr;
    QLabel *pageLabel = nullptr;
    QLabel *percentLabel = nullptr;
    PISlider *slider = nullptr;
    int32_t total = -1;
    int32_t current = -1;
    QComboBox *zoomBox = nullptr;
    QComboBox *deviceBox = nullptr;
    WindowDrag drag;
    PropertyInspectorParent *holder = nullptr;
};

#endif
