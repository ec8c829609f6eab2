// The editor's tool bar and getting-started pane on real widgets (offscreen): the tool
// bar's start state, the zoom box announcing only a changed choice and following zoom
// events without echoing them, the buttons' events and their check and enable states;
// the pane's fixed width, its step texts from the catalogue and its two links.
#include <cstring>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include "AppContext.h"
#include "ContextualPaneController.h"
#include "ContextualPaneView.h"
#include "IContextualPaneView.h"
#include "QtEventDispatcher.h"
#include "QtTomePlatform.h"
#include "ShellTestSupport.h"
#include "TomeEvents.h"
#include "TomeToolBar.h"
#include "TomeZoomComboBox.h"
#include "ui_QtContextualPaneView.h"
#include "ui_TomeToolBar.h"

namespace {

using quorsdk::SharedPtr;
using tomecore::Event;
using tomecore::EventDispatcher;

// Step texts whose links sit at the start of their label, so a click there hits them.
class StepCatalogue : public QTranslator {
public:
    // Answers only for the context "tomeres" and the four step labels. For anything else it
    // returns a null string, on which Qt moves on to the next translator and finally to the source
    // text. In the second and third text %1 is the link target and %2 the style; the fourth has a
    // fixed target, so its %1 is the style.
    QString translate(const char *aContext, const char *aSource, const char *, int) const override
    {
        if (std::strcmp(aContext, "tomeres") != 0) return QString();
        if (std::strcmp(aSource, "helpPageFirstLabel") == 0) return QStringLiteral("Check your pages.");
        if (std::strcmp(aSource, "helpPageSecondLabel") == 0)
            return QStringLiteral("<a href=\"%1\" style=\"%2\">Preview</a> your textbook.");
        if (std::strcmp(aSource, "helpPageThirdLabel") == 0)
            return QStringLiteral("<a href=\"%1\" style=\"%2\">Package</a> your textbook.");
        if (std::strcmp(aSource, "helpPageFourthLabel") == 0)
            return QStringLiteral("Publish it on <a href=\"https://example.invalid/\" style=\"%1\">Ovello</a>.");
        return QString();
    }
    // A QTranslator with no loaded file counts as empty. This one keeps its texts in code, so it
    // has to say otherwise to be treated as a real catalogue.
    bool isEmpty() const override { return false; }
};

// Connects a tool bar or pane to a real dispatcher and lets a recorder listen on the same one.
// Tests act on the widgets or publish events themselves, then compare what the recorder collected
// with the state of the widgets.
class EditorViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell_test::prepareEnvironment();
        app.reset(new QApplication(args.argc, args.argv()));
        // The translator needs an existing application and must be in place before a pane is
        // built, so that the labels are filled from it.
        QCoreApplication::installTranslator(&steps);
        dispatcher = SharedPtr<EventDispatcher>(new tomeqt::QtEventDispatcher());
        platform.reset(new tomeqt::QtTomePlatform());
        context = boost::make_shared<tomecore::AppContext>(platform, dispatcher,
                                                          boost::shared_ptr<tomecore::metrics::MetricManager>(),
                                                          boost::shared_ptr<tomecore::IAppData>());
        // Only these six kinds are recorded. The events that enable or disable Undo and Redo are
        // not among them, so tests can publish those without changing the recorded count.
        recorder.reset(new shell_test::Recorder(
            dispatcher, {tomecore::kEventPackage, tomecore::kEventPreview, tomecore::kEventUndo, tomecore::kEventRedo,
                         tomecore::kEventTogglePagePanel, tomecore::kEventChangeZoom}));
    }
    void TearDown() override
    {
        // Widgets and controllers go first, then the recorder, and the dispatcher they all use
        // after them. Deferred deletions run next, while the application still exists.
        toolBarWrapper.reset();
        pane.reset();
        recorder.reset();
        context.reset();
        platform.reset();
        dispatcher = SharedPtr<EventDispatcher>();
        shell_test::deleteLaterObjects();
        // The translator is a member that outlives app, so it is taken out of the application
        // before that is destroyed.
        QCoreApplication::removeTranslator(&steps);
        app.reset();
    }

    // The returned bar belongs to toolBarWrapper and stays valid until TearDown resets it. EXPECT
    // is used here because ASSERT can only return from a void function.
    tomeqt::TomeToolBar &makeToolBar()
    {
        toolBarWrapper = platform->createToolBar(dispatcher);
        auto *wrapper = dynamic_cast<tomeqt::QtToolBar *>(toolBarWrapper.get());
        EXPECT_NE(nullptr, wrapper);
        auto *bar = qobject_cast<tomeqt::TomeToolBar *>(wrapper->toolBar());
        EXPECT_NE(nullptr, bar);
        bar->show();
        // Pending show and layout events are handled now, so that later clicks meet a bar that is
        // laid out.
        QCoreApplication::processEvents();
        return *bar;
    }

    // Opens the zoom box's list and clicks the entry of that text, as the author does.
    static void pick(tomeqt::TomeZoomComboBox *aBox, const QString &aText)
    {
        const int index = aBox->findText(aText);
        // findText gives -1 for an unknown text; the assertion stops before that is used as a row.
        ASSERT_GE(index, 0) << aText.toStdString();
        aBox->showPopup();
        QCoreApplication::processEvents();
        QAbstractItemView *list = aBox->view();
        // The rectangle is in the coordinates of the list's viewport, so the click below has to go
        // to the viewport and not to the list itself.
        const QRect item = list->visualRect(list->model()->index(index, 0));
        ASSERT_TRUE(item.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
        QCoreApplication::processEvents();
    }

    // Returns the values of all recorded zoom events in order, whether the box or the test
    // published them. Events of other types are passed over by the cast.
    std::vector<int> zoomValues() const
    {
        std::vector<int> out;
        for (const auto &event : recorder->events)
            if (auto zoom = boost::dynamic_pointer_cast<tomeevents::ChangeZoomEvent>(event)) out.push_back(zoom->fValue);
        return out;
    }
    // The shared pointer takes ownership of the raw event, so callers pass a fresh object and
    // never delete it.
    void publish(Event *aEvent) { dispatcher->publishEvent(SharedPtr<Event>(aEvent)); }

    shell_test::TestArgs args{{"editorviews-test"}};
    std::unique_ptr<QApplication> app;
    StepCatalogue steps;
    SharedPtr<EventDispatcher> dispatcher;
    boost::shared_ptr<tomeqt::QtTomePlatform> platform;
    boost::shared_ptr<tomecore::AppContext> context;
    std::unique_ptr<shell_test::Recorder> recorder;
    boost::shared_ptr<tomecore::IToolBar> toolBarWrapper;
    boost::shared_ptr<tomecore::ContextualPaneController> pane;
};

TEST_F(EditorViewsTest, ToolBarStartsWithTheListShownNothingToUndoAndFitInWindow)
{
    tomeqt::TomeToolBar &bar = makeToolBar();
    const Ui::TomeToolBar &f = bar.form();
    EXPECT_EQ(QStringLiteral("View"), f.tbPages->text());
    EXPECT_TRUE(f.tbPages->isCheckable());
    EXPECT_TRUE(f.tbPages->isChecked());
    EXPECT_FALSE(f.tbUndo->isEnabled());
    EXPECT_FALSE(f.tbRedo->isEnabled());
    EXPECT_TRUE(f.tbPreview->isEnabled());
    EXPECT_TRUE(f.tbPackage->isEnabled());
    EXPECT_EQ(QStringLiteral("Fit in Window"), f.zoomWidget->currentText());
    EXPECT_FALSE(bar.isMovable());
    EXPECT_EQ(Qt::PreventContextMenu, bar.contextMenuPolicy());

    // The entries with their values; the separator carries none.
    const std::vector<std::pair<QString, int>> entries = {
        {"25%", 25}, {"50%", 50}, {"75%", 75}, {"100%", 100}, {"125%", 125}, {"150%", 150}, {"200%", 200},
        {"", 0},     {"Fit Page Width", -2},   {"Fit in Window", -1}};
    // Equal counts are asserted first, so that entries[i] stays within range in the loop.
    ASSERT_EQ(int(entries.size()), f.zoomWidget->count());
    for (int i = 0; i < f.zoomWidget->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].first, f.zoomWidget->itemText(i));
        const QVariant value = f.zoomWidget->itemData(i);
        // Row 7 is the separator. An invalid QVariant also converts to 0, so comparing numbers
        // would not tell a missing value from a stored 0; isValid does.
        if (i == 7) { EXPECT_FALSE(value.isValid()); }
        else EXPECT_EQ(entries[i].second, value.toInt());
    }
    // Setting up the start state, including the choice of "Fit in Window", must not be announced
    // as if the author had made it.
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(EditorViewsTest, ZoomBoxPublishesOnlyAChangedChoiceAndFollowsZoomEventsWithoutEcho)
{
    tomeqt::TomeToolBar &bar = makeToolBar();
    tomeqt::TomeZoomComboBox *box = bar.form().zoomWidget;

    pick(box, "150%");
    // The text "150%" is published as the plain number 150.
    EXPECT_EQ(std::vector<int>({150}), zoomValues());
    EXPECT_EQ(QStringLiteral("150%"), box->currentText());
    pick(box, "150%");
    EXPECT_EQ(std::vector<int>({150}), zoomValues()) << "the entry already shown publishes nothing";
    pick(box, "Fit Page Width");
    pick(box, "Fit in Window");
    // The two fitting entries travel in the same event as the percentages, marked by the negative
    // values -2 and -1.
    EXPECT_EQ(std::vector<int>({150, -2, -1}), zoomValues());

    // A zoom from elsewhere moves the box and publishes nothing more; a value without an
    // entry leaves it as it was.
    publish(new tomeevents::ChangeZoomEvent(75));
    EXPECT_EQ(QStringLiteral("75%"), box->currentText());
    // No entry carries 110, so the box stays at 75%, the last value it could show.
    publish(new tomeevents::ChangeZoomEvent(110));
    EXPECT_EQ(QStringLiteral("75%"), box->currentText());
    // The 75 and 110 at the end are the test's own two events. An echo from the box would show up
    // as an extra value.
    EXPECT_EQ(std::vector<int>({150, -2, -1, 75, 110}), zoomValues());
    // 75 came from outside: choosing it now is no change.
    pick(box, "75%");
    // The count is still the five from before, so the box compares a pick with what it shows now,
    // not with the last pick made by hand, which was -1.
    EXPECT_EQ(5u, zoomValues().size());
}

TEST_F(EditorViewsTest, ButtonsPublishTheirEventsAndFollowPanelAndUndoState)
{
    tomeqt::TomeToolBar &bar = makeToolBar();
    const Ui::TomeToolBar &f = bar.form();

    // The button starts checked, so one click unchecks it. The event carries the new state, false,
    // not the one before the click.
    QTest::mouseClick(f.tbPages, Qt::LeftButton);
    EXPECT_FALSE(f.tbPages->isChecked());
    ASSERT_EQ(1u, recorder->events.size());
    auto toggle = boost::dynamic_pointer_cast<tomeevents::TogglePagePanelEvent>(recorder->events.back());
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->fValue);
    publish(new tomeevents::TogglePagePanelEvent(true));  // the menu shows the list again
    // The button follows an event that came from elsewhere, so it stays in step with the menu.
    EXPECT_TRUE(f.tbPages->isChecked());

    // Each availability event changes exactly one button.
    const struct {
        // The steps build on one another: both buttons start disabled, and each row gives the
        // state of both after its event. Undo on gives true and false, Redo on then gives true and
        // true, and Undo off leaves false and true.
        int id;
        bool undo, redo;
    } steps[] = {{tomecore::kEventUndoEnabled, true, false},  {tomecore::kEventRedoEnabled, true, true},
                 {tomecore::kEventUndoDisabled, false, true}, {tomecore::kEventRedoDisabled, false, false},
                 {tomecore::kEventRedoEnabled, false, true}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.id);
        tomecore::publishPlainEvent(dispatcher, step.id);
        EXPECT_EQ(step.undo, f.tbUndo->isEnabled());
        EXPECT_EQ(step.redo, f.tbRedo->isEnabled());
    }
    // The table ends with Redo enabled and Undo disabled. Undo is enabled again here so that both
    // buttons react to the clicks below.
    tomecore::publishPlainEvent(dispatcher, tomecore::kEventUndoEnabled);

    // The toggle events recorded earlier are dropped, so the next comparison sees only the four
    // clicks.
    recorder->events.clear();
    QTest::mouseClick(f.tbUndo, Qt::LeftButton);
    QTest::mouseClick(f.tbRedo, Qt::LeftButton);
    QTest::mouseClick(f.tbPreview, Qt::LeftButton);
    QTest::mouseClick(f.tbPackage, Qt::LeftButton);
    EXPECT_EQ(std::vector<int>({tomecore::kEventUndo, tomecore::kEventRedo, tomecore::kEventPreview,
                                tomecore::kEventPackage}),
              recorder->ids());

    // A disabled Undo publishes nothing.
    tomecore::publishPlainEvent(dispatcher, tomecore::kEventUndoDisabled);
    QTest::mouseClick(f.tbUndo, Qt::LeftButton);
    // The four events from the clicks above are still there, and a fifth would mean that the
    // disabled button had published.
    EXPECT_EQ(4u, recorder->events.size());
}

// Adds the getting-started pane to the fixture's dispatcher, catalogue and recorder. The
// controller is kept in the inherited pane member, so a test can release it before its widget is
// gone.
class ContextualPaneTest : public EditorViewsTest {
protected:
    tomeqt::QtContextualPaneView &makePane()
    {
        pane.reset(new tomecore::ContextualPaneController(context));
        auto view = boost::dynamic_pointer_cast<tomeqt::ContextualPaneView>(pane->getView());
        EXPECT_TRUE(view);
        tomeqt::QtContextualPaneView *frame = view->frame();
        // The frame needs a size and must be shown before label positions are usable for clicks.
        frame->resize(270, 600);
        frame->show();
        QCoreApplication::processEvents();
        return *frame;
    }
    // Clicks the start of the label's text, where its link is.
    static void clickLink(QLabel *aLabel)
    {
        // The point lies 4 pixels in from the left and half a line down, so with a line height of
        // 16 it is 8 pixels below the top. This meets the link only in the second and third label,
        // whose catalogue texts begin with it.
        const QPoint start(aLabel->contentsRect().left() + 4, aLabel->contentsRect().top() + aLabel->fontMetrics().height() / 2);
        QTest::mouseClick(aLabel, Qt::LeftButton, Qt::NoModifier, start);
        QCoreApplication::processEvents();
    }
};

TEST_F(ContextualPaneTest, TheStepLinksStartAPreviewAndPackaging)
{
    tomeqt::QtContextualPaneView &frame = makePane();
    const Ui::QtContextualPaneView &f = frame.form();
    clickLink(f.secondInstructionLabel);
    EXPECT_EQ(std::vector<int>({tomecore::kEventPreview}), recorder->ids());
    clickLink(f.thirdInstructionLabel);
    // The recorder is not cleared between the clicks, so the list also shows that the second one
    // added just the packaging event.
    EXPECT_EQ(std::vector<int>({tomecore::kEventPreview, tomecore::kEventPackage}), recorder->ids());
    // Text beside the link is no link.
    QTest::mouseClick(f.thirdInstructionLabel, Qt::LeftButton, Qt::NoModifier,
                      QPoint(f.thirdInstructionLabel->width() - 3, f.thirdInstructionLabel->height() - 3));
    EXPECT_EQ(2u, recorder->events.size());
}

TEST_F(ContextualPaneTest, OtherLinkTargetsDoNothing)
{
    tomeqt::QtContextualPaneView &frame = makePane();
    // These are near misses: a different letter case, a trailing space, an outside address and an
    // empty target. None may publish, so a target has to match exactly.
    for (const char *target : {"#preview", "#Publish ", "https://example.invalid/", ""}) {
        SCOPED_TRACE(target);
        // Emitting the label's signal directly skips the mouse, which allows targets that appear
        // in no catalogue text.
        emit frame.form().secondInstructionLabel->linkActivated(QString::fromUtf8(target));
        emit frame.form().thirdInstructionLabel->linkActivated(QString::fromUtf8(target));
    }
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(ContextualPaneTest, StepsComeFromTheCatalogueWithBlueUnderlinelessLinks)
{
    tomeqt::QtContextualPaneView &frame = makePane();
    const Ui::QtContextualPaneView &f = frame.form();
    EXPECT_EQ(QStringLiteral("Creating Your Textbook"), f.titleLabel->text());
    EXPECT_EQ(QStringLiteral("Follow these simple steps to create and publish your textbook on Ovello:"),
              f.instructionLabel->text());
    EXPECT_EQ(QStringLiteral("Check your pages."), f.firstInstructionLabel->text());
    // Both placeholders have been filled in: the target became #Preview and the style carries the
    // colour and removes the underline.
    EXPECT_EQ(QStringLiteral("<a href=\"#Preview\" style=\"text-decoration: none; color:#4594FF;\">Preview</a> your "
                             "textbook."),
              f.secondInstructionLabel->text());
    EXPECT_TRUE(f.thirdInstructionLabel->text().startsWith(QStringLiteral("<a href=\"#Publish\" style=\"text-decoration")));
    EXPECT_TRUE(f.fourthInstructionLabel->text().contains(QStringLiteral("style=\"text-decoration: none; color:#4594FF;\"")));
    EXPECT_TRUE(f.fourthInstructionLabel->openExternalLinks());
    // With openExternalLinks set, QLabel opens a link itself and does not emit linkActivated. The
    // second step needs that signal to start a preview, while the fourth leads to a web address
    // and opens directly.
    EXPECT_FALSE(f.secondInstructionLabel->openExternalLinks());
    // The step numbers fit their 15-pixel column.
    for (QLabel *label : {f.label_2, f.label_3, f.label_4, f.label_6}) {
        // The pixmap is returned by value, so a label without one gives a null pixmap that the
        // next line detects.
        const QPixmap number = label->pixmap(Qt::ReturnByValue);
        EXPECT_FALSE(number.isNull());
        EXPECT_EQ(15, label->width());
        EXPECT_LE(number.width(), label->width());
    }
    EXPECT_FALSE(f.instIconLabel->pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(ContextualPaneTest, StaysTwoHundredSeventyPixelsWide)
{
    tomeqt::QtContextualPaneView &frame = makePane();
    // One width below the fixed size, one equal to it and one above: the frame must refuse to
    // shrink as well as to grow.
    for (int width : {100, 270, 900}) {
        frame.resize(width, 500);
        QCoreApplication::processEvents();
        EXPECT_EQ(270, frame.width()) << width;
    }
}

TEST_F(ContextualPaneTest, ALinkAfterThePaneWasReleasedPublishesNothing)
{
    tomeqt::QtContextualPaneView &frame = makePane();
    QLabel *label = frame.form().secondInstructionLabel;
    // No events may be processed between this release and the emission below, or the deferred
    // deletion could destroy the frame and leave label dangling.
    pane.reset();  // the frame is only deleted later
    // The label outlives its controller for a moment, so a late link must find nothing left to act
    // on and publish no preview.
    emit label->linkActivated(QStringLiteral("#Preview"));
    EXPECT_TRUE(recorder->events.empty());
}

}  // namespace
