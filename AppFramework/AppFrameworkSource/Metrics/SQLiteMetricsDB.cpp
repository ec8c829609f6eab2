/*
 * Keeps metric entries in one SQLite table from insertion until they are fetched and deleted. open
 * prepares the connection, creates the table and trims it; after that each operation prepares its
 * own short-lived Statement. Names go through scramble on the way in and unscramble on the way
 * out, while the other columns are stored as given. fetchBatch finds the oldest entry first and
 * then reads rows of the same run, and it also repeats the trimming once the clean-up period has
 * passed.
 */
#include "SQLiteMetricsDB.h"

#include <chrono>

#include <sqlite3.h>

#include "Logger.h"
#include "PathUtil.h"

namespace tomecore {
namespace metrics {

namespace {

const int kFailure = 29;
const unsigned char kKey1 = 0x5a;
const unsigned char kKey2 = 0xc3;
const int64_t kCleanUpPeriodNs = 24LL * 1000000000LL;

// The SQL texts below are assembled from these strings during static initialisation, which follows
// the order of definition, so these must stay above them.
const std::string kTable = "M_E";
const std::string kId = "Ag";
const std::string kName = "Na";
const std::string kUnit = "Ut";
const std::string kValue = "Va";
const std::string kSession = "Sn";
const std::string kTime = "Ts";

// Inserts leave out the id and the time: SQLite assigns the integer key and fills in the current
// UTC time, to the second.
const std::string kCreate = "CREATE TABLE IF NOT EXISTS " + kTable + "(" + kId + " INTEGER PRIMARY KEY  NOT NULL, " +
                            kName + " TEXT, " + kUnit + " TEXT, " + kValue + " TEXT, " + kSession +
                            " TEXT NOT NULL," + kTime + " DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP);";
const std::string kInsert =
    "INSERT INTO " + kTable + "( " + kName + "," + kUnit + "," + kValue + "," + kSession + ") VALUES (?,?,?,?)";
// Returns the time twice: in full for the window in kBatch, and cut to the minute, so 2024-05-06
// 07:08:09 becomes 202405060708.
const std::string kOldest = "SELECT " + kSession + "," + kTime + ", strftime('%Y%m%d%H%M'," + kTime + ") from " +
                            kTable + " order by " + kTime + " asc Limit 1";
// The difference is in seconds and the limit is exclusive: with 300 bound, a row 299 s after the
// oldest is taken and one at 300 s is not.
const std::string kBatch = "SELECT " + kId + "," + kName + "," + kValue + "," + kUnit + " FROM " + kTable +
                           " where " + kSession + " = ? and strftime('%s'," + kTime + ") - strftime('%s',?) < ? LIMIT ?";
const std::string kDeleteOne = "DELETE from " + kTable + " where " + kId + " = ?";
const std::string kCount = "Select count(*) FROM " + kTable;
const std::string kDeleteOldestRun = "DELETE from " + kTable + " where " + kSession + " = (SELECT " + kSession +
                                     " from " + kTable + " order by " + kTime + " asc Limit 1)";

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Swaps each even bit with the odd bit above it, so 0x41 becomes 0x82. Applying it twice gives the
// byte back, which unscramble relies on.
unsigned char swapPairs(unsigned char b)
{
    return static_cast<unsigned char>(((b & 0x55) << 1) | ((b & 0xaa) >> 1));
}

// Finalises its statement on every path.
class Statement {
public:
    // When preparing fails, fStatement stays null and ok() is false; finalising a null statement
    // does nothing, so the destructor needs no check.
    Statement(sqlite3 *aDb, const std::string &aSql)
    {
        fResult = sqlite3_prepare_v2(aDb, aSql.c_str(), static_cast<int>(aSql.size()), &fStatement, nullptr);
    }
    ~Statement() { sqlite3_finalize(fStatement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return fResult == SQLITE_OK && fStatement; }
    int result() const { return fResult; }
    sqlite3_stmt *get() const { return fStatement; }
    // Binds the bytes with their length, so no byte ends the text early.
    void bindText(int aIndex, const std::string &aText)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since callers pass temporaries. The
        // explicit length matters because scramble turns the letter f into a zero byte.
        sqlite3_bind_text(fStatement, aIndex, aText.data(), static_cast<int>(aText.size()), SQLITE_TRANSIENT);
    }
    std::string columnText(int aIndex) const
    {
        const unsigned char *text = sqlite3_column_text(fStatement, aIndex);
        // The size is asked for after the text, as it refers to the converted value; an SQL NULL
        // comes back as an empty string.
        const int size = sqlite3_column_bytes(fStatement, aIndex);
        return text ? std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(size)) : std::string();
    }

private:
    sqlite3_stmt *fStatement = nullptr;
    int fResult = SQLITE_ERROR;
};

}  // namespace

// Works byte by byte and keeps the length: 0x41 goes to 0x82, 0xd8, 0xe4 and is stored as 0x27.
// Rows already on disk depend on both keys and on the order of the steps.
std::string SQLiteMetricsDB::scramble(const std::string &aName)
{
    std::string out(aName);
    for (char &c : out) {
        const unsigned char b = static_cast<unsigned char>(c);
        c = static_cast<char>(swapPairs(static_cast<unsigned char>(swapPairs(b) ^ kKey1)) ^ kKey2);
    }
    return out;
}

// Undoes the steps of scramble in reverse order: 0x27 goes through 0xe4, 0xd8 and 0x82 back to
// 0x41.
std::string SQLiteMetricsDB::unscramble(const std::string &aStored)
{
    std::string out(aStored);
    for (char &c : out) {
        const unsigned char b = static_cast<unsigned char>(c);
        c = static_cast<char>(swapPairs(static_cast<unsigned char>(swapPairs(b ^ kKey2) ^ kKey1)));
    }
    return out;
}

boost::shared_ptr<SQLiteMetricsDB> SQLiteMetricsDB::open(const std::string &aFolder)
{
    boost::shared_ptr<SQLiteMetricsDB> store(new SQLiteMetricsDB);
    std::string path;
    if (!aFolder.empty()) pathutil::joinPath(aFolder, "Mets.dat", path);
    const int rc = sqlite3_open_v2(path.c_str(), &store->fDb,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        logError("Error in connecting to metric database. SQLErrorCode:%d", rc);
        // SQLite may hand out a connection even when opening fails; the local store's destructor
        // closes it.
        return boost::shared_ptr<SQLiteMetricsDB>();
    }
    sqlite3_busy_timeout(store->fDb, 2000);
    // Entries are written from the UI thread: a write-ahead log with normal syncing commits
    // without waiting for the disk and still never leaves a damaged store.
    sqlite3_exec(store->fDb, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(store->fDb, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    const int created = sqlite3_exec(store->fDb, kCreate.c_str(), nullptr, nullptr, nullptr);
    // Only logged: the store is still returned, and later inserts report the failure themselves.
    if (created != SQLITE_OK) logError("Error in creating Metric Table SQLErrorCode:%d", created);
    store->cleanUp();
    return store;
}

SQLiteMetricsDB::~SQLiteMetricsDB()
{
    if (fDb) sqlite3_close_v2(fDb);
}

// Each pass drops one whole run, so the count can fall far below the limit: with 130000 entries,
// 100000 of them in the oldest run, 30000 remain. A count of -1 ends the loop, and the breaks keep
// a failing delete from repeating forever.
void SQLiteMetricsDB::cleanUp()
{
    while (countEntries() > kMaxEntries) {
        Statement drop(fDb, kDeleteOldestRun);
        if (!drop.ok()) {
            logError("%s", "Error in  prepare statement for deleting the old metric entries");
            break;
        }
        const int rc = sqlite3_step(drop.get());
        if (rc != SQLITE_DONE) {
            logError("Error in deleting the old metric entries. SQLErrorCode:%d", rc);
            break;
        }
    }
    fLastCleanUp = nowNs();
}

int SQLiteMetricsDB::insertEntry(boost::shared_ptr<MetricEntry> aEntry, const std::string &aSessionId)
{
    Statement insert(fDb, kInsert);
    if (!insert.ok()) {
        logError("Error in inserting metric entry. SQLErrorCode:%d", insert.result());
        return kFailure;
    }
    insert.bindText(1, scramble(aEntry->getMetric().getName()));
    insert.bindText(2, aEntry->getMetric().getUnit());
    insert.bindText(3, aEntry->getValue());
    insert.bindText(4, aSessionId);
    const int rc = sqlite3_step(insert.get());
    if (rc != SQLITE_DONE) {
        logError("Error in inserting metric entry. SQLErrorCode:%d", rc);
        return kFailure;
    }
    return 0;
}

// Rows are appended to aRows, so the caller passes it in empty. On failure it may already hold
// some rows.
int SQLiteMetricsDB::fetchBatch(std::string &aSessionId, std::string &aMinuteStamp, std::vector<MetricRow> &aRows)
{
    // insertEntry never trims, so the size limit is enforced here while the program runs.
    if (nowNs() - fLastCleanUp > kCleanUpPeriodNs) cleanUp();
    Statement oldest(fDb, kOldest);
    if (!oldest.ok()) return kFailure;
    const int rc = sqlite3_step(oldest.get());
    // An empty store is a success that leaves all outputs untouched.
    if (rc == SQLITE_DONE) return 0;
    if (rc != SQLITE_ROW) return kFailure;
    aSessionId = oldest.columnText(0);
    const std::string oldestTime = oldest.columnText(1);
    aMinuteStamp = oldest.columnText(2);

    Statement batch(fDb, kBatch);
    if (!batch.ok()) return kFailure;
    batch.bindText(1, aSessionId);
    batch.bindText(2, oldestTime);
    sqlite3_bind_int(batch.get(), 3, 300);
    sqlite3_bind_int(batch.get(), 4, 30);
    int step;
    while ((step = sqlite3_step(batch.get())) == SQLITE_ROW) {
        MetricRow row;
        row.id = sqlite3_column_int(batch.get(), 0);
        row.name = unscramble(batch.columnText(1));
        row.value = batch.columnText(2);
        row.unit = batch.columnText(3);
        aRows.push_back(std::move(row));
    }
    return step == SQLITE_DONE ? 0 : kFailure;
}

// The session is not needed, because the id alone identifies a row. A failure does not stop the
// loop, and an id that no longer exists counts as deleted.
int SQLiteMetricsDB::deleteEntries(const std::vector<MetricRow> &aRows, const std::string &)
{
    int result = 0;
    for (const MetricRow &row : aRows) {
        Statement drop(fDb, kDeleteOne);
        int rc = drop.result();
        if (drop.ok()) {
            sqlite3_bind_int(drop.get(), 1, row.id);
            rc = sqlite3_step(drop.get());
        }
        if (rc != SQLITE_DONE) {
            logError("Error in deleting the metric entry SQLErrorCode:%d", rc);
            result = kFailure;
        }
    }
    return result;
}

int SQLiteMetricsDB::countEntries()
{
    Statement count(fDb, kCount);
    if (!count.ok() || sqlite3_step(count.get()) != SQLITE_ROW) return -1;
    return sqlite3_column_int(count.get(), 0);
}

}  // namespace metrics
}  // namespace tomecore
