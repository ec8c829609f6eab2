// The page list's title bar: a centred, flat "Pages" button that opens the list's menu.
#ifndef TOMEQT_PAGEMANAGERTITLEBAR_H
#define TOMEQT_PAGEMANAGERTITLEBAR_H

#include <boost/shared_ptr.hpp>

#include <QFrame>
#include <QString>

class QMenu;
namespace Ui {
class QtPageManagerTitlebar;
}

namespace tomeqt {

class PageManagerTitleBar : public QFrame {
public:
    explicit PageManagerTitleBar(QWidget *aParent = nullptr);
    ~PageManagerTitleBar() override;

    // The button's text.
    void setTitle(const QString &aTitle);
    // The menu the button opens; null keeps the current one.
    void setMenu(QMenu *aMenu);

    const Ui::QtPageManagerTitlebar &form() const { return *fForm; }

private:
    boost::shared_ptr<Ui::QtPageManagerTitlebar> fForm;
};

}  // namespace tomeqt

#endif
