// The metrics channel: stores every entry at once in the metrics store and publishes the
// stored entries to the metrics service from a timer on the GUI thread, one GET per
// batch of one run, deleting what was sent. Entries survive failed publishes and restarts.
// The endpoint must be an https address: the installation's id travels in the URL, so
// with any other address entries are stored but never sent.
#ifndef TOMECORE_METRICS_SYLVOCHANNEL_H
#define TOMECORE_METRICS_SYLVOCHANNEL_H

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "IPersistentDataBase.h"
#include "IPlatform.h"
#include "Metric.h"

namespace tomecore {
namespace metrics {

struct SylvoChannelSettings {
    // The service's host followed by its path; the channel appends "ovs/action/".
    std::string endpoint = "https://metrics.zunaro.com/1/ovs/1/OE/";
    std::string marketplaceId = "ZNR1OVM";
};

class SylvoChannel : public IChannel, public ITimerHandler {
public:
    // The platform must outlive the channel; its timer and HTTP client are the GUI thread's.
    SylvoChannel(const boost::shared_ptr<IPlatform> &aPlatform, const std::string &aFolder,
                 const std::string &aApplicationId, const SylvoChannelSettings &aSettings = SylvoChannelSettings());
    ~SylvoChannel() override;

    void addEntry(boost::shared_ptr<MetricEntry> aEntry) override;
    // The publish step. A firing while a publish still waits for its reply does nothing.
    void onTimer() override;

    std::string sessionId() const { return fSessionId; }
    // The request address of one batch.
    std::string requestAddress(const std::vector<MetricRow> &aRows, const std::string &aSessionId,
                               const std::string &aMinuteStamp) const;
    static std::string encodeRow(const MetricRow &aRow);

    static const int kPublishInterval = 120000;
    static const int kRetryInterval = 300000;

private:
    boost::shared_ptr<IHttpClient> fHttp;
    boost::shared_ptr<ITimer> fTimer;
    std::string fApplicationId;
    std::string fSessionId;
    std::string fBaseAddress;
    std::string fQueryPrefix;
    boost::shared_ptr<IPersistentDataBase> fStore;
    bool fCatchUp = true;
    bool fPublishing = false;
};

}  // namespace metrics
}  // namespace tomecore

#endif
