// The Qt platform services: HTTP clients, timers, localised strings looked up in one
// translation context, translations from the "locale" folder beside the program, a
// confirmation box and mail through the system's mail program. GUI thread only.
#ifndef TOMEQT_QTPLATFORM_H
#define TOMEQT_QTPLATFORM_H

#include <memory>
#include <string>

#include <boost/enable_shared_from_this.hpp>

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "HttpClient.h"
#include "IPlatform.h"
#include "QtObject.h"

namespace tomeqt {

class QtPlatform : public virtual tomecore::IPlatform {
public:
    explicit QtPlatform(const char *aContext);
    ~QtPlatform() override;

    boost::shared_ptr<tomecore::IHttpClient> createHttpClient() override;
    boost::shared_ptr<tomecore::ITimer> createTimer(int aMilliseconds) override;
    // Installs every "*_<locale>.qm" of the program's "locale" folder (the program's
    // folder itself when there is none). Translators are never removed.
    void setLocale(const char *aLocale) override;
    const char *getLocale() override;
    boost::shared_ptr<tomecore::ILocaleString> createLocaleString(const std::string &aKey) override;
    // OK and Cancel, OK the default; true when OK was chosen.
    bool confirm(const std::string &aQuestion) override;
    // Opens "mailto:" with the subject and body percent-encoded, so that their text
    // cannot add fields to the link.
    void sendMail(const std::string &aRecipient, const std::string &aSubject, const std::string &aBody) override;

    static QUrl mailLink(const std::string &aRecipient, const std::string &aSubject, const std::string &aBody);

private:
    std::string fContext;
};

class QtHttpClient : public QtObject, public tomecore::IHttpClient {
public:
    QtHttpClient();
    bool get(const std::string &aUrl) override;
    HttpClient *client() const { return static_cast<HttpClient *>(getQObject()); }
};

// Calls its handler on every timeout of its QTimer.
class Timer : public QObject {
    Q_OBJECT

public:
    explicit Timer(int aMilliseconds);
    ~Timer() override;
    void setInterval(int aMilliseconds);
    void setHandler(tomecore::ITimerHandler *aHandler) { fHandler = aHandler; }
    void start();
    void setSingleShot(bool aSingleShot);
    bool isActive() const;
    int remainingTime() const;

private slots:
    void onTimeOut();

private:
    std::shared_ptr<QTimer> fTimer;
    tomecore::ITimerHandler *fHandler = nullptr;
    int fInterval;
};

class QtTimer : public QtObject, public tomecore::ITimer {
public:
    explicit QtTimer(int aMilliseconds);
    void setInterval(int aMilliseconds) override;
    void setHandler(tomecore::ITimerHandler *aHandler) override;
    void start() override;
    void setSingleShot(bool aSingleShot) override;
    Timer *timer() const { return static_cast<Timer *>(getQObject()); }
};

class QtLocaleString : public tomecore::ILocaleString, public boost::enable_shared_from_this<QtLocaleString> {
public:
    // The translation of the key in the context; the key itself when there is none.
    QtLocaleString(const char *aContext, const char *aKey);
    boost::shared_ptr<tomecore::ILocaleString> arg(double aValue) override;
    boost::shared_ptr<tomecore::ILocaleString> arg(int aValue) override;
    boost::shared_ptr<tomecore::ILocaleString> arg(const char *aValue) override;
    QString toQString() const { return fText; }

private:
    QString fText;
};

}  // namespace tomeqt

#endif
