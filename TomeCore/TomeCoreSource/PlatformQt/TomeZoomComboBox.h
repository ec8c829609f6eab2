// The zoom box of the tool bar: the zoom steps, a separator, then "Fit Page Width" (-2)
// and "Fit in Window" (-1), each entry carrying its zoom value as its user data. A zoom
// value is announced only when the author picks an entry other than the one last applied;
// setting a value from outside never announces it. UI thread only.
#ifndef TOMEQT_TOMEZOOMCOMBOBOX_H
#define TOMEQT_TOMEZOOMCOMBOBOX_H

#include <QComboBox>
#include <QString>

namespace tomeqt {

class TomeZoomComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TomeZoomComboBox(QWidget *aParent);

    // The text of the entry last applied (by the author or by setZoomValue).
    QString lastApplied() const { return fLastApplied; }

signals:
    void zoomLevelChanged(int aZoomValue);

public slots:
    // Selects the entry of exactly that value; a value without an entry changes nothing.
    void setZoomValue(int aZoomValue);

private slots:
    void emitZoomValueChanged(int aZoomIndex);

private:
    QString fLastApplied;
};

}  // namespace tomeqt

#endif
