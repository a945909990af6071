#include "platform/SingleInstance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <cstring>

namespace quillot {

namespace {

constexpr QByteArrayView kShowRequest = "show\n";
constexpr QByteArrayView kShowAnswer = "ok\n";
// A request is one short line: an asker that sends more without a line break is not a
// later start, and is dropped rather than read without end.
constexpr qsizetype kMaxRequestBytes = 64;

QString RuntimeDirectory(QString directory) {
    if (!directory.isEmpty()) return directory;
    const QString fromEnvironment = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(fromEnvironment) && QFileInfo(fromEnvironment).isDir()) {
        return fromEnvironment;
    }
    return QDir::tempPath();
}

// The file's path with every link resolved; for a file not written yet, its folder's.
QString RealPath(const QString& dataFile) {
    const QFileInfo file(dataFile);
    QString real = file.canonicalFilePath();
    if (!real.isEmpty()) return real;
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (!folder.isEmpty()) return folder + u'/' + file.fileName();
    return QDir::cleanPath(file.absoluteFilePath());
}

// False when the path is too long for a socket address.
bool SocketAddress(const QByteArray& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), path.size());
    return true;
}

int StreamSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Asks the copy listening at `address` to show its window; true once it said it will.
bool AskRunningCopy(const sockaddr_un& address, const QDeadlineTimer& deadline) {
    const int asker = StreamSocket();
    if (asker < 0) return false;
    QByteArray received;
    // A local connection is made or refused at once; the request fits any socket buffer.
    if (::connect(asker, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(asker, kShowRequest.data(), kShowRequest.size(), MSG_NOSIGNAL) ==
            kShowRequest.size()) {
        while (received.size() < kShowAnswer.size()) {
            pollfd answer{asker, POLLIN, 0};
            const int ready =
                ::poll(&answer, 1, static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            char buffer[16];
            const ssize_t got = ::recv(asker, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) break;
            received.append(buffer, got);
        }
    }
    ::close(asker);
    return received.startsWith(kShowAnswer);
}

}  // namespace

QString SingleInstance::keyFor(const QString& dataFile) {
    const QByteArray hash =
        QCryptographicHash::hash(RealPath(dataFile).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("quillot-%1-%2")
        .arg(::getuid())
        .arg(QString::fromLatin1(hash.toHex().left(24)));
}

SingleInstance::SingleInstance(const QString& dataFile, QString runtimeDirectory, QObject* parent)
    : QObject(parent),
      socketPath_(RuntimeDirectory(std::move(runtimeDirectory)) + u'/' + keyFor(dataFile)),
      lock_(socketPath_ + QStringLiteral(".lock")) {
    // The lock is ours until this process ends, however long it runs; only a lock whose
    // process is gone counts as stale.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    for (auto& [asker, state] : askers_) {
        delete state.notifier;
        ::close(asker);
    }
    delete listenerNotifier_;
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(QFile::encodeName(socketPath_).constData());
    }
}

SingleInstance::Claim SingleInstance::claim(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    sockaddr_un address;
    const bool addressFits = SocketAddress(QFile::encodeName(socketPath_), address);
    do {
        if (lock_.tryLock(0)) {
            listen();
            return Claim::First;
        }
        if (addressFits && AskRunningCopy(address, deadline)) return Claim::AskedRunningCopy;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return Claim::NoAnswer;
}

bool SingleInstance::listen() {
    const QByteArray path = QFile::encodeName(socketPath_);
    sockaddr_un address;
    if (!SocketAddress(path, address)) {
        qWarning("quillot: cannot listen on %s: the path is too long", path.constData());
        return false;
    }
    // Holding the lock, any socket of this name was left by a copy that has ended.
    ::unlink(path.constData());
    listener_ = StreamSocket();
    // Only the user may connect. The mode is set before listen(): until then every
    // connection is refused, so there is no moment when another user could ask.
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(listener_, SOMAXCONN) != 0) {
        qWarning("quillot: cannot listen on %s: %s", path.constData(), std::strerror(errno));
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        return false;
    }
    return true;
}

void SingleInstance::serve() {
    if (listener_ < 0 || listenerNotifier_ != nullptr) return;
    // Later starts that came while this copy was starting wait in the listen queue.
    listenerNotifier_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(listenerNotifier_, &QSocketNotifier::activated, this, &SingleInstance::acceptAskers);
}

void SingleInstance::acceptAskers() {
    for (;;) {
        const int asker = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (asker < 0) {
            if (errno == EINTR) continue;
            return;
        }
        auto* notifier = new QSocketNotifier(asker, QSocketNotifier::Read, this);
        askers_.emplace(asker, Asker{notifier, {}});
        connect(notifier, &QSocketNotifier::activated, this, [this, asker] { readAsker(asker); });
    }
}

void SingleInstance::readAsker(int asker) {
    const auto found = askers_.find(asker);
    if (found == askers_.end()) return;
    QByteArray& received = found->second.received;
    char buffer[kMaxRequestBytes];
    const ssize_t got = ::recv(asker, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got > 0) {
        received.append(buffer, got);
        if (!received.contains('\n') && received.size() < kMaxRequestBytes) return;
    }
    // A whole line, the connection's end or too much: answered if asked, then let go.
    const bool asked = received.first(received.indexOf('\n') + 1) == kShowRequest;
    if (asked) ::send(asker, kShowAnswer.data(), kShowAnswer.size(), MSG_NOSIGNAL);
    dropAsker(asker);
    if (asked) emit showRequested();
}

void SingleInstance::dropAsker(int asker) {
    const auto found = askers_.find(asker);
    if (found == askers_.end()) return;
    // The notifier is inside its own signal here: it is let go of, not deleted.
    found->second.notifier->setEnabled(false);
    found->second.notifier->deleteLater();
    ::close(asker);
    askers_.erase(found);
}

}  // namespace quillot
