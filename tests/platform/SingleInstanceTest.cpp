// One running copy per data file, in one process: the key follows the data file's real
// path, a later claim asks the first through its socket, a socket left behind by a copy
// that ended does not block, and the lock goes with its owner. (The same with real
// processes and windows: tests/ui/e2e/second_start_e2e.sh.)

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <future>
#include <memory>

#include "platform/SingleInstance.h"

using quillot::SingleInstance;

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
        QCOMPARE(SingleInstance::KeyFor(viaLink), SingleInstance::KeyFor(dataFile_));
        QFile file(dataFile_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString keyOfFile = SingleInstance::KeyFor(dataFile_);
        QCOMPARE(SingleInstance::KeyFor(viaLink), keyOfFile);
        QCOMPARE(SingleInstance::KeyFor(dir_->filePath(QStringLiteral("link/../data/System.ini"))),
                 keyOfFile);
        QVERIFY(SingleInstance::KeyFor(other) != keyOfFile);
        QVERIFY(keyOfFile.startsWith(QStringLiteral("quillot-%1-").arg(::getuid())));
    }

    void laterClaimAsksTheFirst() {
        SingleInstance first(dataFile_, runtime_);
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        QCOMPARE(first.claim(1000), SingleInstance::Claim::First);

        // The later start waits for the answer, so it runs beside this thread's loop.
        const QString viaLink = dir_->filePath(QStringLiteral("link/System.ini"));
        const QString runtime = runtime_;
        auto later = std::async(std::launch::async, [viaLink, runtime] {
            SingleInstance second(viaLink, runtime);
            return second.claim(10000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(
            later.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 15000);
        QCOMPARE(later.get(), SingleInstance::Claim::AskedRunningCopy);
        QCOMPARE(shown.size(), 1);

        // Another file is not this copy's business.
        SingleInstance other(dir_->filePath(QStringLiteral("data/Other.ini")), runtime_);
        QCOMPARE(other.claim(1000), SingleInstance::Claim::First);
        QCOMPARE(shown.size(), 1);
    }

    void leftoversOfAnEndedCopyDoNotBlock() {
        QString socketPath;
        {
            SingleInstance ended(dataFile_, runtime_);
            QCOMPARE(ended.claim(1000), SingleInstance::Claim::First);
            socketPath = ended.socketPath();
        }
        // A socket file nobody listens on, as a crash leaves it.
        QFile stale(socketPath);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();

        SingleInstance next(dataFile_, runtime_);
        QCOMPARE(next.claim(1000), SingleInstance::Claim::First);
        QVERIFY(QFileInfo::exists(next.lockPath()));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString dataFile_;
    QString runtime_;
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
