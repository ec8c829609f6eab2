// The client of the leafweb HTML reader: reader parameters and commands gather in a
// process-wide queue; one send turns it into GET requests to the reader on 127.0.0.1, one per
// command, and keeps the page picture of the last reply. HTMLRendererFixedLayout is the twin
// for fixed-layout books, which only probes its port. Main thread only.
#ifndef PREVIEWER_HTMLRENDERER_H
#define PREVIEWER_HTMLRENDERER_H

#include <optional>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

struct ReaderQueueEntry {
    QString name;
    // kCommandMark for a command named `name`, else the parameter's value.
    QString value;
    bool command = false;
    // Order of queueing, for telling a send's own entries from later ones.
    quint64 serial = 0;
};

struct ReaderCommand {
    QString word;
    // One value per name, ordered by name: the order of the query.
    QMap<QString, QString> parameters;
};

struct ReaderOpenParameters {
    QString uri;
    int width = 0;
    int height = 0;
    int leftMargin = 0;
    int rightMargin = 0;
    float fontSize = 0;
    // Left out when null; sent empty when empty.
    QString fontFamily;
};

// One GET to the reader and its outcome.
struct ReaderReply {
    bool ok = false;
    QList<QPair<QByteArray, QByteArray>> fields;
    QByteArray body;
    QByteArray field(const char *aName) const;
};

class HTMLRenderer : public QObject {
    Q_OBJECT

public:
    static const char *const kCommandMark;

    static void setPort(int aPort);
    static int port();
    static void clearPending();
    static bool hasNoPending();
    static void queueOpen(const ReaderOpenParameters &aParameters);
    static void queueClose();
    static void queueGotoPosition(int aPosition);
    static void queuePageGeometry(int aWidth, int aHeight, int aLeftMargin, int aRightMargin);
    static void queueScrollHorizontally(int aValue);
    static void queueNextPage();
    static void queuePreviousPage();
    static void queueGotoStart();
    // True when the first pending command is not open_uri; false without commands.
    static bool firstCommandIsNotOpen();
    // Sends the queue, one request per command; writes the held picture to aImagePath (when
    // not empty). A call made while a send waits for a reply returns at once and keeps its
    // entries for the next send. Always true.
    static bool sendPending(const QString &aImagePath, bool aCompleteResponse);
    static void processCommand(const QUrl &aUrl, bool aIsLast, bool aCompleteResponse);
    static QUrl commandUrl(const QString &aWord, const QMap<QString, QString> &aParameters);
    static bool isPortClosed();
    static std::optional<QByteArray> pageImage();

    // The requests a send of the current queue makes, in order.
    static std::vector<ReaderCommand> pendingCommands();
    static const QList<ReaderQueueEntry> &pendingEntries();
};

class HTMLRendererFixedLayout : public QObject {
    Q_OBJECT

public:
    static void setPort(int aPort);
    static int port();
    static bool isPortClosed();
    static bool hasNoPending() { return true; }
    static bool sendPending(const QString &) { return true; }
    static std::optional<QByteArray> pageImage() { return std::nullopt; }
};

// The reader's replies: one GET to http://127.0.0.1:<port>... with no proxy, refused unless
// the port is a listener of this user on the loopback address; waits in a nested event loop,
// at most Ovw::HTTPClient::exchangeTimeout(); bodies over Ovw::HTTPClient::kMaxBodyBytes fail.
ReaderReply readerGet(const QUrl &aUrl);

// Whether the reader at aPort answers the liveness probe.
bool readerAnswers(int aPort);

#endif
