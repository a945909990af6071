// One running copy per data file: the key follows the data file's real path, a later
// start (a process of its own that has no application yet) asks the first through its
// socket, a copy that does not answer is told apart, a socket and lock left behind by a
// copy that crashed do not block, and only the user can reach the socket. (The same
// with the real program and windows: tests/ui/e2e/second_start_e2e.sh.)

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <future>
#include <memory>

#include "platform/SingleInstance.h"

using quillot::SingleInstance;

namespace {

constexpr char kClaimOption[] = "--claim";
// What the claiming process ends with when claim() needed an event dispatcher.
constexpr int kNeededEventLoop = 9;

// This test program as a later start: claims for the data file and ends with the
// claim's value; with "crash", a first claim is followed by SIGKILL, as a crash.
int RunAsLaterStart(const char* dataFile, const char* runtime, bool crash) {
    SingleInstance instance(QString::fromLocal8Bit(dataFile), QString::fromLocal8Bit(runtime));
    const SingleInstance::Claim claim = instance.claim(10000);
    if (QAbstractEventDispatcher::instance() != nullptr) return kNeededEventLoop;
    if (crash && claim == SingleInstance::Claim::First) ::raise(SIGKILL);
    return static_cast<int>(claim);
}

// Sends `request` to the socket and reads until the other side closes (at most 10 s).
QByteArray Exchange(const QString& socketPath, const QByteArray& request) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, path.constData(), path.size());
    QByteArray received;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.constData(), request.size(), MSG_NOSIGNAL) == request.size()) {
        pollfd answer{fd, POLLIN, 0};
        char buffer[64];
        ssize_t got = 0;
        while (::poll(&answer, 1, 10000) > 0 && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
            received.append(buffer, got);
        }
    } else {
        received = "(not connected)";
    }
    ::close(fd);
    return received;
}

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("data"))));
        QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("run"))));
        QVERIFY(QFile::link(dir_->filePath(QStringLiteral("data")),
                            dir_->filePath(QStringLiteral("link"))));
        dataFile_ = dir_->filePath(QStringLiteral("data/System.ini"));
        runtime_ = dir_->filePath(QStringLiteral("run"));
    }

    void keyFollowsTheRealPath() {
        const QString viaLink = dir_->filePath(QStringLiteral("link/System.ini"));
        const QString other = dir_->filePath(QStringLiteral("data/Other.ini"));
        // Not written yet, then written: the same file either way.
        QCOMPARE(SingleInstance::keyFor(viaLink), SingleInstance::keyFor(dataFile_));
        QFile file(dataFile_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString keyOfFile = SingleInstance::keyFor(dataFile_);
        QCOMPARE(SingleInstance::keyFor(viaLink), keyOfFile);
        QCOMPARE(SingleInstance::keyFor(dir_->filePath(QStringLiteral("link/../data/System.ini"))),
                 keyOfFile);
        QVERIFY(SingleInstance::keyFor(other) != keyOfFile);
        QVERIFY(keyOfFile.startsWith(QStringLiteral("quillot-%1-").arg(::getuid())));
    }

    void laterStartAsksTheFirst() {
        SingleInstance first(dataFile_, runtime_);
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QCOMPARE(first.claim(1000), SingleInstance::Claim::First);

        // Asked while the first is still starting (not serving yet), the later start
        // waits for its answer.
        QProcess later;
        later.start(QCoreApplication::applicationFilePath(),
                    {kClaimOption, dir_->filePath(QStringLiteral("link/System.ini")), runtime_});
        QVERIFY(later.waitForStarted());
        QTest::qWait(300);
        QCOMPARE(shown.size(), 0);
        first.serve();
        QVERIFY(WaitForEnd(later));
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), static_cast<int>(SingleInstance::Claim::AskedRunningCopy));
        QCOMPARE(shown.size(), 1);

        // Another file is not this copy's business.
        SingleInstance other(dir_->filePath(QStringLiteral("data/Other.ini")), runtime_);
        QCOMPARE(other.claim(1000), SingleInstance::Claim::First);
        QCOMPARE(shown.size(), 1);
    }

    void copyThatDoesNotAnswer_data() {
        QTest::addColumn<bool>("socketRemoved");
        QTest::newRow("listening, never serving") << false;
        QTest::newRow("lock without a socket") << true;
    }
    void copyThatDoesNotAnswer() {
        QFETCH(bool, socketRemoved);
        SingleInstance running(dataFile_, runtime_);
        QCOMPARE(running.claim(1000), SingleInstance::Claim::First);
        if (socketRemoved) QVERIFY(QFile::remove(running.socketPath()));
        SingleInstance later(dataFile_, runtime_);
        QCOMPARE(later.claim(300), SingleInstance::Claim::NoAnswer);
    }

    void onlyARequestLineIsAnswered_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("shows");
        QTest::newRow("show") << QByteArray("show\n") << QByteArray("ok\n") << 1;
        QTest::newRow("another word") << QByteArray("hello\n") << QByteArray() << 0;
        QTest::newRow("show without its line end, then more")
            << QByteArray("show").append(200, 'x') << QByteArray() << 0;
    }
    void onlyARequestLineIsAnswered() {
        QFETCH(QByteArray, request);
        SingleInstance first(dataFile_, runtime_);
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QCOMPARE(first.claim(1000), SingleInstance::Claim::First);
        first.serve();
        auto exchange = std::async(std::launch::async, [path = first.socketPath(), request] {
            return Exchange(path, request);
        });
        // The connection is closed either way; the test's 10 s wait would otherwise end it.
        QTRY_VERIFY_WITH_TIMEOUT(
            exchange.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 5000);
        QTEST(exchange.get(), "answer");
        QTEST(static_cast<int>(shown.size()), "shows");
    }

    void socketIsTheUsersAlone() {
        // Whatever mask the program was started with.
        const mode_t mask = ::umask(0);
        SingleInstance first(dataFile_, runtime_);
        const SingleInstance::Claim claim = first.claim(1000);
        ::umask(mask);
        QCOMPARE(claim, SingleInstance::Claim::First);
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(first.socketPath()).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        QCOMPARE(status.st_mode & 07777, static_cast<mode_t>(0600));
        QCOMPARE(status.st_uid, ::getuid());
    }

    void leftoversOfAnEndedCopyDoNotBlock() {
        QString socketPath;
        {
            SingleInstance ended(dataFile_, runtime_);
            QCOMPARE(ended.claim(1000), SingleInstance::Claim::First);
            socketPath = ended.socketPath();
            QVERIFY(QFileInfo::exists(socketPath));
        }
        QVERIFY(!QFileInfo::exists(socketPath));
        // A socket file nobody listens on, as a crash leaves it.
        QFile stale(socketPath);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();

        SingleInstance next(dataFile_, runtime_);
        QCOMPARE(next.claim(1000), SingleInstance::Claim::First);
        QVERIFY(QFileInfo::exists(next.lockPath()));
    }

    void crashedCopyDoesNotBlock() {
        QProcess crashed;
        crashed.start(QCoreApplication::applicationFilePath(),
                      {kClaimOption, dataFile_, runtime_, QStringLiteral("crash")});
        QVERIFY(WaitForEnd(crashed));
        QCOMPARE(crashed.exitStatus(), QProcess::CrashExit);
        SingleInstance next(dataFile_, runtime_);
        QVERIFY(QFileInfo::exists(next.lockPath()));
        QVERIFY(QFileInfo(next.socketPath()).exists());

        QCOMPARE(next.claim(1000), SingleInstance::Claim::First);
        QSignalSpy shown(&next, &SingleInstance::showRequested);
        next.serve();
        QProcess later;
        later.start(QCoreApplication::applicationFilePath(), {kClaimOption, dataFile_, runtime_});
        QVERIFY(WaitForEnd(later));
        QCOMPARE(later.exitCode(), static_cast<int>(SingleInstance::Claim::AskedRunningCopy));
        QCOMPARE(shown.size(), 1);
    }

private:
    // Keeps this thread's event loop running, so that a copy here can answer.
    static bool WaitForEnd(QProcess& process) {
        QSignalSpy ended(&process, &QProcess::finished);
        return process.state() == QProcess::NotRunning || ended.wait(20000);
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString dataFile_;
    QString runtime_;
};

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], kClaimOption) == 0) {
        return RunAsLaterStart(argv[2], argv[3], argc >= 5 && std::strcmp(argv[4], "crash") == 0);
    }
    QCoreApplication app(argc, argv);
    SingleInstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SingleInstanceTest.moc"
