/*
 * Hands out Qt-backed objects behind boost pointers to the core interfaces, loads translation
 * files and shows the confirmation box. The HTTP client and the timer are wrappers round a
 * QObject: a call looks the object up again and does nothing, or reports false, once it is gone.
 * Localised strings look their text up when they are created, so setLocale has to run before the
 * strings that should use it.
 */
#include "QtPlatform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QTranslator>

namespace tomeqt {

// A null context is stored as an empty string, since std::string cannot be built from null.
QtPlatform::QtPlatform(const char *aContext) : fContext(aContext ? aContext : "") {}

QtPlatform::~QtPlatform() {}

boost::shared_ptr<tomecore::IHttpClient> QtPlatform::createHttpClient()
{
    return boost::shared_ptr<tomecore::IHttpClient>(new QtHttpClient);
}

boost::shared_ptr<tomecore::ITimer> QtPlatform::createTimer(int aMilliseconds)
{
    return boost::shared_ptr<tomecore::ITimer>(new QtTimer(aMilliseconds));
}

void QtPlatform::setLocale(const char *aLocale)
{
    fLocale = aLocale ? aLocale : "";
    QDir dir(QCoreApplication::applicationDirPath());
    if (dir.exists(QStringLiteral("locale"))) dir.cd(QStringLiteral("locale"));
    // For the locale "de" the pattern is "*_de.qm", which matches "app_de.qm" but not
    // "app_de_AT.qm".
    const QStringList filter(QStringLiteral("*_") + QString::fromUtf8(fLocale.c_str()) + QStringLiteral(".qm"));
    for (const QString &name : dir.entryList(filter, QDir::Files)) {
        QTranslator *translator = new QTranslator(QCoreApplication::instance());
        // Qt searches the translator installed last first, so a later file or a later call wins
        // over earlier ones. Installed translators live until the application object, their
        // parent, goes.
        if (translator->load(dir.absoluteFilePath(name))) QCoreApplication::installTranslator(translator);
        else delete translator;
    }
}

// The pointer is good only until the next setLocale or the end of this platform object.
const char *QtPlatform::getLocale() { return fLocale.c_str(); }

boost::shared_ptr<tomecore::ILocaleString> QtPlatform::createLocaleString(const std::string &aKey)
{
    return boost::shared_ptr<tomecore::ILocaleString>(new QtLocaleString(fContext.c_str(), aKey.c_str()));
}

bool QtPlatform::confirm(const std::string &aQuestion)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromUtf8(aQuestion.c_str()),
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape or closing the box counts as Cancel.
    return box.exec() == QMessageBox::Ok;
}

QUrl QtPlatform::mailLink(const std::string &aRecipient, const std::string &aSubject, const std::string &aBody)
{
    // With the subject "A&B" the link carries "subject=A%26B", so the ampersand does not start a
    // new field.
    const QByteArray text = QByteArray("mailto:") + QByteArray::fromStdString(aRecipient) + "?subject=" +
                            QUrl::toPercentEncoding(QString::fromUtf8(aSubject.c_str())) + "&body=" +
                            QUrl::toPercentEncoding(QString::fromUtf8(aBody.c_str()));
    return QUrl(QString::fromUtf8(text), QUrl::TolerantMode);
}

void QtPlatform::sendMail(const std::string &aRecipient, const std::string &aSubject, const std::string &aBody)
{
    QDesktopServices::openUrl(mailLink(aRecipient, aSubject, aBody));
}

QtHttpClient::QtHttpClient() : QtObject(new HttpClient) {}

bool QtHttpClient::get(const std::string &aUrl)
{
    HttpClient *c = client();
    return c ? c->get(aUrl) : false;
}

Timer::Timer(int aMilliseconds) : fTimer(std::make_shared<QTimer>()), fInterval(aMilliseconds)
{
    fTimer->setInterval(aMilliseconds);
    connect(fTimer.get(), SIGNAL(timeout()), this, SLOT(onTimeOut()));
}

Timer::~Timer() {}

void Timer::setInterval(int aMilliseconds)
{
    fInterval = aMilliseconds;
    fTimer->setInterval(aMilliseconds);  // a running timer restarts with it
}

void Timer::start() { fTimer->start(fInterval); }

void Timer::setSingleShot(bool aSingleShot) { fTimer->setSingleShot(aSingleShot); }

bool Timer::isActive() const { return fTimer->isActive(); }

int Timer::remainingTime() const { return fTimer->remainingTime(); }

void Timer::onTimeOut()
{
    // The handler is not owned: it must stay alive until it is replaced or cleared, or until this
    // Timer is deleted.
    if (fHandler) fHandler->onTimer();
}

QtTimer::QtTimer(int aMilliseconds) : QtObject(new Timer(aMilliseconds)) {}

void QtTimer::setInterval(int aMilliseconds)
{
    if (Timer *t = timer()) t->setInterval(aMilliseconds);
}

void QtTimer::setHandler(tomecore::ITimerHandler *aHandler)
{
    if (Timer *t = timer()) t->setHandler(aHandler);
}

void QtTimer::start()
{
    if (Timer *t = timer()) t->start();
}

void QtTimer::setSingleShot(bool aSingleShot)
{
    if (Timer *t = timer()) t->setSingleShot(aSingleShot);
}

QtLocaleString::QtLocaleString(const char *aContext, const char *aKey)
    : fText(QCoreApplication::translate(aContext, aKey))
{
}

// Fills the lowest-numbered marker left and returns this same object, so calls chain: "%1 of %2"
// with 3 and then 10 gives "3 of 10". The string must already be held by a boost::shared_ptr, as
// createLocaleString does, or shared_from_this fails.
boost::shared_ptr<tomecore::ILocaleString> QtLocaleString::arg(double aValue)
{
    fText = fText.arg(aValue, 0, 'g', -1, QLatin1Char(' '));
    return shared_from_this();
}

boost::shared_ptr<tomecore::ILocaleString> QtLocaleString::arg(int aValue)
{
    fText = fText.arg(aValue, 0, 10, QLatin1Char(' '));
    return shared_from_this();
}

boost::shared_ptr<tomecore::ILocaleString> QtLocaleString::arg(const char *aValue)
{
    // A null value fills its marker with empty text.
    fText = fText.arg(QString::fromUtf8(aValue ? aValue : ""), 0, QLatin1Char(' '));
    return shared_from_this();
}

}  // namespace tomeqt
