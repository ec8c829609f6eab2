/*
 * Turns queued reader parameters and commands into GET requests to a reader on the loopback
 * address and keeps the picture cut from a reply. The queue functions append to one process-wide
 * list; sendPending groups it into commands, builds a URL for each and hands it to processCommand,
 * which fetches through readerGet. Parameters have to be queued before the command they belong to,
 * since a command takes what stands ahead of it. Ports, queue, picture and sending flag are shared
 * without a lock. setPort has to come before a send or a probe.
 */
#include "HTMLRenderer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include "FileSystemHelper.h"
#include "HTTPClient.h"

const char *const HTMLRenderer::kCommandMark = "$$primitive";

namespace {

// -1 means no port was set; readerAnswers then answers false without making a request.
int sReaderPort = -1;
int sFixedLayoutPort = -1;
QList<ReaderQueueEntry> sPending;
// clearPending does not reset it, so serials keep rising and a running send can tell its entries
// from later ones.
quint64 sNextSerial = 1;
// Empty until a reply passes the checks in processCommand, and again after queueClose. A failed or
// rejected reply leaves the earlier picture in place.
std::optional<QByteArray> sPageImage;
bool sSending = false;

void queueEntry(const QString &aName, const QString &aValue, bool aCommand = false)
{
    sPending.append(ReaderQueueEntry{aName, aValue, aCommand, sNextSerial++});
}

void queueParameter(const QString &aName, int aValue)
{
    queueEntry(aName, QString::number(aValue));
}

void queueCommand(const QString &aWord)
{
    // pendingCommands tests the flag, not the mark, so a parameter whose value equals the mark is
    // still a parameter.
    queueEntry(aWord, QString::fromLatin1(HTMLRenderer::kCommandMark), true);
}

// Shortest of fixed and exponent notation, at most 6 significant digits: 12 -> "12", 7.5 -> "7.5".
QString decimalText(float aValue)
{
    return QString::number(double(aValue), 'g', 6);
}

QNetworkAccessManager &networkManager()
{
    // The application object owns the manager and deletes it; the QPointer then turns null instead
    // of dangling, and a later call makes a new one.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setProxy(QNetworkProxy::NoProxy);
    }
    return *manager;
}

// "offset length": both numbers, neither negative; false otherwise.
bool span(const QByteArray &aField, qint64 &aOffset, qint64 &aLength)
{
    // "300 900" gives offset 300 and length 900; further parts are ignored.
    const QList<QByteArray> parts = aField.split(' ');
    if (parts.size() < 2) return false;
    aOffset = parts[0].toLongLong();
    aLength = parts[1].toLongLong();
    return aOffset >= 0 && aLength >= 0;
}

// Tied to a scope, so the flag is cleared on every way out of sendPending.
struct SendingFlag {
    SendingFlag() { sSending = true; }
    ~SendingFlag() { sSending = false; }
};

}  // namespace

QByteArray ReaderReply::field(const char *aName) const
{
    // HTTP field names ignore case. The first match wins; a missing field gives a null array.
    for (const auto &pair : fields)
        if (pair.first.compare(aName, Qt::CaseInsensitive) == 0) return pair.second;
    return QByteArray();
}

ReaderReply readerGet(const QUrl &aUrl)
{
    ReaderReply result;
    const int port = aUrl.port();
    // A URL without an explicit port has port -1 and is refused here. The range check also makes
    // the cast to uint16_t below lossless.
    if (aUrl.scheme() != QLatin1String("http") || aUrl.host() != QLatin1String("127.0.0.1") || port < 1 ||
        port > 65535) {
        qDebug() << "HTMLRenderer: not a reader address:" << aUrl.toString();
        return result;
    }
    // Someone else's listener there would get the user's book paths and hand us pictures.
    if (!Ovw::loopbackListenerIsOurs(static_cast<uint16_t>(port))) {
        qDebug() << "HTMLRenderer: no reader of ours listens on port" << port;
        return result;
    }
    QNetworkRequest request(aUrl);
    // A redirect is returned as it is, because following it would send a request to an address
    // that has not passed the checks above.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(Ovw::HTTPClient::exchangeTimeout());
    QNetworkAccessManager &manager = networkManager();
    QNetworkReply *reply = manager.get(request);
    // Repeats only a request that had already failed when get returned, blocking the thread for 2
    // seconds before each new try, 6 seconds at most. A failure that arrives later, in the event
    // loop below, is not retried.
    for (int retry = 0; retry < 3 && reply->isFinished() && reply->error() != QNetworkReply::NoError; ++retry) {
        reply->deleteLater();
        QThread::msleep(2000);
        reply = manager.get(request);
    }
    // Code run by the nested loop may delete the reply, so it is tested again before its results
    // are read.
    QPointer<QNetworkReply> guarded(reply);
    const qint64 cap = qint64(Ovw::HTTPClient::kMaxBodyBytes);
    // A declared length over the cap aborts before the body is downloaded; the progress handler
    // catches a body that outgrows the cap without having declared it.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap] {
        if (reply->isRunning() && reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > cap) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 aReceived, qint64) {
        if (reply->isRunning() && aReceived > cap) reply->abort();
    });
    // A reply that is already finished will not emit finished again, and the loop would then never
    // quit.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!guarded) return result;
    result.ok = reply->error() == QNetworkReply::NoError;
    if (!result.ok) qDebug() << "HTMLRenderer:" << reply->errorString();
    result.fields = reply->rawHeaderPairs();
    // The download was aborted beyond the limit: what is left is within it.
    if (result.ok && reply->bytesAvailable() <= cap) result.body = reply->readAll();
    else result.ok = false;
    reply->deleteLater();
    return result;
}

bool readerAnswers(int aPort)
{
    if (aPort == -1) return false;
    // A reply without a network error counts as alive; the status field is only logged.
    const ReaderReply reply = readerGet(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(aPort)));
    if (reply.ok) qDebug() << "Port status:" << aPort << ":" << reply.field("LeafWeb_Status");
    return reply.ok;
}

void HTMLRenderer::setPort(int aPort)
{
    sReaderPort = aPort;
}

int HTMLRenderer::port()
{
    return sReaderPort;
}

void HTMLRenderer::clearPending()
{
    sPending.clear();
}

bool HTMLRenderer::hasNoPending()
{
    return sPending.isEmpty();
}

const QList<ReaderQueueEntry> &HTMLRenderer::pendingEntries()
{
    return sPending;
}

void HTMLRenderer::queueOpen(const ReaderOpenParameters &aParameters)
{
    // Commands still waiting for the previous book are dropped, so they cannot run ahead of the
    // open.
    clearPending();
    queueEntry(QStringLiteral("uri"), aParameters.uri);
    queueParameter(QStringLiteral("width"), aParameters.width);
    queueParameter(QStringLiteral("height"), aParameters.height);
    queueEntry(QStringLiteral("font_size"), decimalText(aParameters.fontSize));
    if (!aParameters.fontFamily.isNull()) queueEntry(QStringLiteral("font_family"), aParameters.fontFamily);
    queueEntry(QStringLiteral("line_spacing"), QStringLiteral("2"));
    queueParameter(QStringLiteral("left_margin"), aParameters.leftMargin);
    queueParameter(QStringLiteral("right_margin"), aParameters.rightMargin);
    queueEntry(QStringLiteral("position"), QStringLiteral("go_to_srl"));
    queueCommand(QStringLiteral("open_uri"));
}

void HTMLRenderer::queueClose()
{
    // The picture is dropped now, not when the reader has closed the book, so pageImage returns
    // nothing from here on.
    sPageImage.reset();
    clearPending();
    queueCommand(QStringLiteral("close_uri"));
}

void HTMLRenderer::queueGotoPosition(int aPosition)
{
    queueParameter(QStringLiteral("position"), aPosition);
    queueCommand(QStringLiteral("goto_position"));
}

void HTMLRenderer::queuePageGeometry(int aWidth, int aHeight, int aLeftMargin, int aRightMargin)
{
    // No command is queued here: the values join the next command, or go out as set_parameters
    // when none follows.
    queueParameter(QStringLiteral("width"), aWidth);
    queueParameter(QStringLiteral("height"), aHeight);
    queueParameter(QStringLiteral("left_margin"), aLeftMargin);
    queueParameter(QStringLiteral("right_margin"), aRightMargin);
}

void HTMLRenderer::queueScrollHorizontally(int aValue)
{
    queueParameter(QStringLiteral("scroll_horizontally"), aValue);
}

void HTMLRenderer::queueNextPage()
{
    queueCommand(QStringLiteral("next_page"));
}

void HTMLRenderer::queuePreviousPage()
{
    queueCommand(QStringLiteral("previous_page"));
}

void HTMLRenderer::queueGotoStart()
{
    queueCommand(QStringLiteral("go_to_srl"));
}

bool HTMLRenderer::firstCommandIsNotOpen()
{
    for (const ReaderQueueEntry &entry : sPending)
        if (entry.command) return entry.name != QLatin1String("open_uri");
    return false;
}

std::vector<ReaderCommand> HTMLRenderer::pendingCommands()
{
    std::vector<ReaderCommand> commands;
    // Collects parameters until a command takes them. The queue width, height, next_page, position
    // becomes next_page with width and height, then set_parameters with position. A name queued
    // twice before one command keeps the later value.
    ReaderCommand next;
    for (const ReaderQueueEntry &entry : sPending) {
        if (!entry.command) {
            next.parameters[entry.name] = entry.value;
            continue;
        }
        next.word = entry.name;
        commands.push_back(next);
        // Each command starts without parameters, so values are sent once and not repeated with
        // the next command.
        next = ReaderCommand();
    }
    if (!next.parameters.isEmpty()) {
        next.word = QStringLiteral("set_parameters");
        commands.push_back(next);
    }
    return commands;
}

bool HTMLRenderer::sendPending(const QString &aImagePath, bool aCompleteResponse)
{
    if (sPending.isEmpty()) return true;
    // Called from the nested loop of a send in progress: its entries wait for the next send.
    if (sSending) {
        // The queue is left alone here: the outer send removes entries only up to its own last
        // serial.
        qDebug() << "HTMLRenderer: a send is in progress; the new commands wait";
        return true;
    }
    const SendingFlag sending;
    // Taken before the first request, as the nested loop in readerGet may queue more. If serials 5
    // to 8 are sent and 9 arrives meanwhile, 5 to 8 are removed and 9 stays.
    const quint64 lastSent = sPending.last().serial;
    const std::vector<ReaderCommand> commands = pendingCommands();
    // A failed command does not stop those after it, and its entries leave the queue all the same.
    for (std::size_t i = 0; i < commands.size(); ++i)
        processCommand(commandUrl(commands[i].word, commands[i].parameters), i + 1 == commands.size(), aCompleteResponse);
    // The held picture may come from an earlier send; it is written even when this one brought
    // none.
    if (sPageImage && !aImagePath.isEmpty()) FileSystemHelper::writeByteArrayToFile(aImagePath, *sPageImage);
    // Only what this send took: entries queued meanwhile stay.
    while (!sPending.isEmpty() && sPending.first().serial <= lastSent) sPending.removeFirst();
    return true;
}

QUrl HTMLRenderer::commandUrl(const QString &aWord, const QMap<QString, QString> &aParameters)
{
    QString text = QStringLiteral("http://127.0.0.1:20450/command/");
    // The port is put in before the word and the values are added, so a value with the same digits
    // stays as it is.
    text.replace(QStringLiteral("20450"), QString::number(sReaderPort));
    text += aWord;
    if (!aParameters.isEmpty()) {
        text += QLatin1Char('?');
        bool first = true;
        for (auto it = aParameters.constBegin(); it != aParameters.constEnd(); ++it) {
            if (!first) text += QLatin1Char('&');
            first = false;
            // Encoding keeps a separator inside a value from splitting the query: "a&b" is sent as
            // "a%26b".
            const QByteArray name = QUrl::toPercentEncoding(it.key());
            if (it.key().isEmpty() || name.isEmpty()) continue;
            text += QString::fromLatin1(name) + QLatin1Char('=');
            if (!it.value().isNull()) text += QString::fromLatin1(QUrl::toPercentEncoding(it.value()));
        }
    }
    return QUrl(text, QUrl::TolerantMode);
}

void HTMLRenderer::processCommand(const QUrl &aUrl, bool aIsLast, bool aCompleteResponse)
{
    qDebug() << "HTMLRenderer: last" << aIsLast << "complete" << aCompleteResponse << aUrl.toString();
    const ReaderReply reply = readerGet(aUrl);
    if (!reply.ok) return;
    const QByteArray status = reply.field("LeafWeb_Status");
    const QByteArray element = reply.field("LeafWeb_Element");
    const QByteArray image = reply.field("LeafWeb_Image");
    const QByteArray length = reply.field("Content-Length");
    qDebug() << "HTMLRenderer:" << status << element << image << reply.field("LeafWeb_RespObj") << length;
    for (const auto &pair : reply.fields) qDebug().nospace() << pair.first << ":" << pair.second;
    // Replies to earlier commands are only logged; the picture comes from the last one.
    if (!aIsLast) return;
    if (status != "OK") {
        qDebug() << "Failed remote command";
        return;
    }
    if (!aCompleteResponse) return;
    qint64 elementOffset = 0, elementLength = 0, imageOffset = 0, imageLength = 0;
    bool lengthOk = false;
    const qint64 total = length.trimmed().toLongLong(&lengthOk);
    if (!span(element, elementOffset, elementLength) || !span(image, imageOffset, imageLength) || !lengthOk)
        return;
    // The body must be the element followed directly by the image and nothing else: "0 300", "300
    // 900" and a Content-Length of 1200 fit a body of 1200 bytes. Testing elementLength against
    // total first keeps the subtraction from going negative.
    if (elementOffset != 0 || imageOffset != elementLength || elementLength > total ||
        imageLength != total - elementLength || reply.body.size() != total)
        return;
    sPageImage = reply.body.mid(int(elementLength));
}

bool HTMLRenderer::isPortClosed()
{
    // Also true when no port is set or readerGet refuses the listener, not just when nothing
    // listens.
    return !readerAnswers(sReaderPort);
}

std::optional<QByteArray> HTMLRenderer::pageImage()
{
    return sPageImage;
}

void HTMLRendererFixedLayout::setPort(int aPort)
{
    sFixedLayoutPort = aPort;
}

int HTMLRendererFixedLayout::port()
{
    return sFixedLayoutPort;
}

bool HTMLRendererFixedLayout::isPortClosed()
{
    return !readerAnswers(sFixedLayoutPort);
}
