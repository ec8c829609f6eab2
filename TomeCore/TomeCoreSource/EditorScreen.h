// What the main window shows while a project is open: the page list at the left, the
// document pane at the centre, the getting-started pane at the right and the tool bar on
// top. The screen owns the three panes' controllers and the tool bar; the page list's
// thumbnail pipeline (memory and disk caches over a thumbnail renderer of the book) lives
// with the page list's controller. One per open project; UI thread only.
#ifndef TOMECORE_EDITORSCREEN_H
#define TOMECORE_EDITORSCREEN_H

#include <boost/shared_ptr.hpp>

#include "IWidget.h"
#include "MainWindow.h"

namespace tomecore {

class AppContext;
class ContextualPaneController;
class DocumentPaneController;
class PageManagerController;

class EditorScreen : public IScreen {
public:
    // Builds the controllers and the tool bar; shows nothing until attached. A context
    // without an open book gives an editor of no pages.
    explicit EditorScreen(const boost::shared_ptr<AppContext> &aContext);
    ~EditorScreen() override;

    // Puts the page list, the document pane, the getting-started pane and the tool bar
    // into the window.
    void attach(MainWindow &aWindow) override;
    // Empties the window's three areas and removes the tool bar; the screen keeps them.
    void detach(MainWindow &aWindow) override;

    boost::shared_ptr<PageManagerController> getPageManagerController() const { return fPageManagerController; }
    boost::shared_ptr<DocumentPaneController> getDocumentPaneController() const { return fDocumentPaneController; }
    boost::shared_ptr<ContextualPaneController> getContextualPaneController() const
    {
        return fContextualPaneController;
    }
    boost::shared_ptr<IToolBar> getToolBar() const { return fToolBar; }
    // The page the document pane shows.
    int getCurrentPageIndex() const;

    EditorScreen(const EditorScreen &) = delete;
    EditorScreen &operator=(const EditorScreen &) = delete;

private:
    // Released in the reverse order: the context first, the page list's controller (and
    // with it the cache threads) last.
    boost::shared_ptr<PageManagerController> fPageManagerController;
    boost::shared_ptr<DocumentPaneController> fDocumentPaneController;
    boost::shared_ptr<ContextualPaneController> fContextualPaneController;
    boost::shared_ptr<IToolBar> fToolBar;
    boost::shared_ptr<AppContext> fAppContext;
};

}  // namespace tomecore

#endif
