/*
 * Builds the inspector panel and turns its clicks, typed locations and slider moves into notifier
 * events, while events coming back from the notifier update the same widgets. The position lives
 * in current, counted from 1, and total; the slider, the location box and the labels show those
 * two. Typed and slid jumps go through jumpToLocation, which emits the book's 0-based index and
 * then the 1-based indicator value, and that second event returns to changeLocationIndicator here.
 * The total is read from PreviewerController, so locationCount must be set there before
 * enableLocationTraversalEvent is emitted. The panel creates and deletes its own holder window.
 */
#include "PropertyInspector.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QStandardItemModel>
#include <QToolButton>

#include "DeviceProfile.h"
#include "EventNotifier.h"
#include "PreviewerController.h"

void PISlider::mousePressEvent(QMouseEvent *aEvent)
{
    QSlider::mousePressEvent(aEvent);
    if (width() <= 0) return;
    // The share of the width left of the click picks the value and the cast drops the fraction:
    // with a range of 1 to 101 and a width of 235, a click at x 117 gives 1 + 100 * 0.498 = 50.8,
    // so 50. It runs last so that it replaces any step the base handler made.
    setValue(static_cast<int>(minimum() + double(maximum() - minimum()) * (double(aEvent->x()) / double(width()))));
}

void WindowDrag::press(QMouseEvent *aEvent)
{
    pressPoint = aEvent->pos();
    dragging = dragRect.contains(pressPoint);
}

void WindowDrag::move(QWidget *aWindow, QMouseEvent *aEvent) const
{
    // Keeps the grabbed point under the cursor: for a top-level window pressed at (40, 10), a
    // cursor at (500, 300) on the screen puts its corner at (460, 290).
    if (dragging) aWindow->move(aEvent->globalPos() - pressPoint);
}

PropertyInspectorParent::PropertyInspectorParent(const boost::shared_ptr<EventNotifier> &aNotifier, QWidget *aParent)
    : QWidget(aParent), notifier(aNotifier)
{
    drag.dragRect = QRect(0, 0, 280, 30);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing the holder as the last visible window must not end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setStyleSheet(QStringLiteral("QWidget { background-color:#262626; border-radius:12px; }                   "
                                 "QLabel {color:white; font-family: Myriad, Pro;}"));
}

// Closing only hides the holder, so showPropertyInspector can show the same window again; the
// event tells the listeners that it went.
void PropertyInspectorParent::closeEvent(QCloseEvent *aEvent)
{
    lower();
    hide();
    aEvent->accept();
    if (notifier) emit notifier->propertyInspectorClosedEvent();
}

void PropertyInspectorParent::mousePressEvent(QMouseEvent *aEvent)
{
    drag.press(aEvent);
}

void PropertyInspectorParent::mouseMoveEvent(QMouseEvent *aEvent)
{
    drag.move(this, aEvent);
}

void PropertyInspectorParent::mouseReleaseEvent(QMouseEvent *)
{
    drag.release();
}

namespace {

QLabel *label(QWidget *aParent, const QString &aText, const QRect &aGeometry)
{
    QLabel *made = new QLabel(aText, aParent);
    made->setGeometry(aGeometry);
    return made;
}

QFrame *separator(QWidget *aParent, const char *aName, const QRect &aGeometry, const char *aColour)
{
    QFrame *line = new QFrame(aParent);
    line->setObjectName(QString::fromLatin1(aName));
    line->setGeometry(aGeometry);
    line->setStyleSheet(QString("#%1 {background-color:%2;}").arg(aName, aColour));
    return line;
}

const char kComboStyle[] =
    "QComboBox { border-radius: 4px; background-color: white; selection-background-color: #CCCCCC;%1 }"
    "QComboBox::drop-down { width: 25px; border-top-right-radius: 4px; border-bottom-right-radius: 4px; }"
    "QComboBox::down-arrow { image: url(:/icon/images/dropdown-arrow.png); width: 10px; }"
    "QComboBox QAbstractItemView { background-color: white; font: regular 14px 'Myriad Pro, Regular'; }";

}  // namespace

PropertyInspector::PropertyInspector(const boost::shared_ptr<EventNotifier> &aNotifier, QWidget *aParent)
    : QFrame(aParent, Qt::FramelessWindowHint), notifier(aNotifier)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    holder = new PropertyInspectorParent(notifier, nullptr);
    // The holder takes the place of aParent as the panel's parent; dropping the window flag embeds
    // the panel until showWindows gives it tool window flags.
    setParent(holder, windowFlags() & ~Qt::Window);
    setObjectName(QStringLiteral("propertyinspector"));
    setEnabled(true);
    setGeometry(0, 0, 280, 300);
    setMinimumSize(280, 300);
    setMaximumSize(280, 300);
    setBaseSize(280, 300);

    label(this, tr("Inspector"), QRect(108, 2, 62, 30));
    separator(this, "titleSeparator", QRect(0, 30, 280, 1), "#4B4B4B");

    label(this, tr("Device"), QRect(20, 51, 62, 16));
    helpButton = new QToolButton(this);
    helpButton->setObjectName(QStringLiteral("showHelpButton"));
    helpButton->setGeometry(70, 54, 12, 12);
    helpButton->setIcon(QIcon(QStringLiteral(":/icon/images/more-info.png")));
    helpButton->setIconSize(QSize(12, 12));
    helpButton->setToolTip(QStringLiteral("Preview your book on the devices\n from the list. Devices are disabled\n "
                                          "if they do not support your book's\n file type."));
    helpButton->setStyleSheet(QStringLiteral("QToolTip { color: #000; background-color: #fff; border: none;        "
                                             "                            border-radius: 4px; width: 150px;}"));
    deviceBox = new QComboBox(this);
    deviceBox->setObjectName(QStringLiteral("deviceComboBox"));
    deviceBox->setGeometry(20, 77, 178, 26);
    deviceBox->setAutoFillBackground(false);
    deviceBox->setMaxVisibleItems(20);
    deviceBox->setStyleSheet(QString::fromLatin1(kComboStyle).arg(QString()));
    for (std::size_t i = 0; i < deviceTable.size(); ++i)
        deviceBox->addItem(QString::fromStdString(deviceTable[i].name()), static_cast<int>(i));
    // -34 is every flag bit except 1 and 32, selectable and enabled, so these devices are listed
    // but cannot be chosen. The rows equal the deviceTable indexes here, which holds only before
    // the separators go in.
    if (QStandardItemModel *model = qobject_cast<QStandardItemModel *>(deviceBox->model()))
        for (int row : {3, 4, 2, 5, 7})
            if (QStandardItem *item = model->item(row)) item->setFlags(Qt::ItemFlags(-34));
    // Each separator pushes the rows from its place on down by one, and the later places count the
    // earlier separators: device 5 ends at row 7, behind those at 3 and 6.
    for (int at : {3, 6, 9}) deviceBox->insertSeparator(at);
    // Connected after filling, because adding the first item selects it and would emit a device
    // change.
    connect(deviceBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PropertyInspector::on_deviceComboBox_currentIndexChanged);

    label(this, tr("Zoom"), QRect(20, 118, 62, 16));
    zoomBox = new QComboBox(this);
    zoomBox->setObjectName(QStringLiteral("zoomComboBox"));
    zoomBox->setGeometry(20, 138, 80, 26);
    zoomBox->setAutoFillBackground(false);
    zoomBox->setStyleSheet(QString::fromLatin1(kComboStyle).arg(QStringLiteral(" color: black;")));
    zoomBox->addItems({QStringLiteral("100%"), QStringLiteral("200%"), QStringLiteral("300%"), QStringLiteral("400%")});
    connect(zoomBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { on_zoomComboBox_currentIndexChanged(zoomBox->currentText()); });

    label(this, tr("Navigation"), QRect(20, 178, 90, 16));
    navigationGroup.setObjectName(QStringLiteral("navigationButtonGroup"));
    prevButton = makeNavButton(QStringLiteral("prevPage"), QRect(20, 198, 26, 26));
    connect(prevButton, &QToolButton::clicked, this, &PropertyInspector::on_prevPageButton_clicked);
    nextButton = makeNavButton(QStringLiteral("nextPage"), QRect(56, 198, 26, 26));
    connect(nextButton, &QToolButton::clicked, this, &PropertyInspector::on_nextPageButton_clicked);
    separator(this, "separatorAfterNavButtons", QRect(92, 203, 1, 16), "#4B4B40");

    locationBox = new QLineEdit(QStringLiteral("0"), this);
    locationBox->setObjectName(QStringLiteral("locationTextBox"));
    locationBox->setGeometry(103, 198, 40, 26);
    locationBox->setAlignment(Qt::AlignRight);
    locationBox->setEnabled(false);
    locationBox->setAcceptDrops(false);
    locationBox->setFocusPolicy(Qt::ClickFocus);
    locationBox->setStyleSheet(QStringLiteral("QLineEdit { border-radius: 4px; color: black; background-color: white; }"
                                              "QLineEdit:focus { border: 2px solid rgba(0,0,0, 100); }"));
    connect(locationBox, &QLineEdit::returnPressed, this, &PropertyInspector::gotoCustomLocation);
    label(this, tr("of"), QRect(148, 201, 15, 20));
    totalLabel = label(this, QStringLiteral("0"), QRect(167, 201, 50, 20));
    totalLabel->setObjectName(QStringLiteral("totalLabel"));
    slider = new PISlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("pageSlider"));
    slider->setMinimum(1);
    slider->setGeometry(20, 235, 235, 25);
    slider->setStyleSheet(QStringLiteral("#pageSlider::handle {image: url(:/icon/slider.png); width: 40px; height: 40px;}"));
    slider->setEnabled(false);
    // Without tracking a drag reports its value once, on release, instead of jumping to each
    // location it passes.
    slider->setTracking(false);
    pageLabel = label(this, tr("Page") + QStringLiteral(" 0 of 0"), QRect(20, 263, 150, 20));
    pageLabel->setObjectName(QStringLiteral("pageLabel"));
    percentLabel = label(this, QStringLiteral("0 %"), QRect(240, 263, 40, 20));
    percentLabel->setObjectName(QStringLiteral("percentLabel"));
    // Qt calls these two in the order of connection: the position and labels first, then the jump,
    // which reads the slider.
    connect(slider, &QSlider::valueChanged, this, &PropertyInspector::changeLocationIndicator);
    connect(slider, &QSlider::valueChanged, this, &PropertyInspector::gotoSliderLocation);

    move(0, 0);
    holder->move(50, 50);
    setFocusPolicy(Qt::StrongFocus);
    // Used without a check, so the panel needs a notifier that is not null.
    EventNotifier *n = notifier.get();
    connect(n, &EventNotifier::highlightLocationEvent, this, &PropertyInspector::highlightLocation);
    connect(n, &EventNotifier::propertyInspectorShowEvent, this, &PropertyInspector::showPropertyInspector);
    connect(n, &EventNotifier::enableLocationTraversalEvent, this, &PropertyInspector::enableLocationTraversal);
    connect(n, &EventNotifier::disableLocationTraversalEvent, this, &PropertyInspector::disableLocationTraversal);
    connect(n, &EventNotifier::changeLocationIndicatorEvent, this, &PropertyInspector::changeLocationIndicator);
    connect(n, &EventNotifier::resetLocationIndicatorEvent, this, &PropertyInspector::resetLocationIndicator);
    connect(n, &EventNotifier::incrementLocationIndicatorEvent, this, &PropertyInspector::incrementLocationIndicator);
    connect(n, &EventNotifier::decrementLocationIndicatorEvent, this, &PropertyInspector::decrementLocationIndicator);
    connect(n, &EventNotifier::resetZoomIndexToInitEvent, this, &PropertyInspector::resetZoomIndexToInit);
    connect(n, &EventNotifier::resetZoomIndexEvent, this, &PropertyInspector::setZoomIndex);
    drag.dragRect = QRect(0, 0, 280, 30);
}

PropertyInspector::~PropertyInspector()
{
    // The panel leaves the holder before deleting it; as a child it would be deleted a second time
    // by the holder's destructor.
    PropertyInspectorParent *owner = holder;
    holder = nullptr;
    setParent(nullptr);
    delete owner;
}

QToolButton *PropertyInspector::makeNavButton(const QString &aName, const QRect &aGeometry)
{
    const QPixmap pixmap(QString(":/icon/%1.png").arg(aName));
    QToolButton *button = new QToolButton(this);
    button->setObjectName(aName);
    navigationGroup.addButton(button);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(pixmap.size());
    button->setGeometry(aGeometry);
    button->setAutoFillBackground(false);
    button->setAutoRaise(false);
    return button;
}

void PropertyInspector::on_portraitButton_clicked()
{
    emit notifier->orientationChangeEvent(PreviewerController::instance().landscape);
}

void PropertyInspector::on_landscapeButton_clicked()
{
    emit notifier->orientationChangeEvent(PreviewerController::instance().landscape);
}

void PropertyInspector::changeOrientationIcon() {}

void PropertyInspector::on_deviceComboBox_currentIndexChanged(int aDeviceIndex)
{
    bool ok = false;
    // The item data holds the deviceTable index, not the row: row 7 gives 5. A separator has no
    // such data, so toInt fails and nothing is sent.
    const int index = deviceBox->itemData(aDeviceIndex).toInt(&ok);
    if (!ok) return;
    emit notifier->deviceChangeEvent(index);
    emit notifier->orientationIconChangeEvent();
    emit notifier->resetZoomIndexToInitEvent();
}

void PropertyInspector::changeDeviceOrientationIcon(const char *) {}

void PropertyInspector::on_backButton_clicked() {}

void PropertyInspector::on_nextPageButton_clicked()
{
    emit notifier->nextPageEvent();
}

void PropertyInspector::on_prevPageButton_clicked()
{
    emit notifier->prevPageEvent();
}

void PropertyInspector::on_coverButton_clicked()
{
    emit notifier->gotoCoverEvent();
}

void PropertyInspector::on_tocButton_clicked()
{
    emit notifier->viewTOCEvent();
}

void PropertyInspector::on_ncxViewButton_clicked()
{
    emit notifier->viewNCXEvent();
}

void PropertyInspector::highlightLocation()
{
    locationBox->setFocus(Qt::OtherFocusReason);
}

void PropertyInspector::showPropertyInspector()
{
    if (parentWidget()) parentWidget()->show();
    show();
}

void PropertyInspector::enableLocationTraversal(int aLocationIndex)
{
    total = PreviewerController::instance().locationCount;
    if (total <= 0) {
        disableLocationTraversal();
        return;
    }
    // A new range can clamp the old value and fire valueChanged, which would jump to a place
    // nobody asked for; hence the block around it.
    slider->blockSignals(true);
    slider->setMaximum(total);
    // A single location gets the range 0 to 1, so the handle stands at the far end; with more, the
    // range starts at 1.
    slider->setRange(total == 1 ? 0 : 1, total);
    slider->blockSignals(false);
    // aLocationIndex counts from 0: index 4 of 20 becomes location 5. Signals are on again at
    // setValue, so a changed slider value also runs jumpToLocation, which emits
    // gotoLocationEvent(4).
    current = aLocationIndex + 1;
    slider->setValue(current);
    slider->setFocusPolicy(Qt::StrongFocus);
    slider->setSingleStep(1);
    slider->setEnabled(true);
    totalLabel->setText(QString::number(total));
    locationBox->setText(QString::number(current));
    locationBox->setEnabled(true);
    // The box holds returnPressed back while its text is outside this range, so the limits must
    // follow total.
    locationBox->setValidator(new QIntValidator(total == 1 ? 0 : 1, total, locationBox));
    percentLabel->setText(percentText());
    updatePageLabel();
    updateNavigationButtons();
}

void PropertyInspector::disableLocationTraversal()
{
    // The total may still hold the old count here, so an unblocked setValue could send a jump into
    // the book.
    slider->blockSignals(true);
    slider->setValue(1);
    slider->blockSignals(false);
    current = 0;
    total = 0;
    locationBox->setText(QStringLiteral("0"));
    totalLabel->setText(QStringLiteral("0"));
    slider->setEnabled(false);
    locationBox->setEnabled(false);
    updatePageLabel();
    percentLabel->setText(QStringLiteral("0 %"));
    updateNavigationButtons();
}

void PropertyInspector::gotoCustomLocation()
{
    bool ok = false;
    const int location = locationBox->text().toInt(&ok, 10);
    // Text that is no number becomes 0, which jumpToLocation turns into the first location.
    jumpToLocation(ok ? location : 0);
    locationBox->clearFocus();
}

void PropertyInspector::gotoSliderLocation()
{
    jumpToLocation(slider->value());
}

// aIndex counts from 1. A new slider value fires valueChanged, which calls this again and then
// gotoSliderLocation, so an indicator change can itself emit gotoLocationEvent. Setting the same
// value again fires nothing, and that ends the loop.
void PropertyInspector::changeLocationIndicator(int aIndex)
{
    current = aIndex;
    percentLabel->setText(percentText());
    slider->setValue(current);
    locationBox->setText(QString::number(current));
    updatePageLabel();
    updateNavigationButtons();
}

void PropertyInspector::resetLocationIndicator()
{
    percentLabel->setText(QStringLiteral("0 %"));
    // An open book goes to location 1 and keeps its total. Without one total becomes 0, and
    // jumpToLocation then ignores what the slider's signal sets off.
    if (PreviewerController::instance().bookOpen) {
        current = 1;
    } else {
        current = 0;
        total = 0;
    }
    slider->setValue(current);
    locationBox->setText(QString::number(current));
    updatePageLabel();
    updateNavigationButtons();
}

void PropertyInspector::incrementLocationIndicator()
{
    // Stops at the last location: 4 of 5 becomes 5, and 5 of 5 stays. A current of 0 or -1, before
    // locations are enabled, is left alone too.
    if (0 < current && current < total) changeLocationIndicator(current + 1);
}

void PropertyInspector::decrementLocationIndicator()
{
    if (1 < current && current <= total) changeLocationIndicator(current - 1);
}

void PropertyInspector::on_zoomComboBox_currentIndexChanged(QString aZoomValue)
{
    // The first three characters must be the whole number: "200%" sends 200, while an entry of two
    // or four digits would not parse to its value.
    emit notifier->zoomChangeEvent(aZoomValue.left(3).toFloat());
}

void PropertyInspector::resetZoomIndexToInit()
{
    // The box signals only a real change, so zoomChangeEvent follows from here unless the first
    // entry is already selected.
    zoomBox->setCurrentIndex(0);
}

void PropertyInspector::setZoomIndex(int aIndex)
{
    zoomBox->setCurrentIndex(aIndex);
}

void PropertyInspector::jumpToLocation(int aLocation)
{
    // Without locations there is nowhere to go.
    if (total <= 0) return;
    // With a total of 10, location 4 emits index 3 and indicator 4, 0 or -2 emits 0 and 1, and 10
    // or 12 emits 9 and 10. The last location thus shares the final branch with those beyond it.
    if (0 < aLocation && aLocation < total) {
        current = aLocation;
        percentLabel->setText(percentText());
        emit notifier->gotoLocationEvent(aLocation - 1);
        emit notifier->changeLocationIndicatorEvent(aLocation);
    } else if (aLocation < total) {
        emit notifier->gotoLocationEvent(0);
        emit notifier->changeLocationIndicatorEvent(1);
    } else {
        emit notifier->gotoLocationEvent(total - 1);
        emit notifier->changeLocationIndicatorEvent(total);
    }
    emit notifier->resetZoomIndexToInitEvent();
}

QString PropertyInspector::percentText() const
{
    if (total <= 0) return QStringLiteral("0 %");
    // The cast cuts the fraction: 1 of 3 gives 33. 1 of 500 is 0.2, cut to 0 and then raised to 1,
    // so a position inside a long book does not read as 0 %.
    int percent = static_cast<int>((static_cast<float>(current) / static_cast<float>(total)) * 100.0f);
    if (percent == 0) percent = 1;
    return QString("%1 %").arg(percent);
}

void PropertyInspector::updatePageLabel()
{
    pageLabel->setText(tr("Page") + QString(" %1 ").arg(current) + tr("of") + QString(" %1").arg(total));
}

void PropertyInspector::updateNavigationButtons()
{
    // With 5 locations, 1 allows only next, 2 to 4 allow both and 5 allows only previous; with one
    // or none there is nowhere to go.
    if (total <= 1) {
        prevButton->setEnabled(false);
        nextButton->setEnabled(false);
    } else if (current <= 1) {
        prevButton->setEnabled(false);
        nextButton->setEnabled(true);
    } else if (current <= total - 1) {
        prevButton->setEnabled(true);
        nextButton->setEnabled(true);
    } else {
        prevButton->setEnabled(true);
        nextButton->setEnabled(false);
    }
}

void PropertyInspector::mousePressEvent(QMouseEvent *aEvent)
{
    drag.press(aEvent);
}

void PropertyInspector::mouseMoveEvent(QMouseEvent *aEvent)
{
    drag.move(this, aEvent);
}

void PropertyInspector::mouseReleaseEvent(QMouseEvent *)
{
    drag.release();
}
