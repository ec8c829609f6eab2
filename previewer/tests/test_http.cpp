// The HTTP/1.0 client against raw peers of the test, and the local reader's manager against
// its stand-in (<build>/e2e-app/server/LocalReader on port 9004).
#include "BookViewManager_Ovello.h"
#include "DeviceProfile.h"
#include "HTTPClient.h"
#include "TarqDocView.h"

#include "PeerTestSupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <sstream>

#include "ScopedEnv.h"
#include "TestTempDir.h"

using namespace previewer_test;
using folimor_test::TempDir;

namespace {

// Tests the HTTP client, the local reader's manager and the decoding of page pictures against
// peers the tests control. A raw peer answers with prepared bytes and keeps the request, for
// checks down to the byte; a reader process handles whole operations and logs each call it
// receives. Tests that need port 8091 or 9004 first make sure it is free, because the port is part
// of what they check. Where the client reports failures on standard output, the tests capture it
// around the call and compare the text.
const std::string kOk = "HTTP/1.0 200 OK\r\n";

// Runs one send against a raw peer with the reply; the client's stdout line comes back too.
struct Exchange {
    // The constructor runs the whole exchange, so the members already hold the results when a test
    // reads them.
    Exchange(const std::string &aReply, const Ovw::HTTPHeader &aRequest = Ovw::HTTPHeader(), const std::string &aPath = "/p")
    {
        RawPeer peer(aReply);
        const Ovw::HTTPClient client("127.0.0.1", peer.port(), aPath);
        std::istringstream body;
        // GoogleTest allows one capture at a time, so each must be ended before the next begins.
        testing::internal::CaptureStdout();
        ok = client.send(aRequest, body, response, responseBody);
        said = testing::internal::GetCapturedStdout();
        // Read after send has returned, when the peer has been given the request.
        request = peer.request();
    }
    bool ok = false;
    Ovw::HTTPHeader response;
    std::ostringstream responseBody;
    std::string said;
    std::string request;
};

}  // namespace

TEST(HttpHeaderTest, NamesUpperCaseFirstOfEqualNamesWins)
{
    // The map sorts by bytes, so "API" comes before "Api" and its value "first" is the one kept
    // under the shared upper-case name. An empty value from a map stays as a field.
    const Ovw::HTTPHeader header(std::map<std::string, std::string>{{"Api", "a"}, {"API", "first"}, {"empty", ""}});
    EXPECT_EQ("first", header.get("api"));
    EXPECT_EQ(1u, header.fields().count("EMPTY"));
    EXPECT_EQ("", header.get("missing"));
    // Asking for a missing name answers with an empty text and does not add the name.
    EXPECT_EQ(0u, header.fields().count("MISSING"));
}

TEST(HttpHeaderTest, TextFoldsTrimsDropsEmptyAndKeepsTheLastDuplicate)
{
    // Header text follows other rules than a map: the last of equal names wins, and fields with an
    // empty value are dropped. A line that begins with a blank continues the one before it, and a
    // line without a colon is ignored. Lines may end in a bare line feed.
    const Ovw::HTTPHeader header(std::string("content-length: 12\r\nStatus:  true \r\nX-Fold: one\r\n two\r\n"
                                             "Empty:\r\nDup: a\r\nDUP: b\r\nNoColon\r\nTime: 10:20\n\n"));
    EXPECT_EQ("12", header.get("CONTENT-LENGTH"));
    EXPECT_EQ("true", header.get("status"));
    EXPECT_EQ("one two", header.get("x-fold"));
    EXPECT_EQ(0u, header.fields().count("EMPTY"));
    EXPECT_EQ(0u, header.fields().count("NOCOLON"));
    EXPECT_EQ("b", header.get("dup"));
    // Only the first colon divides name from value, so the one in the time survives.
    EXPECT_EQ("10:20", header.get("time"));
}

TEST(FixedPortHttpTest, CallApiWritesTheRequestByteForByte)
{
    PREVIEWER_NEED_FREE_PORT(8091);
    RawPeer peer(kOk + "Status: true\r\nContent-Length: 0\r\n\r\n", 8091);
    // Checked because the port is fixed and listening on it may have failed.
    ASSERT_TRUE(peer.listening());
    EXPECT_TRUE(Ovw::HTTPClient("127.0.0.1", "8091", "/vesk_request").callApi("ServerStatus", {}));
    // The whole request is compared, so the order of the fields and their letter case matter as
    // well. The fixed port keeps the Host line constant.
    EXPECT_EQ("GET /vesk_request HTTP/1.0\r\nHost: 127.0.0.1:8091\r\nAPI: ServerStatus\r\nAccept: */*\r\n"
              "Content-Length: 0\r\nConnection: close\r\n\r\n",
              peer.request());
}

TEST(HttpClientTest, ElevenArgumentsGoInByteOrderOfTheirNames)
{
    RawPeer peer(kOk + "status: true\r\n\r\n");
    std::vector<std::string> arguments;
    // Arguments are numbered from 1 in the names they are sent under, so the first becomes ARG1.
    for (int i = 1; i <= 11; ++i) arguments.push_back("v" + std::to_string(i));
    EXPECT_TRUE(Ovw::HTTPClient("127.0.0.1", peer.port(), "/").callApi("cmd", arguments));
    std::string names;
    std::istringstream lines(peer.request());
    // Collects the names of the API and ARG lines, each cut at its colon, in the order they were
    // sent.
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 3, "API") == 0 || line.compare(0, 3, "ARG") == 0) names += line.substr(0, line.find(':')) + " ";
    // The fields are sorted as text, not by number, so ARG10 and ARG11 come before ARG2. The peer
    // has to go by the names, not by the position.
    EXPECT_EQ("API ARG1 ARG10 ARG11 ARG2 ARG3 ARG4 ARG5 ARG6 ARG7 ARG8 ARG9 ", names);
}

TEST(HttpClientTest, EmptyPathAndAnAcceptOfTheCaller)
{
    Exchange plain(kOk + "\r\n", Ovw::HTTPHeader(), "");
    EXPECT_TRUE(plain.ok);
    // An empty path is sent as it is, which leaves two blanks in the request line. Finding it at 0
    // means the request begins with it.
    EXPECT_EQ(0u, plain.request.find("GET  HTTP/1.0\r\n"));
    EXPECT_NE(std::string::npos, plain.request.find("Accept: */*\r\n"));
    Exchange accept(kOk + "\r\n", Ovw::HTTPHeader(std::map<std::string, std::string>{{"accept", "image/bmp"}}));
    EXPECT_NE(std::string::npos, accept.request.find("ACCEPT: image/bmp\r\n"));
    // The caller's field goes out in upper case and replaces the default; as the search minds
    // letter case, this shows that the default was not sent beside it.
    EXPECT_EQ(std::string::npos, accept.request.find("Accept:"));
}

TEST(HttpClientTest, RepliesAndWhatTheyGive)
{
    // The body is read only as far as Content-Length says. Without that field, or with a negative
    // one, the exchange succeeds with an empty body, whatever follows the header. The replies with
    // status 204 and 302 count as failures.
    const struct {
        std::string reply;
        bool ok;
        // Everything the client printed; a successful exchange prints nothing.
        const char *said;
        // What reached the caller's stream. A body that ends too early fails the exchange, but the
        // part received stays: "short" for 5 of 10 bytes. A length over the limit is refused
        // before any of the body is passed on.
        const char *body;
    } cases[] = {
        {"HTTP/1.0 204 No Content\r\n\r\n", false, "Response returned with status code 204\n", ""},
        {"HTTP/1.0 302 Found\r\nLocation: x\r\n\r\n", false, "Response returned with status code 302\n", ""},
        {"HTTX/1.0 200 OK\r\n\r\n", false, "Invalid response\n", ""},
        {"HTTP/1.0 OK\r\n\r\n", false, "Invalid response\n", ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, "", "hello"},
        {"HTTP/1.0 200 OK\r\n\r\nignored", true, "", ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: -4\r\n\r\nxxxx", true, "", ""},
        {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nshort", false, "Exception: read: End of file\n", "short"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 2147483648\r\n\r\nxxxx", false, "Exception: read: body over 64 MiB\n", ""},
        {"HTTP/1.0 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", false,
         "Exception: read_until: header block over 64 KiB\n", ""},
    };
    for (const auto &c : cases) {
        Exchange exchange(c.reply);
        // Only the first 40 characters go into the message, as one reply carries a 70000-byte
        // field.
        EXPECT_EQ(c.ok, exchange.ok) << c.reply.substr(0, 40);
        EXPECT_EQ(c.said, exchange.said) << c.reply.substr(0, 40);
        EXPECT_EQ(c.body, exchange.responseBody.str()) << c.reply.substr(0, 40);
    }
}

TEST(HttpClientTest, StatusFieldMustBeExactlyTrue)
{
    // Blanks around the value are trimmed before the comparison, but letter case counts, and a
    // reply without the field is a no.
    const struct {
        const char *field;
        bool result;
    } cases[] = {{"Status: true", true}, {"status:  true ", true}, {"Status: TRUE", false},
                 {"Status: 1", false},   {"Status: false", false}, {"Other: true", false}};
    for (const auto &c : cases) {
        RawPeer peer(kOk + c.field + "\r\nIsNextPagePossible: true\r\n\r\n");
        Ovw::HTTPHeader response(std::map<std::string, std::string>{{"kept", "1"}});
        EXPECT_EQ(c.result, Ovw::HTTPClient("127.0.0.1", peer.port(), "/").callApi("x", {}, response)) << c.field;
        // The fields reach the caller even when the status makes the call answer false, so both
        // have to be looked at.
        EXPECT_EQ("true", response.get("isnextpagepossible"));
    }
    // A failed exchange leaves the caller's header alone.
    RawPeer failing("HTTP/1.0 500 Error\r\nStatus: true\r\n\r\n");
    Ovw::HTTPHeader response(std::map<std::string, std::string>{{"kept", "1"}});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Ovw::HTTPClient("127.0.0.1", failing.port(), "/").callApi("x", {}, response));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("1", response.get("kept"));
}

TEST(HttpClientTest, LineBreaksOrNulInARequestSendNothing)
{
    // The length is given because a string built from the literal alone would end at the zero
    // byte.
    const std::string nul("a\0b", 3);
    // A line break in the path, a name or a value would begin a new header line at the peer, and a
    // colon in a name would end the name early. The client therefore refuses such a request as a
    // whole instead of altering it.
    const struct {
        std::string path;
        std::string name;
        std::string value;
    } cases[] = {{"/", "ARG1", "x\r\nAPI: cleanup"}, {"/", "ARG1", "x\nAPI: cleanup"}, {"/", "ARG1", nul},
                 {"/", "X\r\nAPI", "v"},           {"/a\r\nAPI: cleanup", "A", "v"}, {"/", "A: cleanup\r\nB", "v"},
                 {"/", "A:B", "v"}};
    for (const auto &c : cases) {
        RawPeer peer(kOk + "Status: true\r\n\r\n");
        const Ovw::HTTPClient client("127.0.0.1", peer.port(), c.path);
        Ovw::HTTPHeader response;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(client.send(Ovw::HTTPHeader(std::map<std::string, std::string>{{c.name, c.value}}), response));
        testing::internal::GetCapturedStdout();
        // Time for the peer to take a connection had there been one.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Shows that the refusal comes before the connection is made, not after.
        EXPECT_FALSE(peer.connected()) << c.path << c.name << c.value;
    }
}

TEST(HttpClientTest, OnlyOurOwnListenerOnTheLoopback)
{
    RawPeer peer(kOk + "\r\n");
    const uint16_t port = static_cast<uint16_t>(std::stoi(peer.port()));
    // True here because this very process holds the listener.
    EXPECT_TRUE(Ovw::loopbackListenerIsOurs(port));
    {
        // A port nobody listens on any more.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        // The port is left at zero, so the system picks a free one. getsockname then reads it
        // back, and closing the socket leaves a port without a listener.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        close(fd);
        EXPECT_FALSE(Ovw::loopbackListenerIsOurs(ntohs(address.sin_port)));
    }
    testing::internal::CaptureStdout();
    // Another address, a host name and even the IPv6 loopback are refused before connecting,
    // although the port is one where the peer listens.
    for (const char *host : {"10.1.2.3", "example.com", "::1"}) {
        Ovw::HTTPHeader response;
        EXPECT_FALSE(Ovw::HTTPClient(host, peer.port(), "/").send(Ovw::HTTPHeader(), response)) << host;
    }
    // The port must be a whole number within range: 0 and 70000 lie outside it, and the blank
    // after "80" is not forgiven.
    for (const char *badPort : {"0", "70000", "http", "80 "}) {
        Ovw::HTTPHeader response;
        EXPECT_FALSE(Ovw::HTTPClient("127.0.0.1", badPort, "/").send(Ovw::HTTPHeader(), response)) << badPort;
    }
    testing::internal::GetCapturedStdout();
    // Gives the peer time to notice a connection, so that the check after it means something.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(peer.connected());
}

TEST(HttpClientTest, ASilentPeerEndsAtTheTimeLimit)
{
    // Sets the client's limit to 2000 ms.
    TimeLimit limit(2000);
    RawPeer peer("", 0, true);
    QElapsedTimer clock;
    clock.start();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Ovw::HTTPClient("127.0.0.1", peer.port(), "/").callApi("nextPage", {}));
    // The text names the step that ran out of time: the client was still waiting for the reply's
    // header.
    EXPECT_EQ("Exception: read_until: Connection timed out\n", testing::internal::GetCapturedStdout());
    EXPECT_LT(clock.elapsed(), 3000);
    // The two bounds belong together: the client must have waited about the full 2000 ms, with 100
    // ms of slack, and must not have gone on far beyond it.
    EXPECT_GE(clock.elapsed(), 1900);
}

TEST(FixedPortHttpTest, AListenerOfAnotherUserIsNeverConnectedTo)
{
    // Starting a process under another user id needs root, so the test is skipped without it.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a listener as another user";
    PREVIEWER_NEED_FREE_PORT(9004);
    TempDir dir("squat");
    const std::string log = dir.file("log");
    TempDir::write(log, "");
    // The reader runs as user 65534 and must be able to write its log. Otherwise the empty log
    // checked at the end would prove nothing.
    chmod(dir.path().c_str(), 0777);
    chmod(log.c_str(), 0666);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("STANDIN_LOG", QString::fromStdString(log));
    StandinProcess squatter("setpriv",
                            {"--reuid=65534", "--regid=65534", "--clear-groups",
                             StandinProcess::app("server/LocalReader"), "9004"},
                            environment);
    ASSERT_TRUE(waitForListener(9004)) << "the squatter did not listen";
    EXPECT_FALSE(Ovw::loopbackListenerIsOurs(9004));
    testing::internal::CaptureStdout();
    BookViewManager_Ovello manager;
    EXPECT_FALSE(manager.openBook(log));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("is not this user's"));
    // No call was logged, so the refusal came before any request was sent.
    EXPECT_EQ("", readText(log));
}

namespace {

// Gives each test a book file, scaled devices and a free port, but starts no reader: tests call
// start() themselves, since some need a time without one or a certain mode.
class LocalReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PREVIEWER_NEED_FREE_PORT(9004);
        TempDir::write(book, "book");
        fitDevicesToScreen();
    }
    void start(const QString &aMode = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("STANDIN_LOG", QString::fromStdString(dir.file("log")));
        // A mode names a fault and, after a colon, the call it applies to: "status-500:OpenBook"
        // answers an open with status 500.
        environment.insert("STANDIN_MODE", aMode);
        // reset() gets the new process before it ends the old one, so a test that starts a second
        // reader must reset the first beforehand to free the port.
        reader.reset(new StandinProcess(StandinProcess::app("server/LocalReader"), {"9004"}, environment));
        ASSERT_TRUE(waitForListener(9004));
    }
    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        std::istringstream in(readText(dir.file("log")));
        // Each line is one call, with its fields separated by tabs.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The order of the members matters: book is built from dir, and as destruction runs backwards,
    // the reader ends before its folder goes.
    TempDir dir{"reader"};
    const std::string book = dir.file("b.tarq");
    std::unique_ptr<StandinProcess> reader;
};

}  // namespace

TEST_F(LocalReaderTest, OperationsSendTheirFieldsAndThePageIsDrawn)
{
    start();
    BookViewManager_Ovello manager;
    manager.setDevice(5, false);
    ASSERT_TRUE(manager.openBook(book));
    EXPECT_EQ("b1", manager.currentBookId());
    EXPECT_TRUE(manager.nextPage());
    manager.gotoLocation(7);
    // Sent on unchanged; the manager does not hold back a negative position.
    manager.gotoPosition(-3);
    manager.gotoBeginning();
    manager.drawPage(true, true);
    const TarqDocView *view = TarqDocView::instance();
    ASSERT_EQ(view, manager.canvas());
    ASSERT_FALSE(view->image().isNull());
    EXPECT_EQ(QSize(manager.width(), manager.height()), view->image().size());
    // Portrait: the dark band of the stand-in's page runs along the top.
    EXPECT_LT(qRed(view->image().pixel(view->image().width() / 2, 2)), 30);
    // Without this a wholly black picture would pass the check before it.
    EXPECT_GT(qGreen(view->image().pixel(view->image().width() / 2, view->image().height() - 3)), 150);

    // The frame passes the unscaled screen: the view is the scaled screen area all the same.
    manager.setViewSize(1272, 873);
    // Orientation follows from the shape alone: 1272 by 873 is wider than high and so landscape,
    // while 600 by 800 at the end is portrait.
    EXPECT_TRUE(manager.isLandscape());
    const ScreenRect wide = findDeviceById(5)->screenRect(true);
    EXPECT_EQ(QSize(wide.right - wide.left, wide.bottom - wide.top), QSize(manager.width(), manager.height()));
    manager.drawPage(true, true);
    EXPECT_EQ(QSize(manager.width(), manager.height()), view->image().size());
    manager.closeBook();
    EXPECT_EQ("", manager.currentBookId());
    // The log shows what each operation sends. Opening sends the path and the later calls the id
    // received for it; going to the beginning goes out as GoToSRL. Setting the device or the view
    // size sends nothing, but the new orientation shows in the second DrawPage.
    EXPECT_EQ((std::vector<std::string>{"API=OpenBook\tBOOKPATH=" + book, "API=NextPage\tBOOKID=b1",
                                        "API=GoToLocation\tBOOKID=b1\tPOSITION=7",
                                        "API=GoToPosition\tBOOKID=b1\tPOSITION=-3", "API=GoToSRL\tBOOKID=b1",
                                        "API=DrawPage\tBOOKID=b1\tISLANDSCAPE=false",
                                        "API=DrawPage\tBOOKID=b1\tISLANDSCAPE=true", "API=CloseBook\tBOOKID=b1"}),
              log());
    manager.setViewSize(600, 800);
    EXPECT_FALSE(manager.isLandscape());
}

TEST_F(LocalReaderTest, FailuresAnswerFalseAndKeepTheBook)
{
    BookViewManager_Ovello manager;
    manager.setDevice(5, false);
    // Nobody listens.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.openBook(book));
    testing::internal::GetCapturedStdout();
    start();
    EXPECT_FALSE(manager.openBook(dir.file("missing")));
    ASSERT_TRUE(manager.openBook(book));
    EXPECT_FALSE(manager.previousPage());
    // Ends the reader, so the close that follows has nobody to answer it.
    reader.reset();
    testing::internal::CaptureStdout();
    manager.closeBook();
    testing::internal::GetCapturedStdout();
    // The id is cleared only by a close that succeeded; after a failed one the book still counts
    // as open.
    EXPECT_EQ("b1", manager.currentBookId());
}

TEST_F(LocalReaderTest, AMisbehavingReaderFailsTheOperationOnly)
{
    const struct {
        const char *mode;
        const char *said;
    } cases[] = {{"status-500:OpenBook", "Response returned with status code 500\n"},
                 {"close-early:OpenBook", "Exception: read: End of file\n"},
                 {"huge-length:OpenBook", "Exception: read: body over 64 MiB\n"}};
    for (const auto &c : cases) {
        start(c.mode);
        BookViewManager_Ovello manager;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(manager.openBook(book)) << c.mode;
        // These are the HTTP client's own messages, the same as with the raw peers above.
        EXPECT_EQ(c.said, testing::internal::GetCapturedStdout()) << c.mode;
        EXPECT_EQ("", manager.currentBookId());
        // Frees port 9004 for the reader of the next case.
        reader.reset();
    }
}

TEST_F(LocalReaderTest, AnAnswerWithoutBookIdLeavesItEmpty)
{
    start("no-bookid");
    BookViewManager_Ovello manager;
    manager.setDevice(5, true);
    ASSERT_TRUE(manager.openBook(book));
    // A reply without an id does not fail the open; the id is merely empty.
    EXPECT_EQ("", manager.currentBookId());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.nextPage());
    testing::internal::GetCapturedStdout();
    // The next call is still sent, with an empty BOOKID, and it is the answer that makes nextPage
    // false.
    EXPECT_EQ("API=NextPage\tBOOKID=", log().back());
}

TEST(PeerPictureTest, BmpOnlyAndNoLargerThan8192)
{
    // Builds the 54 bytes in front of a BMP's pixels: a 14-byte file header with the pixel offset
    // 54 at byte 10, then a 40-byte info header with its own size at 14, width at 18, height at
    // 22, one plane at 26 and 24 bits per pixel at 28.
    const auto bmpHeader = [](int32_t aWidth, int32_t aHeight) {
        std::string bytes(54, '\0');
        bytes[0] = 'B';
        bytes[1] = 'M';
        bytes[10] = 54;
        bytes[14] = 40;
        // Copied in the machine's own byte order, which matches the format only on a little-endian
        // machine.
        std::memcpy(&bytes[18], &aWidth, 4);
        std::memcpy(&bytes[22], &aHeight, 4);
        bytes[26] = 1;
        bytes[28] = 24;
        return bytes;
    };
    // Each side is held to 8192 by itself: 9000 by 10 is few pixels but too wide, and the next is
    // too high.
    EXPECT_TRUE(decodePeerBmp(bmpHeader(9000, 10)).isNull());
    EXPECT_TRUE(decodePeerBmp(bmpHeader(10, 100000)).isNull());
    EXPECT_TRUE(decodePeerBmp("not a picture").isNull());
    // A row of two 24-bit pixels takes 6 bytes and is padded to 8, so two rows need 16.
    std::string small = bmpHeader(2, 2) + std::string(16, '\x7f');
    EXPECT_FALSE(decodePeerBmp(small).isNull());

    // The file form: the same limits, nothing for a missing file.
    TempDir dir;
    ASSERT_TRUE(TempDir::write(dir.file("wide.bmp"), bmpHeader(9000, 10)));
    ASSERT_TRUE(TempDir::write(dir.file("small.bmp"), small));
    EXPECT_TRUE(decodePeerBmpFile(dir.file("wide.bmp")).isNull());
    EXPECT_TRUE(decodePeerBmpFile(dir.file("missing.bmp")).isNull());
    EXPECT_EQ(QSize(2, 2), decodePeerBmpFile(dir.file("small.bmp")).size());
}
