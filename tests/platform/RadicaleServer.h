#pragma once

// Debian's Radicale for the sync tests: started on 127.0.0.1 on a free port in a
// temporary folder, with one plain htpasswd user and its storage there, over TLS with a
// self-signed certificate of its own when asked. It can be stopped and started again on
// the same port (a server that went away), and given a new certificate with a new key.
//
// Requests of "another client" (MKCOL, PUT, DELETE) go through request(), which trusts
// the server's own certificate and says nothing of it to the client under test.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <utility>

namespace quillot::testing {

struct RadicaleReply {
    int status = 0;  // 0: no answer
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const;
};

class RadicaleServer {
public:
    enum class Transport { Http, Https };

    explicit RadicaleServer(Transport transport = Transport::Http);
    ~RadicaleServer();
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    // Starts the server and waits until it answers; false with error() when it does not.
    bool start();
    void stop();
    bool isRunning() const;
    // The server's log and why the last step failed.
    QString error() const { return error_; }

    // A new self-signed certificate with a new key, used from the next start().
    bool makeNewCertificate();
    // The certificate's SHA-256 as `openssl x509 -noout -fingerprint -sha256` prints it
    // ("AB:CD:..."), and its file.
    QString fingerprint() const;
    QString certificateFile() const;

    quint16 port() const { return port_; }
    QString user() const { return user_; }
    QString password() const { return password_; }
    // "http://127.0.0.1:PORT" (or https), the user's collection below it ("/USER/").
    QString base() const;
    QString userPath() const;

    // Makes a calendar collection USER/NAME/ holding events, with a display name (MKCOL
    // of the user's collection first). Its absolute URL, ending in "/"; empty on failure.
    QString makeCalendar(const QString& name, const QString& displayName);

    // One request as the user, to a path on the server or an absolute URL; waits for the
    // whole answer (at most 30 s).
    RadicaleReply request(const QByteArray& method, const QString& pathOrUrl,
                          const QByteArray& body = {},
                          const QList<std::pair<QByteArray, QByteArray>>& headers = {}) const;
    // PUT of a minimal event with this UID and summary; the status.
    int putEvent(const QString& calendarUrl, const QString& fileName, const QString& uid,
                 const QString& summary) const;

    // A minimal VCALENDAR with one VEVENT.
    static QByteArray EventText(const QString& uid, const QString& summary);

private:
    bool writeConfiguration();

    Transport transport_;
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    QString user_ = QStringLiteral("quillot");
    QString password_;
    QString error_;
    int certificateGeneration_ = 0;
};

}  // namespace quillot::testing
