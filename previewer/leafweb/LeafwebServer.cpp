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

namespace {

constexpr int kIdleMilliseconds = 10000;
constexpr int kMaxPage = 9999;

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

void putLe(QByteArray &aOut, int aAt, quint32 aValue, int aBytes)
{
    for (int i = 0; i < aBytes; ++i) aOut[aAt + i] = char((aValue >> (8 * i)) & 0xff);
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

QByteArray pageBitmap(int aWidth, int aHeight, int aIndex)
{
    const int stride = (aWidth + 3) / 4 * 4;
    const int pixelsAt = 14 + 40 + 256 * 4;
    QByteArray out(pixelsAt + stride * aHeight, char(0xff));
    out[0] = 'B';
    out[1] = 'M';
    putLe(out, 2, quint32(out.size()), 4);
    putLe(out, 6, 0, 4);
    putLe(out, 10, pixelsAt, 4);
    putLe(out, 14, 40, 4);
    putLe(out, 18, quint32(aWidth), 4);
    putLe(out, 22, quint32(aHeight), 4);
    putLe(out, 26, 1, 2);
    putLe(out, 28, 8, 2);
    putLe(out, 30, 0, 4);
    putLe(out, 34, quint32(stride * aHeight), 4);
    putLe(out, 38, 2835, 4);
    putLe(out, 42, 2835, 4);
    putLe(out, 46, 256, 4);
    putLe(out, 50, 0, 4);
    for (int grey = 0; grey < 256; ++grey) putLe(out, 54 + 4 * grey, quint32(grey * 0x010101), 4);
    // Blocks of 12 x 12 pixels, 18 apart, ten to a row, from (10, 10) down.
    const int blocks = qMin(aIndex, 100);
    for (int b = 0; b < blocks; ++b) {
        const int x0 = 10 + (b % 10) * 18, y0 = 10 + (b / 10) * 18;
        for (int y = y0; y < y0 + 12 && y < aHeight; ++y) {
            char *row = out.data() + pixelsAt + (aHeight - 1 - y) * stride;
            for (int x = x0; x < x0 + 12 && x < aWidth; ++x) row[x] = 0;
        }
    }
    return out;
}

bool writePortFile(const QString &aFolder, quint16 aPort)
{
    QSaveFile file(aFolder + QStringLiteral("/port"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    file.write(QByteArray::number(aPort) + "\n");
    return file.commit();
}

bool processGone(qint64 aPid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(aPid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.read(4096);
        const int close = text.lastIndexOf(')');
        if (close < 0 || close + 2 >= text.size()) return false;
        const char state = text[close + 2];
        return state == 'Z' || state == 'X';
    }
    return ::kill(pid_t(aPid), 0) != 0 && errno == ESRCH;
}

LeafwebServer::LeafwebServer(QObject *aParent) : QObject(aParent)
{
    connect(&server, &QTcpServer::newConnection, this, &LeafwebServer::onConnection);
}

bool LeafwebServer::listen()
{
    return server.listen(QHostAddress::LocalHost, 0);
}

void LeafwebServer::onConnection()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Someone else's program on this machine must not read the user's books through us.
        if (socket->peerAddress() != QHostAddress(QHostAddress::LocalHost) ||
            !Ovw::loopbackPeerIsOurs(server.serverPort(), socket->peerPort())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QTimer::singleShot(kIdleMilliseconds, socket, [socket] { socket->abort(); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        if (socket->bytesAvailable() > 0) onReadable(socket);
    }
}

void LeafwebServer::onReadable(QTcpSocket *aSocket)
{
    QByteArray head = aSocket->property("head").toByteArray();
    if (head.isNull() && aSocket->property("answered").toBool()) {
        aSocket->readAll();
        return;
    }
    head += aSocket->read(kMaxHeadBytes + 4 - head.size());
    const int end = head.indexOf("\r\n\r\n");
    QByteArray out;
    if (end >= 0) out = answer(head.left(end + 2));
    else if (head.size() > kMaxHeadBytes) out = reply("431 Request Header Fields Too Large", QByteArray());
    if (out.isEmpty()) {
        aSocket->setProperty("head", head);
        return;
    }
    aSocket->setProperty("head", QVariant());
    aSocket->setProperty("answered", true);
    aSocket->write(out);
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
    const QByteArray word = target.mid(kCommand.size(), mark < 0 ? -1 : mark - kCommand.size());
    const QByteArray query = mark < 0 ? QByteArray() : target.mid(mark + 1);
    return command(QUrl::fromPercentEncoding(word), QString::fromLatin1(query));
}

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
    // The page a position names: go_to_srl the first, a number n page n + 1.
    auto pageAt = [&position](int &aPage) {
        if (position.isEmpty() || position == QLatin1String("go_to_srl")) {
            aPage = 1;
            return true;
        }
        int n = 0;
        if (!number(position, 0, kMaxPage - 1, n)) return false;
        aPage = n + 1;
        return true;
    };
    if (aWord == QLatin1String("open_uri")) {
        const QUrl uri(query.queryItemValue(QStringLiteral("uri"), QUrl::FullyDecoded), QUrl::StrictMode);
        if (!uri.isValid() || !uri.isLocalFile() || !uri.host().isEmpty()) return error;
        const QString canonical = QFileInfo(uri.toLocalFile()).canonicalFilePath();
        if (canonical.isEmpty() || !QFileInfo(canonical).isFile()) return error;
        int page = 1;
        if (!pageAt(page)) return error;
        bookPath = canonical;
        pageIndex = page;
    } else if (aWord == QLatin1String("close_uri")) {
        bookPath.clear();
        pageIndex = 0;
        return reply("200 OK", "OK");
    } else if (aWord == QLatin1String("set_parameters")) {
        if (bookPath.isEmpty()) return reply("200 OK", "OK");
    } else if (bookPath.isEmpty()) {
        return error;
    } else if (aWord == QLatin1String("next_page")) {
        pageIndex = qMin(pageIndex + 1, kMaxPage);
    } else if (aWord == QLatin1String("previous_page")) {
        pageIndex = qMax(pageIndex - 1, 1);
    } else if (aWord == QLatin1String("go_to_srl")) {
        pageIndex = 1;
    } else if (aWord == QLatin1String("goto_position")) {
        if (!pageAt(pageIndex)) return error;
    } else {
        return error;
    }
    const QByteArray element = "{\"page\":" + QByteArray::number(pageIndex) + "}";
    return reply("200 OK", "OK", element, pageBitmap(width, height, pageIndex));
}
