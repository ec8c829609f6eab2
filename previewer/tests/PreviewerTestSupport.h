// A recording book view manager whose canvas is a plain widget, and signal recording.
#pragma once

#include "BookViewManager.h"
#include "BookViewManagerRegistry.h"
#include "DeviceProfile.h"
#include "EventNotifier.h"
#include "PreviewerController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace previewer_test {

// Stands in for a real book view manager and logs what the previewer asks of it, next to a log of
// what the notifier emits. The commands append a line of text to calls in order of arrival, and
// page turns move a counter instead of a document. setDevice has to come before openBook, because
// it makes the widget that openBook hands out as the canvas. SignalLog turns signals into the same
// kind of text, so both lists can be compared with plain strings.
class RecordingManager : public BookViewManagerImpl {
public:
    void setDevice(int aDeviceId, bool aLandscape) override
    {
        record("setDevice " + std::to_string(aDeviceId) + " " + std::to_string(aLandscape));
        setDeviceProfile(findDeviceById(aDeviceId));
        // The widget already handed out as the canvas is kept across a device change. A new one is
        // made when view is null or is not the canvas.
        if (!view || view != canvasWidget) view = new QWidget();
    }
    bool openBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &) override
    {
        record("openBook");
        // A null view means setDevice has not run or the widget has been deleted since; the open
        // then fails and leaves bookOpen as it was.
        if (!view) return false;
        canvasWidget = view.data();
        bookOpen = true;
        return true;
    }
    bool openBook(const std::string &aPath) override
    {
        record("openBook " + aPath);
        // An open by path logs two lines, "openBook <path>" and then "openBook". The null book
        // does no harm because the other overload ignores its argument.
        return openBook(quorsdk::SharedPtr<quorsdk::IDigitalBook>());
    }
    void closeBook() override { record("closeBook"); }
    bool nextPage() override
    {
        record("nextPage");
        // Pages count from 0, so with 12 pages a turn from 10 reaches 11 and answers true, while a
        // turn from 11 stays there and answers false.
        return pages > 0 && page + 1 < pages ? (++page, true) : false;
    }
    bool previousPage() override
    {
        record("previousPage");
        return page > 0 ? (--page, true) : false;
    }
    void gotoCover() override { record("gotoCover"); }
    void gotoLocation(int aLocation) override
    {
        record("gotoLocation " + std::to_string(aLocation));
        // Stored without a range check; from a page past the end, nextPage answers false.
        page = aLocation;
    }
    void drawPage(bool, bool) override { record("drawPage"); }
    int locationCount() override { return bookOpen ? pages : -1; }
    void setZoom(float aFactor) override
    {
        std::ostringstream text;
        // The stream writes 1.5 as "1.5", where std::to_string would give "1.500000" in the log.
        text << "setZoom " << aFactor;
        record(text.str());
    }
    void scrollDown(int aWidth, int aHeight) override
    {
        record("scrollDown " + std::to_string(aWidth) + " " + std::to_string(aHeight));
    }
    void record(const std::string &aCall) { calls.push_back(aCall); }

    std::vector<std::string> calls;
    int pages = 12;
    int page = 0;
    // A QPointer turns null by itself when the widget is deleted elsewhere, which the tests of
    // view above rely on.
    QPointer<QWidget> view;
};

// Every emission of the notifier's signals, by name and argument.
class SignalLog : public QObject {
public:
    explicit SignalLog(EventNotifier *aNotifier)
    {
        // Passing this as the context object ends the connections when the log is destroyed, so
        // the lambdas cannot run on a dead log.
        QObject::connect(aNotifier, &EventNotifier::gotoLocationEvent, this, [this](int a) { add("gotoLocation", a); });
        QObject::connect(aNotifier, &EventNotifier::changeLocationIndicatorEvent, this, [this](int a) { add("indicator", a); });
        QObject::connect(aNotifier, &EventNotifier::deviceChangeEvent, this, [this](int a) { add("deviceChange", a); });
        QObject::connect(aNotifier, &EventNotifier::resetZoomIndexEvent, this, [this](int a) { add("resetZoomIndex", a); });
        QObject::connect(aNotifier, &EventNotifier::resetZoomIndexToInitEvent, this, [this] { add("resetZoomToInit"); });
        // The factor is cut to a whole number: 1.5 is logged as "zoomChange 1".
        QObject::connect(aNotifier, &EventNotifier::zoomChangeEvent, this, [this](float a) { add("zoomChange", int(a)); });
        QObject::connect(aNotifier, &EventNotifier::incrementLocationIndicatorEvent, this, [this] { add("increment"); });
        QObject::connect(aNotifier, &EventNotifier::decrementLocationIndicatorEvent, this, [this] { add("decrement"); });
        QObject::connect(aNotifier, &EventNotifier::orientationIconChangeEvent, this, [this] { add("orientationIcon"); });
        QObject::connect(aNotifier, &EventNotifier::propertyInspectorShowEvent, this, [this] { add("inspectorShow"); });
    }
    void add(const std::string &aName, int aValue = -9999)
    {
        // -9999 marks a signal without an argument, so a signal that really carried this value
        // would be logged by its name alone.
        entries.push_back(aValue == -9999 ? aName : aName + " " + std::to_string(aValue));
    }
    std::vector<std::string> entries;
};

}  // namespace previewer_test
