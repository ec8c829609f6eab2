// The Qt factory of the application's windows, views and dialogs, with the platform
// services of QtPlatform (localised strings in the context "tomeres"). It keeps the
// default view settings of page rendering. Everything it creates is handed to the caller.
// UI thread only.
#ifndef TOMEQT_QTTOMEPLATFORM_H
#define TOMEQT_QTTOMEPLATFORM_H

#include <memory>

#include <QObject>
#include <QString>

#include "ITomePlatform.h"
#include "QtPlatform.h"
#include "Vesk/Core/ViewSettings.h"

namespace GLWorks {
class GLContext;
}

namespace tomeqt {

class QtTomePlatform : public QObject, public tomecore::ITomePlatform, public QtPlatform {
    Q_OBJECT

public:
    QtTomePlatform();
    ~QtTomePlatform() override;

    boost::shared_ptr<tomecore::MainWindow> createMainWindow(
        const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher) override;
    boost::shared_ptr<tomecore::MainWindow> createWelcomeScreen(
        const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher) override;
    boost::shared_ptr<tomecore::ITomeMenuBar> createMenuBar(
        const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher) override;
    boost::shared_ptr<tomecore::IToolBar> createToolBar(
        const quorsdk::SharedPtr<tomecore::EventDispatcher> &aDispatcher) override;
    boost::shared_ptr<tomecore::IContextualPaneView> createContextualPaneView(
        const boost::shared_ptr<tomecore::AppContext> &aContext) override;
    void showOpenBookDialog(std::string &aPath, const std::string &aFolder) override;
    void showImportPdfDialog(std::string &aPath, const std::string &aFolder) override;
    void showSaveDialog(std::string &aPath, const std::string &aFolder) override;
    void showSaveAsDialog(std::string &aPath, const std::string &aFolder) override;
    void showPackageDialog(std::string &aPath, const std::string &aFolder) override;
    boost::shared_ptr<tomecore::IProgressDialog> createProgressDialog(
        const boost::shared_ptr<tomecore::ILocaleString> &aLabel) override;
    bool askInstallUpdate(const char *aDetails) override;
    boost::shared_ptr<tomecore::IPageManagerView> createPageManagerView(
        const boost::shared_ptr<tomecore::AppContext> &aContext) override;
    boost::shared_ptr<tomecore::IDocumentPaneView> createDocumentPaneView(
        const boost::shared_ptr<tomecore::AppContext> &aContext) override;
    boost::shared_ptr<tomecore::IGotoPageDialog> createGotoPageDialog() override;
    boost::shared_ptr<Vesk::Core::PageInfoProvider> createPageInfoProvider(
        const quorsdk::SharedPtr<silq::ISilqDigitalBook> &aBook) override;
    quordoc::QuorDocView *createDocumentView(int aWidth, int aHeight) override;
    boost::shared_ptr<quordoc::ThumbnailRenderer> createThumbnailRenderer(
        const quorsdk::SharedPtr<quorsdk::IDigitalBook> &aBook) override;
    void showErrorMessage(const boost::shared_ptr<tomecore::ILocaleString> &aMessage) override;
    int askSaveChanges(bool aWithDiscard, const std::string &aMessageKey) override;
    int getScreenCount() override;
    bool getScreenDpi(float *aDpiX, float *aDpiY, int aScreen) override;
    void showAboutDialog() override;
    bool showPackagingCompleted(const std::string &aPath) override;
    bool askReplaceProject(const std::string &aFolder) override;
    bool isDebugMode() override;

    const Vesk::Core::ViewSettings &viewSettings() const { return fViewSettings; }
    // The save dialogs' rule: a trailing ".tomeb" (exactly) is taken off.
    static std::string withoutProjectExtension(const std::string &aPath);
    // The project folder a save dialog's choice names: the choice without ".tomeb", except
    // that an existing manifest F/N.tomeb in a folder F named N names that project, F.
    static std::string projectFolderOfChoice(const std::string &aPath);

private:
    QString localeText(const std::string &aKey);
    static QString localeText(const boost::shared_ptr<tomecore::ILocaleString> &aText);

    Vesk::Core::ViewSettings fViewSettings;
    // Made with the first document view and kept to the end: the process's EGL display stays
    // initialised between books (the last context's end terminates it, and initialising it
    // again loads the GL driver anew on the UI thread at every open).
    std::unique_ptr<GLWorks::GLContext> fDisplayHold;
};

// A UTF-8 path as HTML text for rich-text labels: its markup characters are escaped.
QString richTextPath(const std::string &aPath);

// The modal error box of the application, its text shown as plain text.
void showErrorBox(const QString &aText);

}  // namespace tomeqt

#endif
