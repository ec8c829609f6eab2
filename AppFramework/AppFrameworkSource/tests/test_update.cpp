// Updates: choosing the manifest entry, the checksum test, the cross-process
// synchroniser, the download thread against a loopback HTTPS server (completion,
// resumption, restarts, bad hashes), and the manager's offer of a found update.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>

#include <boost/make_shared.hpp>

#include "Logger.h"
#include "QtApplication.h"
#include "QtTestApp.h"
#include "ScopedEnv.h"
#include "TestTempDir.h"
#include "TlsLoopbackServer.h"
#include "UpdateInfo.h"
#include "UpdateManager.h"
#include "UpdateThreads.h"

using namespace appframework_test;
using namespace tomecore::Update;
using folimor_test::TempDir;

namespace {

// Tests updates from parsing a manifest to starting an installer. Most download and manager tests
// run real threads against a loopback server, which records the requests it gets, so the tests can
// judge by the byte ranges asked for as well as by the resulting file. State passes between the
// parts through the settings under "update/" and the UpdateInfo object; the fixtures redirect
// settings, temporary folder and log to a fresh folder before each test. Results from the threads
// arrive as queued signals, so the main thread has to keep processing events while it waits.
std::string readAll(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives 32 lower-case hex digits, so a test that wants upper case has to convert it.
QString md5(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(); }

// Processes events while waiting, as signals queued from the threads would otherwise not be
// delivered. The condition is tested once more after the time is up, so one that became true in
// the last round still counts.
bool waitFor(const std::function<bool()> &done, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Opens the same store the update code uses, so tests can plant records for it and read what it
// left. Each call makes a new object, which writes its changes out when destroyed.
std::unique_ptr<QSettings> settings()
{
    return std::unique_ptr<QSettings>(new QSettings(QSettings::IniFormat, QSettings::UserScope, "Zunaro", "Ovm"));
}

// Private settings, temporary folder and log for each test.
class UpdateBase : public ::testing::Test {
protected:
    // The path comes first because QSettings::setPath has no effect on objects that already exist.
    // The running version is 1.1 in all these tests, which is what "newer" is measured against.
    void SetUp() override
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir.file("config")));
        tmpdir.set(dir.path());
        initLogger(kLogDebug, dir.path().c_str(), "Ovs", "Log");
        UpdateInfo::setRunningVersion(1, 1);
    }
    void TearDown() override { closeLogger(); }
    std::string log() { return readAll(dir.file("Ovs.Log")); }
    // Declared before tmpdir and so destroyed after it: the folder outlives the setting that
    // points to it.
    TempDir dir{"update"};
    folimor_test::ScopedEnv tmpdir{"TMPDIR"};
};

// Adds what the threads and signals need: a Qt application made anew for each test, and a test
// authority so that the loopback server's certificate is accepted.
class UpdateQt : public UpdateBase {
protected:
    void SetUp() override
    {
        UpdateBase::SetUp();
        prepareQtEnvironment();
        app.reset(new tomeqt::QtApplication(testArgs().argc, testArgs().argv));
        ASSERT_TRUE(testCertificates().ok) << "openssl could not make the test certificates";
        trustTestAuthority();
        // Queued signals copy their arguments by type name; without this registration Qt would
        // drop the UpdateInfo pointers sent between threads.
        qRegisterMetaType<tomecore::Update::UpdateInfo *>("tomecore::Update::UpdateInfo*");
    }
    void TearDown() override
    {
        // Carries out pending deleteLater calls while the application still exists, since no event
        // loop will run to do it afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
        UpdateBase::TearDown();
    }
    std::unique_ptr<tomeqt::QtApplication> app;
};

// Serves one file with byte ranges; a reply hook may replace any answer.
struct FileServer {
    explicit FileServer(QByteArray aContent) : content(std::move(aContent)) {}
    // Counts the request first, so the hook sees 1 for the first one. An empty answer from the
    // hook means the normal reply is to be sent.
    QByteArray answer(const TestHttpServer::Request &r)
    {
        ++served;
        if (hook) {
            QByteArray special = hook(r, served);
            if (!special.isEmpty()) return special;
        }
        auto range = r.headers.find("range");
        if (range == r.headers.end()) return TestHttpServer::reply(200, content);
        // Skips the 6 characters of "bytes=". For "bytes=989-999" that leaves "989-999", so from
        // is 989, to is 999 and the reply has 11 bytes.
        const QByteArray spec = range->second.mid(6);
        const int dash = spec.indexOf('-');
        const int from = spec.left(dash).toInt();
        // An open range such as "1000-" runs to the last byte, which is 4999 for the 5000-byte
        // installer. Both ends are inclusive, hence the + 1 in the length below.
        const int to = spec.mid(dash + 1).isEmpty() ? content.size() - 1 : spec.mid(dash + 1).toInt();
        return TestHttpServer::reply(206, content.mid(from, to - from + 1),
                                     "Content-Range: bytes " + QByteArray::number(from) + "-" + QByteArray::number(to) +
                                         "/" + QByteArray::number(content.size()) + "\r\n");
    }
    QByteArray content;
    int served = 0;
    std::function<QByteArray(const TestHttpServer::Request &, int)> hook;
};

QByteArray installerBytes()
{
    QByteArray bytes;
    // The i / 13 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256
    // is 19. A piece saved at the wrong offset therefore changes the content and the hash.
    for (int i = 0; i < 5000; ++i) bytes.append(static_cast<char>((i * 7 + i / 13) & 0xff));
    return bytes;
}

// Lists the range header of each request in order of arrival, with an empty string for a request
// that had none.
std::vector<std::string> ranges(const TestHttpServer &server)
{
    std::vector<std::string> out;
    for (const auto &r : server.requests) {
        auto range = r.headers.find("range");
        out.push_back(range == r.headers.end() ? "" : range->second.toStdString());
    }
    return out;
}

// The 1.2 update at aUrl whose file has the hash aHash.
std::shared_ptr<UpdateInfo> updateAt(const QString &aUrl, const QString &aHash)
{
    // Version 1.2 is newer than the running 1.1, and nothing is saved yet, so a download starts
    // from the beginning unless the test fills in more.
    auto info = std::make_shared<UpdateInfo>();
    info->major = 1;
    info->minor = 2;
    info->url = aUrl;
    info->hash = aHash;
    return info;
}

// Runs a download thread to its end.
bool runDownload(const std::shared_ptr<UpdateInfo> &info, int restartDelay, UpdateInfo **completedWith)
{
    UpdateDownloadThread thread(info, "Ovm", 1, 1, restartDelay, 3600);
    // With qApp as context and a queued connection the lambda runs in the main thread, so
    // completedWith is not written from the download thread.
    QObject::connect(&thread, &UpdateDownloadThread::completed, qApp,
                     [completedWith](UpdateInfo *i) { *completedWith = i; }, Qt::QueuedConnection);
    thread.start();
    const bool ended = waitFor([&] { return thread.isFinished(); });
    // The thread may finish while its completed signal is still in the queue; this last round
    // delivers it before the caller looks at the result.
    QCoreApplication::processEvents();
    return ended;
}

}  // namespace

TEST_F(UpdateBase, TheManifestEntryForTheRunningVersionWins)
{
    // Carries four notes, of which only two have a usable locale: the third has no locale
    // attribute and the fourth an empty one.
    const QString windows12 = "<windows major='1' minor='2' minOSVersionRequired='96'><url>https://h/Setup.exe</url>"
                              "<hash>0123456789abcdef0123456789abcdef</hash><notes locale='en'> New things </notes>"
                              "<notes locale='de'>Neues</notes><notes>none</notes><notes locale=''>x</notes></windows>";
    // An expected 1.1 means that no entry was taken: the running version set by the fixture stays
    // in place.
    const struct {
        const char *name;
        QString manifest;
        int major, minor;
    } cases[] = {
        {"any/any only", "<m><update major='any' minor='any'>" + windows12 + "</update></m>", 1, 2},
        {"exact beats major/any and any/any",
         "<m><update major='any' minor='any'><windows major='3' minor='0' minOSVersionRequired='1'/></update>"
         "<update major='1' minor='any'><windows major='2' minor='0' minOSVersionRequired='1'/></update>"
         "<update major='1' minor='1'>" + windows12 + "</update></m>", 1, 2},
        {"major/any beats any/any",
         "<m><update major='any' minor='any'><windows major='3' minor='0' minOSVersionRequired='1'/></update>"
         "<update major='1' minor='any'><windows major='2' minor='0' minOSVersionRequired='1'/></update></m>", 2, 0},
        {"another version's entry", "<m><update major='1' minor='0'>" + windows12 + "</update></m>", 1, 1},
        {"windows without minOSVersionRequired",
         "<m><update major='1' minor='1'><windows major='1' minor='2'><url>https://h/S.exe</url></windows></update></m>",
         1, 1},
        {"not XML", "<m><update", 1, 1},
    };
    // In the mixed cases the less exact entries come first and one even offers the higher version
    // 3.0, so neither position nor version number may decide, only how exactly the entry matches.
    for (const auto &c : cases) {
        UpdateInfo info(c.manifest);
        EXPECT_EQ(c.major, info.major) << c.name;
        EXPECT_EQ(c.minor, info.minor) << c.name;
    }
    UpdateInfo info("<m><update major='1' minor='1'>" + windows12 + "</update></m>");
    EXPECT_EQ(96, info.minOSVersionRequired);
    EXPECT_EQ("https://h/Setup.exe", info.url);
    EXPECT_EQ("0123456789abcdef0123456789abcdef", info.hash);
    EXPECT_EQ(2u, info.releaseNotes.size());
    // The manifest has spaces around this note; they are trimmed.
    EXPECT_EQ("New things", info.releaseNotes["en"]);
    EXPECT_EQ("Neues", info.releaseNotes["de"]);
    EXPECT_NE(std::string::npos, log().find("Ignoring the release notes since no locale is specified"));
}

TEST_F(UpdateBase, TheChecksumNeedsAWellFormedMatchingHash)
{
    const QByteArray bytes = "installer";
    const std::string path = dir.file("Setup.exe");
    ASSERT_TRUE(TempDir::write(path, bytes.toStdString()));
    const QString p = QString::fromStdString(path);
    const QString right = md5(bytes);
    EXPECT_TRUE(checksumMatches(p, right));
    // The case of the hex digits must not matter, since a manifest may give the hash either way.
    EXPECT_TRUE(checksumMatches(p, right.toUpper()));
    EXPECT_FALSE(checksumMatches(p, ""));
    // One digit short, then the full length with a character that is not hex: both must fail on
    // form alone.
    EXPECT_FALSE(checksumMatches(p, right.left(31)));
    EXPECT_FALSE(checksumMatches(p, right.left(31) + "g"));
    EXPECT_FALSE(checksumMatches(p, md5("other")));
    EXPECT_FALSE(checksumMatches(QString::fromStdString(dir.file("missing")), right));
}

TEST_F(UpdateBase, TwoProcessesTryingToStartTogetherLetExactlyOneWin)
{
    // Made here first, so that this process (not a child) owns the system semaphore.
    UpdateSynchronizer::instance();
    // The pipe is a starting gate: both children block on it until the parent writes, so that they
    // try at nearly the same time.
    int go[2];
    ASSERT_EQ(0, pipe(go));
    pid_t children[2];
    for (pid_t &child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char c;
            close(go[1]);
            // Takes exactly one byte, leaving the other for the second child. Status 3 marks a
            // gate that failed, so it cannot pass for a win or a loss.
            if (read(go[0], &c, 1) != 1) _exit(3);
            // The status is 1 for the child that may start and 0 for the other. _exit keeps the
            // child from running exit handlers meant for the parent.
            _exit(UpdateSynchronizer::instance().tryStart(3600) ? 1 : 0);
        }
    }
    close(go[0]);
    ASSERT_EQ(2, write(go[1], "gg", 2));
    close(go[1]);
    int wins = 0;
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        // Has to come before the sum, where a 3 would be added as if it were three wins.
        ASSERT_NE(3, WEXITSTATUS(status));
        wins += WEXITSTATUS(status);
    }
    EXPECT_EQ(1, wins);
    // The winning child ended without calling finish, so its mark still stands and keeps this
    // process out.
    EXPECT_FALSE(UpdateSynchronizer::instance().tryStart(3600));
    // A mark left by an instance that died two hours ago is stale.
    settings()->setValue("update/started", QDateTime::currentDateTimeUtc().addSecs(-7200));
    // The mark is 7200 seconds old, past the limit of 3600, so it no longer blocks.
    EXPECT_TRUE(UpdateSynchronizer::instance().tryStart(3600));
    UpdateSynchronizer::instance().finish();
    // No waiting is needed here: finish removes the mark at once.
    EXPECT_TRUE(UpdateSynchronizer::instance().tryStart(3600));
    UpdateSynchronizer::instance().finish();
}

TEST_F(UpdateQt, ADownloadWithTheRightHashCompletesUnderItsFinalName)
{
    FileServer file(installerBytes());
    TestHttpServer server(true, [&](const TestHttpServer::Request &r) { return file.answer(r); });
    // The hash is given in upper case, so the comparison after the download has to ignore case
    // too.
    auto info = updateAt(QString::fromStdString(server.base()) + "/dl/Setup.exe", md5(file.content).toUpper());
    UpdateInfo *completed = nullptr;
    ASSERT_TRUE(runDownload(info, 50, &completed));
    // The signal passes on the very object the thread was given, with its fields updated, not a
    // copy.
    EXPECT_EQ(info.get(), completed);
    EXPECT_TRUE(info->completed);
    const QString folder = UpdateDownloadThread::downloadFolder("Ovm");
    EXPECT_EQ((folder + "/Setup.exe").toStdString(), info->saveLocation.toStdString());
    EXPECT_EQ(file.content.toStdString(), readAll(info->saveLocation.toStdString()));
    // The temporary name ends in this process's id. It must be gone, as the finished file was
    // moved to its final name.
    EXPECT_FALSE(QFile::exists(folder + QString("/Setup.exe.tmp%1").arg(QCoreApplication::applicationPid())));
    // Even a fresh download asks for a range, starting at 0.
    EXPECT_EQ(std::vector<std::string>{"bytes=0-"}, ranges(server));
    EXPECT_EQ("Ovm v1.1", server.requests[0].headers["user-agent"].toStdString());
    EXPECT_EQ(0, settings()->value("update/progress").toInt());
    EXPECT_EQ(1, settings()->value("update/completed").toInt());
    struct stat st;
    // lstat looks at the entry itself, so a link in place of the folder would not pass. Mode 0700
    // gives access to the owner alone.
    ASSERT_EQ(0, ::lstat(folder.toUtf8().constData(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
}

TEST_F(UpdateQt, APartialDownloadResumesAfterCheckingItsTail)
{
    // With 1000 bytes saved, the last 11 (989 to 999) are fetched again for comparison before the
    // rest is asked for from 1000. With only 5 saved there are fewer than 11, so all of them (0 to
    // 4) are checked.
    const struct {
        int saved;
        std::vector<std::string> ranges;
    } cases[] = {{1000, {"bytes=989-999", "bytes=1000-"}}, {5, {"bytes=0-4", "bytes=5-"}}};
    for (const auto &c : cases) {
        FileServer file(installerBytes());
        TestHttpServer server(true, [&](const TestHttpServer::Request &r) { return file.answer(r); });
        const std::string partial = dir.file("Setup.exe.tmp1");
        ASSERT_TRUE(TempDir::write(partial, file.content.left(c.saved).toStdString()));
        auto info = updateAt(QString::fromStdString(server.base()) + "/Setup.exe", md5(file.content));
        // The record must name the partial file and its length together, as an earlier run would
        // have left them. The thread goes on with that file and drops the .tmp1 ending once done.
        info->saveLocation = QString::fromStdString(partial);
        info->savedBytes = c.saved;
        UpdateInfo *completed = nullptr;
        ASSERT_TRUE(runDownload(info, 50, &completed));
        EXPECT_TRUE(completed);
        EXPECT_EQ(c.ranges, ranges(server)) << c.saved;
        EXPECT_EQ(dir.file("Setup.exe"), info->saveLocation.toStdString());
        EXPECT_EQ(file.content.toStdString(), readAll(dir.file("Setup.exe")));
        // Both cases end under the same final name, so the first result is removed before the
        // second case runs.
        QFile::remove(info->saveLocation);
    }
}

TEST_F(UpdateQt, ServersThatIgnoreRangesOrBreakOffStillGiveTheRightFile)
{
    // A reply cut off after 2000 bytes: the next request asks from what was saved.
    {
        FileServer file(installerBytes());
        file.hook = [&](const TestHttpServer::Request &, int n) {
            // Only the first answer is broken; the empty array lets the later ones be served
            // normally.
            if (n != 1) return QByteArray();
            // The header promises 5000 bytes but 2000 follow before the connection closes, so the
            // client can tell that the reply is incomplete.
            return "HTTP/1.1 200 X\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + file.content.left(2000);
        };
        TestHttpServer server(true, [&](const TestHttpServer::Request &r) { return file.answer(r); });
        auto info = updateAt(QString::fromStdString(server.base()) + "/Setup.exe", md5(file.content));
        UpdateInfo *completed = nullptr;
        ASSERT_TRUE(runDownload(info, 50, &completed));
        EXPECT_TRUE(completed);
        ASSERT_EQ(2u, server.requests.size());
        // Within one run the thread goes straight on from byte 2000, without the tail check seen
        // when resuming from a stored record.
        EXPECT_EQ("bytes=2000-", ranges(server)[1]);
        EXPECT_EQ(file.content.toStdString(), readAll(info->saveLocation.toStdString()));
    }
    // A server that answers every range with the whole file.
    {
        FileServer file(installerBytes());
        // Status 200 instead of 206 tells the client that the range was ignored and the body
        // starts at byte 0.
        file.hook = [&](const TestHttpServer::Request &, int) { return TestHttpServer::reply(200, file.content); };
        TestHttpServer server(true, [&](const TestHttpServer::Request &r) { return file.answer(r); });
        const std::string partial = dir.file("Other.exe.tmp1");
        ASSERT_TRUE(TempDir::write(partial, file.content.left(1000).toStdString()));
        auto info = updateAt(QString::fromStdString(server.base()) + "/Other.exe", md5(file.content));
        info->saveLocation = QString::fromStdString(partial);
        info->savedBytes = 1000;
        UpdateInfo *completed = nullptr;
        ASSERT_TRUE(runDownload(info, 50, &completed));
        EXPECT_TRUE(completed);
        // The tail check gets the whole file instead of 11 bytes, so the partial file is given up
        // and the download starts over at 0. Appending to the 1000 saved bytes would give a wrong
        // file.
        EXPECT_EQ((std::vector<std::string>{"bytes=989-999", "bytes=0-"}), ranges(server));
        EXPECT_EQ(file.content.toStdString(), readAll(info->saveLocation.toStdString()));
    }
}

TEST_F(UpdateQt, AWrongHashIsRetriedThreeTimesThenTheRecordIsDropped)
{
    FileServer file(installerBytes());
    TestHttpServer server(true, [&](const TestHttpServer::Request &r) { return file.answer(r); });
    auto info = updateAt(QString::fromStdString(server.base()) + "/Setup.exe", md5("something else"));
    UpdateInfo *completed = nullptr;
    ASSERT_TRUE(runDownload(info, 50, &completed));
    EXPECT_FALSE(completed);
    // The first attempt plus the retries, each fetching the whole file with a single request.
    EXPECT_EQ(1u + UpdateDownloadThread::kMaxChecksumRetries, server.requests.size());
    // With the address gone from the settings, a later start finds no record from which to resume
    // this download.
    EXPECT_FALSE(settings()->contains("update/url"));
    EXPECT_FALSE(QFile::exists(info->saveLocation));
    EXPECT_EQ(0, settings()->value("update/progress").toInt());
}

TEST_F(UpdateQt, UnsafeDownloadsAreRefusedBeforeAnyRequest)
{
    // Both servers would gladly answer, and the body matches the hash used below, so a case that
    // got past the checks would show up as a request and a completed download.
    TestHttpServer tls(true, [](const TestHttpServer::Request &) { return TestHttpServer::reply(200, "x"); });
    TestHttpServer plain(false, [](const TestHttpServer::Request &) { return TestHttpServer::reply(200, "x"); });
    const QString hash = md5("x");
    // Each case has one thing wrong and the rest valid, so a refusal can only come from the point
    // it names.
    const struct {
        const char *name;
        QString url;
        QString hash;
    } cases[] = {
        {"plain http", QString::fromStdString(plain.base()) + "/Setup.exe", hash},
        {"no hash", QString::fromStdString(tls.base()) + "/Setup.exe", ""},
        {"malformed hash", QString::fromStdString(tls.base()) + "/Setup.exe", "abc"},
        {"no file name", QString::fromStdString(tls.base()) + "/", hash},
        {"dot dot", QString::fromStdString(tls.base()) + "/a/..", hash},
    };
    for (const auto &c : cases) {
        auto info = updateAt(c.url, c.hash);
        UpdateInfo *completed = nullptr;
        ASSERT_TRUE(runDownload(info, 50, &completed)) << c.name;
        EXPECT_FALSE(completed) << c.name;
    }
    EXPECT_TRUE(tls.requests.empty());
    EXPECT_TRUE(plain.requests.empty());
    // A download folder that is a link to somewhere else is not used.
    TempDir elsewhere("elsewhere");
    TempDir temp("update-tmp");
    // Covers the fixture's TMPDIR until the end of this test, so the folder is looked for in a
    // place that holds nothing but the link.
    folimor_test::ScopedEnv tmpdir("TMPDIR", temp.path());
    ASSERT_EQ(0, ::symlink(elsewhere.path().c_str(), temp.file(QString("Zunaro-%1").arg(::geteuid()).toStdString()).c_str()));
    // An empty name is how downloadFolder says that there is no usable folder.
    EXPECT_TRUE(UpdateDownloadThread::downloadFolder("Ovm").isEmpty());
}

namespace {

// Stands in for the user: it records each offer and each request to exit, and declines unless
// answer is set to true.
struct RecordingCallback : tomecore::IUpdateCallback {
    bool confirmUpdate(const char *notes) override
    {
        // Null notes are kept as an empty string, since building a std::string from a null pointer
        // is undefined.
        offers.push_back(notes ? notes : "");
        return answer;
    }
    void requestExit() override { ++exits; }
    bool answer = false;
    std::vector<std::string> offers;
    int exits = 0;
};

}  // namespace

TEST_F(UpdateQt, AFoundNewerVersionIsDownloadedAndOfferedOnce)
{
    FileServer file(installerBytes());
    // Filled in only after the server has started, because it contains the server's own address.
    // The handler holds it by reference and so serves the later value.
    QByteArray manifest;
    TestHttpServer server(true, [&](const TestHttpServer::Request &r) {
        if (r.target == "/Update.xml") return TestHttpServer::reply(200, manifest);
        return file.answer(r);
    });
    manifest = "<m><update major='1' minor='1'><windows major='1' minor='2' minOSVersionRequired='1'><url>" +
               QByteArray::fromStdString(server.base()) + "/Setup.exe</url><hash>" + md5(file.content).toUtf8() +
               "</hash><notes locale='en'>Faster</notes></windows></update></m>";
    auto callback = boost::make_shared<RecordingCallback>();
    UpdateConfiguration config;
    config.callback = callback;
    config.manifestAddress = server.base() + "/Update.xml";
    config.applicationTag = "Ovm";
    // Short enough for several checks to fall within the test, which is needed to see that a
    // repeated find starts nothing.
    config.checkInterval = 200;
    config.restartDelay = 50;
    UpdateManager manager(config);
    manager.init();
    ASSERT_TRUE(waitFor([&] { return manager.currentUpdate() != nullptr; }));
    // Later checks find the same update and start nothing new.
    auto checks = [&] {
        int n = 0;
        for (const auto &r : server.requests) n += r.target == "/Update.xml";
        return n;
    };
    const int before = checks();
    // Waits for two further checks after the update is known, so that at least one has been
    // followed through by the time the next is requested.
    EXPECT_TRUE(waitFor([&] { return checks() >= before + 2; }, 5000));
    QCoreApplication::processEvents();
    // The offer is made when the program closes. The callback declines, so the update is logged as
    // skipped and no exit is requested.
    manager.programClosed();
    EXPECT_EQ(std::vector<std::string>{"Faster"}, callback->offers);
    EXPECT_EQ(0, callback->exits);
    EXPECT_NE(std::string::npos, log().find("Update skipped"));
    EXPECT_NE(std::string::npos, log().find("Already downloaded this update"));
    // A second close must not ask again: the number of offers stays at 1.
    manager.programClosed();
    EXPECT_EQ(1u, callback->offers.size());
    int downloads = 0;
    for (const auto &r : server.requests) downloads += r.target == "/Setup.exe";
    // However many times the manifest was read, the installer was fetched once.
    EXPECT_EQ(1, downloads);
}

TEST_F(UpdateQt, AtStartAStoredNewerUpdateStartsTheInstallerWithOneArgument)
{
    const QByteArray bytes = "installer";
    const std::string installer = dir.file("Setup.exe");
    ASSERT_TRUE(TempDir::write(installer, bytes.toStdString()));
    const std::string marker = dir.file("started.txt");
    const std::string stub = dir.file("stub.sh");
    // The stub writes each argument followed by a bar, so the output shows how many there were as
    // well as their text: "update|" can only be the single argument update.
    ASSERT_TRUE(TempDir::write(stub, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + marker + "'\n"));
    ASSERT_EQ(0, ::chmod(stub.c_str(), 0700));

    // Against the running 1.1 these are the same, an older and a newer version; only the last may
    // be offered.
    const struct {
        int major, minor;
        bool offered;
    } cases[] = {{1, 1, false}, {1, 0, false}, {1, 2, true}};
    for (const auto &c : cases) {
        {
            // The inner scope destroys this object before the manager starts, so the record has
            // been written out by then. clear removes what the previous case left.
            auto s = settings();
            s->clear();
            s->setValue("update/majorversion", c.major);
            s->setValue("update/minorversion", c.minor);
            s->setValue("update/url", "https://127.0.0.1:1/Setup.exe");
            s->setValue("update/hash", md5(bytes));
            s->setValue("update/savelocation", QString::fromStdString(installer));
            // Marks the file as fully downloaded, so the manager can offer it at once without
            // reaching the address in the record.
            s->setValue("update/completed", 1);
        }
        auto callback = boost::make_shared<RecordingCallback>();
        callback->answer = true;
        UpdateConfiguration config;
        config.callback = callback;
        config.manifestAddress = "https://127.0.0.1:1/Update.xml";
        config.applicationTag = "Ovm";
        config.installerProgram = stub;
        UpdateManager manager(config);
        manager.init();
        // Checked directly after init, with no events processed: the offer and the request to exit
        // both happen inside that call.
        EXPECT_EQ(c.offered ? 1u : 0u, callback->offers.size()) << c.minor;
        EXPECT_EQ(c.offered ? 1 : 0, callback->exits) << c.minor;
        manager.closeThreads();
    }
    // The installer runs as a process of its own and may write its marker after init has returned.
    ASSERT_TRUE(waitFor([&] { return !readAll(marker).empty(); }, 5000));
    EXPECT_EQ("update|", readAll(marker));
}

TEST_F(UpdateQt, TheManifestIsFetchedOverHttpsOnlyAndOnlyA2xxReplyCounts)
{
    const QByteArray manifest = "<m><update major='any' minor='any'><windows major='9' minor='0' "
                                "minOSVersionRequired='1'/></update></m>";
    TestHttpServer plain(false, [&](const TestHttpServer::Request &) { return TestHttpServer::reply(200, manifest); });
    TestHttpServer failing(true, [&](const TestHttpServer::Request &) { return TestHttpServer::reply(404, manifest); });
    TestHttpServer good(true, [&](const TestHttpServer::Request &) { return TestHttpServer::reply(200, manifest); });
    // The plain server must see no request at all. The failing one is asked once, but its valid
    // manifest is ignored because it came with a 404.
    const struct {
        const TestHttpServer *server;
        int requests;
        bool found;
    } cases[] = {{&plain, 0, false}, {&failing, 1, false}, {&good, 1, true}};
    for (const auto &c : cases) {
        // The long interval leaves room for only the first check during the test, so the request
        // counts below are exact.
        UpdateCheckThread thread(QString::fromStdString(c.server->base()) + "/Update.xml", "Ovm", 1, 1, 3600000);
        std::vector<int> found;
        QObject::connect(&thread, &UpdateCheckThread::updateFound, qApp,
                         [&found](UpdateInfo *i) {
                             found.push_back(i->major);
                             // The receiver owns the object that comes with the signal and has to
                             // delete it.
                             delete i;
                         },
                         Qt::QueuedConnection);
        thread.start();
        if (c.requests) { EXPECT_TRUE(waitFor([&] { return static_cast<int>(c.server->requests.size()) >= c.requests; })); }
        // Where nothing should be found, this simply gives a wrong signal 300 ms to arrive. The
        // result is not tested here, as found is compared below.
        waitFor([&] { return !found.empty(); }, c.found ? 5000 : 300);
        // Queued rather than called directly, so that the stop is handled as an event and not in
        // the middle of this call.
        QMetaObject::invokeMethod(&thread, "stopThread", Qt::QueuedConnection);
        ASSERT_TRUE(waitFor([&] { return thread.isFinished(); }));
        // Delivers a signal still queued when the thread ended, so that a late find is counted
        // too.
        QCoreApplication::processEvents();
        EXPECT_EQ(static_cast<size_t>(c.requests), c.server->requests.size());
        EXPECT_EQ(c.found ? std::vector<int>{9} : std::vector<int>{}, found);
    }
    EXPECT_NE(std::string::npos, log().find("not an https address"));
}
