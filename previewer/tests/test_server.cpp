// The render server's registry, connection and book view manager against the server's
// stand-in (<build>/e2e-app/server/Server_Vesk4 on port 8091), and the reader file places.
#include "BookViewManager_Vesk.h"
#include "BookViewManagerRegistry.h"
#include "DeviceProfile.h"
#include "FileSystemHelper.h"
#include "HTTPClient.h"
#include "IPreviewer.h"
#include "PreviewFrame.h"
#include "PreviewerController.h"
#include "ReaderFiles.h"
#include "ServerRegistry.h"
#include "TarqDocView.h"

#include "PeerTestSupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <boost/filesystem.hpp>

#include "ScopedEnv.h"
#include "TestTempDir.h"

using namespace previewer_test;
using folimor_test::ScopedEnv;
using folimor_test::TempDir;

namespace {

class RenderServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PREVIEWER_NEED_FREE_PORT(8091);
        fitDevicesToScreen();
    }
    void TearDown() override { ServerRegistry::instance().stopServers(); }
    std::vector<std::string> log() const
    {
        // The file is read afresh on every call, so a log fetched earlier does not grow with later
        // commands.
        std::vector<std::string> lines;
        std::istringstream in(readText(dir.file("log")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The lines after the last one starting with aPrefix.
    std::vector<std::string> logAfter(const std::string &aPrefix) const
    {
        const std::vector<std::string> lines = log();
        // Starting at the end means a prefix that never occurs gives an empty list, so the
        // caller's check fails instead of matching older lines.
        std::size_t at = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].compare(0, aPrefix.size(), aPrefix) == 0) at = i + 1;
        return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(at, lines.size())), lines.end());
    }
    std::string book(const std::string &aName, const std::string &aFacts)
    {
        TempDir::write(dir.file(aName), aFacts);
        return dir.file(aName);
    }
    static std::string first(const std::vector<std::string> &aLines, const std::string &aPrefix)
    {
        for (const std::string &line : aLines)
            if (line.compare(0, aPrefix.size(), aPrefix) == 0) return line;
        // The placeholder equals no expected command, so a missing line fails the comparison with
        // a readable message.
        return "(none)";
    }

    // Must be declared before logFile, whose initializer asks it for the log's path.
    TempDir dir{"vesk"};
    ScopedEnv logFile{"STANDIN_LOG", dir.file("log")};
    ScopedEnv mode{"STANDIN_MODE", ""};
};

// True when aWanted appear in aLines in this order (others may come between).
bool inOrder(const std::vector<std::string> &aLines, const std::vector<std::string> &aWanted)
{
    // Index of the next wanted line. For lines a, x, b and wanted a, b it goes 0, 1, 1, 2 and the
    // result is true; an empty wanted list is true at once.
    std::size_t next = 0;
    for (const std::string &line : aLines)
        if (next < aWanted.size() && line == aWanted[next]) ++next;
    return next == aWanted.size();
}

}  // namespace

TEST_F(RenderServerTest, RegistryStartsOneServerOnDemand)
{
    ServerRegistry &registry = ServerRegistry::instance();
    // These lookups must start nothing: the port is still without a listener after them. The name
    // lookup fails for a name in the wrong case as well as for an unknown one.
    EXPECT_EQ(nullptr, registry.getServer(0));
    EXPECT_EQ(nullptr, registry.getServerByName("vesk4"));
    EXPECT_EQ(nullptr, registry.getServerByName("Nope"));
    EXPECT_EQ(0, registry.typeForPort("8091"));
    EXPECT_FALSE(listenerOn(8091));
    try {
        // The constructor throws a plain std::string, which a handler for std::exception would not
        // catch.
        ServerConnection none(0, "/vesk_request");
        ADD_FAILURE() << "no exception";
    } catch (const std::string &aError) {
        EXPECT_EQ("Error: No active server/unable to create server", aError);
    }

    std::shared_ptr<Server> server = registry.getServer(1);
    ASSERT_NE(nullptr, server);
    // The second request has to return the running server, not launch another.
    EXPECT_EQ(server, registry.getServer(1));
    EXPECT_EQ(1, registry.typeForPort("8091"));
    // A mere prefix of the port does not count as a match.
    EXPECT_EQ(0, registry.typeForPort("809"));
    // The process needs time to start listening, so the status is asked only after the port
    // answers.
    ASSERT_TRUE(waitForListener(8091));
    ServerConnection connection(1, "/vesk_request");
    EXPECT_TRUE(connection.checkStatus());
    // The exact comparison also shows that neither the second lookup nor the connection started a
    // further process.
    EXPECT_EQ((std::vector<std::string>{"start 127.0.0.1 8091 /Vesk4", "ServerStatus"}), log());
    // Stopping kills it.
    const qint64 pid = server->currentProcess()->processId();
    server.reset();
    registry.stopServers();
    // Signal 0 delivers nothing and only tests whether the process exists. A killed child that was
    // not yet waited for would still count as existing.
    EXPECT_NE(0, kill(static_cast<pid_t>(pid), 0));
}

TEST_F(RenderServerTest, AMissingProgramStillGivesAConnectionWhoseStatusFails)
{
    // The test's own folder holds no server program, so the launch fails. The setting is static
    // and outlives the test, hence the second call at the end.
    ServerRegistry::setServerFolder(dir.path() + "/");
    testing::internal::CaptureStdout();
    ServerConnection connection(1, "/vesk_request");
    EXPECT_FALSE(connection.checkStatus());
    testing::internal::GetCapturedStdout();
    ServerRegistry::setServerFolder("");
}

TEST(ServerCommandTest, UnnamedCommandsSendAnEmptyApiAndFlagsReadTheirField)
{
    // These command numbers have no name, yet the request is still sent, with an empty API field
    // and its argument as ARG1.
    for (int command : {4, 11, 29}) {
        RawPeer peer("HTTP/1.0 200 OK\r\nStatus: true\r\n\r\n");
        ServerConnection connection("127.0.0.1", peer.port(), "/vesk_request");
        // A connection made from an address and port belongs to no registered server type.
        EXPECT_EQ(0, connection.serverType());
        EXPECT_TRUE(connection.sendCommand(command, {"false"}));
        EXPECT_NE(std::string::npos, peer.request().find("\r\nAPI: \r\nARG1: false\r\n")) << command;
    }
    // The reply spells its fields in other cases than the request and the replies above; they must
    // be recognised all the same.
    RawPeer peer("HTTP/1.0 200 OK\r\nSTATUS: true\r\nisnextpagepossible: true\r\n\r\n");
    ServerConnection connection("127.0.0.1", peer.port(), "/vesk_request");
    // Starts false so that a true value can only come from the reply.
    bool flag = false;
    EXPECT_TRUE(connection.queryFlag(15, {}, flag));
    EXPECT_TRUE(flag);
    EXPECT_NE(std::string::npos, peer.request().find("API: isNextPagePossible\r\n"));
    EXPECT_FALSE(connection.sendCommand(39, {}));
    EXPECT_FALSE(connection.sendCommand(-1, {}));
}

TEST(ServerCommandTest, NumbersThatAreNotNumbersReadZero)
{
    // Leading blanks and trailing text are tolerated, so " -3" gives -3 and "7x" gives 7. Values
    // beyond the range of int give 0 and are not clamped to the nearest limit.
    const struct {
        const char *text;
        int value;
    } cases[] = {{"12", 12}, {" -3", -3}, {"7x", 7}, {"abc", 0}, {"", 0}, {"99999999999", 0}, {"-99999999999", 0}};
    for (const auto &c : cases) EXPECT_EQ(c.value, BookViewManager_Vesk::fieldNumber(c.text)) << c.text;
}

TEST_F(RenderServerTest, MarginsByDeviceLanguageAndOrientation)
{
    // Language and orientation matter only on some devices: device 1 has 120, 235 for English
    // portrait, 240, 197 for English landscape and 53, 140 for Japanese portrait, while device 7
    // has 45, 28 both ways.
    const struct {
        int device;
        bool landscape;
        const char *language;
        const char *margin;
    } cases[] = {{2, false, "ja", "setMargin(52, 140)"}, {2, false, "en", "setMargin(78, 76)"},
                 {2, true, "en", "setMargin(78, 74)"},   {1, false, "en", "setMargin(120, 235)"},
                 {1, true, "en", "setMargin(240, 197)"}, {1, false, "ja", "setMargin(53, 140)"},
                 {7, false, "en", "setMargin(45, 28)"},  {7, true, "en", "setMargin(45, 28)"},
                 {6, false, "en", "setMargin(20, 20)"},  {3, false, "en", "setMargin(0, 0)"},
                 {4, true, "en", "setMargin(0, 0)"},     {5, false, "en", "setMargin(0, 0)"},
                 {8, false, "en", "setMargin(0, 0)"},    {9, true, "en", "setMargin(0, 0)"}};
    BookViewManager_Vesk manager;
    for (const auto &c : cases) {
        const std::string path = book(std::string("b-") + c.language + ".tarq", std::string("language=") + c.language);
        manager.setDevice(c.device, c.landscape);
        ASSERT_TRUE(manager.openBook(path));
        // Only lines after the latest openBook are searched, so the margin of an earlier row
        // cannot satisfy this one.
        EXPECT_EQ(c.margin, first(logAfter("openBook("), "setMargin(")) << c.device << c.landscape << c.language;
    }
    // A fixed-layout book gets no margins at its next open; after closing they are computed again.
    const std::string fixed = book("fixed.tarq", "fixed=true");
    manager.setDevice(7, false);
    ASSERT_TRUE(manager.openBook(fixed));
    EXPECT_TRUE(manager.isFixedLayout());
    // The first opening is what tells the manager that the layout is fixed, so the zero margins
    // can be seen only from the second one.
    ASSERT_TRUE(manager.openBook(fixed));
    EXPECT_EQ("setMargin(0, 0)", first(logAfter("openBook("), "setMargin("));
    manager.closeBook();
    EXPECT_FALSE(manager.isFixedLayout());
    // Closing has dropped the remembered layout, so this opening gets device 7's ordinary margins
    // again.
    ASSERT_TRUE(manager.openBook(fixed));
    EXPECT_EQ("setMargin(45, 28)", first(logAfter("openBook("), "setMargin("));
}

TEST_F(RenderServerTest, AComicInLandscapeGetsTwoColumns)
{
    BookViewManager_Vesk manager;
    manager.setDevice(2, false);
    ASSERT_TRUE(manager.openBook(book("comic.tarq", "meta.123=COMIC\nmeta.132=TRUE\n")));
    EXPECT_TRUE(manager.isComic());
    // A view wider than high counts as landscape, although setDevice was told portrait.
    manager.setViewSize(800, 600);
    EXPECT_TRUE(inOrder(logAfter("openBook("), {"setColumnCount(2)", "setColumnSpacing(0)"}));
    manager.setViewSize(600, 800);
    // Reading on from the two-column command shows that the single column comes from the turn back
    // to portrait.
    EXPECT_TRUE(inOrder(logAfter("setColumnCount(2)"), {"setColumnCount(1)", "setColumnSpacing(0)"}));

    ASSERT_TRUE(manager.openBook(book("plain.tarq", "")));
    manager.setViewSize(800, 600);
    // An ordinary book keeps one column in landscape. The margin 78, 74 is device 2's landscape
    // pair (portrait has 78, 76), so resizing sends the margins again.
    EXPECT_TRUE(inOrder(logAfter("openBook("), {"setMargin(78, 74)", "setColumnCount(1)", "setColumnSpacing(0)"}));
}

TEST_F(RenderServerTest, ReturningToPortraitTurnsOnlyOffTheRememberedSpread)
{
    BookViewManager_Vesk manager;
    manager.setDevice(2, false);
    // Page 0 has type 8 and covers 10 to 20. Page 2 covers the same range and page 1 covers 12 to
    // 20, so only page 1 differs from the spread remembered at location 0.
    ASSERT_TRUE(manager.openBook(book("spread.tarq", "meta.123=COMIC\npages=4\npage.0.type=8\npage.0.start=10\n"
                                                       "page.0.end=20\npage.1.start=12\npage.1.end=20\n"
                                                       "page.2.start=10\npage.2.end=20\n")));
    const struct {
        int location;
        bool turns;
    } cases[] = {{2, false}, {1, true}};
    for (const auto &c : cases) {
        // The order matters: the spread is remembered when the view turns to landscape, so
        // location 0 must be current before that and the other location chosen after it.
        manager.gotoLocation(0);
        manager.setViewSize(800, 600);
        manager.gotoLocation(c.location);
        manager.setViewSize(600, 800);
        // The log after the last move holds what the return to portrait sent, so a nextPage in it
        // comes from that step.
        const std::vector<std::string> after = logAfter("gotoLocation(");
        EXPECT_EQ(c.turns, std::find(after.begin(), after.end(), "nextPage") != after.end()) << c.location;
    }
}

TEST_F(RenderServerTest, JunkNumbersReadZeroAndNothingThrows)
{
    // Set before the manager exists, so that the server it starts sees this mode.
    mode.set("junk-number");
    BookViewManager_Vesk manager;
    manager.setDevice(2, false);
    ASSERT_TRUE(manager.openBook(book("junk.tarq", "meta.123=COMIC\n")));
    EXPECT_NO_THROW(manager.setViewSize(800, 600));
    // Remembered 0..0 of type 0, now 0..0 of type 0: neither bit 8 nor 0x100, so it turns.
    EXPECT_NO_THROW(manager.setViewSize(600, 800));
    EXPECT_EQ("nextPage", log().back());
}

TEST_F(RenderServerTest, ASilentServerEndsTheCommandWithinTheLimit)
{
    // Only nextPage goes unanswered, so the book can still be opened normally.
    mode.set("hang:nextPage");
    BookViewManager_Vesk manager;
    manager.setDevice(1, false);
    ASSERT_TRUE(manager.openBook(book("b.tarq", "")));
    // Created after the opening, so the shorter limit applies to nextPage and not to the server's
    // start.
    TimeLimit limit(2000);
    QElapsedTimer clock;
    clock.start();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.nextPage());
    testing::internal::GetCapturedStdout();
    // Leaves a second of slack above the limit of 2000 for a slow machine.
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(RenderServerTest, ALineBreakInAPathReachesNoServer)
{
    BookViewManager_Vesk manager;
    manager.setDevice(1, false);
    testing::internal::CaptureStdout();
    // Requests carry one field per line, so a line break in the path would add an API field of its
    // own to the request.
    EXPECT_FALSE(manager.openBook("/tmp/b.tarq\r\nAPI: cleanup"));
    // The explicit length of 13 keeps the zero byte and the x after the 11 characters of the path;
    // without it the string would end at the zero.
    EXPECT_FALSE(manager.openBook(std::string("/tmp/b.tarq\0x", 13)));
    testing::internal::GetCapturedStdout();
    for (const std::string &line : log()) {
        EXPECT_EQ(std::string::npos, line.find("cleanup")) << line;
        // No opening command may arrive at all, not even with a shortened path.
        EXPECT_NE(0u, line.find("openBook")) << line;
    }
}

TEST_F(RenderServerTest, AnotherUsersListenerOnThePortIsNeverConnectedTo)
{
    // Only root can switch the listener to another user id through setpriv.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a listener as another user";
    TempDir shared("squat");
    const std::string squatLog = shared.file("log");
    // The log is created beforehand so that its permissions can be widened; the other user has to
    // write to it inside a folder this user owns.
    TempDir::write(squatLog, "");
    chmod(shared.path().c_str(), 0777);
    chmod(squatLog.c_str(), 0666);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("STANDIN_LOG", QString::fromStdString(squatLog));
    StandinProcess squatter("setpriv",
                            {"--reuid=65534", "--regid=65534", "--clear-groups",
                             StandinProcess::app("server/Server_Vesk4"), "127.0.0.1", "8091", "/Vesk4"},
                            environment);
    ASSERT_TRUE(waitForListener(8091));
    // Our own server cannot listen beside it.
    ServerRegistry::setServerFolder(dir.path() + "/");
    BookViewManager_Vesk manager;
    manager.setDevice(1, false);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.openBook(book("b.tarq", "")));
    // A command after the failed opening must not reach the foreign listener either.
    EXPECT_FALSE(manager.nextPage());
    const std::string said = testing::internal::GetCapturedStdout();
    ServerRegistry::setServerFolder("");
    EXPECT_NE(std::string::npos, said.find("is not this user's"));
    // The listener's log still holds just its own start line, so no command was delivered to it.
    EXPECT_EQ("start 127.0.0.1 8091 /Vesk4\n", readText(squatLog));
}

TEST_F(RenderServerTest, ABookFileIsCompiledOpenedOnTheServerAndShown)
{
    ScopedEnv exitCode("STANDIN_EXIT", "1");
    const std::string source = book("Book.EPUB", "pages=3\n");
    BookViewManagerRegistry::instance().setRenderServerManager(std::unique_ptr<BookViewManagerImpl>(new BookViewManager_Vesk()));
    boost::shared_ptr<IPreviewer> previewer;
    createInlinePreviewer(previewer);
    previewer->previewBookFile(source);

    const std::string copy = PreviewerController::instance().compiledPath;
    // The compiled copy's name is not fixed in advance, so it is taken from the controller and
    // used in the checks below.
    const std::string name = copy.substr(copy.rfind('/') + 1);
    // The copy lies directly in the private folder, not in a subfolder.
    EXPECT_EQ(previewerPrivateFolder() + "/" + name, copy);
    const std::string page = previewerPrivateFolder() + "/page.bmp";
    const std::vector<std::string> lines = log();
    // The compiler's arguments are logged one per line. It gets the bare output name, not the full
    // path of the copy.
    EXPECT_TRUE(inOrder(lines, {"-locale", "en", "-o", name, source, "--"}));
    // One start line means that compiling, opening and drawing all used the same server process.
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [](const std::string &l) { return l.compare(0, 6, "start ") == 0; }));
    // The status is checked before anything else is sent, and the font and margins are in place
    // before the book is opened and its page drawn.
    EXPECT_TRUE(inOrder(lines, {"start 127.0.0.1 8091 /Vesk4", "ServerStatus",
                                "ReaderWindow(" + FileSystemHelper::applicationDirectory() +
                                    "/fonts/BaskervilleE-Regular_VTT_tuned.ttf, Baskerville)",
                                "setMargin(120, 235)", "openBook(" + copy + ")", "isFixedLayout", "drawPage(" + page + ")"}))
        << readText(dir.file("log"));
    PreviewFrame *frame = PreviewerController::instance().frame;
    ASSERT_NE(nullptr, frame);
    const TarqDocView *view = dynamic_cast<TarqDocView *>(frame->canvasWidget());
    // The cast gives null if the frame holds another kind of canvas, so this also checks that the
    // bitmap view was chosen.
    ASSERT_NE(nullptr, view);
    EXPECT_FALSE(view->image().isNull());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(copy)));

    previewer->close();
    // No event loop is running here, so objects marked with deleteLater are destroyed only by this
    // call. The compiled copy must be gone afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(copy)));
    // The registry is a singleton; clearing the manager keeps it from reaching later tests.
    BookViewManagerRegistry::instance().setRenderServerManager(nullptr);
}

TEST(ReaderFilesTest, LibraryPathsResolveWithoutThrowing)
{
    namespace fs = boost::filesystem;
    TempDir dir("readerfiles");
    fs::create_directories(fs::path(dir.path()) / "lib" / "touchLibs");
    TempDir::write(dir.file("lib/touchLibs/leafweb.exe"), "");
    // The current folder belongs to the whole process, so it is saved here and restored before the
    // temporary folder goes away.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    // The temporary folder may be reached through a symbolic link; the canonical form is what the
    // resolved paths are compared with.
    const std::string root = fs::canonical(dir.path()).string();
    std::string found, folder, missing;
    EXPECT_NO_THROW(found = ReaderFiles::resolveLibraryPath(std::string("touchLibs/leafweb.exe")));
    // The detour through .. must collapse to the plain folder path.
    EXPECT_NO_THROW(folder = ReaderFiles::resolveLibraryPath(std::string("touchLibs/../touchLibs")));
    EXPECT_NO_THROW(missing = ReaderFiles::resolveLibraryPath(std::string("none/x.exe")));
    fs::current_path(before);
    // Only where the initial folder is this one (the first use in this process).
    if (found.compare(0, root.size(), root) == 0) {
        EXPECT_EQ(root + "/lib/touchLibs/leafweb.exe", found);
        EXPECT_EQ(root + "/lib/touchLibs", folder);
    }
    // No lib/Win32 anywhere: the absolute path, unresolved.
    EXPECT_EQ(root + "/lib/Win32/none/x.exe", missing);
    EXPECT_FALSE(ReaderFiles::temporaryFolder().empty());
    // The temporary folder has to be an absolute path, so that it does not depend on the current
    // folder.
    EXPECT_EQ('/', ReaderFiles::temporaryFolder()[0]);
}
