// Test helper: an HTTP/1.1 server on 127.0.0.1, plain or TLS. For TLS a certificate
// authority and a server certificate for 127.0.0.1 are made with openssl at test time;
// trustTestAuthority() adds the authority to the process's default TLS configuration.
// Each request is answered by the reply function; at most maxRequests are answered,
// later connections are closed at once.
#ifndef APPFRAMEWORK_TESTS_TLSLOOPBACKSERVER_H
#define APPFRAMEWORK_TESTS_TLSLOOPBACKSERVER_H

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include "TestTempDir.h"

namespace appframework_test {

// ok is set only when all three parts were made and parsed; otherwise the parts may be null.
struct TestCertificates {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey key;
    bool ok = false;
};

inline const TestCertificates &testCertificates()
{
    // Made on the first call and kept for the process, so the server and the trusted authority
    // come from the same run of openssl.
    static TestCertificates made = [] {
        TestCertificates c;
        folimor_test::TempDir dir("tlscerts");
        const std::string d = dir.path();
        const std::string ext = d + "/ext.cnf";
        // Clients compare the address they connect to with the subject alternative names, so the
        // IP has to be listed there.
        folimor_test::TempDir::write(ext, "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        // The steps are chained with && because each needs the files of the one before: the
        // authority signs the server's request in the last step. One failing step makes the whole
        // command fail.
        const std::string cmd =
            "cd '" + d + "' && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA "
            "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign >/dev/null 2>&1 && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 >/dev/null 2>&1 && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
            "-extfile ext.cnf >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return c;
        auto read = [&](const char *name) {
            return QByteArray::fromStdString(folimor_test::TempDir::read(d + "/" + name));
        };
        c.authority = QSslCertificate(read("ca.pem"));
        c.server = QSslCertificate(read("server.pem"));
        c.key = QSslKey(read("server.key"), QSsl::Ec);
        c.ok = !c.authority.isNull() && !c.server.isNull() && !c.key.isNull();
        return c;
    }();
    return made;
}

// Call it before the client under test makes its connections: a changed default configuration does
// not reach connections that already exist.
inline void trustTestAuthority()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(testCertificates().authority);
    QSslConfiguration::setDefaultConfiguration(config);
}

// Works through Qt signals, so the thread that owns it needs a running event loop. Each connection
// carries one request: its bytes are gathered until the head is complete, then it is recorded,
// answered and closed.
class TestHttpServer : public QTcpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        std::map<QByteArray, QByteArray> headers;  // names in lower case
    };
    // The whole reply, status line included.
    using Reply = std::function<QByteArray(const Request &)>;

    TestHttpServer(bool aTls, Reply aReply, int aMaxRequests = 50)
        : fTls(aTls), fReply(std::move(aReply)), fMaxRequests(aMaxRequests)
    {
        // Port 0 lets the system pick a free port, which base() reads back, so servers can run
        // side by side.
        listen(QHostAddress::LocalHost, 0);
    }
    std::string base() const
    {
        return std::string(fTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(serverPort());
    }
    std::vector<Request> requests;

    // Each line in aHeaders must bring its own line end, as in "Location: /x\r\n", because the
    // next header follows directly.
    static QByteArray reply(int aStatus, const QByteArray &aBody, const QByteArray &aHeaders = QByteArray())
    {
        return "HTTP/1.1 " + QByteArray::number(aStatus) + " X\r\nContent-Length: " +
               QByteArray::number(aBody.size()) + "\r\n" + aHeaders + "Connection: close\r\n\r\n" + aBody;
    }

protected:
    // Sockets are handled here and not queued as pending connections, so nextPendingConnection has
    // nothing to return. A QSslSocket serves plain HTTP as well, as long as encryption is not
    // started.
    void incomingConnection(qintptr aHandle) override
    {
        QSslSocket *s = new QSslSocket(this);
        if (!s->setSocketDescriptor(aHandle)) {
            delete s;
            return;
        }
        // Compares the requests recorded so far: with a limit of 1, a connection arriving after
        // the first request is dropped unread. The disconnected signal is not connected yet, so
        // the socket is deleted explicitly.
        if (static_cast<int>(requests.size()) >= fMaxRequests) {
            s->abort();
            s->deleteLater();
            return;
        }
        connect(s, &QSslSocket::readyRead, this, [this, s] { onData(s); });
        connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
        if (fTls) {
            s->setLocalCertificate(testCertificates().server);
            s->setPrivateKey(testCertificates().key);
            s->startServerEncryption();
        }
    }

private:
    // May run several times per request, as the head can arrive in pieces; nothing happens until
    // the blank line that ends it. Only the head is parsed, and a request body is not kept.
    void onData(QSslSocket *s)
    {
        QByteArray &buffer = fBuffers[s];
        buffer += s->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        Request r;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // value() gives an empty item where a part is missing, so a malformed request line yields
        // empty fields instead of an out-of-range access.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            // Splits at the first colon only: "Host: a:80" gives "host" and "a:80". Trimming also
            // removes the carriage return left by the split, and a repeated header keeps its last
            // value.
            if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        buffer.clear();
        // Recorded before the reply function runs, so that function can already count the current
        // request.
        requests.push_back(r);
        s->write(fReply(r));
        // Closes only after the pending reply bytes have been written, whereas abort() would
        // discard them.
        s->disconnectFromHost();
    }

    bool fTls;
    Reply fReply;
    int fMaxRequests;
    std::map<QSslSocket *, QByteArray> fBuffers;
};

}  // namespace appframework_test

#endif
