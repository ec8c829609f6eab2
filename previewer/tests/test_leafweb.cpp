// The leafweb HTML reader: its command client against peers of the test, the reader process
// with a stand-in script and with our leafweb.exe, the HTML-reader manager, and the program
// itself.
#include "BookViewManager_Touch.h"
#include "DeviceProfile.h"
#include "FileSystemHelper.h"
#include "HTMLRenderer.h"
#include "HTTPClient.h"
#include "LeafwebProcess.h"
#include "TarqDocView.h"

#include "PeerTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QNetworkProxy>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>

#include "TestTempDir.h"

using namespace previewer_test;
using folimor_test::TempDir;

namespace {

// The debug lines written while it lives.
class MessageLog {
public:
    // Qt's message handler is process-wide and a plain function, so handle finds the object
    // through the static current. The destructor puts the earlier handler back. While a log lives,
    // messages go into it and not to that handler. Keep one log alive at a time, since the end of
    // any log clears current.
    MessageLog() { previous = qInstallMessageHandler(&MessageLog::handle); current = this; }
    ~MessageLog()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    // Searches each message by itself. A message with line breaks inside is one entry, so a search
    // text may hold a line feed, as "a\nb" does in the builder's test.
    bool contains(const QString &aText) const
    {
        for (const QString &line : lines)
            if (line.contains(aText)) return true;
        return false;
    }
    QStringList lines;

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &aText)
    {
        if (current) current->lines << aText;
    }
    static MessageLog *current;
    QtMessageHandler previous = nullptr;
};
MessageLog *MessageLog::current = nullptr;

// The element and image fields are pairs of offset and length into the body: "0 10" and "10 54"
// mean bytes 0 to 9 and 10 to 63. All numbers are passed as text and none is worked out from the
// body, so a case can send a reply whose parts don't fit.
std::string readerReply(const std::string &aStatus, const std::string &aElement, const std::string &aImage,
                        const std::string &aLength, const std::string &aBody)
{
    return "HTTP/1.0 200 OK\r\nLeafWeb_Status: " + aStatus + "\r\nLeafWeb_Element: " + aElement +
           "\r\nLeafWeb_Image: " + aImage + "\r\nContent-Length: " + aLength + "\r\n\r\n" + aBody;
}

// A picture of page aIndex: white with aIndex black squares at the top left.
std::string pagePicture(int aIndex, int aWidth = 64, int aHeight = 48)
{
    QImage image(aWidth, aHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Square i starts at x = 4 + 8 * i and is 6 wide, which leaves a gap of 2. The default width
    // of 64 holds seven whole squares, the last from 52 to 57, and 7 is the highest page drawn
    // here.
    for (int i = 0; i < aIndex; ++i) painter.fillRect(4 + 8 * i, 4, 6, 6, Qt::black);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

// A well-formed reply whose numbers come from its parts. For page 1 the element {"page":1} has 10
// bytes, so its field is "0 10" and the picture starts at offset 10.
std::string pageReply(int aIndex)
{
    const std::string element = "{\"page\":" + std::to_string(aIndex) + "}";
    const std::string image = pagePicture(aIndex);
    return readerReply("OK", "0 " + std::to_string(element.size()),
                       std::to_string(element.size()) + " " + std::to_string(image.size()),
                       std::to_string(element.size() + image.size()), element + image);
}

// The request target of a request head ("GET <target> HTTP/1.1").
std::string target(const std::string &aHead)
{
    // Takes the text between the first two spaces. A head without any space comes back whole.
    const std::size_t start = aHead.find(' ') + 1;
    return aHead.substr(start, aHead.find(' ', start) - start);
}

// Keeps the peer's order, because the tests compare which request came before which as well as how
// many there were.
std::vector<std::string> targets(RawPeer &aPeer)
{
    std::vector<std::string> out;
    for (const std::string &head : aPeer.requests()) out.push_back(target(head));
    return out;
}

// A reader of the test: counts pages like the real one (open and go_to_srl: 1, goto_position n:
// n + 1) and answers each command with its page picture.
class FakeReader {
public:
    // page and delayMs are declared before peer, so both exist before the handler can first run
    // and are still there when peer is destroyed. The paths are matched by their beginnings, so
    // parameters after a command make no difference. A path that matches none, such as the probe
    // "/" or set_parameters, leaves the page alone.
    FakeReader()
        : peer([this](const std::string &aHead) {
              const std::string path = target(aHead);
              if (path.rfind("/command/open_uri", 0) == 0 || path.rfind("/command/go_to_srl", 0) == 0) page = 1;
              else if (path.rfind("/command/next_page", 0) == 0) ++page;
              else if (path.rfind("/command/previous_page", 0) == 0) page = std::max(1, page - 1);
              else if (path.rfind("/command/goto_position?position=", 0) == 0)
                  page = std::atoi(path.c_str() + std::strlen("/command/goto_position?position=")) + 1;
              // The probe "/" is answered without the delay, so a test can hold up a command while
              // the check for a living reader stays quick.
              if (delayMs > 0 && path != "/") std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
              return pageReply(page);
          })
    {
    }
    std::atomic<int> page{0};
    std::atomic<int> delayMs{0};
    RawPeer peer;
};

// A port nothing listens on.
int closedPort()
{
    // The peer takes a port and gives it up when the function returns, so a request to the
    // returned number finds no listener.
    RawPeer gone("");
    return gone.portValue();
}

// Resets the command client's process-wide state around each case.
class HtmlReaderClient : public ::testing::Test {
protected:
    // Reset on both sides: a case must not see what an earlier one left, nor leave a port or
    // commands to tests outside this fixture.
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        // These two calls together drop the held picture and empty the queue. The clearing comes
        // second so that the close command doesn't stay behind.
        // TheLastReplysPartsGiveThePictureOrNothing relies on the pair between its cases.
        HTMLRenderer::queueClose();
        HTMLRenderer::clearPending();
        HTMLRenderer::setPort(-1);
        HTMLRendererFixedLayout::setPort(-1);
    }
    static std::string urlOf(const ReaderCommand &aCommand)
    {
        return HTMLRenderer::commandUrl(aCommand.word, aCommand.parameters).toEncoded().toStdString();
    }
    static std::vector<std::string> pendingUrls()
    {
        std::vector<std::string> out;
        for (const ReaderCommand &command : HTMLRenderer::pendingCommands()) out.push_back(urlOf(command));
        return out;
    }
};

TEST_F(HtmlReaderClient, QueueMakesOneRequestPerCommandWithItsSortedParameters)
{
    // Only the addresses are built and compared. Nothing is sent, so no one needs to listen on
    // this port.
    HTMLRenderer::setPort(8123);
    const std::string base = "http://127.0.0.1:8123/command/";
    struct Case {
        const char *name;
        std::function<void()> queue;
        std::vector<std::string> urls;
    };
    ReaderOpenParameters open;
    open.uri = "file:///b/x.tarq";
    open.width = 1072;
    open.height = 1452;
    open.leftMargin = 70;
    open.rightMargin = 70;
    open.fontSize = 7.5f;
    // The names are in alphabetical order, not in the order in which the members were set.
    // line_spacing=2 and the position come from the defaults of ReaderOpenParameters. Colons and
    // slashes inside the book's address are escaped, as they are part of a value.
    const std::string openQuery = "font_size=7.5&height=1452&left_margin=70&line_spacing=2&position=go_to_srl&"
                                  "right_margin=70&uri=file%3A%2F%2F%2Fb%2Fx.tarq&width=1072";
    // The rule behind the table: parameters gather until a command is queued and then travel with
    // it, a later value replacing an earlier one of the same name. Parameters with no command
    // after them go out as a set_parameters request of their own.
    const std::vector<Case> cases{
        {"parameters alone", [] { HTMLRenderer::queuePageGeometry(10, 20, 1, 2); },
         {base + "set_parameters?height=20&left_margin=1&right_margin=2&width=10"}},
        {"parameters after the last command",
         [] {
             HTMLRenderer::queueNextPage();
             HTMLRenderer::queueScrollHorizontally(1);
         },
         {base + "next_page", base + "set_parameters?scroll_horizontally=1"}},
        {"the later value wins",
         [] {
             HTMLRenderer::queueScrollHorizontally(1);
             HTMLRenderer::queueScrollHorizontally(0);
             HTMLRenderer::queuePreviousPage();
         },
         {base + "previous_page?scroll_horizontally=0"}},
        {"geometry, scroll and next page",
         [] {
             HTMLRenderer::queuePageGeometry(1072, 1452, 70, 70);
             HTMLRenderer::queueScrollHorizontally(0);
             HTMLRenderer::queueNextPage();
         },
         {base + "next_page?height=1452&left_margin=70&right_margin=70&scroll_horizontally=0&width=1072"}},
        {"null font family left out", [open] { HTMLRenderer::queueOpen(open); }, {base + "open_uri?" + openQuery}},
        {"empty font family sent empty",
         [open]() mutable {
             // QString("") is empty but not null, and the two differ here: a null family is left
             // out, an empty one is sent as "font_family=". The lambda holds its own copy of open,
             // so the case before it is not affected.
             open.fontFamily = QString("");
             open.fontSize = 12;
             HTMLRenderer::queueOpen(open);
         },
         {base + "open_uri?font_family=&font_size=12&height=1452&left_margin=70&line_spacing=2&position=go_to_srl&"
                 "right_margin=70&uri=file%3A%2F%2F%2Fb%2Fx.tarq&width=1072"}},
        {"goto position and start",
         [] {
             HTMLRenderer::queueGotoPosition(5);
             HTMLRenderer::queueGotoStart();
         },
         {base + "goto_position?position=5", base + "go_to_srl"}},
    };
    for (const Case &c : cases) {
        // Commands stay queued until they are sent or cleared, so without this each case would
        // also see the ones before it.
        HTMLRenderer::clearPending();
        c.queue();
        EXPECT_EQ(c.urls, pendingUrls()) << c.name;
    }
    // Without a reader the placeholder port gives way to -1, which no request goes to.
    HTMLRenderer::setPort(-1);
    EXPECT_FALSE(HTMLRenderer::commandUrl("next_page", {}).isValid() && HTMLRenderer::commandUrl("next_page", {}).port() > 0);
}

TEST_F(HtmlReaderClient, FirstCommandIsNotOpenLooksAtCommandsOnly)
{
    EXPECT_FALSE(HTMLRenderer::firstCommandIsNotOpen());
    HTMLRenderer::queueScrollHorizontally(0);
    EXPECT_FALSE(HTMLRenderer::firstCommandIsNotOpen());
    HTMLRenderer::queueNextPage();
    EXPECT_TRUE(HTMLRenderer::firstCommandIsNotOpen());
    // A page turn was queued before this open and another follows it, yet the answer goes back to
    // false: once an open is queued, the earlier turn no longer counts as the first command.
    HTMLRenderer::queueOpen(ReaderOpenParameters());
    HTMLRenderer::queueNextPage();
    EXPECT_FALSE(HTMLRenderer::firstCommandIsNotOpen());
}

TEST_F(HtmlReaderClient, TheLastReplysPartsGiveThePictureOrNothing)
{
    // 10 bytes of element and 54 of picture, 64 in all. The picture part is plain letters, because
    // the client stores the bytes without asking whether they form an image.
    const std::string body = "0123456789" + std::string(54, 'p');
    struct Case {
        const char *name;
        std::string reply;
        bool stored;
    };
    // A picture is taken only if the element starts at 0, the picture starts where the element
    // ends, and both together fill the body. An offset of 11 with 54 bytes would end at 65, one
    // past the 64. The huge case uses the largest signed 64-bit number in both lengths, so adding
    // them up would overflow; that must lead to a refusal too.
    const std::vector<Case> cases{
        {"parts add up", readerReply("OK", "0 10", "10 54", "64", body), true},
        {"image offset off", readerReply("OK", "0 10", "11 54", "64", body), false},
        {"element not at 0", readerReply("OK", "1 10", "10 54", "64", body), false},
        {"lengths exceed the body", readerReply("OK", "0 10", "10 60", "70", body), false},
        {"negative length", readerReply("OK", "0 10", "10 -5", "5", body), false},
        {"one number only", readerReply("OK", "0", "10 54", "64", body), false},
        {"huge numbers", readerReply("OK", "0 9223372036854775807", "9223372036854775807 9223372036854775807", "64", body),
         false},
        {"status not OK", readerReply("ERROR", "0 10", "10 54", "64", body), false},
    };
    TempDir dir("leafweb-client");
    for (const Case &c : cases) {
        // Drops the picture of the case before. Otherwise the first case's picture would still be
        // held and the refused replies would look stored.
        HTMLRenderer::queueClose();
        HTMLRenderer::clearPending();
        RawPeer peer(c.reply);
        HTMLRenderer::setPort(peer.portValue());
        HTMLRenderer::queueNextPage();
        MessageLog log;
        const QString image = QString::fromStdString(dir.file(std::string(c.name) + ".bmp"));
        // The result is true and the queue is emptied for refused replies too, so neither tells
        // whether a picture came. Only pageImage does.
        EXPECT_TRUE(HTMLRenderer::sendPending(image, true)) << c.name;
        EXPECT_TRUE(HTMLRenderer::hasNoPending()) << c.name;
        EXPECT_EQ(c.stored, HTMLRenderer::pageImage().has_value()) << c.name;
        if (c.stored) {
            EXPECT_EQ(body.substr(10), HTMLRenderer::pageImage()->toStdString()) << c.name;
        }
        // No earlier picture is held here, so a refused reply leaves nothing to write and the file
        // doesn't appear.
        EXPECT_EQ(c.stored, QFileInfo::exists(image)) << c.name;
        // The log line belongs to a bad status alone. Parts that don't fit are dropped without it.
        EXPECT_EQ(c.reply.find("ERROR") != std::string::npos, log.contains("Failed remote command")) << c.name;
    }
}

TEST_F(HtmlReaderClient, AFailedSendKeepsAndWritesTheOldPictureAnEmptyQueueWritesNothing)
{
    TempDir dir("leafweb-client");
    const QString first = QString::fromStdString(dir.file("first.bmp"));
    const QString second = QString::fromStdString(dir.file("second.bmp"));
    {
        RawPeer peer(pageReply(3));
        HTMLRenderer::setPort(peer.portValue());
        HTMLRenderer::queueNextPage();
        HTMLRenderer::sendPending(first, true);
    }
    ASSERT_TRUE(HTMLRenderer::pageImage());
    // A copy, so that the later comparisons don't depend on what the client holds by then.
    const QByteArray picture = *HTMLRenderer::pageImage();
    EXPECT_EQ(pagePicture(3), picture.toStdString());
    // Nothing queued: nothing sent, no file even with a picture held.
    HTMLRenderer::sendPending(second, true);
    EXPECT_FALSE(QFileInfo::exists(second));
    // An earlier command's reply is not examined; the last one fails.
    {
        // next_page gets a good picture of page 5 and previous_page, sent after it, an error. If
        // replies before the last were used, the held picture would change to page 5.
        RawPeer peer([](const std::string &aHead) {
            return target(aHead).find("previous_page") != std::string::npos ? readerReply("ERROR", "0 0", "0 0", "0", "")
                                                                               : pageReply(5);
        });
        HTMLRenderer::setPort(peer.portValue());
        HTMLRenderer::queueNextPage();
        HTMLRenderer::queuePreviousPage();
        MessageLog log;
        HTMLRenderer::sendPending(second, true);
        EXPECT_TRUE(log.contains("Failed remote command"));
        EXPECT_EQ(2u, peer.requests().size());
    }
    EXPECT_EQ(picture, *HTMLRenderer::pageImage());
    // After a failed send the new file gets the old picture, whereas the empty queue above wrote
    // no file at all. What decides is whether there was something to send, not whether it worked.
    EXPECT_EQ(picture.toStdString(), TempDir::read(second.toStdString()));
    // Without a reader every request fails: the picture stays, the queue is emptied.
    HTMLRenderer::setPort(closedPort());
    HTMLRenderer::queueNextPage();
    HTMLRenderer::sendPending(QString(), true);
    EXPECT_TRUE(HTMLRenderer::hasNoPending());
    EXPECT_EQ(picture, *HTMLRenderer::pageImage());
    // A reply without the complete response asked for stores nothing.
    {
        RawPeer peer(pageReply(7));
        HTMLRenderer::setPort(peer.portValue());
        HTMLRenderer::queueNextPage();
        HTMLRenderer::sendPending(QString(), false);
    }
    EXPECT_EQ(picture, *HTMLRenderer::pageImage());
}

TEST_F(HtmlReaderClient, TheFixedLayoutTwinSendsNothingAndHasNoPicture)
{
    RawPeer peer([](const std::string &) { return pageReply(1); });
    // Only the twin's port is set; the port of HTMLRenderer is still -1 from the reset. That is
    // why the last check can find one closed and the other open.
    HTMLRendererFixedLayout::setPort(peer.portValue());
    EXPECT_TRUE(HTMLRendererFixedLayout::hasNoPending());
    // The folder in this path doesn't exist, and the call still reports success, as there is
    // nothing to send or write.
    EXPECT_TRUE(HTMLRendererFixedLayout::sendPending(QStringLiteral("/nonexistent/a.bmp")));
    EXPECT_FALSE(HTMLRendererFixedLayout::pageImage());
    EXPECT_TRUE(peer.requests().empty());
    // Its probe is its own port's.
    EXPECT_FALSE(HTMLRendererFixedLayout::isPortClosed());
    EXPECT_EQ((std::vector<std::string>{"/"}), targets(peer));
    EXPECT_TRUE(HTMLRenderer::isPortClosed());
}

TEST_F(HtmlReaderClient, RequestsGoStraightToOurOwnLoopbackListener)
{
    FakeReader reader;
    // A proxy set for the application is passed by.
    RawPeer proxy("HTTP/1.0 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    // This proxy applies to the whole process. A client that followed it would connect to the
    // proxy peer, which answers 502, and the reader would see nothing.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.portValue()));
    HTMLRenderer::setPort(reader.peer.portValue());
    EXPECT_FALSE(HTMLRenderer::isPortClosed());
    HTMLRenderer::queueNextPage();
    HTMLRenderer::sendPending(QString(), true);
    // Put back before the checks, so that later tests in this process don't inherit the proxy.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    EXPECT_FALSE(proxy.connected());
    EXPECT_EQ((std::vector<std::string>{"/", "/command/next_page"}), targets(reader.peer));
    EXPECT_TRUE(HTMLRenderer::pageImage());
    // Nothing listening, or no port: closed, and no request is made.
    HTMLRenderer::setPort(closedPort());
    EXPECT_TRUE(HTMLRenderer::isPortClosed());
    HTMLRenderer::setPort(-1);
    EXPECT_TRUE(HTMLRenderer::isPortClosed());
    // readerGet refuses another host and another scheme. The second address names the living
    // reader's port, and the count of 2 below, the probe and the page turn, shows that no request
    // reached it.
    EXPECT_FALSE(readerGet(QUrl("http://example.invalid:80/command/next_page")).ok);
    EXPECT_FALSE(readerGet(QUrl(QString("https://127.0.0.1:%1/").arg(reader.peer.portValue()))).ok);
    EXPECT_EQ(2u, reader.peer.requests().size());
}

TEST_F(HtmlReaderClient, AReplyOverTheBodyLimitOrTheTimeLimitFails)
{
    // One byte over the limit. The size is only announced and 4096 bytes are sent, so the test
    // needs no body of that length.
    const std::string huge = std::to_string(Ovw::HTTPClient::kMaxBodyBytes + 1);
    RawPeer peer(readerReply("OK", "0 0", "0 " + huge, huge, std::string(4096, 'x')));
    HTMLRenderer::setPort(peer.portValue());
    HTMLRenderer::queueNextPage();
    HTMLRenderer::sendPending(QString(), true);
    EXPECT_FALSE(HTMLRenderer::pageImage());

    // The limit holds for the whole process and is set back to 30000 right after the send, before
    // any check.
    Ovw::HTTPClient::setExchangeTimeout(300);
    RawPeer silent("", 0, true);
    HTMLRenderer::setPort(silent.portValue());
    HTMLRenderer::queueNextPage();
    QElapsedTimer clock;
    clock.start();
    HTMLRenderer::sendPending(QString(), true);
    Ovw::HTTPClient::setExchangeTimeout(30000);
    // Well above the 300 ms just set and well below the usual 30000, so a pass means that the
    // short limit ended the wait.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(HTMLRenderer::pageImage());
}

TEST_F(HtmlReaderClient, ASendStartedDuringASendKeepsItsEntriesForTheNext)
{
    FakeReader reader;
    // Long enough for the timer at 50 ms to fire while the first send still waits for its reply.
    reader.delayMs = 300;
    HTMLRenderer::setPort(reader.peer.portValue());
    HTMLRenderer::queueNextPage();
    bool innerDone = false;
    // The client runs the event loop while it waits, so this code runs inside the outer
    // sendPending. The inner call finds a send under way and returns without sending, and its page
    // turn must stay queued.
    QTimer::singleShot(50, [&] {
        HTMLRenderer::queuePreviousPage();
        HTMLRenderer::sendPending(QString(), true);
        innerDone = true;
    });
    HTMLRenderer::sendPending(QString(), true);
    EXPECT_TRUE(innerDone);
    // The peer has seen the first command only. previous_page neither overtook it nor got lost,
    // and the next send below delivers it once.
    EXPECT_EQ((std::vector<std::string>{"/command/next_page"}), targets(reader.peer));
    ASSERT_EQ(1, HTMLRenderer::pendingEntries().size());
    EXPECT_EQ("previous_page", HTMLRenderer::pendingEntries().first().name);
    reader.delayMs = 0;
    HTMLRenderer::sendPending(QString(), true);
    EXPECT_EQ((std::vector<std::string>{"/command/next_page", "/command/previous_page"}), targets(reader.peer));
    EXPECT_TRUE(HTMLRenderer::hasNoPending());
}

class FixedPortHtmlReader : public HtmlReaderClient {};

TEST_F(FixedPortHtmlReader, NextPageIsAGetOfItsCommandPathOnTheReadersPort)
{
    PREVIEWER_NEED_FREE_PORT(8123);
    RawPeer peer(pageReply(2), 8123);
    ASSERT_TRUE(peer.listening());
    HTMLRenderer::setPort(8123);
    HTMLRenderer::queueNextPage();
    HTMLRenderer::sendPending(QString(), true);
    const std::string head = peer.request();
    // Stops short of the minor version, so either HTTP/1.0 or HTTP/1.1 passes.
    EXPECT_EQ(0u, head.find("GET /command/next_page HTTP/1.")) << head;
    EXPECT_NE(std::string::npos, head.find("Host: 127.0.0.1:8123")) << head;
    EXPECT_EQ(pagePicture(2), HTMLRenderer::pageImage()->toStdString());
}

// A stand-in reader program in a private folder: records its arguments and working folder,
// counts its starts, writes aPort (as given) into its port file and stays until it is ended.
class ReaderScript {
public:
    // The script writes to relative paths, so its files land in dir only if it is started there.
    // The port is written to port.new and then renamed, so whoever waits for the file never sees
    // it half written. exec puts sleep in the place of the shell under the same pid, so ending
    // that pid leaves no child behind. The 30 seconds bound how long a forgotten one stays.
    explicit ReaderScript(const std::string &aPort)
    {
        TempDir::write(dir.file("leafweb.exe"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > args\npwd -P > cwd\n"
                                                "echo x >> starts\nprintf '%s\\n' '" +
                                                    aPort + "' > port.new && mv port.new port\nexec sleep 30\n");
        chmod(dir.file("leafweb.exe").c_str(), 0700);
        setLeafwebFolder(QString::fromStdString(dir.path()));
    }
    // The process is stopped and the folder setting cleared here, before the members go and dir
    // with them.
    ~ReaderScript()
    {
        stopLeafweb();
        setLeafwebFolder(QString());
    }
    // Each start appends one line holding a single x, so counting that letter counts the starts.
    int starts() const
    {
        const std::string text = TempDir::read(dir.file("starts"));
        return int(std::count(text.begin(), text.end(), 'x'));
    }
    TempDir dir{"leafweb-script"};
};

class LeafwebProcessTest : public HtmlReaderClient {
protected:
    // Shortens the wait for the port file so that a broken start fails quickly. These settings are
    // process-wide, and TearDown sets them again after stopping the reader and before the base
    // class resets the clients.
    void SetUp() override
    {
        HtmlReaderClient::SetUp();
        setLeafwebPortWait(5000);
        setLeafwebLifetime(30000);
    }
    void TearDown() override
    {
        stopLeafweb();
        setLeafwebPortWait(50000);
        setLeafwebLifetime(30000);
        HtmlReaderClient::TearDown();
    }
};

TEST_F(LeafwebProcessTest, TheReaderGetsOurPidInItsFolderAndItsPortReachesBothClients)
{
    ReaderScript script("8123");
    // A leftover with another number: a start that read the file too early would report 999.
    TempDir::write(script.dir.file("port"), "999\n");
    startLeafweb();
    // The stale file went first: the port is the new reader's.
    EXPECT_EQ(8123, leafwebPort());
    EXPECT_EQ(8123, HTMLRenderer::port());
    EXPECT_EQ(8123, HTMLRendererFixedLayout::port());
    EXPECT_EQ(std::to_string(QCoreApplication::applicationPid()) + "\n", TempDir::read(script.dir.file("args")));
    // The script uses pwd -P, which resolves symbolic links, so the expected path has to be the
    // canonical one.
    EXPECT_EQ(QFileInfo(QString::fromStdString(script.dir.path())).canonicalFilePath().toStdString() + "\n",
              TempDir::read(script.dir.file("cwd")));
    const qint64 pid = leafwebProcessId();
    EXPECT_GT(pid, 0);
    // A second start only reads the file again.
    TempDir::write(script.dir.file("port"), "8124\n");
    startLeafweb();
    EXPECT_EQ(8124, HTMLRenderer::port());
    EXPECT_EQ(1, script.starts());
    // Stopping ends the process and forgets the port; the clients keep theirs.
    stopLeafweb();
    EXPECT_FALSE(leafwebStarted());
    EXPECT_EQ(-1, leafwebPort());
    EXPECT_EQ(8124, HTMLRenderer::port());
    EXPECT_NE(0, ::kill(pid_t(pid), 0));
    // Without a reader, a stop changes no port.
    TempDir::write(script.dir.file("port"), "8125\n");
    // readLeafwebPort alone updates the process's port but not the clients', which is why both
    // still have 8124 at the end.
    EXPECT_EQ(8125, readLeafwebPort());
    stopLeafweb();
    EXPECT_EQ(-1, leafwebPort());
    EXPECT_EQ(8124, HTMLRenderer::port());
    EXPECT_EQ(8124, HTMLRendererFixedLayout::port());
}

TEST(LeafwebProgram, APeerIsOursOnlyForItsOwnConnection)
{
    RawPeer listener("");
    // A plain socket, so that the test knows the port numbers of both ends.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.portValue());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address));
    socklen_t length = sizeof address;
    // connect let the system choose the local port; this reads it back into address. length is an
    // input as well as an output and must hold the size beforehand.
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    const uint16_t own = ntohs(address.sin_port);
    // A connection is told by both of its ports together. Being off by one at either end must give
    // no match, even though the listener itself belongs to this process.
    EXPECT_TRUE(Ovw::loopbackPeerIsOurs(listener.portValue(), own));
    EXPECT_FALSE(Ovw::loopbackPeerIsOurs(uint16_t(listener.portValue() + 1), own));
    EXPECT_FALSE(Ovw::loopbackPeerIsOurs(listener.portValue(), uint16_t(own + 1)));
    close(fd);
}

TEST_F(LeafwebProcessTest, PortFileLinesOutsideThePortRangeGiveMinusOne)
{
    TempDir dir("leafweb-port");
    setLeafwebFolder(QString::fromStdString(dir.path()));
    // The first line must be digits only, with a value from 1 to 65535; a line end after it isn't
    // needed. "+80" and "80x" would pass a lenient number parser and are refused here. "\n80\n"
    // fails because its first line is empty.
    const std::vector<std::pair<std::string, int>> cases{
        {"8123\n", 8123}, {"1\n", 1},       {"65535", 65535}, {"0\n", -1}, {"65536\n", -1}, {"-5\n", -1},
        {"abc\n", -1},    {"+80\n", -1},    {"80x\n", -1},   {"\n80\n", -1}, {"", -1}};
    for (const auto &c : cases) {
        TempDir::write(dir.file("port"), c.first);
        EXPECT_EQ(c.second, readLeafwebPort()) << c.first;
    }
    // No file: the wait ends at its limit.
    QFile::remove(QString::fromStdString(dir.file("port")));
    // Without this the missing file would cost the 5000 ms set in SetUp.
    setLeafwebPortWait(100);
    EXPECT_EQ(-1, readLeafwebPort());
    setLeafwebFolder(QString());
}

TEST_F(LeafwebProcessTest, AProgramThatCannotStartEndsTheWaitAtOnce)
{
    TempDir dir("leafweb-missing");
    setLeafwebFolder(QString::fromStdString(dir.path()));
    // Set longer than the 10000 ms checked below, so returning in time shows that the failed start
    // ended the wait and not the limit.
    setLeafwebPortWait(20000);
    QElapsedTimer clock;
    clock.start();
    startLeafweb();
    EXPECT_EQ(-1, leafwebPort());
    EXPECT_LT(clock.elapsed(), 10000);
    stopLeafweb();
    setLeafwebFolder(QString());
}

TEST_F(LeafwebProcessTest, TheBuilderMergesErrorOutputAndLogsItsEnd)
{
    TempDir dir("leafweb-builder");
    // More than a pipe holds on the error channel: read through the merged channel.
    TempDir::write(dir.file("noisy"), "#!/bin/sh\nhead -c 200000 /dev/zero | tr '\\0' e >&2\nprintf 'a\\r\\nb\\n'\nexit 1\n");
    chmod(dir.file("noisy").c_str(), 0700);
    MessageLog log;
    OvelloPreviewProcessBuilder builder(QString::fromStdString(dir.file("noisy")), {}, QString());
    // start hands over a process that the caller has to delete.
    std::unique_ptr<QProcess> process(builder.start());
    // QProcess gives an empty working folder when none was set, which means the current one, so
    // both forms are accepted.
    EXPECT_EQ(QDir::currentPath(), process->workingDirectory().isEmpty() ? QDir::currentPath() : process->workingDirectory());
    EXPECT_TRUE(process->waitForFinished(10000));
    // The whole output arrives as one message with its line feed inside and the carriage return
    // removed.
    EXPECT_TRUE(log.contains("a\nb"));
    EXPECT_FALSE(log.contains("\r"));
    // The program ended with 1, so exit code 1 counts as a success, as it does for the generator.
    EXPECT_TRUE(log.contains("Success"));
    // Exit code 2 is a failure; a missing program still gives a process, not running.
    TempDir::write(dir.file("two"), "#!/bin/sh\nexit 2\n");
    chmod(dir.file("two").c_str(), 0700);
    OvelloPreviewProcessBuilder two(QString::fromStdString(dir.file("two")), {}, QString::fromStdString(dir.path()));
    std::unique_ptr<QProcess> second(two.start());
    EXPECT_EQ(QString::fromStdString(dir.path()), second->workingDirectory());
    EXPECT_TRUE(second->waitForFinished(10000));
    EXPECT_TRUE(log.contains("Fail"));
    OvelloPreviewProcessBuilder missing(QString::fromStdString(dir.file("absent")), {}, QString());
    std::unique_ptr<QProcess> none(missing.start());
    EXPECT_EQ(QProcess::NotRunning, none->state());
}

}  // namespace

namespace {

// A manager of its own for each case (the program's is process-wide).
class FreshTouch : public BookViewManager_Touch {};

// The same encoded form as the client fixture's urlOf, compared here with what a manager has
// queued.
std::vector<std::string> commandUrls()
{
    std::vector<std::string> out;
    for (const ReaderCommand &command : HTMLRenderer::pendingCommands())
        out.push_back(HTMLRenderer::commandUrl(command.word, command.parameters).toString(QUrl::FullyEncoded).toStdString());
    return out;
}

// The manager against a reader of the test, started through a stand-in program that names its port.
class TouchManager : public LeafwebProcessTest {
protected:
    void SetUp() override
    {
        LeafwebProcessTest::SetUp();
        fitDevicesToScreen();
        // The script only names the port of reader, which lives in this process. The program that
        // gets started just sleeps, while the requests are answered here. script.starts()
        // therefore counts restarts, whereas reader.page follows the commands.
        script.reset(new ReaderScript(reader.peer.port()));
        TempDir::write(book, "book");
    }
    // The book opened on a device; its open command waits.
    void open(FreshTouch &aManager, int aDevice, bool aLandscape = false)
    {
        // Sets the page size first: before one is known the manager sends nothing, and the open
        // request carries the size and margins.
        aManager.setDevice(aDevice, aLandscape);
        ASSERT_TRUE(aManager.openBook(book));
    }
    void TearDown() override
    {
        // Stops the reader and clears its folder before the base class resets the rest.
        script.reset();
        LeafwebProcessTest::TearDown();
    }
    FakeReader reader;
    std::unique_ptr<ReaderScript> script;
    TempDir books{"leafweb-books"};
    std::string book = books.file("x.tarq");
    const std::string at = "http://127.0.0.1:";
};

TEST_F(TouchManager, GeometryCoverAndPagesQueueAsTheReaderWantsThem)
{
    FreshTouch manager;
    // Nothing before a page size is known.
    manager.nextPage();
    manager.drawPage(true, true);
    EXPECT_TRUE(reader.peer.requests().empty());
    HTMLRenderer::clearPending();
    HTMLRenderer::setPort(reader.peer.portValue());
    const std::string base = at + reader.peer.port() + "/command/";
    manager.setDevice(4, false);
    EXPECT_EQ(TarqDocView::instance(), manager.canvas());
    EXPECT_EQ((std::vector<std::string>{base + "set_parameters?height=1452&left_margin=70&right_margin=70&width=1072"}),
              commandUrls());
    const ScreenRect portrait = findDeviceById(4)->screenRect(false);
    // The page turns sideways only when the view is wider than high: 800 x 600 swaps 1072 x 1452
    // to 1452 x 1072, while the square 500 x 500 stays upright. The margins stay 70 both ways.
    for (const auto &size : {std::make_pair(800, 600), std::make_pair(600, 800), std::make_pair(500, 500)}) {
        HTMLRenderer::clearPending();
        manager.setViewSize(size.first, size.second);
        const bool wide = size.first > size.second;
        EXPECT_EQ(wide, manager.isLandscape());
        EXPECT_EQ((std::vector<std::string>{base + (wide ? "set_parameters?height=1072&left_margin=70&right_margin=70&width=1452"
                                                         : "set_parameters?height=1452&left_margin=70&right_margin=70&width=1072")}),
                  commandUrls())
            << size.first << "x" << size.second;
    }
    manager.setViewSize(portrait.right - portrait.left, portrait.bottom - portrait.top);
    HTMLRenderer::clearPending();
    {
        MessageLog log;
        manager.gotoCover();
        EXPECT_TRUE(log.contains("Goto position 0"));
    }
    EXPECT_EQ((std::vector<std::string>{base + "goto_position?position=0"}), commandUrls());
    HTMLRenderer::clearPending();
    EXPECT_TRUE(manager.nextPage());
    EXPECT_TRUE(manager.nextPage());
    // The picture shown before the hidden draw. It must still be there afterwards, although the
    // client by then holds a new one.
    const QImage before = TarqDocView::instance()->image();
    // Sent with the whole reply asked for, shown nowhere. Without an opened book there is no
    // picture file, so each draw makes its second attempt (a probe, nothing left to send).
    manager.drawPage(false, true);
    EXPECT_EQ((std::vector<std::string>{"/", "/command/next_page", "/command/next_page", "/"}), targets(reader.peer));
    // The fake reader starts at page 0, so two page turns make 2.
    EXPECT_EQ(pagePicture(2), HTMLRenderer::pageImage()->toStdString());
    EXPECT_EQ(before, TarqDocView::instance()->image());
    manager.drawPage(true, true);
    // Four requests from the first draw and two more probes: the queue is empty by now, so neither
    // attempt of this draw sends a command.
    EXPECT_EQ(6u, reader.peer.requests().size());
    delete TarqDocView::instance();
}

TEST_F(TouchManager, OpeningStartsTheReaderAndThePictureGoesToThePrivateFolder)
{
    // The blank and the # test the escaping. An unescaped # would start a fragment and cut the
    // file name off at "My Book".
    book = books.file("My Book#1.tarq");
    TempDir::write(book, "book");
    FreshTouch manager;
    open(manager, 5, true);
    // openBook starts the reader itself, before anything is drawn.
    EXPECT_EQ(1, script->starts());
    EXPECT_EQ(reader.peer.portValue(), HTMLRenderer::port());
    EXPECT_EQ(QUrl::fromLocalFile(QString::fromStdString(book)), QUrl(manager.uri()));
    manager.drawPage(true, true);
    const QString image = manager.imagePath();
    EXPECT_EQ(QString::fromStdString(previewerPrivateFolder()) + "/a.bmp", image);
    EXPECT_EQ(pagePicture(1), TempDir::read(image.toStdString()));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(books.file("a.bmp"))));
    // The upright screen, although the book was opened with the landscape flag set. The picture is
    // fitted into it with its proportions kept.
    const ScreenRect rect = findDeviceById(5)->screenRect(false);
    EXPECT_EQ(QImage(image).scaled(rect.right - rect.left, rect.bottom - rect.top, Qt::KeepAspectRatio,
                                   Qt::SmoothTransformation),
              TarqDocView::instance()->image());
    // setDevice takes the portrait screen: the frame turns the view with setViewSize.
    // A second open finds the reader's port known and starts nothing.
    manager.openBook(book);
    EXPECT_EQ(1, script->starts());
    delete TarqDocView::instance();
}

TEST_F(TouchManager, AReaderGoneWhileCommandsWaitIsRestartedAndTheOpenQueuedAgainOnlyFirst)
{
    FreshTouch manager;
    open(manager, 4);
    ASSERT_EQ(1, script->starts());
    // Taken while the open still waits, because the draw empties the queue. The restarted reader
    // must get exactly this request, with the same parameters. From here on the name hides the
    // fixture's helper open.
    const std::string open =
        "/command/open_uri?" +
        HTMLRenderer::commandUrl("open_uri", HTMLRenderer::pendingCommands()[0].parameters).query(QUrl::FullyEncoded).toStdString();
    // Gone with the open waiting: a new reader, the open and a return to the saved position.
    HTMLRenderer::setPort(closedPort());
    manager.drawPage(true, true);
    EXPECT_EQ(2, script->starts());
    // There is no probe in the list, because it went to the dead port. The new start gave the
    // client the living port again before the open was sent.
    EXPECT_EQ((std::vector<std::string>{open, "/command/goto_position?position=0"}), targets(reader.peer));
    // Gone with a page turn waiting: the turn goes as it is.
    HTMLRenderer::setPort(closedPort());
    manager.nextPage();
    manager.drawPage(true, true);
    EXPECT_EQ(3, script->starts());
    EXPECT_EQ((std::vector<std::string>{open, "/command/goto_position?position=0", "/command/next_page"}),
              targets(reader.peer));
    // open gives page 1, position 0 gives 0 + 1 = 1, and the turn makes 2.
    EXPECT_EQ(2, reader.page.load());
    delete TarqDocView::instance();
}

TEST_F(TouchManager, ADrawDuringASendNeitherRepeatsNorLosesACommand)
{
    FreshTouch manager;
    open(manager, 4);
    manager.drawPage(true, true);
    // Requests up to here belong to the opening and are cut off below, so the lists show only what
    // the overlapping draws caused.
    const std::size_t opened = reader.peer.requests().size();
    manager.gotoBeginning();
    reader.delayMs = 300;
    // Fires about 50 ms into a reply that takes 300, so this draw runs inside the event loop of
    // the outer one.
    QTimer::singleShot(50, [&manager] {
        manager.nextPage();
        manager.drawPage(true, true);
    });
    manager.drawPage(true, true);
    reader.delayMs = 0;
    std::vector<std::string> sent = targets(reader.peer);
    sent.erase(sent.begin(), sent.begin() + long(opened));
    // The inner draw probed and found the send busy; its page turn waits.
    EXPECT_EQ((std::vector<std::string>{"/", "/command/go_to_srl", "/"}), sent);
    ASSERT_FALSE(HTMLRenderer::hasNoPending());
    manager.drawPage(true, true);
    sent = targets(reader.peer);
    sent.erase(sent.begin(), sent.begin() + long(opened));
    // The next draw adds its own probe and then the waiting turn. go_to_srl appears once, so the
    // command under way was not repeated, and the final page of 2 shows that the turn came after
    // it.
    EXPECT_EQ((std::vector<std::string>{"/", "/command/go_to_srl", "/", "/", "/command/next_page"}), sent);
    EXPECT_EQ(2, reader.page.load());
    EXPECT_TRUE(HTMLRenderer::hasNoPending());
    delete TarqDocView::instance();
}

}  // namespace

#include "BookViewManager_Ovello.h"

namespace {

// One raw exchange with a peer on 127.0.0.1: everything it answers until it closes.
std::string rawExchange(uint16_t aPort, const std::string &aRequest)
{
    // Uses a bare socket in place of the HTTP client, so that a test can also send requests that
    // client would not make, such as a POST or an oversized head.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Limits each wait for data to 5 seconds. A peer that stays silent ends the loop with what has
    // arrived so far.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(aPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    // A refused connection is not reported as such; the answer is just empty.
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        ::send(fd, aRequest.data(), aRequest.size(), MSG_NOSIGNAL);
        char buffer[65536];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, std::size_t(n));
    }
    close(fd);
    return answer;
}

std::string leafwebProgram()
{
    return StandinProcess::app("lib/touchLibs/leafweb.exe").toStdString();
}

// Our leafweb.exe in a private working folder, for a parent process.
class ReaderProgram {
public:
    // Starts the real program and polls up to 10 seconds for its port file. If the file never
    // appears, port ends up as 0, so a test has to check for that before it sends anything.
    explicit ReaderProgram(qint64 aParent = QCoreApplication::applicationPid())
    {
        process.setWorkingDirectory(QString::fromStdString(dir.path()));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QString::fromStdString(leafwebProgram()), {QString::number(aParent)});
        process.waitForStarted(5000);
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(QString::fromStdString(dir.file("port"))) && clock.elapsed() < 10000)
            QThread::msleep(10);
        port = uint16_t(std::atoi(TempDir::read(dir.file("port")).c_str()));
    }
    // Ended and waited for here, so that the program no longer runs in dir when the folder is
    // removed.
    ~ReaderProgram()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    // The answer's fields and body for a GET of aTarget.
    std::string get(const std::string &aTarget, Ovw::HTTPHeader *aFields = nullptr)
    {
        // The blank line divides the answer. The fields are taken from after the status line, and
        // the body is whatever follows the blank line.
        const std::string answer = rawExchange(port, "GET " + aTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const std::size_t end = answer.find("\r\n\r\n");
        if (aFields) *aFields = Ovw::HTTPHeader(answer.substr(answer.find("\r\n") + 2, end));
        return end == std::string::npos ? std::string() : answer.substr(end + 4);
    }
    std::string status(const std::string &aTarget)
    {
        Ovw::HTTPHeader fields;
        get(aTarget, &fields);
        return fields.get("LeafWeb_Status");
    }
    // The page picture of a command's answer.
    QImage page(const std::string &aTarget)
    {
        Ovw::HTTPHeader fields;
        const std::string body = get(aTarget, &fields);
        const std::string image = fields.get("LeafWeb_Image");
        // strtoul stops at the blank, so a field such as "10 54" gives the offset 10.
        const std::size_t offset = std::strtoul(image.c_str(), nullptr, 10);
        // A failed status or an offset beyond the body gives a null picture, which
        // expectCannotShow reports as a failure.
        return fields.get("LeafWeb_Status") == "OK" && offset < body.size() ? decodePeerBmp(body.substr(offset)) : QImage();
    }
    TempDir dir{"leafweb-program"};
    QProcess process;
    uint16_t port = 0;
};

// The rows of a picture that hold dark pixels.
struct Ink {
    int firstRow = -1;
    int lastRow = -1;
};

// Rows are visited from the top, so the first dark pixel fixes firstRow and each later one moves
// lastRow down. A blank page keeps -1 in both.
Ink inkOf(const QImage &aPage)
{
    Ink ink;
    for (int y = 0; y < aPage.height(); ++y)
        for (int x = 0; x < aPage.width(); ++x) {
            if (qGray(aPage.pixel(x, y)) >= 128) continue;
            if (ink.firstRow < 0) ink.firstRow = y;
            ink.lastRow = y;
        }
    return ink;
}

// A picture that says it cannot show a book: words in a band from a third of its height down,
// nothing else; none of the squares that once stood for a page number (12 pixels, 18 apart,
// from (10, 10)).
void expectCannotShow(const QImage &aPage, const std::string &aWhat)
{
    ASSERT_FALSE(aPage.isNull()) << aWhat;
    const Ink ink = inkOf(aPage);
    // For a height of 1452 the first dark row must lie from 484 to 491 and the last above 1089;
    // for 200 it is 66 to 73 and above 150. A blank page fails at once with its -1.
    EXPECT_GE(ink.firstRow, aPage.height() / 3) << aWhat;
    EXPECT_LT(ink.firstRow, aPage.height() / 3 + 8) << aWhat;
    EXPECT_LT(ink.lastRow, aPage.height() * 3 / 4) << aWhat;
    // Looks at one point inside each of ten such squares: the first would cover x from 10 to 21,
    // and 15 lies within it.
    for (int square = 0; square < 10; ++square)
        EXPECT_EQ(qRgb(255, 255, 255), aPage.pixel(15 + 18 * square, 15)) << aWhat << " square " << square;
}

// The rows of a picture from aFrom to aTo, as bytes.
QByteArray rows(const QImage &aPage, int aFrom, int aTo)
{
    // aTo itself is not included. With one byte per pixel, only the width of each line is copied,
    // since Qt may pad its lines and the padding must not enter the comparison.
    const QImage band = aPage.copy(0, aFrom, aPage.width(), aTo - aFrom).convertToFormat(QImage::Format_Grayscale8);
    QByteArray out;
    for (int y = 0; y < band.height(); ++y)
        out.append(reinterpret_cast<const char *>(band.constScanLine(y)), band.width());
    return out;
}

// Also escapes the percent sign, so a book address that is already escaped is escaped once more:
// %20 becomes %2520. The reader undoes one layer and gets the address as it was.
std::string encoded(const std::string &aText)
{
    return QUrl::toPercentEncoding(QString::fromStdString(aText)).toStdString();
}

TEST(LeafwebProgram, ServesOnTheLoopbackOnlyAndAnswersItsCommands)
{
    ReaderProgram reader;
    ASSERT_NE(0, reader.port);
    // Listening on 127.0.0.1 and nowhere else.
    std::vector<std::string> addresses;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        // Skips the line of column titles.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const std::size_t colon = local.find(':');
            // In these tables, state 0A is a listening socket, and the local end is written in
            // hexadecimal as address:port.
            if (state == "0A" && std::strtoul(local.c_str() + colon + 1, nullptr, 16) == reader.port)
                addresses.push_back(local.substr(0, colon));
        }
    }
    EXPECT_EQ((std::vector<std::string>{"0100007F"}), addresses);
    EXPECT_TRUE(Ovw::loopbackListenerIsOurs(reader.port));

    EXPECT_EQ("OK", reader.status("/"));
    const std::string book = reader.dir.file("book one.tarq");
    TempDir::write(book, "book");
    const std::string bookUri = QUrl::fromLocalFile(QString::fromStdString(book)).toString(QUrl::FullyEncoded).toStdString();
    // Refused in turn: a folder, a web address, a file that isn't there, a bare name without a
    // scheme, and a file address that names another host.
    for (const std::string &uri : {"file://" + reader.dir.path(), std::string("http://127.0.0.1/book.tarq"),
                                   "file://" + reader.dir.file("absent.tarq"), std::string("book.tarq"),
                                   "file://elsewhere" + book})
        EXPECT_EQ("ERROR", reader.status("/command/open_uri?uri=" + encoded(uri))) << uri;
    // No open has succeeded so far, so there is no page to turn. The same answer returns after
    // close_uri at the end.
    EXPECT_EQ("ERROR", reader.status("/command/next_page"));
    const QImage first = reader.page("/command/open_uri?height=1452&position=go_to_srl&uri=" + encoded(bookUri) + "&width=1072");
    ASSERT_EQ(QSize(1072, 1452), first.size());
    expectCannotShow(first, "open");
    // No page beyond the one: every turn and jump answers the same picture.
    for (const char *turn : {"/command/next_page", "/command/previous_page", "/command/goto_position?position=4",
                             "/command/go_to_srl"})
        EXPECT_EQ(first, reader.page(turn)) << turn;
    Ovw::HTTPHeader fields;
    const std::string body = reader.get("/command/next_page", &fields);
    // For a field of "0 10", substr(2) leaves the length, 10. The page in the element is still 1
    // after all the turns.
    EXPECT_EQ("{\"page\":1}", body.substr(0, std::strtoul(fields.get("LeafWeb_Element").substr(2).c_str(), nullptr, 10)));
    // New measures alone already bring a freshly drawn page, without a further command.
    const QImage small = reader.page("/command/set_parameters?height=200&width=300");
    EXPECT_EQ(QSize(300, 200), small.size());
    expectCannotShow(small, "300 x 200");
    // A width of zero, a height over the limit, a negative position and an unknown command are all
    // answered with a status, so the connection is served in each case.
    for (const char *bad : {"/command/set_parameters?width=0", "/command/set_parameters?height=9000",
                            "/command/goto_position?position=-1", "/command/jump"})
        EXPECT_EQ("ERROR", reader.status(bad)) << bad;
    EXPECT_EQ("OK", reader.status("/command/close_uri"));
    EXPECT_EQ("ERROR", reader.status("/command/next_page"));

    // Bounded requests without a body.
    const std::string longHead = "GET / HTTP/1.1\r\nX: " + std::string(70 * 1024, 'a') + "\r\n\r\n";
    EXPECT_EQ(0u, rawExchange(reader.port, longHead).find("HTTP/1.0 431"));
    EXPECT_EQ(0u, rawExchange(reader.port, "GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello").find("HTTP/1.0 400"));
    EXPECT_EQ(0u, rawExchange(reader.port, "POST / HTTP/1.1\r\n\r\n").find("HTTP/1.0 405"));
    EXPECT_EQ(0u, rawExchange(reader.port, "GET /other HTTP/1.1\r\n\r\n").find("HTTP/1.0 404"));
    // The reader still answers after the requests it turned down.
    EXPECT_EQ("OK", reader.status("/"));
}

TEST(LeafwebProgram, EndsWithinASecondOfItsParentAndRefusesABadArgument)
{
    QProcess parent;
    parent.start("sleep", {"30"});
    ASSERT_TRUE(parent.waitForStarted(5000));
    // The parent is a separate sleep process, so that it can be ended without ending the test.
    ReaderProgram reader(parent.processId());
    ASSERT_NE(0, reader.port);
    EXPECT_EQ("OK", reader.status("/"));
    parent.kill();
    // Also reaps the killed process. Until that is done its pid would still exist, and a reader
    // that looks for it could take the parent for alive.
    parent.waitForFinished(5000);
    EXPECT_TRUE(reader.process.waitForFinished(1000));

    // No argument, a word, a negative number and one argument too many: each must end the program
    // with code 2.
    for (const QStringList &arguments : {QStringList(), QStringList{"x"}, QStringList{"-4"}, QStringList{"1", "2"}}) {
        QProcess bad;
        bad.setProcessChannelMode(QProcess::MergedChannels);
        bad.start(QString::fromStdString(leafwebProgram()), arguments);
        EXPECT_TRUE(bad.waitForFinished(5000));
        EXPECT_EQ(2, bad.exitCode()) << arguments.join(' ').toStdString();
    }
}

TEST_F(LeafwebProcessTest, TheReaderIsClosedAfterItsTimeAndTheNextDrawWithCommandsStartsItAgain)
{
    TempDir folder("leafweb-real");
    // The link puts the real program into a private folder, so its port file is written there and
    // not into the build.
    ASSERT_EQ(0, symlink(leafwebProgram().c_str(), folder.file("leafweb.exe").c_str()));
    setLeafwebFolder(QString::fromStdString(folder.path()));
    // Long enough for a sanitized reader to start and draw on a loaded machine.
    setLeafwebLifetime(4000);
    const std::string book = folder.file("x.tarq");
    TempDir::write(book, "book");
    FreshTouch manager;
    manager.setDevice(4, false);
    manager.openBook(book);
    const qint64 first = leafwebProcessId();
    ASSERT_GT(first, 0);
    manager.drawPage(true, true);
    ASSERT_TRUE(HTMLRenderer::pageImage());
    // Copied, because the check at the end needs the picture from before the restart.
    const QByteArray pageOne = *HTMLRenderer::pageImage();
    expectCannotShow(QImage::fromData(pageOne), "the first draw");
    // Closed by its worker once its time is up.
    QElapsedTimer clock;
    clock.start();
    while (leafwebProcessId() != 0 && clock.elapsed() < 15000) QThread::msleep(20);
    EXPECT_EQ(0, leafwebProcessId());
    // The process has also been reaped, or its pid would still be found.
    EXPECT_NE(0, ::kill(pid_t(first), 0));
    EXPECT_TRUE(HTMLRenderer::isPortClosed());
    // A draw with nothing waiting starts nothing.
    manager.drawPage(true, true);
    EXPECT_EQ(0, leafwebProcessId());
    // With a command waiting, a new reader; it has no book open, so the old picture stays.
    manager.nextPage();
    {
        MessageLog log;
        manager.drawPage(true, true);
        // next_page reaches a reader that has no book open, which answers with an error status.
        // That is also why the picture compared below is still the first one.
        EXPECT_TRUE(log.contains("Failed remote command"));
    }
    EXPECT_GT(leafwebProcessId(), 0);
    EXPECT_NE(first, leafwebProcessId());
    EXPECT_FALSE(HTMLRenderer::isPortClosed());
    EXPECT_EQ(pageOne, *HTMLRenderer::pageImage());
    delete TarqDocView::instance();
    setLeafwebFolder(QString());
}

TEST_F(LeafwebProcessTest, AFileThatIsNoBookIsAnsweredWithAPictureSayingItCannotBeShownAndItsName)
{
    TempDir folder("leafweb-real");
    ASSERT_EQ(0, symlink(leafwebProgram().c_str(), folder.file("leafweb.exe").c_str()));
    setLeafwebFolder(QString::fromStdString(folder.path()));
    fitDevicesToScreen();
    FreshTouch manager;
    manager.setDevice(4, false);
    std::vector<QImage> pictures;
    // Two different names over the same content, so any difference between the two pictures must
    // come from the name.
    for (const char *name : {"not a book.txt", "another-file-name.tarq"}) {
        const std::string book = folder.file(name);
        TempDir::write(book, "not a book at all");
        manager.openBook(book);
        manager.drawPage(true, true);
        ASSERT_TRUE(HTMLRenderer::pageImage()) << name;
        pictures.push_back(QImage::fromData(*HTMLRenderer::pageImage()));
        ASSERT_EQ(QSize(1072, 1452), pictures.back().size()) << name;
        expectCannotShow(pictures.back(), name);
        // A turn stays on that one page.
        manager.nextPage();
        manager.drawPage(true, true);
        EXPECT_EQ(pictures.back(), QImage::fromData(*HTMLRenderer::pageImage())) << name;
    }
    // The same words over different file names.
    const int third = 1452 / 3;
    // The third is row 484. Rows 484 to 519 hold the common words and must match; rows 524 to 967
    // hold the name and must differ.
    EXPECT_EQ(rows(pictures[0], third, third + 36), rows(pictures[1], third, third + 36));
    EXPECT_NE(rows(pictures[0], third + 40, 1452 * 2 / 3), rows(pictures[1], third + 40, 1452 * 2 / 3));
    EXPECT_FALSE(TarqDocView::instance()->image().isNull());
    delete TarqDocView::instance();
    setLeafwebFolder(QString());
}

}  // namespace

#include "BookViewManagerRegistry.h"
#include "IPreviewer.h"
#include "PreviewFrame.h"
#include "PreviewerTestSupport.h"

#include <boost/make_shared.hpp>

namespace {

class ClosedCount : public IPreviewerEventHandler {
public:
    void previewerClosed() override { ++count; }
    int count = 0;
};

// The previewer's frame over the program's HTML-reader manager and a reader of the test.
class TouchFrame : public TouchManager {
protected:
    // The frame gets its HTML-reader manager through the registry, and here that is the program's
    // own process-wide one, not a fresh one as in the tests above. The registry takes over the
    // in-process manager. No book is passed to previewBook; each test opens one through the
    // notifier.
    void SetUp() override
    {
        TouchManager::SetUp();
        BookViewManagerRegistry &registry = BookViewManagerRegistry::instance();
        registry.setInProcessManager(std::unique_ptr<BookViewManagerImpl>(new RecordingManager()));
        registry.setHtmlReaderManager(&BookViewManager_Touch::instance());
        createInlinePreviewer(previewer);
        previewer->setEventHandler(closed);
        previewer->previewBook(quorsdk::SharedPtr<quorsdk::IDigitalBook>(), 0);
    }
    void TearDown() override
    {
        PreviewerController &controller = PreviewerController::instance();
        controller.close();
        // Qt deletes objects marked with deleteLater only from an event loop, and none runs here,
        // so the deletions are delivered by hand before the managers and the view go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.eventHandler.reset();
        BookViewManagerRegistry::instance().setInProcessManager(nullptr);
        delete TarqDocView::instance();
        TouchManager::TearDown();
    }
    EventNotifier *notifier() const { return PreviewerController::instance().notifier.get(); }
    boost::shared_ptr<IPreviewer> previewer;
    boost::shared_ptr<ClosedCount> closed = boost::make_shared<ClosedCount>();
};

TEST_F(TouchFrame, ABookOnAnEInkDeviceOpensWithOneRequestAndTurnsWithRight)
{
    // Whether /b exists depends on the machine, so its state is recorded and compared at the end.
    // The fake reader never opens the book, so the file needn't be there.
    const bool folderThere = QFileInfo::exists("/b");
    const bool pictureThere = QFileInfo::exists("/b/a.bmp");
    // The number in this event is not the device id: 3 leads to the page size and screen that
    // findDeviceById(4) gives below.
    emit notifier()->deviceChangeEvent(3);
    emit notifier()->openBookEvent("/b/x.tarq");
    // One probe and one command: the geometry queued by the device change travels inside the open
    // request instead of going out by itself.
    EXPECT_EQ((std::vector<std::string>{"/", "/command/open_uri?font_family=Caecilia%20Regular&font_size=9&height=1452&"
                                             "left_margin=70&line_spacing=2&position=go_to_srl&right_margin=70&"
                                             "uri=file%3A%2F%2F%2Fb%2Fx.tarq&width=1072"}),
              targets(reader.peer));
    PreviewFrame *frame = PreviewerController::instance().frame;
    ASSERT_TRUE(frame);
    EXPECT_EQ(TarqDocView::instance(), frame->canvasWidget());
    const ScreenRect rect = findDeviceById(4)->screenRect(false);
    const QSize area(rect.right - rect.left, rect.bottom - rect.top);
    const QImage one = QImage::fromData(QByteArray::fromStdString(pagePicture(1)));
    EXPECT_EQ(one.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation), TarqDocView::instance()->image());
    // The slot is called by name and directly, so the turn has been sent and drawn when the call
    // returns.
    QMetaObject::invokeMethod(frame, "navigateRight", Qt::DirectConnection);
    EXPECT_EQ(2, reader.page.load());
    const QImage two = QImage::fromData(QByteArray::fromStdString(pagePicture(2)));
    EXPECT_EQ(two.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation), TarqDocView::instance()->image());
    EXPECT_EQ(folderThere, QFileInfo::exists("/b"));
    EXPECT_EQ(pictureThere, QFileInfo::exists("/b/a.bmp"));
}

TEST_F(TouchFrame, ClosingThePreviewerDuringALongReplyReportsOnceWhenTheCallHasEnded)
{
    emit notifier()->deviceChangeEvent(4);
    // Keeps the reply outstanding far longer than the 200 ms after which the timer closes the
    // previewer.
    reader.delayMs = 5000;
    // Turns null when the frame is deleted, so the check below touches no freed object.
    QPointer<PreviewFrame> frame = PreviewerController::instance().frame;
    // Runs while openBookEvent is still waiting further up the stack. Closing and forcing the
    // deferred deletions here is the hard case: code of the frame may still have to return through
    // that call.
    QTimer::singleShot(200, [] {
        PreviewerController::instance().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    book = books.file("y.tbx3");
    TempDir::write(book, "book");
    emit notifier()->openBookEvent(book.c_str());
    // With the call ended, this delivers any deletion that had to wait for it. Only then must the
    // frame be gone and the close reported.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(1, closed->count);
    // Closing once more must not report again, so the count stays at 1.
    PreviewerController::instance().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(1, closed->count);
}

}  // namespace
