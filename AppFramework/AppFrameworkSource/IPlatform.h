// The platform services the application core is written against, so that its logic
// does not depend on Qt: HTTP requests, timers, localised strings, a confirmation box and
// mail. Objects are handed out as boost::shared_ptr; all of them belong to the thread
// that created them (the GUI thread), which must run an event loop.
#ifndef TOMECORE_IPLATFORM_H
#define TOMECORE_IPLATFORM_H

#include <string>

#include <boost/shared_ptr.hpp>

namespace tomecore {

class IHttpClient {
public:
    virtual ~IHttpClient() {}
    // A blocking GET; true when a request succeeded.
    virtual bool get(const std::string &aUrl) = 0;
};

class ITimerHandler {
public:
    virtual ~ITimerHandler() {}
    virtual void onTimer() = 0;
};

class ITimer {
public:
    virtual ~ITimer() {}
    // On a running timer the new interval counts from this call.
    virtual void setInterval(int aMilliseconds) = 0;
    // Not owned; must outlive the timer or be replaced first.
    virtual void setHandler(ITimerHandler *aHandler) = 0;
    virtual void start() = 0;
    virtual void setSingleShot(bool aSingleShot) = 0;
};

// A localised text with place markers %1, %2, ...; each arg fills the lowest-numbered
// marker left and returns this same object, so calls chain.
class ILocaleString {
public:
    virtual boost::shared_ptr<ILocaleString> arg(double aValue) = 0;
    virtual boost::shared_ptr<ILocaleString> arg(int aValue) = 0;
    // The text is read as UTF-8.
    virtual boost::shared_ptr<ILocaleString> arg(const char *aValue) = 0;
    virtual ~ILocaleString() {}
};

class IPlatform {
public:
    virtual ~IPlatform() {}
    virtual boost::shared_ptr<IHttpClient> createHttpClient() = 0;
    virtual boost::shared_ptr<ITimer> createTimer(int aMilliseconds) = 0;
    virtual void setLocale(const char *aLocale) = 0;
    // The last locale given to setLocale; empty before.
    virtual const char *getLocale() = 0;
    virtual boost::shared_ptr<ILocaleString> createLocaleString(const std::string &aKey) = 0;
    virtual bool confirm(const std::string &aQuestion) = 0;
    virtual void sendMail(const std::string &aRecipient, const std::string &aSubject, const std::string &aBody) = 0;

protected:
    std::string fLocale;
};

}  // namespace tomecore

#endif
