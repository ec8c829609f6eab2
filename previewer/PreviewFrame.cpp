/*
 * Shows a book page inside a picture of a reading device and turns user input into calls on the
 * book's view manager. Commands arrive as EventNotifier signals or application shortcuts, both
 * wired in the constructor. Opening a book obtains a manager and its canvas, then places the
 * canvas on the skin's screen area; page commands do nothing while either is absent. A change of
 * device or orientation goes through applyDevice, which lays out the frame again and rebuilds its
 * mask. The orientation itself lives in PreviewerController, so it must be set there before the
 * layout methods run.
 */
#include "PreviewFrame.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <QUuid>

#include "BookViewManager.h"
#include "BookViewManagerRegistry.h"
#include "DeviceProfile.h"
#include "EventNotifier.h"
#include "FileSystemHelper.h"
#include "OvelloGenInvoker.h"
#include "PreviewerController.h"

void PinnedLayout::pin(const QRect &aRect)
{
    // Stored before it is applied, so that later layout passes through setGeometry repeat this
    // rectangle.
    fPinned = aRect;
    QHBoxLayout::setGeometry(aRect);
}

void PinnedLayout::setGeometry(const QRect &)
{
    QHBoxLayout::setGeometry(fPinned);
}

namespace {
// Drops the fraction, so 412.9 becomes 412. Skin, screen and canvas sizes all go through here and
// therefore round alike.
int truncated(float aValue)
{
    return static_cast<int>(aValue);
}
// The canvas of a preview frame; none for other widgets.
QWidget *canvasOf(QWidget *aWidget)
{
    // applyMask also runs on the close button, where the cast fails and no child is left out.
    PreviewFrame *frame = qobject_cast<PreviewFrame *>(aWidget);
    return frame ? frame->canvasWidget() : nullptr;
}
}  // namespace

PreviewFrame::PreviewFrame(const boost::shared_ptr<EventNotifier> &aNotifier, QWidget *aParent)
    : QFrame(aParent, Qt::WindowFlags()), notifier(aNotifier)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    fitDevicesToScreen();
    PreviewerController::instance().bookOpen = false;
    // The result is dereferenced a few lines below, so a profile with id 1 has to exist.
    device = findDeviceById(1);
    updateScreenRect();

    setObjectName(QStringLiteral("PreviewFrame"));
    setGeometry(0, 0, truncated(device->scaledSkinWidth), truncated(device->scaledSkinHeight));
    setWindowFlags(Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("QFrame#PreviewFrame { border-radius:25px;background-color: transparent; "
                                 "border-image: url(:icon/Slate Lux 8.9) 4; }"));
    setAutoFillBackground(true);
    // No child exists yet, so this first mask follows the frame's own background alone.
    applyMask(this);

    closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setAutoFillBackground(true);
    closeButton->setIconSize(QSize(40, 40));
    closeButton->setIcon(QIcon(QStringLiteral(":/icon/closeButton.png")));
    closeButton->setStyleSheet(QStringLiteral("#closeButton {background-color: rgba(255, 255, 255, 0); border-image:none;\n}"));
    connect(closeButton, &QPushButton::clicked, this, &PreviewFrame::on_closeButton_clicked);
    placeCloseButton();

    inspectorIcon = new QPushButton(this);
    inspectorIcon->setObjectName(QStringLiteral("propertyInspectorIcon"));
    inspectorIcon->setAutoFillBackground(true);
    inspectorIcon->setIconSize(QSize(19, 19));
    inspectorIcon->setIcon(QIcon(QStringLiteral(":/icon/inspector.png")));
    inspectorIcon->setStyleSheet(QStringLiteral(
        "#propertyInspectorIcon {background-color: rgba(255, 255, 255, 0); border-image:none; border-radius: 25px;\n}"));
    inspectorIcon->setGeometry(26, 26, 18, 19);
    inspectorIcon->hide();
    connect(inspectorIcon, &QPushButton::clicked, this, &PreviewFrame::on_propertyInspectorIcon_clicked);

    container = new PinnedLayout(this);
    container->setObjectName(QStringLiteral("previewContainer"));
    container->pin(screenOf(*device));

    notSupportedWidget = new QWidget(this);
    notSupportedWidget->setObjectName(QStringLiteral("deviceNotSupportedContainer"));
    notSupportedWidget->setFixedSize(truncated(device->scaledScreenWidth), truncated(device->scaledScreenHeight));
    notSupportedWidget->setGeometry(0, 0, truncated(device->scaledScreenWidth), truncated(device->scaledScreenHeight));
    notSupportedWidget->setStyleSheet(QStringLiteral("#deviceNotSupportedContainer {border-image: "
                                                     "url(:icon/deviceNotSupportedPage) 4;background-color:white; "
                                                     "border-radius:0px;}"));
    notSupportedWidget->hide();

    // One table serves for the connections because these slots share the same signature, without
    // arguments.
    const struct {
        QKeySequence keys;
        void (PreviewFrame::*slot)();
    } shortcuts[] = {{QKeySequence(Qt::CTRL + Qt::Key_Equal), &PreviewFrame::zoomIn},
                     {QKeySequence(Qt::CTRL + Qt::Key_Minus), &PreviewFrame::zoomOut},
                     {QKeySequence(Qt::Key_Up), &PreviewFrame::scrollUp},
                     {QKeySequence(Qt::Key_Down), &PreviewFrame::scrollDown},
                     {QKeySequence(Qt::Key_Left), &PreviewFrame::navigateLeft},
                     {QKeySequence(Qt::Key_Right), &PreviewFrame::navigateRight}};
    for (const auto &s : shortcuts) {
        QShortcut *shortcut = new QShortcut(s.keys, this);
        // Lets the keys work while another window of this application has the focus.
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, s.slot);
    }

    // The frame holds a shared pointer to the notifier, which keeps it alive as long as these
    // connections are needed. With the frame as receiver, Qt drops them when the frame is
    // destroyed.
    EventNotifier *n = notifier.get();
    connect(n, &EventNotifier::nextPageEvent, this, &PreviewFrame::nextPage);
    connect(n, &EventNotifier::prevPageEvent, this, &PreviewFrame::previousPage);
    connect(n, &EventNotifier::nextSectionEvent, this, &PreviewFrame::nextSection);
    connect(n, &EventNotifier::prevSectionEvent, this, &PreviewFrame::previousSection);
    connect(n, &EventNotifier::orientationChangeEvent, this, &PreviewFrame::orientationChange);
    connect(n, &EventNotifier::deviceChangeEvent, this, &PreviewFrame::deviceChange);
    connect(n, &EventNotifier::gotoBeginningEvent, this, &PreviewFrame::gotoBeginning);
    connect(n, &EventNotifier::gotoEndEvent, this, &PreviewFrame::gotoEnd);
    connect(n, &EventNotifier::gotoCoverEvent, this, &PreviewFrame::gotoCover);
    connect(n, &EventNotifier::gotoLocationEvent, this, &PreviewFrame::gotoLocation);
    connect(n, &EventNotifier::viewTOCEvent, this, &PreviewFrame::viewTOC);
    connect(n, &EventNotifier::viewNCXEvent, this, &PreviewFrame::viewNCX);
    connect(n, &EventNotifier::openBookEvent, this, &PreviewFrame::openBook);
    connect(n, &EventNotifier::closeBookEvent, this, &PreviewFrame::closeBook);
    connect(n, &EventNotifier::propertyInspectorClosedEvent, this, &PreviewFrame::showPropertyInpectorIcon);
    connect(n, &EventNotifier::zoomChangeEvent, this, &PreviewFrame::zoom);
    connect(n, &EventNotifier::showPreviewFrame, this, &PreviewFrame::previewFrameShow);

    move(370, 0);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
}

QRect PreviewFrame::screenOf(const DeviceProfile &aDevice) const
{
    // Landscape is the portrait skin turned a quarter clockwise: its bottom margin comes to the
    // left and its left margin to the top. With margins left 20, top 30, bottom 50 and a 300 by
    // 400 screen, portrait gives (20, 30, 300, 400) and landscape (50, 20, 400, 300).
    if (PreviewerController::instance().landscape)
        return QRect(truncated(aDevice.scaledMarginBottom), truncated(aDevice.scaledMarginLeft),
                     truncated(aDevice.scaledScreenHeight), truncated(aDevice.scaledScreenWidth));
    return QRect(truncated(aDevice.scaledMarginLeft), truncated(aDevice.scaledMarginTop),
                 truncated(aDevice.scaledScreenWidth), truncated(aDevice.scaledScreenHeight));
}

void PreviewFrame::updateScreenRect()
{
    // Cached for mousePressEvent, which tells the skin from the screen by it; it must be refreshed
    // after the device or orientation changes.
    screenRect = screenOf(*device);
}

bool PreviewFrame::inspectorIconVisible() const
{
    return inspectorIcon && inspectorIcon->isVisible();
}

void PreviewFrame::attachCanvas()
{
    // This runs before the null test below because resizeCanvasToDevice has its own guard.
    if (PreviewerController::instance().landscape) resizeCanvasToDevice();
    if (!canvas) return;
    container->addWidget(canvas, 0);
    placeCanvas();
    canvas->show();
}

void PreviewFrame::resizeCanvasToDevice()
{
    if (!canvas || !manager) return;
    PreviewerController::ManagerCall call;
    const bool landscape = PreviewerController::instance().landscape;
    manager->setDeviceProfile(device);
    // The manager's view takes the unscaled screen size, while placeCanvas gives the widget the
    // scaled one. Landscape swaps the two sides.
    const int width = truncated(device->screenWidth), height = truncated(device->screenHeight);
    manager->setViewSize(landscape ? height : width, landscape ? width : height);
    manager->drawPage(true, true);
}

void PreviewFrame::applyMask(QWidget *aWidget)
{
    // Drawn without the canvas: a GL view paints nothing through Qt and spoils the picture.
    QPixmap pixmap(aWidget->size());
    // A widget of zero size gives a null pixmap; its present mask is then kept.
    if (pixmap.isNull()) return;
    pixmap.fill(Qt::transparent);
    aWidget->render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    for (QObject *child : aWidget->children()) {
        QWidget *widget = qobject_cast<QWidget *>(child);
        // isVisibleTo asks whether the child would show along with its parent, so the mask comes
        // out right even before the frame is on screen. Layouts and shortcuts are children too,
        // but fail the cast.
        if (!widget || widget->isWindow() || !widget->isVisibleTo(aWidget) || widget == canvasOf(aWidget)) continue;
        widget->render(&pixmap, widget->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    // The heuristic mask eats away the background from the edges inwards. The blank left by the
    // skipped canvas therefore stays part of the window, as long as the skin surrounds it.
    aWidget->setMask(pixmap.createHeuristicMask(true));
}

// Callers follow this with move(370, 0), so the position set here does not last. The size given to
// setGeometry is still limited by the previous fixed size; it is setFixedSize that brings in the
// new one.
void PreviewFrame::applyFrameGeometry(const DeviceProfile &aDevice)
{
    const int skinWidth = truncated(aDevice.scaledSkinWidth), skinHeight = truncated(aDevice.scaledSkinHeight);
    if (PreviewerController::instance().landscape) {
        setGeometry(truncated(aDevice.scaledMarginBottom), truncated(aDevice.scaledMarginLeft), skinHeight, skinWidth);
        setFixedSize(skinHeight, skinWidth);
    } else {
        setGeometry(truncated(aDevice.scaledMarginLeft), truncated(aDevice.scaledMarginTop), skinWidth, skinHeight);
        setFixedSize(skinWidth, skinHeight);
    }
}

void PreviewFrame::placeCloseButton()
{
    const int width = truncated(PreviewerController::instance().landscape ? device->scaledSkinHeight
                                                                             : device->scaledSkinWidth);
    // Keeps the button in the top right corner: a skin 500 wide puts it at x = 460. In landscape
    // the skin's height is the width that counts.
    closeButton->setGeometry(width - 40, 0, 40, 40);
    applyMask(closeButton);
}

void PreviewFrame::applySkin()
{
    // The device name is also the name of the skin image, with " L" added for landscape, so "Slate
    // Lux 8.9" needs the resource "Slate Lux 8.9 L" as well.
    const QString name = QString::fromStdString(device->name());
    const QString style = PreviewerController::instance().landscape
                              ? QStringLiteral("QFrame#PreviewFrame { border-radius:25px; background-color: transparent; "
                                               "border-image: url(:icon/%1 L) 4;}")
                              : QStringLiteral("QFrame#PreviewFrame { border-radius:25px; background-color: transparent; "
                                               "border-image: url(:icon/%1) 4;}");
    setStyleSheet(style.arg(name));
    // Keeps the characters alive during the emit. Receivers get a bare pointer and must copy the
    // text if they need it after returning.
    const std::string text = device->name();
    emit notifier->changeDeviceOrientationIconEvent(text.c_str());
}

void PreviewFrame::placeCanvas()
{
    // Needs a canvas; callers check for one first. The layout is pinned to the same area, so a
    // later layout pass does not move the canvas away.
    const QRect area = screenOf(*device);
    container->pin(area);
    canvas->setGeometry(area);
    canvas->setFixedSize(area.size());
}

void PreviewFrame::placeContainer()
{
    container->pin(screenOf(*device));
}

void PreviewFrame::applyDevice(DeviceProfile *aDevice)
{
    // An unknown device leaves the current one and its layout untouched.
    if (!aDevice) return;
    device = aDevice;
    // The frame stays mapped: unmapping it leaves the GL canvas's window without its frames.
    clearMask();
    applyFrameGeometry(*device);
    placeCloseButton();
    applySkin();
    if (canvas) {
        canvas->hide();
        placeCanvas();
        canvas->show();
    } else {
        placeContainer();
    }
    move(370, 0);
    applyMask(this);
    show();
    updateScreenRect();
}

void PreviewFrame::previewFrameShow()
{
    show();
    raise();
}

void PreviewFrame::on_closeButton_clicked()
{
    // Only lets go of the canvas without deleting it. From here on the page commands stop at their
    // guards.
    canvas = nullptr;
    PreviewerController::instance().close();
}

void PreviewFrame::previousPage()
{
    if (!canvas || !manager) return;
    PreviewerController::ManagerCall call;
    // The location indicator moves only when the manager reports a turned page, so it stays put at
    // the start of the book. The zoom index is reset in both cases.
    if (manager->previousPage()) {
        emit notifier->decrementLocationIndicatorEvent();
        manager->drawPage(true, true);
    }
    emit notifier->resetZoomIndexToInitEvent();
}

void PreviewFrame::nextPage()
{
    if (!canvas || !manager) return;
    PreviewerController::ManagerCall call;
    if (manager->nextPage()) {
        emit notifier->incrementLocationIndicatorEvent();
        manager->drawPage(true, true);
    }
    emit notifier->resetZoomIndexToInitEvent();
}

void PreviewFrame::previousSection()
{
    if (!canvas || !manager) return;
    PreviewerController::ManagerCall call;
    manager->previousSection();
}

void PreviewFrame::nextSection()
{
    if (!canvas || !manager) return;
    PreviewerController::ManagerCall call;
    manager->nextSection();
}

void PreviewFrame::orientationChange(bool aIsLandscape)
{
    // The argument is the orientation being left, not the one wanted: false switches to landscape.
    // The flag has to change before applyDevice, whose helpers read it.
    PreviewerController::instance().landscape = !aIsLandscape;
    applyDevice(device);
    emit notifier->orientationIconChangeEvent();
    emit notifier->resetZoomIndexToInitEvent();
}

void PreviewFrame::deviceChange(int aDeviceIndex)
{
    // The index counts from 0 and device ids from 1, so index 0 selects id 1. An index without a
    // profile changes nothing.
    DeviceProfile *chosen = findDeviceById(aDeviceIndex + 1);
    if (!chosen) return;
    // closeBook and deviceOrientationChange look the device up again by this id.
    PreviewerController::instance().currentDeviceId = chosen->id();
    applyDevice(chosen);
}

void PreviewFrame::deviceOrientationChange()
{
    applyDevice(findDeviceById(PreviewerController::instance().currentDeviceId));
}

void PreviewFrame::resizeDeviceNotSupportedWidget()
{
    container->setObjectName(QStringLiteral("previewContainer"));
    QRect area = screenOf(*device);
    if (PreviewerController::instance().landscape) area.moveLeft(truncated(device->scaledMarginTop));
    container->pin(area);
    notSupportedWidget->setGeometry(area);
    notSupportedWidget->setStyleSheet(
        QStringLiteral("border-image: url(:icon/deviceNotSupportedPage) 4;background-color:white; border-radius:0px;"));
    container->addWidget(notSupportedWidget);
}

void PreviewFrame::openBook(const char *fileName)
{
    PreviewerController &controller = PreviewerController::instance();
    // The previous book goes first, together with its canvas and compiled copy; if the new one
    // then fails to open, the frame stays empty.
    if (controller.bookOpen) closeBook();
    std::string name = fileName ? fileName : "";
    // Lower case serves only the test for compilation. The name itself keeps its case, since file
    // systems may tell the two apart.
    const std::string lower = QString::fromUtf8(name.c_str()).toLower().toUtf8().toStdString();
    if (needsCompilation(lower)) {
        // The copy goes to the private folder under a fresh name; the original path is passed
        // as it was given, made absolute.
        const QString output = QUuid::createUuid().toString() + QStringLiteral(".tarq");
        const std::string folder = previewerPrivateFolder();
        const QString target = QString::fromUtf8(folder.c_str()) + QLatin1Char('/') + output;
        bool compiled = false;
        if (!folder.empty()) {
            PreviewerController::ManagerCall call;
            OvelloGenInvoker generator;
            // Both the return value and succeeded() must agree; without a private folder the
            // generator is not run at all.
            compiled = generator.generate(QFileInfo(QString::fromUtf8(name.c_str())).absoluteFilePath(), output,
                                          target, QString()) &&
                       generator.succeeded();
        }
        if (!compiled) {
            qDebug() << "compileTarq failed";
            return;
        }
        // Recorded so that closeBook can delete the copy. From here the compiled file stands in
        // for the book, in bookPath too.
        controller.compiledFile = true;
        controller.compiledPath = target.toUtf8().toStdString();
        name = controller.compiledPath;
    }
    controller.bookPath = name;
    manager = BookViewManagerRegistry::instance().managerFor(name, device);
    if (!manager) return;
    {
        PreviewerController::ManagerCall call;
        // The device is set before the book is opened, and the canvas is fetched only after that.
        manager->setDevice(device->id(), controller.landscape);
        manager->openBook(name);
        canvas = manager->canvas();
        manager->drawPage(true, true);
        controller.bookOpen = true;
        const int count = manager->locationCount();
        // Without locations the controller's count keeps its old value and location traversal is
        // not enabled.
        if (count > 0) {
            controller.locationCount = count;
            emit notifier->enableLocationTraversalEvent(0);
        }
    }
    attachCanvas();
    emit notifier->resetZoomIndexToInitEvent();
}

void PreviewFrame::closeBook()
{
    PreviewerController &controller = PreviewerController::instance();
    DeviceProfile *current = findDeviceById(controller.currentDeviceId);
    if (canvas) {
        // Deleting the widget also takes it out of the layout. The manager pointer stays set, so
        // it is the missing canvas that stops later page commands.
        delete canvas.data();
        canvas = nullptr;
    }
    if (current) applyFrameGeometry(*current);
    move(370, 0);
    emit notifier->disableLocationTraversalEvent();
    emit notifier->resetZoomIndexToInitEvent();
    // Only the copy made by openBook is removed; a book opened directly is the user's own file and
    // must stay.
    if (controller.compiledFile) {
        QFile::remove(QString::fromUtf8(controller.compiledPath.c_str()));
        controller.compiledFile = false;
        controller.compiledPath.clear();
    }
    controller.bookOpen = false;
}

void PreviewFrame::gotoCover()
{
    if (!canvas || !manager) return;
    PreviewerController::ManagerCall call;
    manager->gotoCover();
    manager->drawPage(true, true);
}

void PreviewFrame::viewTOC()
{
    if (!canvas || !manager) return;
    PreviewerController::ManagerCall call;
    manager->viewTOC();
}

void PreviewFrame::viewNCX() {}

void PreviewFrame::gotoBeginning()
{
    if (!canvas || !manager) return;
    PreviewerController::ManagerCall call;
    manager->gotoBeginning();
    manager->drawPage(true, true);
}

void PreviewFrame::gotoEnd()
{
    if (!canvas || !manager) return;
    PreviewerController::ManagerCall call;
    manager->gotoEnd();
}

void PreviewFrame::gotoLocation(int aIndex)
{
    if (!canvas || !manager) return;
    PreviewerController::ManagerCall call;
    manager->gotoLocation(aIndex);
    manager->drawPage(true, true);
}

void PreviewFrame::showPropertyInpectorIcon()
{
    inspectorIcon->show();
}

void PreviewFrame::on_propertyInspectorIcon_clicked()
{
    inspectorIcon->hide();
    emit notifier->propertyInspectorShowEvent();
}

void PreviewFrame::zoom(float aZoomValue)
{
    if (!canvas || !manager) return;
    PreviewerController::ManagerCall call;
    // Values are percentages: 200 * 1.0 / 100.0 hands the manager a factor of 2.0, while
    // currentZoom keeps 200. Without an open book neither changes.
    const float value = aZoomValue * zoomScale;
    manager->setZoom(value / zoomDivisor);
    currentZoom = value;
}

void PreviewFrame::zoomIn()
{
    // The equality test relies on zoom moving in steps of 100 between 100 and 400. Going from 100
    // to 200 emits index 1; the manager's own zoom is set only in zoom().
    if (currentZoom == 400.0f) return;
    currentZoom += 100.0f;
    emit notifier->resetZoomIndexEvent(static_cast<int>(currentZoom / 100.0f) - 1);
}

void PreviewFrame::zoomOut()
{
    // The lower end is 100: from 200 this goes to 100 and emits index 0.
    if (currentZoom == 100.0f) return;
    currentZoom -= 100.0f;
    emit notifier->resetZoomIndexEvent(static_cast<int>(currentZoom / 100.0f) - 1);
}

void PreviewFrame::scrollDown()
{
    if (!canvas || !manager) return;
    PreviewerController::ManagerCall call;
    // These are the frame's width and height, skin included, not those of the canvas.
    manager->scrollDown(width(), height());
}

void PreviewFrame::scrollUp()
{
    if (!canvas || !manager) return;
    PreviewerController::ManagerCall call;
    manager->scrollUp(width(), height());
}

void PreviewFrame::navigateLeft()
{
    // Goes through the notifier instead of calling previousPage directly, so other listeners of
    // the signal hear the key as well.
    emit notifier->prevPageEvent();
}

void PreviewFrame::navigateRight()
{
    emit notifier->nextPageEvent();
}

void PreviewFrame::switchOrientation()
{
    // The local copy keeps the notifier alive during the emit. Sending the present orientation
    // makes orientationChange switch to the other one.
    if (boost::shared_ptr<EventNotifier> holder = notifierHolder())
        emit holder->orientationChangeEvent(PreviewerController::instance().landscape);
}

void PreviewFrame::mousePressEvent(QMouseEvent *aEvent)
{
    pressPoint = aEvent->pos();
    // Only a press on the skin starts a drag; one on the screen area does not move the window.
    dragging = !screenRect.contains(pressPoint);
}

void PreviewFrame::mouseMoveEvent(QMouseEvent *aEvent)
{
    // pressPoint is relative to the frame, so the difference is its new top left corner: pressed
    // at (10, 10) with the cursor now at (510, 210), it moves to (500, 200).
    if (dragging) move(aEvent->globalPos() - pressPoint);
}

void PreviewFrame::mouseReleaseEvent(QMouseEvent *)
{
    dragging = false;
    show();
    raise();
}

void PreviewFrame::dragEnterEvent(QDragEnterEvent *aEvent)
{
    if (aEvent->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) aEvent->acceptProposedAction();
}

void PreviewFrame::dropEvent(QDropEvent *aEvent)
{
    const QList<QUrl> urls = aEvent->mimeData()->urls();
    if (urls.isEmpty()) return;
    // Empty for a URL that does not name a local file.
    const QString file = urls.first().toLocalFile();
    if (!file.isEmpty()) qDebug() << file;
}

void PreviewFrame::closeEvent(QCloseEvent *aEvent)
{
    aEvent->accept();
    // As with the close button, the canvas is released here and not deleted.
    canvas = nullptr;
    PreviewerController::instance().close();
}
