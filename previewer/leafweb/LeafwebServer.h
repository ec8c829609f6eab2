// The leafweb reader's HTTP side: a server on 127.0.0.1 that answers the previewer's liveness
// probe and its reader commands. It reads no book format: an open book's one page is a picture
// that says it cannot be shown, with its file name. Only peers of this user are served.
#ifndef LEAFWEB_LEAFWEBSERVER_H
#define LEAFWEB_LEAFWEBSERVER_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class LeafwebServer : public QObject {
    Q_OBJECT

public:
    explicit LeafwebServer(QObject *aParent = nullptr);

    // An ephemeral port on 127.0.0.1.
    bool listen();
    quint16 port() const { return server.serverPort(); }

    // The whole answer to one request head (request line and header lines, no body).
    QByteArray answer(const QByteArray &aHead);

    static constexpr int kMaxHeadBytes = 64 * 1024;
    static constexpr int kMaxPageSide = 8192;

private slots:
    void onConnection();

private:
    void onReadable(QTcpSocket *aSocket);
    QByteArray command(const QString &aWord, const QString &aQuery);
    bool applyParameter(const QString &aName, const QString &aValue);

    QTcpServer server;
    QString bookPath;
    int width = 1072;
    int height = 1452;
    int leftMargin = 0;
    int rightMargin = 0;
    // The last page picture and what it was drawn for.
    QByteArray picture;
    QString pictureKey;
};

// Writes the port as decimal digits into <aFolder>/port through a temporary file and a rename.
bool writePortFile(const QString &aFolder, quint16 aPort);

// Whether process aPid is gone (or a zombie).
bool processGone(qint64 aPid);

#endif
