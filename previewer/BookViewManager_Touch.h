// Books of types 0 and 1 on e-ink devices: the leafweb HTML reader renders them. Operations
// queue reader commands; drawPage sends them, has the picture of the last reply written to
// a.bmp in the previewer's private folder and shows it on the shared page canvas. The reader
// lays pages out at 1072 x 1452 (1452 x 1072 in landscape) with margins of 70.
#ifndef PREVIEWER_BOOKVIEWMANAGER_TOUCH_H
#define PREVIEWER_BOOKVIEWMANAGER_TOUCH_H

#include <QString>

#include "BookViewManager.h"
#include "HTMLRenderer.h"

class BookViewManager_Touch : public BookViewManagerImpl {
public:
    // The process-wide manager, never destroyed.
    static BookViewManager_Touch &instance();

    bool openBook(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &) override { return false; }
    bool openBook(const std::string &aPath) override;
    void closeBook() override;
    bool nextPage() override;
    bool previousPage() override;
    void nextSection() override {}
    void previousSection() override {}
    void gotoBeginning() override;
    void gotoPosition(int aPosition) override;
    void gotoCover() override;
    void setDevice(int aDeviceId, bool aLandscape) override;
    void setViewSize(int aWidth, int aHeight) override;
    void drawPage(bool aShow, bool aSecond) override;

    // Empty until a book is opened (or when the private folder cannot be made).
    QString imagePath() const;
    int width() const { return pageWidth; }
    int height() const { return pageHeight; }
    const QString &uri() const { return bookUri; }

protected:
    BookViewManager_Touch() = default;

private:
    void applyPageGeometry();
    void reopen();
    ReaderOpenParameters openParameters() const;

    QString pageImageFolder;
    int pageWidth = 0;
    int pageHeight = 0;
    int marginLeft = 0;
    int marginRight = 0;
    int savedPosition = 0;
    QString readerFontFamily = QStringLiteral("Caecilia Regular");
    float readerFontSize = 9.0f;
    QString bookUri;
};

#endif
