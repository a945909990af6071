#include "platform/SingleInstance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace quillot {

namespace {

constexpr QByteArrayView kShowRequest = "show\n";
constexpr QByteArrayView kShowAnswer = "ok\n";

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

}  // namespace

QString SingleInstance::KeyFor(const QString& dataFile) {
    const QByteArray hash =
        QCryptographicHash::hash(RealPath(dataFile).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("quillot-%1-%2")
        .arg(::getuid())
        .arg(QString::fromLatin1(hash.toHex().left(24)));
}

SingleInstance::SingleInstance(const QString& dataFile, QString runtimeDirectory, QObject* parent)
    : QObject(parent),
      socketPath_(RuntimeDirectory(std::move(runtimeDirectory)) + u'/' + KeyFor(dataFile)),
      lock_(socketPath_ + QStringLiteral(".lock")) {
    // The lock is ours until this process ends, however long it runs; only a lock whose
    // process is gone counts as stale.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) server_->close();
}

SingleInstance::Claim SingleInstance::claim(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (lock_.tryLock(0)) {
            listen();
            return Claim::First;
        }
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(qBound(1, static_cast<int>(deadline.remainingTime()), 500))) {
            socket.write(kShowRequest.data(), kShowRequest.size());
            socket.flush();
            while (socket.bytesAvailable() < kShowAnswer.size() &&
                   socket.waitForReadyRead(
                       static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1)))) {
            }
            if (socket.readAll().startsWith(kShowAnswer)) return Claim::AskedRunningCopy;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return Claim::NoAnswer;
}

bool SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, any socket of this name was left by a copy that has ended.
    QLocalServer::removeServer(socketPath_);
    if (!server_->listen(socketPath_)) {
        qWarning("quillot: cannot listen on %s: %s", qPrintable(socketPath_),
                 qPrintable(server_->errorString()));
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) return;
                if (socket->readLine() == kShowRequest) {
                    emit showRequested();
                    socket->write(kShowAnswer.data(), kShowAnswer.size());
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

}  // namespace quillot
