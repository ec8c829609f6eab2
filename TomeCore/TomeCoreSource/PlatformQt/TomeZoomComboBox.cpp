/*
 * Two paths move the selection: setZoomValue from outside, and a pick by hand that reaches
 * emitZoomValueChanged. Both store the entry's text in fLastApplied, and a pick is compared with
 * that text before it is announced.
 */
#include "TomeZoomComboBox.h"

#include "IDocumentPaneView.h"
#include "ZoomLevels.h"

namespace tomeqt {

TomeZoomComboBox::TomeZoomComboBox(QWidget *aParent) : QComboBox(aParent)
{
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    for (const tomecore::ZoomLevel &level : tomecore::kZoomLevels)
        addItem(tr(level.label), QVariant(level.value));
    insertSeparator(count());
    addItem(tr("Fit Page Width"), QVariant(tomecore::kZoomModeFitWidth));
    addItem(tr("Fit in Window"), QVariant(tomecore::kZoomModeFitWindow));
    setZoomValue(tomecore::kZoomModeFitWindow);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // activated() fires on user interaction and not on setCurrentIndex(), so setZoomValue cannot
    // loop back into the signal.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &TomeZoomComboBox::emitZoomValueChanged);
}

void TomeZoomComboBox::setZoomValue(int aZoomValue)
{
    // The separator carries no user data, so it never matches.
    for (int i = 0; i < count(); ++i) {
        const QVariant value = itemData(i);
        if (!value.isValid() || value.toInt() != aZoomValue) continue;
        fLastApplied = itemText(i);
        setCurrentIndex(i);
        return;
    }
}

void TomeZoomComboBox::emitZoomValueChanged(int aZoomIndex)
{
    // QComboBox has already moved to the new entry when activated() arrives. Picking "Fit in
    // Window" straight after construction therefore returns here, since the constructor applied
    // it.
    if (currentText() == fLastApplied) return;
    const QVariant value = itemData(aZoomIndex);
    if (!value.isValid()) return;
    emit zoomLevelChanged(value.toInt());
    fLastApplied = itemText(aZoomIndex);
}

}  // namespace tomeqt
