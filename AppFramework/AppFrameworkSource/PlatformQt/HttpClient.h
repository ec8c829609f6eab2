// A blocking HTTP GET over QNetworkAccessManager: up to 3 attempts, each ended after
// 30 seconds; true at the first reply without a network error. Runs a local event loop
// on the calling thread, which must be the thread that created the client. TLS errors
// are never ignored.
#ifndef TOMEQT_HTTPCLIENT_H
#define TOMEQT_HTTPCLIENT_H

#include <memory>
#include <string>

#include <QObject>

class QNetworkAccessManager;

namespace tomeqt {

class HttpClient : public QObject {
public:
    HttpClient();
    ~HttpClient() override;

    bool get(const std::string &aUrl) const;
    // The time one attempt may take; 30000 ms unless changed.
    void setAttemptTimeout(int aMilliseconds) { fAttemptTimeout = aMilliseconds; }

private:
    mutable std::shared_ptr<QNetworkAccessManager> fManager;
    int fAttemptTimeout = 30000;
};

}  // namespace tomeqt

#endif
