/*
 * Answers one request per connection and then closes it. onConnection() admits a peer,
 * onReadable() gathers bytes until the request head is complete, answer() checks the request line
 * and headers, and command() runs the reader command. Size, margins, open book and last picture
 * belong to the server object, so they carry over from one connection to the next. Malformed
 * requests get an HTTP error status, while a refused reader command gets 200 with the LeafWeb
 * status ERROR.
 */
#include "LeafwebServer.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <csignal>
#include <cerrno>

#include "HTTPClient.h"
#include "PageText.h"

namespace {

constexpr int kIdleMilliseconds = 10000;
// The largest position a command may name.
constexpr int kMaxPosition = 9998;

// The body is the element followed directly by the image, and the two headers give offset and
// length of each. A 10-byte element and a 500-byte image give "0 10", "10 500" and a
// Content-Length of 510. With an empty aLeafwebStatus these headers are left out.
QByteArray reply(const QByteArray &aStatusLine, const QByteArray &aLeafwebStatus, const QByteArray &aElement = QByteArray(),
                 const QByteArray &aImage = QByteArray())
{
    const QByteArray element = QByteArray::number(aElement.size());
    const QByteArray image = QByteArray::number(aImage.size());
    QByteArray out = "HTTP/1.0 " + aStatusLine + "\r\n";
    if (!aLeafwebStatus.isEmpty()) {
        out += "LeafWeb_Status: " + aLeafwebStatus + "\r\n";
        out += "LeafWeb_Element: 0 " + element + "\r\n";
        out += "LeafWeb_Image: " + element + " " + image + "\r\n";
    }
    out += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    out += "Content-Length: " + QByteArray::number(aElement.size() + aImage.size()) + "\r\n\r\n";
    return out + aElement + aImage;
}

// A whole decimal number in [aLow, aHigh].
bool number(const QString &aText, int aLow, int aHigh, int &aValue)
{
    bool ok = false;
    const int value = aText.toInt(&ok, 10);
    if (!ok || value < aLow || value > aHigh) return false;
    aValue = value;
    return true;
}

}  // namespace

bool writePortFile(const QString &aFolder, quint16 aPort)
{
    QSaveFile file(aFolder + QStringLiteral("/port"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    file.write(QByteArray::number(aPort) + "\n");
    // commit() also fails after an earlier write error, so the result of write() needs no check of
    // its own.
    return file.commit();
}

bool processGone(qint64 aPid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(aPid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.read(4096);
        // The program name stands in parentheses and may itself contain spaces or ")", so the
        // state letter is found from the last one: "42 (a) b) Z 1" gives Z.
        const int close = text.lastIndexOf(')');
        if (close < 0 || close + 2 >= text.size()) return false;
        const char state = text[close + 2];
        // A zombie still has its process number, so the kill() test below would count it as
        // present.
        return state == 'Z' || state == 'X';
    }
    // Signal 0 only tests for existence. A process that may not be signalled fails with EPERM but
    // exists, so only ESRCH counts as gone.
    return ::kill(pid_t(aPid), 0) != 0 && errno == ESRCH;
}

LeafwebServer::LeafwebServer(QObject *aParent) : QObject(aParent)
{
    connect(&server, &QTcpServer::newConnection, this, &LeafwebServer::onConnection);
}

bool LeafwebServer::listen()
{
    // Port 0 lets the system choose a free port, which port() reports afterwards.
    return server.listen(QHostAddress::LocalHost, 0);
}

void LeafwebServer::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Someone else's program on this machine must not read the user's books through us.
        if (socket->peerAddress() != QHostAddress(QHostAddress::LocalHost) ||
            !Ovw::loopbackPeerIsOurs(server.serverPort(), socket->peerPort())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The timer starts at the accept and is not restarted by arriving data, so it limits the
        // whole exchange to ten seconds. With the socket as context, it lapses if the socket is
        // deleted first.
        QTimer::singleShot(kIdleMilliseconds, socket, [socket] { socket->abort(); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // Bytes that came before the connect above may not raise readyRead again, so they are
        // handled at once.
        if (socket->bytesAvailable() > 0) onReadable(socket);
    }
}

void LeafwebServer::onReadable(QTcpSocket *aSocket)
{
    QByteArray head = aSocket->property("head").toByteArray();
    // Whatever follows an answered request is read and dropped.
    if (head.isNull() && aSocket->property("answered").toBool()) {
        aSocket->readAll();
        return;
    }
    // The 4 extra bytes leave room for the blank line after a head of exactly kMaxHeadBytes. At
    // 65540 bytes the end has been found or the head is too long, so reading never stalls at the
    // limit.
    head += aSocket->read(kMaxHeadBytes + 4 - head.size());
    const int end = head.indexOf("\r\n\r\n");
    QByteArray out;
    // Two bytes more keep the line break of the last header line.
    if (end >= 0) out = answer(head.left(end + 2));
    else if (head.size() > kMaxHeadBytes) out = reply("431 Request Header Fields Too Large", QByteArray());
    // answer() never returns an empty array, so empty means that the head is still incomplete.
    if (out.isEmpty()) {
        aSocket->setProperty("head", head);
        return;
    }
    aSocket->setProperty("head", QVariant());
    aSocket->setProperty("answered", true);
    aSocket->write(out);
    // Closes only after the pending bytes of the answer have been written.
    aSocket->disconnectFromHost();
}

QByteArray LeafwebServer::answer(const QByteArray &aHead)
{
    const QList<QByteArray> lines = aHead.split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) return reply("400 Bad Request", QByteArray());
    if (request[0] != "GET") return reply("405 Method Not Allowed", QByteArray());
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Requests have no body.
        if ((name == "content-length" && value != "0") || name == "transfer-encoding")
            return reply("400 Bad Request", QByteArray());
    }
    const QByteArray target = request[1];
    if (target == "/") return reply("200 OK", "OK");
    static const QByteArray kCommand = "/command/";
    if (!target.startsWith(kCommand)) return reply("404 Not Found", QByteArray());
    const int mark = target.indexOf('?');
    // Split at the question mark before decoding, so an encoded %3F in the word does not start the
    // query.
    const QByteArray word = target.mid(kCommand.size(), mark < 0 ? -1 : mark - kCommand.size());
    const QByteArray query = mark < 0 ? QByteArray() : target.mid(mark + 1);
    return command(QUrl::fromPercentEncoding(word), QString::fromLatin1(query));
}

// Names not listed here, such as uri and position, pass and are left to command(). Accepted values
// are stored at once, in query order.
bool LeafwebServer::applyParameter(const QString &aName, const QString &aValue)
{
    if (aName == "width") return number(aValue, 1, kMaxPageSide, width);
    if (aName == "height") return number(aValue, 1, kMaxPageSide, height);
    if (aName == "left_margin") return number(aValue, 0, kMaxPageSide, leftMargin);
    if (aName == "right_margin") return number(aValue, 0, kMaxPageSide, rightMargin);
    int ignored = 0;
    if (aName == "scroll_horizontally") return number(aValue, 0, 1, ignored);
    return true;
}

QByteArray LeafwebServer::command(const QString &aWord, const QString &aQuery)
{
    const QByteArray error = reply("200 OK", "ERROR");
    QUrlQuery query(aQuery);
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        if (!applyParameter(item.first, item.second)) return error;
    const QString position = query.queryItemValue(QStringLiteral("position"), QUrl::FullyDecoded);
    // No book format is read here: every book has the one page that says so, and a position
    // is only checked.
    auto positionIsValid = [&position] {
        // A missing position passes; 9998 passes and 9999 does not.
        int n = 0;
        return position.isEmpty() || position == QLatin1String("go_to_srl") || number(position, 0, kMaxPosition, n);
    };
    if (aWord == QLatin1String("open_uri")) {
        const QUrl uri(query.queryItemValue(QStringLiteral("uri"), QUrl::FullyDecoded), QUrl::StrictMode);
        if (!uri.isValid() || !uri.isLocalFile() || !uri.host().isEmpty()) return error;
        // Links are resolved here, and a file that does not exist gives an empty path.
        const QString canonical = QFileInfo(uri.toLocalFile()).canonicalFilePath();
        if (canonical.isEmpty() || !QFileInfo(canonical).isFile()) return error;
        if (!positionIsValid()) return error;
        // Set only after the last check, so a failed open_uri keeps the book that was open.
        bookPath = canonical;
    } else if (aWord == QLatin1String("close_uri")) {
        bookPath.clear();
        return reply("200 OK", "OK");
    } else if (aWord == QLatin1String("set_parameters")) {
        // The values are already stored and will shape the first page of the next book.
        if (bookPath.isEmpty()) return reply("200 OK", "OK");
    } else if (bookPath.isEmpty()) {
        return error;
    } else if (aWord == QLatin1String("goto_position")) {
        if (!positionIsValid()) return error;
    } else if (aWord != QLatin1String("next_page") && aWord != QLatin1String("previous_page") &&
               aWord != QLatin1String("go_to_srl")) {
        return error;
    }
    static const QByteArray kElement = "{\"page\":1}";
    // Every command answers the same picture until the size, the margins or the book change.
    const QString key = QStringLiteral("%1 %2 %3 %4 ").arg(width).arg(height).arg(leftMargin).arg(rightMargin) + bookPath;
    if (key != pictureKey) {
        picture = leafweb::cannotShowPicture(width, height, leftMargin, rightMargin, QFileInfo(bookPath).fileName());
        pictureKey = key;
    }
    return reply("200 OK", "OK", kElement, picture);
}
