/*
 * Builds the Qt windows, panes, dialogs and document views that the core asks for through its
 * platform interface. Most factory methods wrap a new widget in an adapter and return it as a core
 * interface, while the dialog methods block until the user answers and return a plain value. One
 * set of view settings, filled in the constructor, is shared by document views and thumbnail
 * renderers, and createDocumentView may change its size. Text passes between the core's UTF-8
 * strings and QString through the small helpers at the top.
 */
#include "QtTomePlatform.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <boost/make_shared.hpp>

#include <GLWorks/GLContext.h>
#include <Vesk/Core/Book.h>
#include <Vesk/Core/BookFactory.h>
#include <Vesk/Core/BookHandlers.h>
#include <Vesk/Core/Exception.h>
#include <quordoc/QuorDocView.h>
#include <quordoc/ThumbnailRenderer.h>

#include "AboutDialog.h"
#include "AppContext.h"
#include "DocumentPane/QtDocumentPaneView.h"
#include "ContextualPaneView.h"
#include "DontShowAgainDialog.h"
#include "IPageManagerView.h"
#include "NonClosableProgressDialog.h"
#include "PageManager/QtGotoPageDialog.h"
#include "PageManagerView.h"
#include "PathUtil.h"
#include "QtMainWindow.h"
#include "QtTomeMenuBar.h"
#include "SilqInterfaces.h"
#include "TomeMainWindow.h"
#include "TomeToolBar.h"
#include "welcomescreen/WelcomeScreen.h"

namespace tomeqt {

namespace {

// The dot belongs to the value: the dialog filters put it straight after "*", and
// withoutProjectExtension compares it whole and cuts its full length.
const char *const kProjectExtension = ".tomeb";
const char *const kPackageExtension = ".ovb";
const char *const kTitle = "Folimor";
// EGL_PBUFFER_BIT: the display's holder never draws, any configuration does.
const int kPbufferSurface = 1;

QString fromUtf8(const std::string &aText)
{
    return QString::fromUtf8(aText.data(), static_cast<int>(aText.size()));
}

// A null QString, which a cancelled file dialog returns, becomes an empty string. Callers
// therefore see a cancel as an empty path.
std::string toUtf8(const QString &aText)
{
    const QByteArray bytes = aText.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string openFile(const QString &aTitle, const std::string &aFolder, const QString &aFilter)
{
    return toUtf8(QFileDialog::getOpenFileName(nullptr, aTitle, fromUtf8(aFolder), aFilter));
}

// With the default options the dialog asks before an existing file is chosen. The project dialogs
// pass an option that turns this off.
std::string saveFile(const QString &aTitle, const std::string &aFolder, const QString &aFilter,
                     QFileDialog::Options aOptions = QFileDialog::Options())
{
    return toUtf8(QFileDialog::getSaveFileName(nullptr, aTitle, fromUtf8(aFolder), aFilter, nullptr, aOptions));
}

}  // namespace

QString richTextPath(const std::string &aPath)
{
    // Escapes the characters that rich text would read as markup, such as angle brackets and
    // ampersands, so a folder named "a<b" is shown with that name.
    return fromUtf8(aPath).toHtmlEscaped();
}

QtTomePlatform::QtTomePlatform() : QObject(nullptr), QtPlatform("tomeres")
{
    typedef Vesk::Core::ViewSettings VS;
    fViewSettings.setFontSize(18.0f, VS::ePropertyUnit(1));
    fViewSettings.setLineSpacing(1.0f, VS::ePropertyUnit(2));
    // This size holds until createDocumentView is given another one.
    fViewSettings.setWidth(600);
    fViewSettings.setHeight(680);
    fViewSettings.setTopMargin(0.0f, VS::ePropertyUnit(0));
    fViewSettings.setBottomMargin(0.0f, VS::ePropertyUnit(0));
    fViewSettings.setTextColor(Vesk::Types::Color::s_black);
    fViewSettings.setBackgroundColor(Vesk::Types::Color(static_cast<unsigned char>(140), static_cast<unsigned char>(147),
                                                        static_cast<unsigned char>(155), static_cast<unsigned char>(255)));
    fViewSettings.setPageTransitionPlugin(false);
    fViewSettings.setMarginalPlugin(false);
}

QtTomePlatform::~QtTomePlatform() = default;

QString QtTomePlatform::localeText(const std::string &aKey)
{
    return localeText(createLocaleString(aKey));
}

QString QtTomePlatform::localeText(const boost::shared_ptr<tomecore::ILocaleString> &aText)
{
    // A null pointer, or a text made by a different implementation of the interface, fails the
    // cast and gives an empty string.
    const QtLocaleString *text = dynamic_cast<const QtLocaleString *>(aText.get());
    return text ? text->toQString() : QString();
}

boost::shared_ptr<tomecore::MainWindow> QtTomePlatform::createMainWindow(
    const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher)
{
    boost::shared_ptr<QtMainWindow> wrapper(new QtMainWindow(new TomeMainWindow(aDispatcher)));
    QMainWindow *w = wrapper->window();
    w->setWindowTitle(QString::fromUtf8(kTitle));
    // Changing the flags of a window that is already visible hides it, so they are set before it
    // is shown.
    w->setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                      Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    w->setStatusBar(nullptr);
    const QRect desktop = QApplication::desktop()->geometry();
    // Sets the size the window has outside its maximized state, so it comes before showMaximized.
    w->resize(desktop.width(), desktop.height());
    w->showMaximized();
    return wrapper;
}

boost::shared_ptr<tomecore::MainWindow> QtTomePlatform::createWelcomeScreen(
    const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher)
{
    boost::shared_ptr<QtWelcomeScreen> wrapper(new QtWelcomeScreen(aDispatcher));
    QMainWindow *w = wrapper->window();
    QRect geometry = w->geometry();
    // The available area leaves out task bars and docks. For a 1920 by 1080 screen with a 40 pixel
    // bar at the bottom, the edges are 0, 1919, 0 and 1039, which puts the centre at 959, 519.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    geometry.moveCenter(QPoint((available.left() + available.right()) / 2, (available.top() + available.bottom()) / 2));
    w->setGeometry(geometry);
    w->setWindowTitle(QString::fromUtf8(kTitle));
    wrapper->show();
    // Read after show(), so the size that showing settled on is the one that gets fixed.
    w->setFixedSize(w->width(), w->height());
    return wrapper;
}

boost::shared_ptr<tomecore::ITomeMenuBar> QtTomePlatform::createMenuBar(
    const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher)
{
    return boost::shared_ptr<tomecore::ITomeMenuBar>(new QtTomeMenuBar(new TomeMenuBar(aDispatcher)));
}

boost::shared_ptr<tomecore::IToolBar> QtTomePlatform::createToolBar(
    const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher)
{
    return boost::shared_ptr<tomecore::IToolBar>(new QtToolBar(new TomeToolBar(aDispatcher)));
}

boost::shared_ptr<tomecore::IContextualPaneView> QtTomePlatform::createContextualPaneView(
    const boost::shared_ptr<tomecore::AppContext> &aContext)
{
    return boost::shared_ptr<tomecore::IContextualPaneView>(new ContextualPaneView(aContext));
}

void QtTomePlatform::showOpenBookDialog(std::string &aPath, const std::string &aFolder)
{
    // The filter becomes "Books (*.tomeb)".
    aPath = openFile(tr("Open a Ovello Textbook"), aFolder, tr("Books (*%1)").arg(QString::fromUtf8(kProjectExtension)));
}

void QtTomePlatform::showImportPdfDialog(std::string &aPath, const std::string &aFolder)
{
    aPath = openFile(tr("Import from a PDF file"), aFolder, QString::fromUtf8("PDFs (*.pdf)"));
}

// Cuts the project extension and returns other paths unchanged, including an empty one and one
// whose extension cannot be read. "/w/Bio.tomeb" has 12 characters, of which 6 are cut, leaving
// "/w/Bio".
std::string QtTomePlatform::withoutProjectExtension(const std::string &aPath)
{
    std::string extension;
    if (aPath.empty() || pathutil::getExtension(extension, aPath) != 0 || extension != kProjectExtension) return aPath;
    return aPath.substr(0, aPath.size() - extension.size());
}

// Turns the file picked in a save dialog into the folder of the project. A new "/w/Bio.tomeb"
// gives "/w/Bio". An existing "/w/Bio/Bio.tomeb" is the manifest inside a project folder of the
// same name, so the answer is that folder, "/w/Bio", and not "/w/Bio/Bio", which would nest a
// project in itself.
std::string QtTomePlatform::projectFolderOfChoice(const std::string &aPath)
{
    const std::string stem = withoutProjectExtension(aPath);
    // An unchanged path means no extension was cut. That covers a cancelled dialog too, so an
    // empty path comes back empty.
    if (stem == aPath || !pathutil::isRegularFile(aPath)) return stem;
    std::string folder, folderName, name;
    // The order matters: folder has to be filled before its own name can be read from it. If a
    // helper fails or the names differ, as with "/w/Other/Bio.tomeb", the result is the plain
    // stem, "/w/Other/Bio".
    if (pathutil::getParentPath(folder, aPath) != 0 || pathutil::getFileName(folderName, folder) != 0 ||
        pathutil::getFileName(name, stem) != 0 || folderName.empty() || folderName != name)
        return stem;
    return folder;
}

// The program asks its own question about a project it would replace (askReplaceProject):
// the dialogs do not ask theirs about the manifest file.
void QtTomePlatform::showSaveDialog(std::string &aPath, const std::string &aFolder)
{
    aPath = projectFolderOfChoice(saveFile(localeText("saveText"), aFolder,
                                           tr("Books (*%1)").arg(QString::fromUtf8(kProjectExtension)),
                                           QFileDialog::DontConfirmOverwrite));
}

void QtTomePlatform::showSaveAsDialog(std::string &aPath, const std::string &aFolder)
{
    aPath = projectFolderOfChoice(saveFile(localeText("saveAsText"), aFolder,
                                           tr("Books (*%1)").arg(QString::fromUtf8(kProjectExtension)),
                                           QFileDialog::DontConfirmOverwrite));
}

void QtTomePlatform::showPackageDialog(std::string &aPath, const std::string &aFolder)
{
    // Unlike the two project dialogs, this one keeps the dialog's own question about overwriting,
    // since a package is a single file. The chosen path is returned as it is.
    aPath = saveFile(localeText("packageText"), aFolder, tr("Package (*%1)").arg(QString::fromUtf8(kPackageExtension)));
}

boost::shared_ptr<tomecore::IProgressDialog> QtTomePlatform::createProgressDialog(
    const boost::shared_ptr<tomecore::ILocaleString> &aLabel)
{
    NonClosableProgressDialog *dialog = new NonClosableProgressDialog(nullptr, false);
    boost::shared_ptr<QtProgressDialog> wrapper(new QtProgressDialog(dialog));
    dialog->setWindowTitle(QString::fromUtf8(kTitle));
    dialog->setMinimum(0);
    // Minimum and maximum both at 0 make the bar a busy indicator without a percentage.
    dialog->setMaximum(0);
    dialog->setLabelText(localeText(aLabel));
    // Fixed after the label is set, because a long label can enlarge the dialog.
    dialog->setFixedSize(dialog->width(), dialog->height());
    // A progress dialog shows itself once its minimum duration has passed; this one shows
    // only when it is run, never over a message or question that comes before.
    dialog->reset();
    return wrapper;
}

bool QtTomePlatform::askInstallUpdate(const char *aDetails)
{
    QMessageBox box;
    box.setWindowTitle(localeText("updatePromptTitle"));
    box.setText(localeText("updatePromptText"));
    box.setInformativeText(localeText("updatePromptInformativeText"));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    box.setDetailedText(QString::fromUtf8(aDetails ? aDetails : ""));
    // The button exists only once the standard buttons are set. Changing its text leaves its code
    // alone, so the answer is still compared with Yes.
    box.button(QMessageBox::Yes)->setText(tr("Install"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setIconPixmap(QPixmap(QString::fromUtf8(":/icons/icons/ovs-icon.png")));
    // Closing the box counts as Cancel and gives false.
    return box.exec() == QMessageBox::Yes;
}

boost::shared_ptr<tomecore::IPageManagerView> QtTomePlatform::createPageManagerView(
    const boost::shared_ptr<tomecore::AppContext> &aContext)
{
    // Without a context there is no pane, and the caller gets a null pointer.
    if (!aContext) return boost::shared_ptr<tomecore::IPageManagerView>();
    return boost::shared_ptr<tomecore::IPageManagerView>(new QtPageManagerView(new PageManagerView(aContext)));
}

boost::shared_ptr<tomecore::IDocumentPaneView> QtTomePlatform::createDocumentPaneView(
    const boost::shared_ptr<tomecore::AppContext> &aContext)
{
    return boost::shared_ptr<tomecore::IDocumentPaneView>(new DocumentPaneView(aContext));
}

boost::shared_ptr<tomecore::IGotoPageDialog> QtTomePlatform::createGotoPageDialog()
{
    return boost::shared_ptr<tomecore::IGotoPageDialog>(new QtGotoPageDialog());
}

// Opens the book through the document library and asks it for its page information. The result is
// null when there is no book, when the book holds no document, or when the library cannot open it,
// so callers have to check it.
boost::shared_ptr<Vesk::Core::PageInfoProvider> QtTomePlatform::createPageInfoProvider(
    const quorsdk::SharedPtr<silq::ISilqDigitalBook> &aBook)
{
    quorsdk::SharedPtr<quorsdk::IDigitalBook> document = aBook ? aBook->getBook() : nullptr;
    if (!document) return boost::shared_ptr<Vesk::Core::PageInfoProvider>();
    quordoc::QuorDocView::initialize(".\\plugins", "res-win.dat");
    // boost::any keeps the exact type it is given, so the handle is made from a shared pointer to
    // IDigitalBook and not from the aBook wrapper.
    boost::any handle = document;
    try {
        boost::shared_ptr<Vesk::Core::Book> book = Vesk::Core::BookFactory::getInstance().openBook(handle);
        if (book) return book->createPageInfoProvider();
    } catch (const Vesk::Core::Exception &) {
        // No plug-in opens the book (none loaded, or the book is unreadable): no pages.
    }
    return boost::shared_ptr<Vesk::Core::PageInfoProvider>();
}

quordoc::QuorDocView *QtTomePlatform::createDocumentView(int aWidth, int aHeight)
{
    // Both sides must be nonzero to count: 800 by 0 keeps the earlier size. An accepted size stays
    // in the shared settings and so also applies to later views and thumbnail renderers.
    if (aWidth != 0 && aHeight != 0) {
        fViewSettings.setWidth(aWidth);
        fViewSettings.setHeight(aHeight);
    }
    quordoc::QuorDocView::initialize(".\\plugins", "res-win.dat");
    // Made on the first call and kept in the member, so later views reuse it.
    if (!fDisplayHold) fDisplayHold.reset(new GLWorks::GLContext(nullptr, kPbufferSurface));
    // The view has no parent and nothing here deletes it, so its lifetime is up to the caller.
    quordoc::QuorDocView *view = new quordoc::QuorDocView(fViewSettings, true, false, nullptr);
    view->setCursor(Qt::OpenHandCursor);
    return view;
}

boost::shared_ptr<quordoc::ThumbnailRenderer> QtTomePlatform::createThumbnailRenderer(
    const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook)
{
    boost::shared_ptr<quordoc::ThumbnailRenderer> renderer(new quordoc::ThumbnailRenderer());
    boost::any book = aBook;
    // The renderer gets its own copy, so a later size change in createDocumentView does not reach
    // it.
    boost::shared_ptr<Vesk::Core::ViewSettings> settings(new Vesk::Core::ViewSettings(fViewSettings));
    try {
        renderer->initBook(".\\plugins", "res-win.dat", book, settings);
    } catch (const Vesk::Core::Exception &) {
        // A renderer without a book: no pages, empty thumbnails.
    }
    return renderer;
}

// Blocks until the user closes the box. It is a free function because the menu bar also calls it,
// without having a platform object.
void showErrorBox(const QString &aText)
{
    QMessageBox box;
    box.setWindowTitle(QString::fromUtf8(kTitle));
    // File names fill the messages: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(aText);
    box.setIconPixmap(QPixmap(QString::fromUtf8(":/icons/icons/error-icon.svg")).scaledToHeight(64, Qt::FastTransformation));
    box.exec();
}

void QtTomePlatform::showErrorMessage(const boost::shared_ptr<tomecore::ILocaleString> &aMessage)
{
    showErrorBox(localeText(aMessage));
}

int QtTomePlatform::askSaveChanges(bool aWithDiscard, const std::string &aMessageKey)
{
    QMessageBox box;
    box.setWindowTitle(QString::fromUtf8(kTitle));
    box.setTextFormat(Qt::PlainText);
    box.setText(localeText(aMessageKey));
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Cancel);
    // Each button has to be added before button() can find it, which is why Discard gets its text
    // only inside the branch that adds it.
    box.button(QMessageBox::Save)->setText(localeText("save"));
    box.button(QMessageBox::Cancel)->setText(localeText("cancel"));
    if (aWithDiscard) {
        box.addButton(QMessageBox::Discard);
        box.button(QMessageBox::Discard)->setText(localeText("discard"));
    }
    box.setDefaultButton(QMessageBox::Save);
    // The codes belong to the buttons, not their texts, so the translated labels do not matter
    // here. Escape or closing the box gives Cancel.
    switch (box.exec()) {
    case QMessageBox::Save: return tomecore::eSaveChoiceSave;
    case QMessageBox::Discard: return tomecore::eSaveChoiceDiscard;
    case QMessageBox::Cancel: return tomecore::eSaveChoiceCancel;
    default: return tomecore::eSaveChoiceOther;
    }
}

int QtTomePlatform::getScreenCount()
{
    return QGuiApplication::screens().size();
}

bool QtTomePlatform::getScreenDpi(float *aDpiX, float *aDpiY, int aScreen)
{
    // The horizontal value is required and the vertical one optional. On false neither output is
    // written. With two screens, the valid numbers are 0 and 1.
    if (aScreen < 0 || aScreen >= getScreenCount() || !aDpiX) return false;
    QScreen *screen = QGuiApplication::screens().at(aScreen);
    *aDpiX = static_cast<float>(screen->physicalDotsPerInchX());
    if (aDpiY) *aDpiY = static_cast<float>(screen->physicalDotsPerInchY());
    return true;
}

void QtTomePlatform::showAboutDialog()
{
    AboutDialog *dialog = new AboutDialog(nullptr);
    // The dialog is shown without blocking and outlives this call, so it deletes itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

bool QtTomePlatform::showPackagingCompleted(const std::string &aPath)
{
    DontShowAgainDialog dialog(nullptr);
    // The path goes into rich text: its markup characters are escaped.
    const QByteArray path = richTextPath(aPath).toUtf8();
    // The byte array is a named variable because arg() receives a bare pointer into it, which has
    // to stay valid during the call. The path fills the first placeholder and the link style the
    // second.
    dialog.setText(localeText(createLocaleString("packagingCompletedText")
                                  ->arg(path.constData())
                                  ->arg("text-decoration: none; color:#4594FF;")));
    dialog.exec();
    // True means the user ticked the box not to see this message again.
    return dialog.isChecked();
}

bool QtTomePlatform::askReplaceProject(const std::string &aFolder)
{
    QMessageBox box;
    box.setWindowTitle(QString::fromUtf8(kTitle));
    box.setTextFormat(Qt::PlainText);
    const QByteArray folder = fromUtf8(aFolder).toUtf8();
    box.setText(localeText(createLocaleString("replaceProjectText")->arg(folder.constData())));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // With No as the default, pressing Enter does not replace a project. Closing the box also
    // counts as No, so true needs an explicit Yes.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool QtTomePlatform::isDebugMode()
{
    return false;
}

}  // namespace tomeqt
