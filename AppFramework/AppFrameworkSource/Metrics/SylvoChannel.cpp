/*
 * Stores each entry under this run's session id and sends stored entries from a timer, encoded in
 * the address of a GET request. onTimer fetches a batch, requests its address and deletes the rows
 * only after success, so a failed batch stays stored for a later tick. In catch-up mode one tick
 * sends batch after batch; otherwise it sends one.
 */
#include "SylvoChannel.h"

#include <boost/algorithm/string/predicate.hpp>

#include "Logger.h"
#include "PathUtil.h"
#include "SQLiteMetricsDB.h"

namespace tomecore {
namespace metrics {

namespace {
const char *const kNoStore = "Error occured.Metrics will not be sent to the sylvo channel";
const size_t kCatchUpRemaining = 20;
}  // namespace

SylvoChannel::SylvoChannel(const boost::shared_ptr<IPlatform> &aPlatform, const std::string &aFolder,
                           const std::string &aApplicationId, const SylvoChannelSettings &aSettings)
    : fApplicationId(aApplicationId)
{
    if (aPlatform) fHttp = aPlatform->createHttpClient();
    pathutil::generateUniqueName(fSessionId);
    fQueryPrefix = "?marketplaceId=" + aSettings.marketplaceId + "&requestId=ovs-request-id&session=";
    fBaseAddress = aSettings.endpoint + "ovs" + "/" + "action" + "/";
    fStore = SQLiteMetricsDB::open(aFolder);
    if (!fStore) {
        logError("%s", kNoStore);
    } else if (!boost::istarts_with(aSettings.endpoint, "https://")) {
        logError("%s", "The metrics endpoint is not an https address; metrics are kept but not sent");
    } else if (aPlatform) {
        fTimer = aPlatform->createTimer(kPublishInterval);
        fTimer->setHandler(this);
        fTimer->start();
    }
    // Entries left by earlier runs are drained on the first tick.
    fCatchUp = true;
}

SylvoChannel::~SylvoChannel()
{
    // The timer does not own its handler and may outlive this object.
    if (fTimer) fTimer->setHandler(nullptr);
}

void SylvoChannel::addEntry(boost::shared_ptr<MetricEntry> aEntry)
{
    if (!fStore) {
        logError("%s", kNoStore);
        return;
    }
    fStore->insertEntry(aEntry, fSessionId);
}

// A BookOpen of 250 ms gives Quor:BookOpen@v=250:u=ms; a count gives just Quor:UndoCount.
std::string SylvoChannel::encodeRow(const MetricRow &aRow)
{
    std::string segment = "Quor:" + aRow.name;
    if (aRow.value.empty()) return segment;
    segment += "@v=" + aRow.value;
    if (!aRow.unit.empty()) segment += ":u=" + aRow.unit;
    return segment;
}

std::string SylvoChannel::requestAddress(const std::vector<MetricRow> &aRows, const std::string &aSessionId,
                                         const std::string &aMinuteStamp) const
{
    std::string address = fBaseAddress;
    for (const MetricRow &row : aRows) address += encodeRow(row) + "/";
    return address + fQueryPrefix + fApplicationId + "-" + aSessionId + "-" + aMinuteStamp;
}

void SylvoChannel::onTimer()
{
    // fPublishing stops a tick that arrives during the blocking get from sending the same rows
    // again.
    if (!fStore || !fHttp || !fTimer || fPublishing) return;
    fPublishing = true;
    int remaining = fStore->countEntries();
    std::vector<MetricRow> rows;
    for (;;) {
        std::string session;
        std::string minute;
        if (fStore->fetchBatch(session, minute, rows) != 0 || rows.empty()) break;
        if (!fHttp->get(requestAddress(rows, session, minute))) {
            logInfo("%s", "Failed to Publish metrics");
            fTimer->setInterval(kRetryInterval);
            // The next success then also works off what piled up meanwhile.
            fCatchUp = true;
            break;
        }
        remaining -= static_cast<int>(rows.size());
        fStore->deleteEntries(rows, session);
        fTimer->setInterval(kPublishInterval);
        rows.clear();
        if (!fCatchUp) break;
        // The total is counted down, not read again, so the loop ends even if entries keep
        // arriving. From 95, full batches leave 65, 35 and 5, and the third is the last.
        if (remaining <= static_cast<int>(kCatchUpRemaining)) {
            fCatchUp = false;
            break;
        }
    }
    fPublishing = false;
}

}  // namespace metrics
}  // namespace tomecore
