/*
 * Runs a Radicale server as a child process for tests and talks to it over HTTP as its single
 * user. The port and password are chosen once, at construction, and the files live in one
 * temporary folder, so stop() followed by start() brings back the same server with its calendars.
 * start() writes the configuration, launches the process and polls with request() until an HTTP
 * status comes back. makeCalendar() and putEvent() use the same blocking request(), so they need a
 * started server.
 */
#include "tests/platform/RadicaleServer.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

namespace quillot::testing {

namespace {

// Debian's interpreter: radicale is its module, whatever python3 comes first on PATH.
constexpr char kPython[] = "/usr/bin/python3";

// Binding to port 0 lets the system pick an unused port. The probe closes on return, which
// releases the port for Radicale to bind. 0 means that no port was found, and start() refuses it.
quint16 FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

bool Run(const QString& program, const QStringList& arguments, QString& error,
         QByteArray* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not be started. The order matters:
    // the exit status and code mean something only once the process has ended.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error = program + QStringLiteral(" failed: ") +
                QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    if (output != nullptr) *output = process.readAllStandardOutput();
    return true;
}

}  // namespace

// HTTP header names ignore case, so "etag" finds "ETag". The first match wins when a header is
// repeated.
QByteArray RadicaleReply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

RadicaleServer::RadicaleServer(Transport transport) : transport_(transport) {
    // Base 36 yields only digits and lower-case letters, so the password can't contain the colon
    // or line end that delimit a "user:password" entry.
    password_ = QString::number(QRandomGenerator::global()->generate64(), 36);
    port_ = FreePort();
}

// The body runs before the members are destroyed, so the server has ended by the time folder_
// removes its files.
RadicaleServer::~RadicaleServer() {
    stop();
}

QString RadicaleServer::certificateFile() const {
    return folder_.filePath(QStringLiteral("certificate.pem"));
}

bool RadicaleServer::makeNewCertificate() {
    // The number goes into the subject, "Quillot test 1", then "Quillot test 2", so successive
    // certificates differ by name too. It rises even when openssl fails.
    ++certificateGeneration_;
    return Run(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
         QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), folder_.filePath(QStringLiteral("key.pem")),
         QStringLiteral("-out"), certificateFile(), QStringLiteral("-days"), QStringLiteral("2"),
         QStringLiteral("-subj"), QStringLiteral("/CN=Quillot test %1").arg(certificateGeneration_),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")},
        error_);
}

// Reads the certificate file, not the running server: after makeNewCertificate() it gives the new
// certificate's value even while the server still runs with the old one. A failure gives an empty
// string and leaves error_ alone.
QString RadicaleServer::fingerprint() const {
    QByteArray output;
    QString error;
    if (!Run(QStringLiteral("openssl"),
             {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
              QStringLiteral("-sha256"), QStringLiteral("-in"), certificateFile()},
             error, &output)) {
        return {};
    }
    // "sha256 Fingerprint=AB:CD:..."
    return QString::fromLatin1(output.mid(output.indexOf('=') + 1).trimmed());
}

// Rewrites both files on each launch but leaves the "collections" folder alone, so stored
// calendars survive a restart.
bool RadicaleServer::writeConfiguration() {
    QFile users(folder_.filePath(QStringLiteral("users")));
    if (!users.open(QIODevice::WriteOnly)) return false;
    // Plain: bcrypt would need passlib.
    users.write((user_ + u':' + password_ + u'\n').toUtf8());
    users.close();
    QString tls;
    if (transport_ == Transport::Https) {
        tls = QStringLiteral("ssl = True\ncertificate = %1\nkey = %2\n")
                  .arg(certificateFile(), folder_.filePath(QStringLiteral("key.pem")));
    }
    QFile configuration(folder_.filePath(QStringLiteral("radicale.conf")));
    if (!configuration.open(QIODevice::WriteOnly)) return false;
    // The port fills %1 first, then the three strings fill %2 to %4 in a single pass, so a percent
    // sign in a path is not taken for a placeholder. The TLS part is either empty or ends with a
    // line end, which keeps "[auth]" on its own line.
    configuration.write(
        QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n%2"
                       "[auth]\ntype = htpasswd\nhtpasswd_filename = %3\n"
                       "htpasswd_encryption = plain\n"
                       "[rights]\ntype = owner_only\n"
                       "[storage]\nfilesystem_folder = %4\n"
                       "[logging]\nlevel = warning\n")
            .arg(port_)
            .arg(tls, users.fileName(), folder_.filePath(QStringLiteral("collections")))
            .toUtf8());
    return true;
}

bool RadicaleServer::start() {
    if (isRunning()) return true;
    if (!folder_.isValid() || port_ == 0) {
        error_ = QStringLiteral("no temporary folder or no free port");
        return false;
    }
    // Made only when there is none yet, so a plain restart keeps its fingerprint and a certificate
    // the test made beforehand is used.
    if (transport_ == Transport::Https && !QFile::exists(certificateFile()) &&
        !makeNewCertificate()) {
        return false;
    }
    if (!writeConfiguration()) {
        error_ = QStringLiteral("cannot write the configuration");
        return false;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output of earlier runs, so the log quoted in error_ after a failed start
    // can include them.
    process_->setStandardOutputFile(folder_.filePath(QStringLiteral("radicale.log")),
                                    QIODevice::Append);
    // Ends with the test, even one that crashes, so no server outlives it.
    process_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Its own configuration only: Debian's /etc/radicale/config asks for TLS and users
    // from elsewhere.
    process_->start(QString::fromLatin1(kPython),
                    {QStringLiteral("-m"), QStringLiteral("radicale"), QStringLiteral("--config"),
                     folder_.filePath(QStringLiteral("radicale.conf"))});
    if (!process_->waitForStarted(10000)) {
        error_ = QStringLiteral("cannot start %1 -m radicale").arg(QLatin1String(kPython));
        process_.reset();
        return false;
    }
    const QDeadlineTimer deadline(30000);
    // A started process may not be listening yet. Any status counts as an answer, even a refusal
    // such as 401; a refused connection gives 0 and is tried again after 100 ms. The event loop
    // inside request() also lets QProcess notice that the server has exited, which ends the wait
    // early.
    while (!deadline.hasExpired()) {
        if (process_->state() != QProcess::Running) break;
        if (request("OPTIONS", QStringLiteral("/")).status != 0) return true;
        QThread::msleep(100);
    }
    QFile log(folder_.filePath(QStringLiteral("radicale.log")));
    error_ = QStringLiteral("Radicale does not answer");
    if (log.open(QIODevice::ReadOnly)) error_ += u'\n' + QString::fromLocal8Bit(log.readAll());
    stop();
    return false;
}

// Asks politely first and kills after 10 s. Calling it with no process does nothing.
void RadicaleServer::stop() {
    if (!process_) return;
    process_->terminate();
    if (!process_->waitForFinished(10000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    process_.reset();
}

bool RadicaleServer::isRunning() const {
    // process_ stays set when the server ends by itself, so the state has to be checked too;
    // start() then replaces the old object.
    return process_ && process_->state() == QProcess::Running;
}

QString RadicaleServer::base() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(transport_ == Transport::Https ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port_);
}

QString RadicaleServer::userPath() const {
    return u'/' + user_ + u'/';
}

QString RadicaleServer::makeCalendar(const QString& name, const QString& displayName) {
    // MKCALENDAR needs an existing parent collection. The MKCOL result is not looked at, since a
    // failure there shows up in the MKCALENDAR status.
    const RadicaleReply home = request("PROPFIND", userPath(), {}, {{"Depth", "0"}});
    if (home.status == 404) request("MKCOL", userPath());
    const QString path = userPath() + name + u'/';
    const QByteArray body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<C:mkcalendar xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop>"
        "<D:displayname>" +
        displayName.toHtmlEscaped().toUtf8() +
        "</D:displayname><C:supported-calendar-component-set><C:comp name=\"VEVENT\"/>"
        "</C:supported-calendar-component-set></D:prop></D:set></C:mkcalendar>";
    const RadicaleReply made =
        request("MKCALENDAR", path, body, {{"Content-Type", "application/xml; charset=utf-8"}});
    // Only "Created" counts, so asking for a name that already exists gives an empty URL.
    if (made.status != 201) {
        error_ = QStringLiteral("MKCALENDAR %1: %2 %3")
                     .arg(path)
                     .arg(made.status)
                     .arg(QString::fromUtf8(made.body));
        return {};
    }
    return base() + path;
}

// The values are inserted as they are, so they must already be valid iCalendar text. Every event
// has the same start time.
QByteArray RadicaleServer::EventText(const QString& uid, const QString& summary) {
    return QStringLiteral(
               "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillot tests//EN\r\n"
               "BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:20260101T000000Z\r\n"
               "DTSTART:20270301T090000Z\r\nSUMMARY:%2\r\nEND:VEVENT\r\n"
               "END:VCALENDAR\r\n")
        .arg(uid, summary)
        .toUtf8();
}

// The file name is appended directly, so calendarUrl must end in "/", as makeCalendar() returns
// it. The result is 0 when there is no answer.
int RadicaleServer::putEvent(const QString& calendarUrl, const QString& fileName,
                             const QString& uid, const QString& summary) const {
    return request("PUT", calendarUrl + fileName, EventText(uid, summary),
                   {{"Content-Type", "text/calendar; charset=utf-8"}})
        .status;
}

// Blocks the caller but keeps its thread's event loop turning, so other objects there may act
// during the call. A manager per call means no connection or login carries over to the next one.
RadicaleReply RadicaleServer::request(
    const QByteArray& method, const QString& pathOrUrl, const QByteArray& body,
    const QList<std::pair<QByteArray, QByteArray>>& headers) const {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    const QUrl url(pathOrUrl.startsWith(u'/') ? base() + pathOrUrl : pathOrUrl);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Sent up front, without waiting for a challenge. The caller's headers are set afterwards, so
    // an "Authorization" among them replaces this one.
    request.setRawHeader("Authorization",
                         "Basic " + (user_ + u':' + password_).toUtf8().toBase64());
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    // Our own server: its certificate is the one this harness made.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [reply](const QList<QSslError>&) { reply->ignoreSslErrors(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // With the loop as its context, the timer is dropped with it when the answer comes first.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    RadicaleReply result;
    // After a timeout the result keeps status 0. A failed connection does finish, but has no
    // status attribute, so toInt() gives 0 as well. An HTTP error such as 404 keeps its status and
    // body.
    if (reply->isFinished()) {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        for (const auto& pair : reply->rawHeaderPairs()) result.headers.append(pair);
    }
    reply->abort();
    delete reply;
    return result;
}

}  // namespace quillot::testing
