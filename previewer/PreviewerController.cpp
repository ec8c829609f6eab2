#include "PreviewerController.h"

#include <QFile>
#include <QMessageBox>
#include <QObject>

#include "BookViewManager.h"
#include "BookViewManagerRegistry.h"
#include "DeviceProfile.h"
#include "EventNotifier.h"
#include "IDigitalBook.h"
#include "PreviewFrame.h"
#include "PreviewPrograms.h"
#include "PropertyInspector.h"

boost::shared_ptr<EventNotifier> &notifierHolder()
{
    static boost::shared_ptr<EventNotifier> *holder = new boost::shared_ptr<EventNotifier>();
    return *holder;
}

PreviewerController &PreviewerController::instance()
{
    static PreviewerController *controller = new PreviewerController();
    return *controller;
}

PreviewerController::PreviewerController()
{
    BookViewManagerRegistry::instance().createManagers();
}

PreviewerController::ManagerCall::ManagerCall()
{
    ++PreviewerController::instance().callDepth;
}

PreviewerController::ManagerCall::~ManagerCall()
{
    PreviewerController &controller = PreviewerController::instance();
    if (--controller.callDepth == 0 && controller.closePending) {
        controller.closePending = false;
        controller.destroyWindows();
    }
}

void PreviewerController::createWindows()
{
    // A set left from an earlier preview goes (the frame is application-modal, so this
    // happens only when the creator asks twice without closing).
    if (inspector) inspector->deleteLater();
    if (frame) frame->deleteLater();
    notifier.reset(new EventNotifier(nullptr));
    notifierHolder() = notifier;
    frame = new PreviewFrame(notifier, nullptr);
    inspector = new PropertyInspector(notifier, nullptr);
}

void PreviewerController::showWindows()
{
    if (!frame || !inspector) return;
    frame->attachCanvas();
    frame->setWindowModality(Qt::ApplicationModal);
    frame->show();
    inspector->move(50, 50);
    inspector->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    inspector->holderWindow()->setParent(frame);
    inspector->show();
}

void PreviewerController::previewBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook, int aLocationIndex)
{
    landscape = false;
    currentDeviceId = 1;
    bookOpen = false;
    book = aBook;
    createWindows();
    DeviceProfile *device = findDeviceById(currentDeviceId);
    IBookViewManager *manager = BookViewManagerRegistry::instance().managerFor(4, device);
    frame->setManager(manager);
    if (manager) {
        ManagerCall call;
        manager->setDevice(currentDeviceId, landscape);
        manager->openBook(book);
        frame->setCanvas(manager->canvas());
        manager->gotoLocation(aLocationIndex);
        const int count = manager->locationCount();
        if (count > 0) {
            locationCount = count;
            emit notifier->enableLocationTraversalEvent(aLocationIndex);
        }
    }
    showWindows();
}

void PreviewerController::previewBookFile(const std::string &aPath)
{
    landscape = false;
    currentDeviceId = 1;
    bookOpen = false;
    if (frame && inspector) {
        frame->show();
        frame->raise();
        if (!frame->inspectorIconVisible()) {
            inspector->holderWindow()->show();
            inspector->show();
        }
        return;
    }
    createWindows();
    // Without a program it needs the preview would show nothing and say nothing: the user is
    // told which one is missing, over the bare skin.
    const QStringList missing = missingPreviewPrograms(aPath, findDeviceById(currentDeviceId));
    if (missing.isEmpty()) {
        const std::string path = aPath;
        QMetaObject::invokeMethod(frame.data(), "openBook", Qt::DirectConnection, Q_ARG(const char *, path.c_str()));
    }
    if (IBookViewManager *manager = missing.isEmpty() ? frame->bookViewManager() : nullptr) {
        ManagerCall call;
        manager->gotoLocation(0);
        const int count = manager->locationCount();
        if (count > 0) {
            locationCount = count;
            emit notifier->enableLocationTraversalEvent(0);
        }
    }
    showWindows();
    if (!missing.isEmpty()) showMissingPrograms(missing);
}

void PreviewerController::showMissingPrograms(const QStringList &aMissing)
{
    if (!frame) return;
    // Not waited for: the previewer stays as it is behind it, and goes with the frame.
    QMessageBox *box = new QMessageBox(QMessageBox::Warning, missingProgramsTitle(), missingProgramsText(),
                                       QMessageBox::Ok, frame.data());
    box->setObjectName(QStringLiteral("missingProgramsBox"));
    box->setInformativeText(aMissing.join(QLatin1Char('\n')));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

void PreviewerController::close()
{
    // Inside a manager call (a nested event loop) the windows stay until it returns.
    if (callDepth > 0) {
        closePending = true;
        return;
    }
    destroyWindows();
}

void PreviewerController::report(boost::shared_ptr<IPreviewerEventHandler> aHandler)
{
    if (aHandler) aHandler->previewerClosed();
}

void PreviewerController::destroyWindows()
{
    boost::shared_ptr<IPreviewerEventHandler> handler;
    handler.swap(eventHandler);
    // The creator's book is not kept past its preview, nor a compiled copy.
    book = quorsdk::SharedPtr<quorsdk::IDigitalBook>();
    if (compiledFile) {
        QFile::remove(QString::fromUtf8(compiledPath.c_str()));
        compiledFile = false;
        compiledPath.clear();
    }
    if (inspector) {
        inspector->hide();
        inspector->deleteLater();
        inspector = nullptr;
    }
    if (frame) {
        // Never deleted inside its own slot or close event: the handler hears of it once the
        // frame is really gone.
        PreviewFrame *closing = frame;
        frame = nullptr;
        closing->hide();
        QObject::connect(closing, &QObject::destroyed, [handler] { PreviewerController::instance().report(handler); });
        closing->deleteLater();
        return;
    }
    report(handler);
}
