// The signals that carry every command between the previewer's windows. One notifier is
// made for each set of windows and shared by the controller, the frame, the inspector and
// its holder, and the process-wide holder.
#ifndef PREVIEWER_EVENTNOTIFIER_H
#define PREVIEWER_EVENTNOTIFIER_H

#include <QObject>

#include <boost/shared_ptr.hpp>

class EventNotifier : public QObject {
    Q_OBJECT

public:
    explicit EventNotifier(QObject *aParent = nullptr) : QObject(aParent) {}

signals:
    void nextPageEvent();
    void prevPageEvent();
    void nextSectionEvent();
    void prevSectionEvent();
    void gotoBeginningEvent();
    void gotoEndEvent();
    void gotoLocationEvent(int aIndex);
    void highlightLocationEvent();
    void gotoCoverEvent();
    void viewTOCEvent();
    void viewNCXEvent();
    void propertyInspectorShowEvent();
    void propertyInspectorClosedEvent();
    void orientationChangeEvent(bool aIsLandscape);
    void orientationIconChangeEvent();
    void deviceChangeEvent(int aDeviceIndex);
    void changeDeviceOrientationIconEvent(const char *aDeviceName);
    void openBookEvent(const char *aFileName);
    void closeBookEvent();
    void enableLocationTraversalEvent(int aLocationIndex);
    void disableLocationTraversalEvent();
    void changeLocationIndicatorEvent(int aIndex);
    void resetLocationIndicatorEvent();
    void incrementLocationIndicatorEvent();
    void decrementLocationIndicatorEvent();
    void zoomChangeEvent(float aZoomValue);
    void resetZoomIndexToInitEvent();
    void resetZoomIndexEvent(int aIndex);
    void showPreviewFrame();
};

// The process-wide holder of the current notifier.
boost::shared_ptr<EventNotifier> &notifierHolder();

#endif
