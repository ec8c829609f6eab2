// The factory of every window, view, dialog and message box of the application, so that
// the core never builds a Qt object itself. Views come as shared pointers to the thin
// interfaces below; the last holder releases the view. UI thread only; the modal
// operations run a nested event loop, in which events published by workers are delivered.
#ifndef TOMECORE_ITOMEPLATFORM_H
#define TOMECORE_ITOMEPLATFORM_H

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "EventDispatcher.h"
#include "IPlatform.h"
#include "IWidget.h"
#include "MainWindow.h"
#include "SharedPtr.h"

namespace quorsdk {
class IDigitalBook;
}
namespace Vesk {
namespace Core {
class PageInfoProvider;
}
}
namespace quordoc {
class QuorDocView;
class ThumbnailRenderer;
}
namespace silq {
class ISilqDigitalBook;
}

namespace tomecore {

class AppContext;
class IDocumentPaneView;
class IGotoPageDialog;
class IContextualPaneView;
class IPageManagerView;

// The menu entries the controller switches on and off.
enum eMenuItem {
    eMenuNewBook = 0,
    eMenuOpenBook,
    eMenuOpenRecent,
    eMenuSaveBook,
    eMenuSaveBookAs,
    eMenuCloseBook,
    eMenuPackage,
    eMenuUndo,
    eMenuRedo,
    eMenuInsertPages,
    eMenuDeletePages,
    eMenuZoomIn,
    eMenuZoomOut,
    eMenuFitToWindow,
    eMenuFitToWidth,
    eMenuGotoPage,
    eMenuTogglePagesPanel,
};

class ITomeMenuBar : public IMenuBar {
public:
    // A number outside eMenuItem changes nothing.
    virtual void enableItem(int aItem) = 0;
    virtual void disableItem(int aItem) = 0;
    // UTF-8 paths, most recent first.
    virtual void setRecentBooks(const std::vector<std::string> &aPaths) = 0;
};

// Answers of askSaveChanges.
enum eSaveChoice { eSaveChoiceSave = 0, eSaveChoiceDiscard = 1, eSaveChoiceCancel = 2, eSaveChoiceOther = 3 };

class ITomePlatform : public virtual IPlatform {
public:
    // The editor window, shown maximised.
    virtual boost::shared_ptr<MainWindow> createMainWindow(const quorsdk::SharedPtr<EventDispatcher> &aDispatcher) = 0;
    // The welcome window, centred, shown, fixed in size.
    virtual boost::shared_ptr<MainWindow> createWelcomeScreen(const quorsdk::SharedPtr<EventDispatcher> &aDispatcher) = 0;
    virtual boost::shared_ptr<ITomeMenuBar> createMenuBar(const quorsdk::SharedPtr<EventDispatcher> &aDispatcher) = 0;
    // The editor's tool bar, publishing through the dispatcher.
    virtual boost::shared_ptr<IToolBar> createToolBar(const quorsdk::SharedPtr<EventDispatcher> &aDispatcher) = 0;
    // The editor's getting-started pane, publishing through the context's dispatcher.
    virtual boost::shared_ptr<IContextualPaneView> createContextualPaneView(
        const boost::shared_ptr<AppContext> &aContext) = 0;
    // File dialogs: UTF-8 paths in and out; an empty answer means cancelled.
    virtual void showOpenBookDialog(std::string &aPath, const std::string &aFolder) = 0;
    virtual void showImportPdfDialog(std::string &aPath, const std::string &aFolder) = 0;
    // A trailing ".tomeb" is taken off the answer.
    virtual void showSaveDialog(std::string &aPath, const std::string &aFolder) = 0;
    virtual void showSaveAsDialog(std::string &aPath, const std::string &aFolder) = 0;
    virtual void showPackageDialog(std::string &aPath, const std::string &aFolder) = 0;
    // A busy dialog the user cannot close or cancel; not shown yet.
    virtual boost::shared_ptr<IProgressDialog> createProgressDialog(const boost::shared_ptr<ILocaleString> &aLabel) = 0;
    // True when the user chose to install; the details are UTF-8.
    virtual bool askInstallUpdate(const char *aDetails) = 0;
    // The page list of the editor, built with the context (its dispatcher and platform).
    virtual boost::shared_ptr<IPageManagerView> createPageManagerView(
        const boost::shared_ptr<AppContext> &aContext) = 0;
    // The document pane of the editor, built with the context; not shown yet.
    virtual boost::shared_ptr<IDocumentPaneView> createDocumentPaneView(
        const boost::shared_ptr<AppContext> &aContext) = 0;
    // A new go-to-page dialog, not shown yet.
    virtual boost::shared_ptr<IGotoPageDialog> createGotoPageDialog() = 0;
    // The page count and page sizes of a book; empty without a book.
    virtual boost::shared_ptr<Vesk::Core::PageInfoProvider> createPageInfoProvider(
        const quorsdk::SharedPtr<silq::ISilqDigitalBook> &aBook) = 0;
    // The page-rendering widget of the document pane; the caller owns it. A size with a
    // zero side keeps the stored one.
    virtual quordoc::QuorDocView *createDocumentView(int aWidth, int aHeight) = 0;
    virtual boost::shared_ptr<quordoc::ThumbnailRenderer> createThumbnailRenderer(
        const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook) = 0;
    // Modal; the message is shown as plain text.
    virtual void showErrorMessage(const boost::shared_ptr<ILocaleString> &aMessage) = 0;
    // eSaveChoice.
    virtual int askSaveChanges(bool aWithDiscard, const std::string &aMessageKey) = 0;
    virtual int getScreenCount() = 0;
    // False for an index outside the screens, the outputs then unchanged; aDpiY may be null.
    virtual bool getScreenDpi(float *aDpiX, float *aDpiY, int aScreen) = 0;
    // Shows the about dialog and returns at once.
    virtual void showAboutDialog() = 0;
    // The modal note that a package was written to aPath (UTF-8); true when the user
    // ticked "Don't show this again".
    virtual bool showPackagingCompleted(const std::string &aPath) = 0;
    // Whether the project in the folder aFolder (UTF-8) may be replaced by the one saved.
    virtual bool askReplaceProject(const std::string &aFolder) = 0;
    virtual bool isDebugMode() = 0;
};

}  // namespace tomecore

#endif
