// One running copy per data file: the key follows the data file itself, whatever the
// runtime folder or the spelling of its path; a later start (a process of its own that
// has no application yet) asks the first through its socket, a copy that does not answer
// is told apart, a socket and lock left behind by a copy that crashed do not block, the
// socket lives in a folder only the user can enter whatever was planted in its way, and
// idle or flooding askers neither pile up nor make the copy spin. (The same with the real
// program and windows: tests/ui/e2e/second_start_e2e.sh; with a second user and a bind
// mount: tests/install/two_users.sh.)

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

#include "platform/SingleInstance.h"

using quillot::SingleInstance;

namespace {

constexpr char kClaimOption[] = "--claim";
constexpr char kServeOption[] = "--serve-with-few-descriptors";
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

// A connected socket that sends `request` and then nothing; -1 when it cannot connect.
int ConnectIdle(const QString& socketPath, const QByteArray& request = {}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, path.constData(), path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        (!request.isEmpty() &&
         ::send(fd, request.constData(), request.size(), MSG_NOSIGNAL) != request.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The folder only the user can enter, under the runtime folder given.
QString PrivateFolderIn(const QString& runtime) {
    return runtime + QStringLiteral("/quillot-%1").arg(::getuid());
}

// This test program as a running copy whose process may open only 256 descriptors,
// answering its standard input: "measure" gives the CPU time it used and the ticks of
// a 10 ms timer it ran over one second, "free" gives back the descriptors it filled
// the table with (with "fill", every one it could open after it began to serve).
int RunWithFewDescriptors(const char* dataFile, const char* runtime, bool fill) {
    rlimit limit{256, 256};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
    int argc = 1;
    char name[] = "copy";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    SingleInstance instance(QString::fromLocal8Bit(dataFile), QString::fromLocal8Bit(runtime));
    if (instance.claim(1000) != SingleInstance::Claim::First) return 4;
    instance.serve();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::vector<int> filler;
    for (int fd; fill && (fd = ::dup(STDIN_FILENO)) >= 0;) filler.push_back(fd);
    std::printf("ready %s\n", QFile::encodeName(instance.socketPath()).constData());
    std::fflush(stdout);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    rusage before{};
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0) {
            QCoreApplication::quit();
        } else if (std::strncmp(line, "measure", 7) == 0) {
            ticks = 0;
            ::getrusage(RUSAGE_SELF, &before);
            ticker.start(10);
            QTimer::singleShot(1000, [&] {
                ticker.stop();
                rusage after{};
                ::getrusage(RUSAGE_SELF, &after);
                const auto ms = [](const rusage& usage) {
                    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
                };
                std::printf("%ld %d\n", static_cast<long>(ms(after) - ms(before)), ticks);
                std::fflush(stdout);
            });
        } else if (std::strncmp(line, "free", 4) == 0) {
            for (const int fd : filler) ::close(fd);
            filler.clear();
            std::printf("freed\n");
            std::fflush(stdout);
        }
    });
    return QCoreApplication::exec();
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
        QCOMPARE(LaterStartClaim(dataFile_, runtime_),
                 static_cast<int>(SingleInstance::Claim::AskedRunningCopy));
        QCOMPARE(shown.size(), 1);
    }

    // Whatever was put where the private folder or its files go, the copy runs, keeps
    // its socket in a folder only the user can enter, follows no link and is reached by
    // later starts. The lock in that folder counts only when the data file's folder
    // cannot hold one (here: it is not there).
    void plantedInTheWay_data() {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<bool>("dataFolderMissing");
        QTest::addColumn<bool>("needsRoot");
        QTest::newRow("a file where the folder goes") << "file for folder" << false << false;
        QTest::newRow("a link where the folder goes") << "link for folder" << false << false;
        QTest::newRow("the folder open to others") << "open folder" << false << false;
        QTest::newRow("the folder of another user") << "foreign folder" << false << true;
        QTest::newRow("a file at the lock's name") << "file at lock" << true << false;
        QTest::newRow("a link at the lock's name") << "link at lock" << true << false;
        QTest::newRow("another user's file at the lock's name") << "foreign lock" << true << true;
        QTest::newRow("another user's file at the socket's name")
            << "foreign socket" << false << true;
    }
    void plantedInTheWay() {
        QFETCH(QString, plant);
        QFETCH(bool, dataFolderMissing);
        QFETCH(bool, needsRoot);
        if (needsRoot && ::getuid() != 0) QSKIP("only root can give a file to another user");
        const QString dataFile =
            dataFolderMissing ? dir_->filePath(QStringLiteral("missing/System.ini")) : dataFile_;
        const QString folder = PrivateFolderIn(runtime_);
        const QString inFolder = folder + u'/' + SingleInstance::keyFor(dataFile);
        const QString elsewhere = dir_->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::setPermissions(elsewhere,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString target = elsewhere + QStringLiteral("/target");
        QVERIFY(WriteFile(target));
        constexpr uid_t kNobody = 65534;
        if (plant == u"file for folder") {
            QVERIFY(WriteFile(folder));
        } else if (plant == u"link for folder") {
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (plant == u"open folder" || plant == u"foreign folder") {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(),
                             plant == u"open folder" ? 0777 : 0700),
                     0);
            if (plant == u"foreign folder") {
                QCOMPARE(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
            }
        } else {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
            const QString name = plant == u"foreign socket" ? inFolder : inFolder + ".lock";
            if (plant == u"link at lock") {
                QVERIFY(QFile::link(target, name));
            } else {
                QVERIFY(WriteFile(name));
                if (plant != u"file at lock") {
                    QCOMPARE(::chown(QFile::encodeName(name).constData(), kNobody, kNobody), 0);
                }
            }
        }

        SingleInstance first(dataFile, runtime_);
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QCOMPARE(first.claim(1000), SingleInstance::Claim::First);
        const QByteArray socketFolder = QFile::encodeName(QFileInfo(first.socketPath()).path());
        struct stat status {};
        QCOMPARE(::lstat(socketFolder.constData(), &status), 0);
        QVERIFY2(
            S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 077) == 0,
            socketFolder.constData());
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("target")});
        QCOMPARE(QFileInfo(target).size(), 0);

        first.serve();
        QCOMPARE(LaterStartClaim(dataFile, runtime_),
                 static_cast<int>(SingleInstance::Claim::AskedRunningCopy));
        QCOMPARE(shown.size(), 1);
    }

    // The data file is the key: a later start with another runtime folder, or through a
    // bind mount or a linked folder, finds the running copy. A hard link is a second
    // file from the first save on, so it runs a copy of its own.
    void oneCopyPerDataFile_data() {
        QTest::addColumn<QString>("laterFile");
        QTest::addColumn<QString>("laterRuntime");
        QTest::addColumn<int>("claim");
        QTest::newRow("another runtime folder")
            << "data/System.ini"
            << "run2" << static_cast<int>(SingleInstance::Claim::AskedRunningCopy);
        QTest::newRow("a linked folder and another runtime folder")
            << "link/System.ini"
            << "run2" << static_cast<int>(SingleInstance::Claim::AskedRunningCopy);
        QTest::newRow("a hard link in another folder")
            << "other/System.ini"
            << "run" << static_cast<int>(SingleInstance::Claim::First);
    }
    void oneCopyPerDataFile() {
        QFETCH(QString, laterFile);
        QFETCH(QString, laterRuntime);
        QVERIFY(WriteFile(dataFile_, "[SysSet]\n"));
        QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("other"))));
        QCOMPARE(
            ::link(
                QFile::encodeName(dataFile_).constData(),
                QFile::encodeName(dir_->filePath(QStringLiteral("other/System.ini"))).constData()),
            0);
        QVERIFY(QDir().mkpath(dir_->filePath(laterRuntime)));

        SingleInstance first(dataFile_, runtime_);
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QCOMPARE(first.claim(1000), SingleInstance::Claim::First);
        first.serve();
        const int claim = LaterStartClaim(dir_->filePath(laterFile), dir_->filePath(laterRuntime));
        QTEST(claim, "claim");
        QCOMPARE(shown.size(), claim == static_cast<int>(SingleInstance::Claim::AskedRunningCopy));
    }

    // A connection that never sends its request whole is let go, so that idle ones do
    // not hold descriptors for ever.
    void idleAskersAreDropped_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("says nothing") << QByteArray();
        QTest::newRow("half a request") << QByteArray("sho");
    }
    void idleAskersAreDropped() {
        QFETCH(QByteArray, sent);
        SingleInstance first(dataFile_, runtime_);
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QCOMPARE(first.claim(1000), SingleInstance::Claim::First);
        first.serve();
        const int idle = ConnectIdle(first.socketPath(), sent);
        QVERIFY(idle >= 0);
        const auto closedByCopy = [idle] {
            char byte;
            return ::recv(idle, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(closedByCopy(), 15000);
        ::close(idle);
        QCOMPARE(shown.size(), 0);
    }

    // Askers that connect and wait, more than the copy may open descriptors, or while
    // it has none left: its event loop goes on without spinning, and once they are gone
    // a later start is answered. The CPU bound only tells waiting from spinning.
    void floodOfIdleAskers_data() {
        QTest::addColumn<bool>("fill");
        QTest::newRow("400 askers, 256 descriptors") << false;
        QTest::newRow("no descriptor left") << true;
    }
    void floodOfIdleAskers() {
        QFETCH(bool, fill);
        QProcess copy;
        QStringList arguments{kServeOption, dataFile_, runtime_};
        if (fill) arguments << QStringLiteral("fill");
        copy.start(QCoreApplication::applicationFilePath(), arguments);
        const QByteArray ready = ReadLine(copy);
        QVERIFY2(ready.startsWith("ready "), ready.constData());
        const QString socketPath = QFile::decodeName(ready.mid(6));

        std::vector<int> idle;
        for (int i = 0; i < 400; ++i) {
            const int fd = ConnectIdle(socketPath);
            if (fd >= 0) idle.push_back(fd);
        }
        QCOMPARE(idle.size(), std::size_t{400});
        QTest::qWait(500);
        copy.write("measure\n");
        const QList<QByteArray> figures = ReadLine(copy).split(' ');
        QCOMPARE(figures.size(), 2);
        const int cpuMs = figures[0].toInt();
        const int ticks = figures[1].toInt();
        qInfo("over one second with %zu idle askers: %d ms of CPU, %d of 100 timer ticks",
              idle.size(), cpuMs, ticks);
        QVERIFY2(cpuMs < 100, "the copy spins");
        QVERIFY2(ticks >= 20, "the copy's event loop does not run");

        for (const int fd : idle) ::close(fd);
        if (fill) {
            copy.write("free\n");
            QCOMPARE(ReadLine(copy), QByteArray("freed"));
        }
        QCOMPARE(LaterStartClaim(dataFile_, runtime_),
                 static_cast<int>(SingleInstance::Claim::AskedRunningCopy));
        copy.closeWriteChannel();
        QVERIFY(copy.waitForFinished(10000));
    }

private:
    static bool WriteFile(const QString& path, const QByteArray& bytes = {}) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // One line of the process's output, without its end; empty after 20 s without one.
    static QByteArray ReadLine(QProcess& process) {
        QElapsedTimer waited;
        waited.start();
        while (!process.canReadLine() && waited.elapsed() < 20000) process.waitForReadyRead(100);
        return process.readLine().trimmed();
    }

    // Runs this test program as a later start for the file and gives its claim (-1 when it
    // did not end), keeping this thread's event loop running so that a copy here answers.
    static int LaterStartClaim(const QString& dataFile, const QString& runtime) {
        QProcess later;
        later.start(QCoreApplication::applicationFilePath(), {kClaimOption, dataFile, runtime});
        if (!WaitForEnd(later) || later.exitStatus() != QProcess::NormalExit) return -1;
        return later.exitCode();
    }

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
    if (argc >= 4 && std::strcmp(argv[1], kServeOption) == 0) {
        return RunWithFewDescriptors(argv[2], argv[3],
                                     argc >= 5 && std::strcmp(argv[4], "fill") == 0);
    }
    if (argc >= 4 && std::strcmp(argv[1], kClaimOption) == 0) {
        return RunAsLaterStart(argv[2], argv[3], argc >= 5 && std::strcmp(argv[4], "crash") == 0);
    }
    QCoreApplication app(argc, argv);
    SingleInstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SingleInstanceTest.moc"
