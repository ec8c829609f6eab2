#include "HttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace tomeqt {

namespace {
const int kAttempts = 3;
}

HttpClient::HttpClient() {}

HttpClient::~HttpClient() {}

bool HttpClient::get(const std::string &aUrl) const
{
    QNetworkRequest request(QUrl(QString::fromUtf8(aUrl.c_str()), QUrl::TolerantMode));
    request.setRawHeader("User-Agent", "Tome");
    // Made at the first request: a manager loads the network bearer plug-ins, which start
    // the program's clients (metrics, updates) would otherwise wait for.
    if (!fManager) fManager = std::make_shared<QNetworkAccessManager>();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QNetworkReply *reply = fManager->get(request);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timeout, &QTimer::timeout, reply, &QNetworkReply::abort);
        timeout.start(fAttemptTimeout);
        if (!reply->isFinished()) loop.exec();
        timeout.stop();
        const bool ok = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        if (ok) return true;
    }
    return false;
}

}  // namespace tomeqt
