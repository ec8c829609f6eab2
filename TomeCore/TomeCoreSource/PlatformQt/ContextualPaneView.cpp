/*
 * Fills the pane's four step labels from the catalogue and turns clicks on two of them into
 * application events. The link targets are passed into the texts as arguments and come back
 * through linkActivated, where the same constants are compared. The event goes out through the
 * wrapper's context, so a frame whose wrapper has gone stays silent.
 */
#include "ContextualPaneView.h"

#include "AppContext.h"
#include "ITomePlatform.h"
#include "QtPlatform.h"
#include "TomeEvents.h"
#include "ui_QtContextualPaneView.h"

namespace tomeqt {

namespace {

const char *const kLinkStyle = "text-decoration: none; color:#4594FF;";
const char *const kPreviewLink = "#Preview";
const char *const kPublishLink = "#Publish";

// The catalogue's text of aKey with the arguments filled in order.
QString stepText(const boost::shared_ptr<tomecore::AppContext> &aContext, const char *aKey,
                 std::initializer_list<const char *> aArgs)
{
    // Without a context, a platform or a Qt text the label is simply left empty.
    if (!aContext || !aContext->getPlatform()) return QString();
    boost::shared_ptr<tomecore::ILocaleString> text = aContext->getPlatform()->createLocaleString(aKey);
    for (const char *arg : aArgs) {
        if (!text) break;
        text = text->arg(arg);
    }
    const QtLocaleString *qtText = dynamic_cast<const QtLocaleString *>(text.get());
    return qtText ? qtText->toQString() : QString();
}

}  // namespace

QtContextualPaneView::QtContextualPaneView(ContextualPaneView *aOwner,
                                           const boost::shared_ptr<tomecore::AppContext> &aContext)
    : QFrame(nullptr), fForm(new Ui::QtContextualPaneView), fOwner(aOwner)
{
    fForm->setupUi(this);
    const Ui::QtContextualPaneView &f = *fForm;
    f.firstInstructionLabel->setText(stepText(aContext, "helpPageFirstLabel", {}));
    // The order of the arguments matters: the link target comes first, then the style.
    f.secondInstructionLabel->setText(stepText(aContext, "helpPageSecondLabel", {kPreviewLink, kLinkStyle}));
    connect(f.secondInstructionLabel, &QLabel::linkActivated, this, &QtContextualPaneView::onLinkActivated);
    f.thirdInstructionLabel->setText(stepText(aContext, "helpPageThirdLabel", {kPublishLink, kLinkStyle}));
    connect(f.thirdInstructionLabel, &QLabel::linkActivated, this, &QtContextualPaneView::onLinkActivated);
    f.fourthInstructionLabel->setText(stepText(aContext, "helpPageFourthLabel", {kLinkStyle}));
    // With this set, QLabel opens the links itself and does not emit linkActivated, so the second
    // and third labels must go without it.
    f.fourthInstructionLabel->setOpenExternalLinks(true);
}

QtContextualPaneView::~QtContextualPaneView() {}

void QtContextualPaneView::onLinkActivated(const QString &aString)
{
    int id;
    if (aString == QLatin1String(kPublishLink)) id = tomecore::kEventPackage;
    else if (aString == QLatin1String(kPreviewLink)) id = tomecore::kEventPreview;
    else return;
    const boost::shared_ptr<tomecore::AppContext> context = fOwner ? fOwner->context() : nullptr;
    if (context) tomecore::publishPlainEvent(context->getDispatcher(), id);
}

// The base class is built before fContext, so the frame gets the context as an argument and must
// not ask its owner for it while it is being constructed.
ContextualPaneView::ContextualPaneView(const boost::shared_ptr<tomecore::AppContext> &aContext)
    : QtWidget(new QtContextualPaneView(this, aContext)), fContext(aContext)
{
}

ContextualPaneView::~ContextualPaneView()
{
    // The frame outlives this wrapper until the event loop deletes it.
    if (QtContextualPaneView *f = frame()) f->releaseOwner();
}

}  // namespace tomeqt
