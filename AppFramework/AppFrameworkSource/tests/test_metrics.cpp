// Usage metrics: the manager's entries, log lines and timers; the store's scrambled names,
// batches and size bound; the channel's publishing against a loopback HTTPS server.
#include <gtest/gtest.h>

#include <fstream>

#include <sqlite3.h>

#include <QCoreApplication>

#include <boost/make_shared.hpp>

#include "Logger.h"
#include "MetricManager.h"
#include "QtApplication.h"
#include "QtPlatform.h"
#include "QtTestApp.h"
#include "SQLiteMetricsDB.h"
#include "SylvoChannel.h"
#include "TestTempDir.h"
#include "TlsLoopbackServer.h"

using namespace appframework_test;
using namespace tomecore::metrics;
using folimor_test::TempDir;

namespace {

struct RecordingChannel : IChannel {
    void addEntry(boost::shared_ptr<MetricEntry> aEntry) override { entries.push_back(aEntry->toString()); }
    std::vector<std::string> entries;
};

// The fake time in nanoseconds: the timer test expects a step of 1,000,000 to be recorded as 1 ms.
// It is global because the clock hook takes a plain function pointer.
int64_t gNow = 0;
int64_t fakeClock() { return gNow; }

std::string readAll(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens the logger at debug level, since the manager logs its entries there and a lower threshold
// would drop them.
class MetricsLog : public ::testing::Test {
protected:
    void SetUp() override { initLogger(kLogDebug, dir.path().c_str(), "Ovs", "Log"); }
    void TearDown() override
    {
        closeLogger();
        // The clock is set for the class and not for one manager, so a fake one left in place
        // would carry over into later tests.
        MetricManager::setClockForTesting(nullptr);
    }
    // Tests call this with the logger still open, so it relies on each line reaching the file as
    // it is logged.
    std::string log() { return readAll(dir.file("Ovs.Log")); }
    TempDir dir{"metrics"};
};

// The arguments are kind, name and unit, and an entry prints them as [kind]name:value followed by
// the unit. The counter has no unit and prints "incremented" instead.
const Metric kBookOpen("TimerMetric", "BookOpen", "ms");
const Metric kLaunched("CounterMetric", "ApplicationLaunched", "");
const Metric kSize("SizeMetric", "BookSize", "kb");

}  // namespace

TEST_F(MetricsLog, EntriesAreLoggedAtDebugAndReachAnEnabledChannel)
{
    auto channel = boost::make_shared<RecordingChannel>();
    MetricManager manager(channel, true);
    manager.addMetric(kLaunched);
    // An empty value must give the same entry as no value at all.
    manager.addMetric(kLaunched, std::string());
    manager.addMetric(kBookOpen, int64_t(1234));
    manager.addMetric(kSize, int64_t(-42));
    const std::vector<std::string> expected = {"[CounterMetric]ApplicationLaunched incremented",
                                               "[CounterMetric]ApplicationLaunched incremented",
                                               "[TimerMetric]BookOpen:1234ms", "[SizeMetric]BookSize:-42kb"};
    EXPECT_EQ(expected, channel->entries);
    const std::string text = log();
    for (const std::string &line : expected) EXPECT_NE(std::string::npos, text.find("[DEBUG] " + line)) << line;
}

// Disabling cuts off the channel but not the log line.
TEST_F(MetricsLog, ADisabledManagerOnlyLogs)
{
    auto channel = boost::make_shared<RecordingChannel>();
    MetricManager manager(channel, false);
    manager.addMetric(kLaunched);
    EXPECT_TRUE(channel->entries.empty());
    EXPECT_NE(std::string::npos, log().find("[CounterMetric]ApplicationLaunched incremented"));
}

TEST_F(MetricsLog, TimersRecordWholeMillisecondsAndCancelledOnesNothing)
{
    MetricManager::setClockForTesting(&fakeClock);
    auto channel = boost::make_shared<RecordingChannel>();
    MetricManager manager(channel, true);
    // Elapsed nanoseconds and the milliseconds expected for them. Fractions are cut and not
    // rounded: 1,999,999 gives 1, and 999,999 gives 0.
    const struct {
        int64_t elapsed;
        const char *text;
    } cases[] = {{0, "0"}, {999999, "0"}, {1000000, "1"}, {1999999, "1"}, {1234000000, "1234"}};
    for (const auto &c : cases) {
        // A start other than zero shows that the difference is recorded and not the clock's
        // reading.
        gNow = 5000000000LL;
        auto scope = manager.startTimer(kBookOpen);
        gNow += c.elapsed;
        channel->entries.clear();
        manager.stopTimer(scope);
        ASSERT_EQ(1u, channel->entries.size());
        EXPECT_EQ(std::string("[TimerMetric]BookOpen:") + c.text + "ms", channel->entries[0]);
        // A second stop of the same handle records nothing.
        manager.stopTimer(scope);
        EXPECT_EQ(1u, channel->entries.size());
    }
    channel->entries.clear();
    gNow = 0;
    // Both timers have the same metric and the same start time, so neither can serve as the
    // handle. Cancelling the first must leave the second running.
    auto first = manager.startTimer(kBookOpen);
    auto second = manager.startTimer(kBookOpen);
    EXPECT_NE(first, second);
    manager.cancelTimer(first);
    // Stopping a cancelled timer is allowed and records nothing.
    manager.stopTimer(first);
    EXPECT_TRUE(channel->entries.empty());
    gNow = 7000000;
    manager.stopTimer(second);
    EXPECT_EQ(std::vector<std::string>{"[TimerMetric]BookOpen:7ms"}, channel->entries);
}

TEST(MetricsStore, ScrambleChangesNamesAndRoundTripsEveryByte)
{
    std::string all;
    // All 256 byte values, zero included, so code that treats the name as a C string would cut it
    // at the first character.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string stored = SQLiteMetricsDB::scramble(all);
    EXPECT_EQ(all.size(), stored.size());
    EXPECT_NE(all, stored);
    EXPECT_EQ(all, SQLiteMetricsDB::unscramble(stored));

    // Through the store as well, with the zero byte and every other inside the name.
    TempDir dir("metrics-store");
    auto store = SQLiteMetricsDB::open(dir.path());
    ASSERT_TRUE(store);
    const Metric metric("TimerMetric", all, "ms");
    ASSERT_EQ(0, store->insertEntry(boost::make_shared<MetricEntry>(metric, "12"), "run"));
    std::string session, minute;
    std::vector<MetricRow> rows;
    // Fills in the run, the minute and the rows of one batch, with the names already unscrambled.
    ASSERT_EQ(0, store->fetchBatch(session, minute, rows));
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(all, rows[0].name);
    EXPECT_EQ("12", rows[0].value);
    EXPECT_EQ("ms", rows[0].unit);
    EXPECT_EQ("run", session);
    // Year, month, day, hour and minute without separators, as in 202001031000.
    EXPECT_EQ(12u, minute.size());
    // Takes the rows just fetched together with their run, and leaves the store empty.
    EXPECT_EQ(0, store->deleteEntries(rows, session));
    EXPECT_EQ(0, store->countEntries());
}

// The store gets 15 rows more than kMaxEntries. Dropping the oldest run leaves 5 too many, so the
// next run goes as well, which ends at kMaxEntries - 5. Trimming single rows would have stopped at
// exactly kMaxEntries.
TEST(MetricsStore, OpeningAnOverfullStoreDropsTheOldestWholeRuns)
{
    TempDir dir("metrics-store");
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(dir.file("Mets.dat").c_str(), &db));
        ASSERT_TRUE(SQLiteMetricsDB::open(dir.path()));  // makes the table
        // One transaction for all the rows, since a commit for each insert would make SQLite sync
        // the file thousands of times.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO M_E(Na,Ut,Va,Sn,Ts) VALUES ('x','','',?,?)", -1, &insert, nullptr);
        auto add = [&](const char *run, const char *time, int n) {
            for (int i = 0; i < n; ++i) {
                // SQLITE_STATIC makes SQLite keep the pointer without copying, which works because
                // the callers pass string literals.
                sqlite3_bind_text(insert, 1, run, -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, 2, time, -1, SQLITE_STATIC);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
        };
        add("oldest", "2020-01-01 10:00:00", 10);
        add("older", "2020-01-02 10:00:00", 10);
        add("newer", "2020-01-03 10:00:00", SQLiteMetricsDB::kMaxEntries - 5);
        // sqlite3_close refuses to close a connection that still has unfinalized statements.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    auto store = SQLiteMetricsDB::open(dir.path());
    ASSERT_TRUE(store);
    EXPECT_EQ(SQLiteMetricsDB::kMaxEntries - 5, store->countEntries());
    std::string session, minute;
    std::vector<MetricRow> rows;
    ASSERT_EQ(0, store->fetchBatch(session, minute, rows));
    EXPECT_EQ("newer", session);
    EXPECT_EQ("202001031000", minute);
    // A batch holds at most 30 rows, however many the run has.
    EXPECT_EQ(30u, rows.size());
}

TEST(MetricsStore, AFolderThatCannotHoldTheFileGivesNoStore)
{
    TempDir dir("metrics-store");
    ASSERT_TRUE(TempDir::write(dir.file("file"), "x"));
    // The path names a plain file, so no database can be created beneath it, and open returns an
    // empty pointer.
    EXPECT_FALSE(SQLiteMetricsDB::open(dir.file("file")));
}

namespace {

// Never fires by itself. It keeps every interval it is given, so a test can see when the channel
// slows down.
struct RecordingTimer : tomecore::ITimer {
    void setInterval(int ms) override { intervals.push_back(ms); }
    void setHandler(tomecore::ITimerHandler *h) override { handler = h; }
    void start() override { started = true; }
    void setSingleShot(bool) override {}
    std::vector<int> intervals;
    tomecore::ITimerHandler *handler = nullptr;
    bool started = false;
};

struct TestPlatform : tomeqt::QtPlatform {
    TestPlatform() : tomeqt::QtPlatform("tomeres") {}
    // Records the first interval in the same list as later setInterval calls. Until the channel
    // asks for a timer the member stays null, which is how tests see that nothing was scheduled.
    boost::shared_ptr<tomecore::ITimer> createTimer(int ms) override
    {
        timer = boost::make_shared<RecordingTimer>();
        timer->intervals.push_back(ms);
        return timer;
    }
    boost::shared_ptr<RecordingTimer> timer;
};

class MetricsChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        prepareQtEnvironment();
        app.reset(new tomeqt::QtApplication(testArgs().argc, testArgs().argv));
        // A fatal failure in SetUp keeps the test body from running, so missing certificates are
        // not mistaken for failures of the channel.
        ASSERT_TRUE(testCertificates().ok) << "openssl could not make the test certificates";
        trustTestAuthority();
        initLogger(kLogDebug, logDir.path().c_str(), "Ovs", "Log");
    }
    void TearDown() override
    {
        closeLogger();
        // Deletes what was left to deleteLater while the application object still exists, as no
        // event loop is running to do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.reset();
    }
    // The server's base address is only known once it runs, so the endpoint is built for each
    // server. The channel appends its own path and query to it.
    SylvoChannelSettings settings(const TestHttpServer &server)
    {
        SylvoChannelSettings s;
        s.endpoint = server.base() + "/1/ovs/1/OE/";
        s.marketplaceId = "MARKET";
        return s;
    }
    std::unique_ptr<tomeqt::QtApplication> app;
    TempDir logDir{"metrics-log"};
    TempDir storeDir{"metrics-db"};
    boost::shared_ptr<TestPlatform> platform = boost::make_shared<TestPlatform>();
};

// Each entry in a request address begins with this mark, so the count is the number of metrics
// sent.
std::string countSegments(const QByteArray &target) { return std::to_string(target.count("/Quor:")); }

}  // namespace

TEST_F(MetricsChannel, CatchUpSendsThirtyThenStopsAndTheNextFiringSendsTheRest)
{
    TestHttpServer server(true, [](const TestHttpServer::Request &) { return TestHttpServer::reply(200, "ok"); });
    SylvoChannel channel(platform, storeDir.path(), "APPID", settings(server));
    ASSERT_TRUE(platform->timer);
    EXPECT_TRUE(platform->timer->started);
    EXPECT_EQ(&channel, platform->timer->handler);
    EXPECT_EQ(std::vector<int>{120000}, platform->timer->intervals);

    channel.onTimer();  // an empty store sends nothing and keeps the interval
    EXPECT_TRUE(server.requests.empty());
    EXPECT_EQ(1u, platform->timer->intervals.size());

    // The channel lives on the stack, so the shared pointer gets a deleter that does nothing.
    MetricManager manager(boost::shared_ptr<IChannel>(&channel, [](IChannel *) {}), true);
    // 45 entries make one full batch of 30 and a rest of 15. Each firing sends a single batch, so
    // the third one finds the store empty and makes no request.
    for (int i = 0; i < 45; ++i) manager.addMetric(kBookOpen, int64_t(i));
    channel.onTimer();
    ASSERT_EQ(1u, server.requests.size());
    EXPECT_EQ("30", countSegments(server.requests[0].target));
    channel.onTimer();
    ASSERT_EQ(2u, server.requests.size());
    EXPECT_EQ("15", countSegments(server.requests[1].target));
    EXPECT_EQ(120000, platform->timer->intervals.back());
    channel.onTimer();
    EXPECT_EQ(2u, server.requests.size());
}

TEST_F(MetricsChannel, RequestAddressHasTheExactFormAndTheOlderRunGoesFirst)
{
    {
        // A run of an earlier start, left in the store.
        ASSERT_TRUE(SQLiteMetricsDB::open(storeDir.path()));
        sqlite3 *db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(storeDir.file("Mets.dat").c_str(), &db));
        // Stored scrambled, as the channel would store it, because names are unscrambled when they
        // are read back.
        const std::string name = SQLiteMetricsDB::scramble("SaveBook");
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO M_E(Na,Ut,Va,Sn,Ts) VALUES (?,'ms','77','oldrun','2021-03-04 05:06:07')", -1,
                           &insert, nullptr);
        // The length is passed explicitly, since scrambled bytes need not end at a zero. The
        // string outlives the step, so no copy is needed.
        sqlite3_bind_text(insert, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        ASSERT_EQ(SQLITE_DONE, sqlite3_step(insert));
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    TestHttpServer server(true, [](const TestHttpServer::Request &) { return TestHttpServer::reply(200, "ok"); });
    SylvoChannel channel(platform, storeDir.path(), "APPID", settings(server));
    const std::string session = channel.sessionId();
    ASSERT_EQ(36u, session.size());
    MetricManager manager(boost::shared_ptr<IChannel>(&channel, [](IChannel *) {}), true);
    manager.addMetric(kBookOpen, int64_t(1234));
    manager.addMetric(kLaunched);
    manager.addMetric(Metric("CounterMetric", "Exported", "kb"));  // a counter sends no unit either

    channel.onTimer();
    ASSERT_EQ(1u, server.requests.size());
    // The row's time 2021-03-04 05:06:07 becomes 202103040506, without the seconds. The three
    // newer entries are held back because a request names one run only.
    EXPECT_EQ("/1/ovs/1/OE/ovs/action/Quor:SaveBook@v=77:u=ms/"
              "?marketplaceId=MARKET&requestId=ovs-request-id&session=APPID-oldrun-202103040506",
              server.requests[0].target.toStdString());
    channel.onTimer();
    ASSERT_EQ(2u, server.requests.size());
    const std::string target = server.requests[1].target.toStdString();
    const std::string prefix = "/1/ovs/1/OE/ovs/action/Quor:BookOpen@v=1234:u=ms/Quor:ApplicationLaunched/"
                               "Quor:Exported/?marketplaceId=MARKET&requestId=ovs-request-id&session=APPID-" +
                               session + "-";
    EXPECT_EQ(prefix, target.substr(0, prefix.size()));
    // The last 12 characters are the minute of the test run, which is not known in advance, so
    // only their number is checked.
    EXPECT_EQ(prefix.size() + 12, target.size());
    EXPECT_EQ(std::string::npos, target.find("Exported@v="));
}

TEST_F(MetricsChannel, AFailedPublishKeepsTheRowsAndWaitsLonger)
{
    TestHttpServer server(true, [](const TestHttpServer::Request &) { return TestHttpServer::reply(500, "no"); });
    SylvoChannel channel(platform, storeDir.path(), "APPID", settings(server));
    MetricManager manager(boost::shared_ptr<IChannel>(&channel, [](IChannel *) {}), true);
    for (int i = 0; i < 3; ++i) manager.addMetric(kLaunched);
    channel.onTimer();
    // A batch goes out as one request, so three requests in one firing mean that the same batch
    // was tried three times.
    EXPECT_EQ(3u, server.requests.size());
    // The interval grows from 120,000 to 300,000 ms, that is from two minutes to five.
    EXPECT_EQ(300000, platform->timer->intervals.back());
    closeLogger();
    EXPECT_NE(std::string::npos, readAll(logDir.file("Ovs.Log")).find("[INFO] Failed to Publish metrics"));
    auto store = SQLiteMetricsDB::open(storeDir.path());
    // All three rows are still stored and can go out at a later firing.
    EXPECT_EQ(3, store->countEntries());
}

TEST_F(MetricsChannel, MetricsNeverLeaveOverPlainHttpOrToAnUntrustedServer)
{
    TestHttpServer plain(false, [](const TestHttpServer::Request &) { return TestHttpServer::reply(200, "ok"); });
    {
        SylvoChannel channel(platform, storeDir.path(), "APPID", settings(plain));
        EXPECT_FALSE(platform->timer);
        // The entry is still stored although this channel has no timer. It is the row that the TLS
        // channel below finds and tries to send.
        channel.addEntry(boost::make_shared<MetricEntry>(kLaunched, ""));
        channel.onTimer();
    }
    EXPECT_TRUE(plain.requests.empty());

    // A certificate from an authority the process does not trust.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // With no certificate authorities left, the handshake with the test server fails before any
    // request is sent.
    config.setCaCertificates({});
    QSslConfiguration::setDefaultConfiguration(config);
    TestHttpServer tls(true, [](const TestHttpServer::Request &) { return TestHttpServer::reply(200, "ok"); });
    SylvoChannel channel(platform, storeDir.path(), "APPID", settings(tls));
    channel.onTimer();
    EXPECT_TRUE(tls.requests.empty());
    // The longer interval shows that a publish was tried and failed, and that the empty request
    // list does not come from an empty store.
    EXPECT_EQ(300000, platform->timer->intervals.back());
    EXPECT_EQ(1, SQLiteMetricsDB::open(storeDir.path())->countEntries());
}

// The folder argument is a plain file, so opening the store fails. Adding an entry and firing by
// hand must then do nothing, and the log must say why.
TEST_F(MetricsChannel, WithoutAStoreEntriesAreDroppedAndNothingIsScheduled)
{
    ASSERT_TRUE(TempDir::write(storeDir.file("file"), "x"));
    SylvoChannel channel(platform, storeDir.file("file"), "APPID");
    EXPECT_FALSE(platform->timer);
    channel.addEntry(boost::make_shared<MetricEntry>(kLaunched, ""));
    channel.onTimer();
    closeLogger();
    EXPECT_NE(std::string::npos,
              readAll(logDir.file("Ovs.Log")).find("[ERROR] Error occured.Metrics will not be sent to the sylvo channel"));
}

namespace {

// A client whose request fires the publish step again, as a timer event delivered during
// the blocking request would.
struct ReenteringClient : tomecore::IHttpClient {
    // Without a guard in the channel, the nested onTimer would find the same rows still stored and
    // call get again without end.
    bool get(const std::string &) override
    {
        ++gets;
        if (channel) channel->onTimer();
        return true;
    }
    // Set after the channel is built, because the channel needs the platform, and so this client,
    // first.
    SylvoChannel *channel = nullptr;
    int gets = 0;
};

struct ReenteringPlatform : TestPlatform {
    // Returns the same client every time, so its counter covers all requests.
    boost::shared_ptr<tomecore::IHttpClient> createHttpClient() override { return client; }
    boost::shared_ptr<ReenteringClient> client = boost::make_shared<ReenteringClient>();
};

}  // namespace

TEST_F(MetricsChannel, AFiringDuringAPublishDoesNotPublishTheSameRowsAgain)
{
    auto reentering = boost::make_shared<ReenteringPlatform>();
    SylvoChannelSettings s;
    // Nothing connects to this address, since the client answers by itself. It is https because a
    // channel with a plain http endpoint publishes nothing.
    s.endpoint = "https://127.0.0.1:1/1/ovs/1/OE/";
    SylvoChannel channel(reentering, storeDir.path(), "APPID", s);
    reentering->client->channel = &channel;
    channel.addEntry(boost::make_shared<MetricEntry>(kLaunched, ""));
    channel.onTimer();
    EXPECT_EQ(1, reentering->client->gets);
    // The outer publish succeeded, so its row is deleted once and the store ends empty.
    EXPECT_EQ(0, SQLiteMetricsDB::open(storeDir.path())->countEntries());
}
