#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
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
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/AtomicFile.h"

namespace quillot {

namespace {

constexpr QByteArrayView kShowRequest = "show\n";
constexpr QByteArrayView kShowAnswer = "ok\n";
// A request is one short line: an asker that sends more without a line break is not a
// later start, and is dropped rather than read without end.
constexpr qsizetype kMaxRequestBytes = 64;
// A later start sends its line as soon as it is connected; one that has not within this
// time never will, and its descriptor is wanted back.
constexpr int kIdleAskerMs = 3000;
// Later starts come one at a time; more at once are waited for in the listen queue
// rather than each given a descriptor.
constexpr std::size_t kMaxAskers = 8;
// With no descriptor left, accept() fails at once for as long as a connection waits:
// asking again only after a pause keeps the process from spinning on it.
constexpr int kNoDescriptorPauseMs = 500;
// The recorded socket path is one line, and a path is no longer than this.
constexpr qsizetype kMaxRecordBytes = 4096;

QString RuntimeDirectory(QString directory) {
    if (!directory.isEmpty()) return directory;
    const QString fromEnvironment = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(fromEnvironment) && QFileInfo(fromEnvironment).isDir()) {
        return fromEnvironment;
    }
    return QDir::tempPath();
}

QString PrivateFolderIn(const QString& runtimeDirectory) {
    return runtimeDirectory + QStringLiteral("/quillot-%1").arg(::getuid());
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

// Beside the file the data file's links lead to, where its saves replace it.
QString LockBesideData(const QString& dataFile) {
    std::filesystem::path lock =
        ResolveDataFile(QFile::encodeName(QFileInfo(dataFile).absoluteFilePath()).toStdString());
    lock += ".running";
    return QFile::decodeName(QByteArray::fromStdString(lock.native()));
}

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

enum class Found { Ours, Missing, NotOurs };

// A folder only this user can enter: a real folder (not a link to one), the user's,
// with no access for group or others.
Found CheckPrivateFolder(const QString& folder, QString& why) {
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0) {
        const int error = errno;
        why = folder + QStringLiteral(": ") + SystemError(error);
        return error == ENOENT ? Found::Missing : Found::NotOurs;
    }
    if (!S_ISDIR(status.st_mode)) {
        why = folder + QStringLiteral(": not a folder");
    } else if (status.st_uid != ::getuid()) {
        why = folder + QStringLiteral(": belongs to user %1").arg(status.st_uid);
    } else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        why = folder + QStringLiteral(": open to other users (mode %1)")
                           .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
    } else {
        return Found::Ours;
    }
    return Found::NotOurs;
}

bool MakePrivateFolder(const QString& folder, QString& why) {
    Found found = CheckPrivateFolder(folder, why);
    if (found == Found::Missing) {
        const QByteArray name = QFile::encodeName(folder);
        // Made by us, so ours to set the mode of whatever the mask.
        if (::mkdir(name.constData(), S_IRWXU) == 0) ::chmod(name.constData(), S_IRWXU);
        found = CheckPrivateFolder(folder, why);
    }
    return found == Found::Ours;
}

// Opens the lock file: a regular file of this user's, never through a link. Where
// `mayReplace`, what else stands at its name is removed (the private folder is ours to
// clear) and the open tried again. -1 with the reason when none could be had.
int OpenLockFile(const QString& path, bool mayReplace, QString& why) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: a FIFO put at the name must not hold the start.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(name.constData(), O_RDWR | O_CREAT | kFlags, S_IRUSR | S_IWUSR);
        // A lock file the user cannot write (a read-only folder) still takes a lock.
        if (fd < 0 && (errno == EACCES || errno == EROFS)) {
            fd = ::open(name.constData(), O_RDONLY | kFlags);
        }
        const int error = errno;
        struct stat status {};
        if (fd < 0) {
            why = path + QStringLiteral(": ") +
                  (error == ELOOP ? QStringLiteral("a symbolic link") : SystemError(error));
        } else if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            why = path + QStringLiteral(": not a regular file");
        } else if (status.st_uid != ::getuid()) {
            why = path + QStringLiteral(": belongs to user %1").arg(status.st_uid);
        } else {
            return fd;
        }
        if (fd >= 0) ::close(fd);
        if (!mayReplace || ::unlink(name.constData()) != 0) break;
    }
    return -1;
}

// The socket path that the copy holding the lock wrote into it; empty when none.
QByteArray RecordedSocket(int lock) {
    QByteArray record(kMaxRecordBytes, '\0');
    const ssize_t got = ::pread(lock, record.data(), record.size(), 0);
    record.truncate(qMax<ssize_t>(got, 0));
    const qsizetype end = record.indexOf('\n');
    return end < 0 ? QByteArray() : record.first(end);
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

// The user the process at the other end of the connection ran as when it connected.
bool PeerIsThisUser(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

enum class Asked { Answered, NoAnswer, NotOurs };

// Asks the copy listening at `path` to show its window, once the folder, the socket
// and the process behind it are found to be this user's.
Asked AskRunningCopy(const QByteArray& path, const QDeadlineTimer& deadline, QString& why) {
    const QString socket = QFile::decodeName(path);
    if (!path.startsWith('/')) {
        why = QStringLiteral("the running copy gave no socket to ask");
        return Asked::NoAnswer;
    }
    switch (CheckPrivateFolder(QFileInfo(socket).path(), why)) {
        case Found::Ours:
            break;
        case Found::Missing:
            return Asked::NoAnswer;
        case Found::NotOurs:
            return Asked::NotOurs;
    }
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0) {
        const int error = errno;
        why = socket + QStringLiteral(": ") + SystemError(error);
        return Asked::NoAnswer;
    }
    if (!S_ISSOCK(status.st_mode) || status.st_uid != ::getuid()) {
        why = socket + QStringLiteral(": not a socket of this user's");
        return Asked::NotOurs;
    }
    sockaddr_un address;
    if (!SocketAddress(path, address)) {
        why = socket + QStringLiteral(": the path is too long for a socket");
        return Asked::NoAnswer;
    }
    const int asker = StreamSocket();
    if (asker < 0) {
        why = SystemError(errno);
        return Asked::NoAnswer;
    }
    // A local connection is made or refused at once; the request fits any socket buffer.
    if (::connect(asker, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        why = socket + QStringLiteral(": ") + SystemError(error);
        ::close(asker);
        return Asked::NoAnswer;
    }
    if (!PeerIsThisUser(asker)) {
        why = socket + QStringLiteral(": answered by a process of another user");
        ::close(asker);
        return Asked::NotOurs;
    }
    QByteArray received;
    if (::send(asker, kShowRequest.data(), kShowRequest.size(), MSG_NOSIGNAL) ==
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
    if (received.startsWith(kShowAnswer)) return Asked::Answered;
    why = socket + QStringLiteral(": the running copy did not answer");
    return Asked::NoAnswer;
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
      key_(keyFor(dataFile)),
      runtimeDirectory_(RuntimeDirectory(std::move(runtimeDirectory))),
      lockPath_(LockBesideData(dataFile)),
      socketPath_(PrivateFolderIn(runtimeDirectory_) + u'/' + key_) {}

SingleInstance::~SingleInstance() {
    for (auto& [asker, state] : askers_) {
        delete state.notifier;
        ::close(asker);
    }
    delete listenerNotifier_;
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(QFile::encodeName(socketPath_).constData());
        if (folderIsOwnTemporary_) ::rmdir(QFile::encodeName(folder_).constData());
    }
    if (lock_ >= 0) ::close(lock_);  // closing lets the lock go
}

SingleInstance::Claim SingleInstance::claim(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    problem_.clear();
    do {
        if (takeLock()) {
            listen();
            return Claim::First;
        }
        // Until the running copy has written its socket down, it is at the usual place.
        QByteArray socket = lockBesideData_ ? RecordedSocket(lock_) : QByteArray();
        if (socket.isEmpty()) socket = QFile::encodeName(socketPath_);
        switch (AskRunningCopy(socket, deadline, problem_)) {
            case Asked::Answered:
                problem_.clear();
                return Claim::AskedRunningCopy;
            case Asked::NotOurs:
                return Claim::NotOurs;
            case Asked::NoAnswer:
                break;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return Claim::NoAnswer;
}

bool SingleInstance::takeLock() {
    if (lock_ < 0) {
        QString whyNotBeside;
        lock_ = OpenLockFile(lockPath_, false, whyNotBeside);
        lockBesideData_ = lock_ >= 0;
        QString whyNotPrivate;
        if (lock_ < 0 && MakePrivateFolder(PrivateFolderIn(runtimeDirectory_), whyNotPrivate)) {
            folder_ = PrivateFolderIn(runtimeDirectory_);
            lock_ =
                OpenLockFile(folder_ + u'/' + key_ + QStringLiteral(".lock"), true, whyNotPrivate);
        }
        if (lock_ < 0) {
            // Nothing to meet other starts at: this copy runs on its own, and listens
            // nowhere, so as not to take the socket of a copy that holds a lock.
            problem_ =
                QStringLiteral("no lock can be held (%1; %2)").arg(whyNotBeside, whyNotPrivate);
            return true;
        }
    }
    if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) return true;
    const int error = errno;
    if (error == EWOULDBLOCK) return false;
    // A file system without locks: the same, as no other start can find this copy.
    problem_ = lockPath_ + QStringLiteral(": cannot be locked: ") + SystemError(error);
    ::close(lock_);
    lock_ = -1;
    return true;
}

bool SingleInstance::listen() {
    if (lock_ < 0) return false;
    if (folder_.isEmpty()) {
        QString why;
        if (MakePrivateFolder(PrivateFolderIn(runtimeDirectory_), why)) {
            folder_ = PrivateFolderIn(runtimeDirectory_);
        } else if (lockBesideData_) {
            // Someone took the usual name: a folder of our own under another one serves,
            // as the lock tells later starts where the socket is.
            QByteArray pattern = QFile::encodeName(PrivateFolderIn(runtimeDirectory_)) + "-XXXXXX";
            if (::mkdtemp(pattern.data()) != nullptr) {
                folder_ = QFile::decodeName(pattern);
                folderIsOwnTemporary_ = true;
            }
        }
        if (folder_.isEmpty()) {
            problem_ = QStringLiteral("later starts cannot reach this copy: ") + why;
            return false;
        }
    }
    socketPath_ = folder_ + u'/' + key_;
    const QByteArray path = QFile::encodeName(socketPath_);
    sockaddr_un address;
    if (!SocketAddress(path, address)) {
        problem_ = socketPath_ + QStringLiteral(": the path is too long for a socket");
        return false;
    }
    // Holding the lock, in a folder only this user enters, whatever has this name was
    // left by a copy that has ended.
    ::unlink(path.constData());
    listener_ = StreamSocket();
    // The folder keeps others out; the mode is the socket's own second fence, set before
    // listen(), so that no connection is taken while it is open.
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(listener_, SOMAXCONN) != 0) {
        const int error = errno;
        problem_ = socketPath_ + QStringLiteral(": cannot listen: ") + SystemError(error);
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        return false;
    }
    if (lockBesideData_) {
        const QByteArray record = path + '\n';
        if (::ftruncate(lock_, 0) != 0 ||
            ::pwrite(lock_, record.constData(), record.size(), 0) != record.size()) {
            const int error = errno;
            // Later starts look at the usual place, which serves unless it was taken.
            if (folderIsOwnTemporary_) {
                problem_ =
                    lockPath_ + QStringLiteral(": cannot record the socket: ") + SystemError(error);
            }
        }
    }
    return true;
}

void SingleInstance::serve() {
    if (listener_ < 0 || listenerNotifier_ != nullptr) return;
    // Later starts that came while this copy was starting wait in the listen queue.
    listenerNotifier_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(listenerNotifier_, &QSocketNotifier::activated, this, &SingleInstance::acceptAskers);
}

void SingleInstance::updateAccepting() {
    if (listenerNotifier_ != nullptr) {
        listenerNotifier_->setEnabled(!backingOff_ && askers_.size() < kMaxAskers);
    }
}

void SingleInstance::acceptAskers() {
    while (askers_.size() < kMaxAskers) {
        const int asker = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (asker < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                backingOff_ = true;
                QTimer::singleShot(kNoDescriptorPauseMs, this, [this] {
                    backingOff_ = false;
                    updateAccepting();
                });
            }
            break;
        }
        if (!PeerIsThisUser(asker)) {
            ::close(asker);
            continue;
        }
        auto* notifier = new QSocketNotifier(asker, QSocketNotifier::Read, this);
        const quint64 serial = ++askerSerial_;
        askers_.emplace(asker, Asker{notifier, {}, serial});
        connect(notifier, &QSocketNotifier::activated, this, [this, asker] { readAsker(asker); });
        // The descriptor's number may have gone to a newer asker by then.
        QTimer::singleShot(kIdleAskerMs, this, [this, asker, serial] {
            const auto found = askers_.find(asker);
            if (found != askers_.end() && found->second.serial == serial) dropAsker(asker);
        });
    }
    updateAccepting();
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
    // The notifier may be inside its own signal here: it is let go of, not deleted.
    found->second.notifier->setEnabled(false);
    found->second.notifier->deleteLater();
    ::close(asker);
    askers_.erase(found);
    updateAccepting();
}

}  // namespace quillot
