#include <quordoc/QuorDocView.h>

#include <Vesk/Core/ContentViewer.h>
#include <Vesk/Core/UIEventHandler.h>

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

namespace quordoc {

using Vesk::Core::UIData;
using Vesk::Core::UIEventHandler;
using Vesk::Core::UIHandle;

namespace {

// One whole transaction of one record, started at the record's point. The transaction is
// ended even when nothing consumed the record: an open one would keep its handlers in the
// middle of a gesture (a page-transition plug-in would take no later gesture).
bool sendTransaction(boost::shared_ptr<Vesk::Core::ContentViewer> const& viewer, UIData const& record)
{
    boost::shared_ptr<UIEventHandler> handler = viewer->getUIEventHandler();
    if (!handler)
        return false;
    boost::shared_ptr<UIHandle> const handle = handler->UIStartTransaction(record.x, record.y, UIData::Touch);
    bool const consumed = handler->UISendEvent(handle, record);
    handler->UIEndTransaction(handle);
    return consumed;
}

} // namespace

Result QuorDocView::pan(float startX, float startY, float endX, float endY)
{
    if (!isValidBook())
        return kFailed;
    UIData const record(1, UIData::Drag, startX, startY, 0.0f, endX - startX, endY - startY, 1.0f, 1.0f);
    return sendTransaction(contentViewer, record) ? kSuccess : kFailed;
}

QPoint QuorDocView::devicePoint(QMouseEvent const* event) const
{
    // Halves round upward, as Qt scales a point.
    return event->pos() * devicePixelRatio;
}

void QuorDocView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (!userActionEnabled || !isValidBook())
        return;
    mousePressed = true;
    lastMousePoint = devicePoint(event);
}

void QuorDocView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (!userActionEnabled || !isValidBook() || !mousePressed)
        return;
    mouseMoved = true;
    QPoint const point = devicePoint(event);
    pan(static_cast<float>(lastMousePoint.x()), static_cast<float>(lastMousePoint.y()), static_cast<float>(point.x()),
        static_cast<float>(point.y()));
    lastMousePoint = point;
}

void QuorDocView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (!userActionEnabled || !isValidBook())
        return;
    if (mouseMoved) {
        // A drag: already sent move by move.
        clearMouseEventFlags();
        return;
    }
    if (!keyAndTapEnabled)
        return;
    QPoint const point = devicePoint(event);
    sendTransaction(contentViewer, UIData(1, UIData::Click, static_cast<float>(point.x()),
                                          static_cast<float>(point.y()), 0.0f, 0.0f, 0.0f, 1.0f, 1.0f));
}

void QuorDocView::clearMouseEventFlags()
{
    mousePressed = false;
    mouseMoved = false;
}

void QuorDocView::keyPressEvent(QKeyEvent* event)
{
    QWidget::keyPressEvent(event);
    if (!isValidBook() || !keyAndTapEnabled)
        return;
    switch (event->key()) {
    case Qt::Key_Right:
        nextPage();
        break;
    case Qt::Key_Left:
        previousPage();
        break;
    case Qt::Key_N:
        nextSection();
        break;
    case Qt::Key_P:
        previousSection();
        break;
    default:
        break;
    }
}

void QuorDocView::focusInEvent(QFocusEvent*) {}

void QuorDocView::focusOutEvent(QFocusEvent*) {}

QPaintEngine* QuorDocView::paintEngine() const { return nullptr; }

void QuorDocView::paintEvent(QPaintEvent*)
{
    if (renderingHandler)
        renderingHandler->redraw(true);
}

void QuorDocView::changeEvent(QEvent*)
{
    if (renderingHandler)
        renderingHandler->redraw(false);
}

void QuorDocView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QSize const current = size();
    QSize const old = event->oldSize();
    bool const hasOld = old.width() > 0 && old.height() > 0;
    // The first resize (no valid old size) keeps the size the settings came with.
    bool const first = !resizedBefore && !hasOld;
    resizedBefore = true;
    if (first || current.width() <= 0 || current.height() <= 0 || current == old)
        return;
    if (hasOld) {
        setDocViewSize(current.width(), current.height());
        return;
    }
    // A resize made while the widget was hidden reaches it when it is shown again, before its
    // native window has the new size: the size is handed over once the window has it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QSize const now = size();
            if (now.width() > 0 && now.height() > 0)
                setDocViewSize(now.width(), now.height());
        },
        Qt::QueuedConnection);
}

void QuorDocView::setDocViewSize(int width, int height)
{
    if (width == viewSettings->getWidth() && height == viewSettings->getHeight())
        return;
    setUpdatesEnabled(false);
    updateDPI();
    viewSettings->setWidth(width);
    viewSettings->setHeight(height);
    if (glContext && renderingHandler) {
        // The render thread asks the window system for the window's size through its own
        // connection: the window system must have the new size first. Not through
        // QGuiApplication::sync(), which handles the user's input meanwhile: a key handled
        // inside a resize could close the book whose page is being resized. Posted events are
        // sent and the connection flushed; asking for the pointer is a round trip, answered
        // only once the window system has handled the resize sent before it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QCursor::pos(screen());
        renderingHandler->updateGraphicsContext(reinterpret_cast<Vesk::Core::HWND>(winId()));
    }
    setUpdatesEnabled(true);
}

void QuorDocView::updateDPI()
{
    QWindow* const window = windowHandle();
    if (!window)
        return;
    devicePixelRatio = static_cast<float>(window->devicePixelRatio());
    viewSettings->setBackingScaleFactor(devicePixelRatio);
    if (QScreen* const screen = window->screen())
        viewSettings->setDPI(devicePixelRatio * static_cast<float>(screen->physicalDotsPerInch()));
}

} // namespace quordoc
