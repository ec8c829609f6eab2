// The don't-show-again note: its form, Escape swallowed, OK as the only way out, the ticked
// box reported, and the packaging note run through the platform factory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "DontShowAgainDialog.h"
#include "QtTomePlatform.h"
#include "ShellTestSupport.h"
#include "ui_DontShowAgainDialog.h"

namespace {

// Each test runs with its own QApplication, built in SetUp and destroyed in TearDown, so no widget
// state carries over. A modal test first queues its step with whenShown and then calls the
// blocking function, whose nested event loop runs that step.
class DontShowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_test::prepareEnvironment();
        app.reset(new QApplication(args.argc, args.argv()));
    }
    void TearDown() override
    {
        // Deletions queued with deleteLater are delivered here, because widgets have to be
        // destroyed while the application object still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
    }
    // Runs aStep on the modal note once it is up.
    static void whenShown(std::function<void(DontShowAgainDialog *)> aStep)
    {
        // A zero timer fires only once an event loop runs, so the step has to be queued before
        // exec() blocks. The lambda copies aStep because the parameter is gone by the time it is
        // called.
        QTimer::singleShot(0, [aStep]() {
            DontShowAgainDialog *dialog = qobject_cast<DontShowAgainDialog *>(QApplication::activeModalWidget());
            // A failed assertion returns from this lambda alone, so aStep never receives a null
            // dialog.
            ASSERT_TRUE(dialog);
            aStep(dialog);
        });
    }
    static void clickOk(DontShowAgainDialog *aDialog)
    {
        QTest::mouseClick(aDialog->form().buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }

    // QApplication keeps references to argc and argv, so they are declared before app and outlive
    // it.
    shell_test::TestArgs args{{"dontshow-test"}};
    std::unique_ptr<QApplication> app;
};

TEST_F(DontShowTest, FormHasOnlyATitleBarAndAnUntickedBox)
{
    DontShowAgainDialog dialog;
    const Ui::DontShowAgainDialog &form = dialog.form();
    EXPECT_EQ(QString("Folimor"), dialog.windowTitle());
    EXPECT_EQ(QString("DontShowAgainDialog"), dialog.objectName());
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinMaxButtonsHint);
    EXPECT_EQ(500, dialog.minimumWidth());
    EXPECT_EQ(QMargins(5, 10, 5, 5), dialog.contentsMargins());
    EXPECT_EQ(QString("Don't show this again"), form.isDontShow->text());
    EXPECT_FALSE(dialog.isChecked());
    EXPECT_TRUE(form.text->wordWrap());
    EXPECT_TRUE(form.text->openExternalLinks());
    EXPECT_EQ(QDialogButtonBox::Ok, form.buttonBox->standardButtons());
    form.isDontShow->setChecked(true);
    EXPECT_TRUE(dialog.isChecked());
}

TEST_F(DontShowTest, EscapeIsSwallowedAndOnlyOkCloses)
{
    DontShowAgainDialog dialog;
    bool stillOpenAfterEscape = false;
    whenShown([&](DontShowAgainDialog *aDialog) {
        QTest::keyClick(aDialog, Qt::Key_Escape);
        // A close set off by Escape gets the chance to take effect before visibility is read.
        QCoreApplication::processEvents();
        stillOpenAfterEscape = aDialog->isVisible();
        // The box is ticked in code while the note is open, and the tick must still be readable
        // after exec() has returned.
        aDialog->form().isDontShow->setChecked(true);
        clickOk(aDialog);
    });
    EXPECT_EQ(QDialog::Accepted, dialog.exec());
    EXPECT_TRUE(stillOpenAfterEscape);
    EXPECT_TRUE(dialog.isChecked());
}

TEST_F(DontShowTest, LongTextWrapsAndGrowsTheHeightOnly)
{
    DontShowAgainDialog dialog;
    dialog.setText("short");
    const int shortHeight = dialog.height();
    // The sentence is 49 characters long, so 20 copies make 980. On a single line they would need
    // far more than 1000 pixels, which is why a width below 1000 together with a greater height
    // proves wrapping.
    dialog.setText(QString("The package is in the folder /a/very/long/folder ").repeated(20));
    EXPECT_GE(dialog.width(), 500);
    EXPECT_GT(dialog.height(), shortHeight);
    EXPECT_LT(dialog.width(), 1000);
}

TEST_F(DontShowTest, PlatformReportsTheTickAndEscapesThePath)
{
    tomeqt::QtTomePlatform platform;
    QString shownText;
    whenShown([&](DontShowAgainDialog *aDialog) {
        shownText = aDialog->form().text->text();
        clickOk(aDialog);
    });
    // The box stays unticked, so the answer is false. The path carries markup that a rich text
    // label would render as bold, so its raw form must not turn up in the label's text.
    EXPECT_FALSE(platform.showPackagingCompleted("/out/<b>Book</b>.ovb"));
    EXPECT_FALSE(shownText.contains("<b>Book</b>"));

    whenShown([&](DontShowAgainDialog *aDialog) {
        // The box gets a real mouse click here, and the platform must hand back the state it had
        // when OK closed the note.
        QTest::mouseClick(aDialog->form().isDontShow, Qt::LeftButton);
        clickOk(aDialog);
    });
    EXPECT_TRUE(platform.showPackagingCompleted("/out/Book.ovb"));
}

}  // namespace
