// Books of types 0 and 1 on devices without e-ink: the local render server lays them out and
// writes each page as a BMP file in the previewer's private folder, shown on the shared page
// canvas. The server is started at the first command, never by construction. Commands that
// fail answer false or leave things as they are; nothing is thrown.
#ifndef PREVIEWER_BOOKVIEWMANAGER_VESK_H
#define PREVIEWER_BOOKVIEWMANAGER_VESK_H

#include <memory>
#include <string>
#include <vector>

#include "BookViewManager.h"

class ServerConnection;

class BookViewManager_Vesk : public BookViewManagerImpl {
public:
    BookViewManager_Vesk();
    ~BookViewManager_Vesk() override;

    bool openBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &) override { return false; }
    bool openBook(const std::string &aPath) override;
    void closeBook() override;
    bool nextPage() override;
    bool previousPage() override;
    void gotoCover() override;
    void gotoPosition(int aPosition) override;
    void gotoLocation(int aLocation) override;
    bool viewTOC() override;
    void drawPage(bool, bool) override;
    void setDevice(int aDeviceId, bool aLandscape) override;
    void setViewSize(int aWidth, int aHeight) override;

    bool isFixedLayout() const { return fixedLayout; }
    bool isComic() const { return comic; }
    int width() const { return viewWidth; }
    int height() const { return viewHeight; }
    // Where the server draws the page: page.bmp in the private folder; empty without one.
    static std::string pageImagePath();

    // The number in a field: base 10 after optional blanks and sign; 0 for anything that is
    // not a number or does not fit.
    static int fieldNumber(const std::string &aText);

private:
    // Starts the server and its window at first use; false when there is no connection.
    bool startServer();
    bool send(int aCommand, const std::vector<std::string> &aArguments = {});
    bool flag(int aCommand, const std::vector<std::string> &aArguments, bool &aFlag);
    int numberQuery(int aCommand);
    bool setDefaultFont(const std::string &aName);
    bool isComicBook();
    bool hasVirtualPanels();
    bool japanese();
    int marginA();
    int marginB();
    bool setMargin(int aA, int aB);
    void setColumns(bool aTwoColumns);
    int pageType();
    std::string baseLanguage();
    bool spreadCheck(bool aOldLandscape, bool aNewLandscape);

    std::unique_ptr<ServerConnection> connection;
    bool started = false;
    std::string defaultFont;
    bool fixedLayout = false;
    bool comic = false;
    bool comicWithoutPanels = false;
    bool ready = false;
    int rememberedPageType = 0;
    int rememberedStart = 0;
    int rememberedEnd = 0;
    bool remembered = false;
    int viewWidth = 0;
    int viewHeight = 0;
};

#endif
