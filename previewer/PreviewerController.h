// The previewer's process-wide state and its windows.
#ifndef PREVIEWER_PREVIEWERCONTROLLER_H
#define PREVIEWER_PREVIEWERCONTROLLER_H

#include <string>

#include <QPointer>
#include <QStringList>

#include <boost/shared_ptr.hpp>

#include "IPreviewer.h"
#include "SharedPtr.h"

class EventNotifier;
class PreviewFrame;
class PropertyInspector;

class PreviewerController {
public:
    // Made on first use (the registry then makes its managers); never destroyed.
    static PreviewerController &instance();

    void previewBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook, int aLocationIndex);
    // A book file on device 1. When a program the preview needs is missing, the windows show
    // no book and a message box (not waited for) names each missing program.
    void previewBookFile(const std::string &aPath);
    // Hides the windows and deletes them later; the handler hears previewerClosed once the
    // frame is gone (at once without windows). Waits while a manager call is running.
    void close();
    void createWindows();
    void showWindows();
    void destroyWindows();

    // Marks a manager call in progress: a close asked for meanwhile (from a nested event
    // loop) runs when the outermost call returns.
    class ManagerCall {
    public:
        ManagerCall();
        ~ManagerCall();
        ManagerCall(const ManagerCall &) = delete;
        ManagerCall &operator=(const ManagerCall &) = delete;
    };

    int32_t currentDeviceId = 1;
    bool landscape = false;
    std::string bookPath;
    std::string compiledPath;
    QPointer<PreviewFrame> frame;
    QPointer<PropertyInspector> inspector;
    boost::shared_ptr<IPreviewerEventHandler> eventHandler;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
    bool bookOpen = false;
    bool compiledFile = false;
    int32_t locationCount = 0;
    boost::shared_ptr<EventNotifier> notifier;

private:
    PreviewerController();
    void report(boost::shared_ptr<IPreviewerEventHandler> aHandler);
    void showMissingPrograms(const QStringList &aMissing);

    int callDepth = 0;
    bool closePending = false;
};

#endif
