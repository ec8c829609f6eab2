// File classification, the file helpers, the manager registry and the page canvas.
#include "BookViewManager.h"
#include "BookViewManagerRegistry.h"
#include "DeviceProfile.h"
#include "FileSystemHelper.h"
#include "TarqDocView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Tests the helpers that decide how a book is opened and shown. A file suffix gives a type number
// and tells whether the file needs compiling first; the registry turns the type number and the
// device into a manager; the canvas widget shows the page picture. The registry and the canvas are
// shared by the whole process, so the tests that use them empty or delete them at the end. The
// temporary-folder test changes environment variables and restores them through a guard object.
TEST(BookFiles, ClassifiedBySuffixExactly)
{
    struct Case {
        const char *path;
        int type;
        bool compile;
    };
    // Type 5 is the answer for whatever matches no other list: an upper-case suffix, no suffix, an
    // empty path. In "dir.x/book" the dot belongs to the folder and does not count. Both suffixes
    // that need compiling are of type 5, but type 5 alone does not imply it, as "x.xhtml" shows.
    for (const Case &c : {Case{"book.TARQ", 5, false}, Case{"book.tarq", 1, false}, Case{"dir.x/book", 5, false},
                          Case{"x.tbx3", 0, false}, Case{"x.vbt", 0, false}, Case{"x.prc", 1, false},
                          Case{"x.ovb", 4, false}, Case{"x.ulx", 4, false}, Case{"x.epub", 5, true},
                          Case{"x.opf", 5, true}, Case{"x.xhtml", 5, false}, Case{"", 5, false}}) {
        EXPECT_EQ(c.type, classifyBookFile(c.path)) << c.path;
        EXPECT_EQ(c.compile, needsCompilation(c.path)) << c.path;
    }
    // The suffix is the text after the last dot, with its letter case kept.
    EXPECT_EQ("GZ", FileSystemHelper::fileSuffix("a/book.Tar.GZ"));
    EXPECT_EQ("", FileSystemHelper::fileSuffix("a.b/book"));
    // The whole suffix must match; a trailing blank is not trimmed.
    EXPECT_FALSE(findSuffix(kSuffixesType4, "ovb "));
}

// Restores the temporary-folder variables on the way out.
class Environment {
public:
    Environment()
    {
        for (const char *name : kNames) {
            const char *value = std::getenv(name);
            // The flag tells a variable that was unset from one that was set to nothing, so each
            // can be put back as it was. The text is copied before unsetenv, after which the
            // pointer from getenv may no longer be valid.
            saved.push_back(value ? std::make_pair(true, std::string(value)) : std::make_pair(false, std::string()));
            unsetenv(name);
        }
    }
    ~Environment()
    {
        // Entries of saved stand in the order of kNames, so one index serves both.
        for (std::size_t i = 0; i < saved.size(); ++i)
            if (saved[i].first) setenv(kNames[i], saved[i].second.c_str(), 1);
            else unsetenv(kNames[i]);
    }
    static constexpr const char *kNames[3] = {"APPLICATION_TMP_DIR", "TMP", "TEMP"};

private:
    std::vector<std::pair<bool, std::string>> saved;
};
// Before C++17 a static constexpr array that is used by reference, as in the range-for above, also
// needs this definition outside the class.
constexpr const char *Environment::kNames[3];

TEST(FileSystemHelperTest, TemporaryFolderFromTheEnvironment)
{
    // Must come first: the next line expects none of the three variables to be set.
    Environment environment;
    EXPECT_EQ(QDir::tempPath().toStdString() + "/", FileSystemHelper::tempDirectory());
    setenv("TEMP", "/from/temp", 1);
    setenv("TMP", "/from/tmp", 1);
    // TMP wins over TEMP, although both are set.
    EXPECT_EQ("/from/tmp/", FileSystemHelper::tempDirectory());
    setenv("APPLICATION_TMP_DIR", "/from/app//", 1);
    // APPLICATION_TMP_DIR wins over the other two, and the two slashes at its end become one.
    EXPECT_EQ("/from/app/", FileSystemHelper::tempDirectory());
    // The other platform's fallback names no folder here.
    setenv("APPLICATION_TMP_DIR", "C:\\Temp", 1);
    // TMP still holds "/from/tmp" here, yet the answer is Qt's own folder: a rejected first
    // variable does not pass the choice on to the next.
    EXPECT_EQ(QDir::tempPath().toStdString() + "/", FileSystemHelper::tempDirectory());
    // Local 8-bit text (UTF-8 here) stays one character per character.
    setenv("APPLICATION_TMP_DIR", "/t\xc3\xa9mp", 1);
    // The accented letter is the two bytes c3 a9 and must come back as the same two. The hex
    // escape ends at the m, which is no hex digit; a letter from a to f there would become part of
    // it.
    EXPECT_EQ("/t\xc3\xa9mp/", FileSystemHelper::tempDirectory());
}

TEST(FileSystemHelperTest, WritesBytesOnlyWhenThereAreSome)
{
    // The process id keeps test runs at the same time from sharing the file.
    const QString path = QDir::temp().filePath(QString("previewer-bytes-%1").arg(getpid()));
    EXPECT_TRUE(FileSystemHelper::writeByteArrayToFile(path, QByteArray("first")));
    // Empty data is refused before the file is touched, so "first" is still there when it is read
    // back below.
    EXPECT_FALSE(FileSystemHelper::writeByteArrayToFile(path, QByteArray()));
    EXPECT_FALSE(FileSystemHelper::writeByteArrayToFile(QString(), QByteArray("x")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("first"), file.readAll());
    // remove() closes the open file before deleting it.
    file.remove();
}

// Carries a name to tell one manager from another and otherwise leaves the base class's behaviour
// in place, which the Defaults test reads.
class FakeManager : public BookViewManagerImpl {
public:
    explicit FakeManager(std::string aName) : name(std::move(aName)) {}
    void closeBook() override {}
    bool nextPage() override { return false; }
    bool previousPage() override { return false; }
    void gotoCover() override {}
    std::string name;
};

std::string nameOf(IBookViewManager *aManager)
{
    // The cast holds because the registry test registers nothing but FakeManagers.
    return aManager ? static_cast<FakeManager *>(aManager)->name : std::string("none");
}

TEST(Registry, PicksTheManagerByTypeAndDevice)
{
    BookViewManagerRegistry &registry = BookViewManagerRegistry::instance();
    // Static because the registry takes this manager as a bare pointer and does not own it, unlike
    // the three handed over as unique_ptr.
    static FakeManager touch("Touch");
    registry.setInProcessManager(std::unique_ptr<BookViewManagerImpl>(new FakeManager("VeskD")));
    registry.setRenderServerManager(std::unique_ptr<BookViewManagerImpl>(new FakeManager("Vesk")));
    registry.setLocalReaderManager(std::unique_ptr<BookViewManagerImpl>(new FakeManager("Ovello")));
    registry.setHtmlReaderManager(&touch);
    const DeviceProfile *one = findDeviceById(1), *four = findDeviceById(4), *five = findDeviceById(5);
    // Types 0 and 1 depend on the device: for type 1, device 1 gives Vesk, device 4 Touch and
    // device 5 Ovello. Type 4 goes to the in-process manager, and type 5 has no manager.
    EXPECT_EQ("VeskD", nameOf(registry.managerFor(4, one)));
    EXPECT_EQ("Ovello", nameOf(registry.managerFor(1, five)));
    EXPECT_EQ("Touch", nameOf(registry.managerFor(0, four)));
    EXPECT_EQ("Touch", nameOf(registry.managerFor(1, four)));
    EXPECT_EQ("Vesk", nameOf(registry.managerFor(0, one)));
    EXPECT_EQ("Vesk", nameOf(registry.managerFor(1, one)));
    EXPECT_EQ("none", nameOf(registry.managerFor(5, one)));
    // By file name, lower-cased first.
    EXPECT_EQ("VeskD", nameOf(registry.managerFor(std::string("Book.ULX"), one)));
    // As written, the suffix "TARQ" would be type 5 and find nothing; in lower case it is type 1,
    // which device four gives to Touch.
    EXPECT_EQ("Touch", nameOf(registry.managerFor(std::string("a/Book.TARQ"), four)));
    EXPECT_EQ("none", nameOf(registry.managerFor(std::string("book.epub"), one)));
    // The registry outlives this test, so its managers are taken out again. An empty slot then
    // answers null.
    registry.setInProcessManager(nullptr);
    registry.setRenderServerManager(nullptr);
    registry.setLocalReaderManager(nullptr);
    registry.setHtmlReaderManager(nullptr);
    EXPECT_EQ(nullptr, registry.managerFor(4, one));
}

TEST(Defaults, AManagerThatCannotTellHasNoLocations)
{
    FakeManager manager("x");
    EXPECT_EQ(-1, manager.locationCount());
    EXPECT_FALSE(manager.viewNCX());
    EXPECT_FALSE(manager.viewTOC());
    EXPECT_FALSE(manager.openBook(std::string("a.ulx")));
    EXPECT_EQ(nullptr, manager.canvas());
    manager.setDeviceProfile(findDeviceById(2));
    EXPECT_EQ(findDeviceById(2), manager.deviceProfile());
}

TEST(Canvas, ScalesIntoItsBoxFromTheTopLeftAndIsMadeAnewAfterDeletion)
{
    // The QPointer lets the test see the widget go when it is deleted below.
    QPointer<TarqDocView> canvas = TarqDocView::instance();
    EXPECT_EQ(canvas.data(), TarqDocView::instance());
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    // The arguments are the box's width and height, then its position. The picture keeps its
    // proportions, so 200 by 100 becomes 100 by 50 while the widget still fills the whole box.
    canvas->showImage(wide, 100, 100, 7, 9);
    EXPECT_EQ(QRect(7, 9, 100, 100), canvas->geometry());
    EXPECT_EQ(QSize(100, 100), canvas->minimumSize());
    EXPECT_EQ(QSize(100, 50), canvas->image().size());
    QImage shot(100, 100, QImage::Format_RGB32);
    shot.fill(Qt::blue);
    // DrawChildren alone leaves out the window background, so pixels the canvas does not paint
    // stay blue. That is how the pixel at row 75, below the 50 rows of picture, shows that nothing
    // was drawn there.
    canvas->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(QColor(Qt::red).rgb(), shot.pixel(50, 25));
    EXPECT_EQ(QColor(Qt::blue).rgb(), shot.pixel(50, 75));

    // A file that cannot be read clears the picture instead of leaving the last page up.
    canvas->showImageFile("/nonexistent/page.bmp", 40, 30, 0, 0);
    EXPECT_TRUE(canvas->image().isNull());
    delete canvas.data();
    EXPECT_TRUE(canvas.isNull());
    TarqDocView *again = TarqDocView::instance();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->image().isNull());
    // Leaves no canvas behind, so the next caller of instance() begins with a fresh one.
    delete again;
}

}  // namespace
