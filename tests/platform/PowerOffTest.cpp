// The power-off request against a logind of python-dbusmock on a private bus of our
// own: DBUS_SYSTEM_BUS_ADDRESS points there before anything touches the system bus,
// and every fallback goes to a recorder, so nothing here can switch a machine off.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>

#include "core/PowerOffTime.h"
#include "platform/PowerOff.h"

using namespace std::chrono_literals;
using quillot::LogindPowerOff;
using Route = quillot::LogindPowerOff::Route;

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");

// A dbus-daemon of our own, ended with the test.
class PrivateBus {
public:
    ~PrivateBus() { stop(); }

    bool Start() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")});
        daemon_.start();
        if (!daemon_.waitForStarted(5000)) return false;
        while (!daemon_.canReadLine()) {
            if (!daemon_.waitForReadyRead(5000)) return false;
        }
        Address = QString::fromUtf8(daemon_.readLine()).trimmed();
        return !Address.isEmpty();
    }

    void stop() {
        if (daemon_.state() == QProcess::NotRunning) return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
    }

    QString Address;

private:
    QProcess daemon_;
};

// python-dbusmock's logind template on a bus, logging every call it receives.
class MockLogind {
public:
    ~MockLogind() {
        if (mock_.state() == QProcess::NotRunning) return;
        mock_.terminate();
        if (!mock_.waitForFinished(5000)) mock_.kill();
    }

    bool Start(const QString& busAddress, const QString& logFile) {
        logFile_ = logFile;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
        mock_.setProcessEnvironment(environment);
        mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The system's python: that is where the python3-dbusmock package lives.
        mock_.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                     QStringLiteral("--template"), QStringLiteral("logind"),
                     QStringLiteral("--logfile"), logFile});
        return mock_.waitForStarted(5000);
    }

    // The PowerOff calls that reached the mock, as logged ("PowerOff False").
    QStringList PowerOffCalls() const {
        QFile log(logFile_);
        if (!log.open(QIODevice::ReadOnly)) return {};
        QStringList calls;
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            const qsizetype at = text.indexOf(QStringLiteral("PowerOff"));
            if (at >= 0 && !text.contains(QStringLiteral("raised"))) calls << text.mid(at);
        }
        return calls;
    }

private:
    QProcess mock_;
    QString logFile_;
};

struct Recorder {
    QStringList Commands;
    bool Result = true;
    LogindPowerOff::ProgramRunner Runner() {
        return [this](const QString& program, const QStringList& arguments) {
            Commands << (QStringList{program} + arguments).join(QLatin1Char(' '));
            return Result;
        };
    }
};

}  // namespace

class PowerOffTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY2(bus_.Start(), "dbus-daemon could not be started");
        // From here on "the system bus" is our private one; it must be set before the
        // first use of QDBusConnection::systemBus(), which reads it once.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.Address.toUtf8());
        QVERIFY2(logind_.Start(bus_.Address, dir_.filePath(QStringLiteral("logind.log"))),
                 "python3 -m dbusmock could not be started (package python3-dbusmock)");

        QDBusConnection system = QDBusConnection::systemBus();
        QVERIFY(system.isConnected());
        QDBusReply<QString> id = system.interface()->call(QStringLiteral("GetId"));
        QVERIFY(id.isValid());
        // The private bus, not the machine's: both connections see the same bus.
        QDBusConnection direct =
            QDBusConnection::connectToBus(bus_.Address, QStringLiteral("direct"));
        QDBusReply<QString> directId = direct.interface()->call(QStringLiteral("GetId"));
        QVERIFY(directId.isValid());
        QCOMPARE(id.value(), directId.value());
        QTRY_VERIFY_WITH_TIMEOUT(system.interface()->isServiceRegistered(kLogind).value(), 15000);
    }

    void logindReceivesPowerOffNotInteractive() {
        Recorder recorder;
        LogindPowerOff powerOff(std::nullopt, recorder.Runner());
        const qsizetype before = logind_.PowerOffCalls().size();
        QVERIFY(powerOff.powerOffNow());
        QTRY_COMPARE(powerOff.lastRoute(), Route::Logind);
        QTRY_COMPARE(logind_.PowerOffCalls().size(), before + 1);
        QCOMPARE(logind_.PowerOffCalls().last(), QStringLiteral("PowerOff False"));
        QVERIFY(recorder.Commands.isEmpty());
    }

    void refusalByLogindIsNotRetriedThroughSystemctl() {
        QVERIFY(
            SetLogindPowerOff(QStringLiteral("raise dbus.exceptions.DBusException('refused', "
                                             "name='org.freedesktop.DBus.Error.AccessDenied')")));
        Recorder recorder;
        LogindPowerOff powerOff(std::nullopt, recorder.Runner());
        QVERIFY(powerOff.powerOffNow());
        QTRY_COMPARE(powerOff.lastRoute(), Route::LogindRefused);
        QVERIFY(powerOff.lastError().contains(QStringLiteral("AccessDenied")));
        QVERIFY(recorder.Commands.isEmpty());
        QVERIFY(SetLogindPowerOff(QString()));  // back to a plain answer for the other cases
    }

    // A logind that takes longer than the time limit: the request returns at once, no
    // second request is sent while the first is unanswered, and silence is not taken
    // for "no logind" (systemctl would only ask the same logind again).
    void slowLogindIsAskedOnceAndNotBypassed() {
        QVERIFY(SetLogindPowerOff(QStringLiteral("__import__('time').sleep(2)")));
        Recorder recorder;
        LogindPowerOff powerOff(std::nullopt, recorder.Runner(), /*answerTimeoutMs=*/500);
        const qsizetype before = logind_.PowerOffCalls().size();
        QVERIFY(powerOff.powerOffNow());
        QCOMPARE(powerOff.lastRoute(), Route::Pending);
        QVERIFY(powerOff.powerOffNow());
        QTRY_COMPARE_WITH_TIMEOUT(powerOff.lastRoute(), Route::LogindSilent, 5000);
        QVERIFY(recorder.Commands.isEmpty());
        // Answered only once the sleeping mock has handled whatever was queued before.
        QVERIFY(SetLogindPowerOff(QString()));
        QCOMPARE(logind_.PowerOffCalls().size(), before + 1);
        // The next tick asks again.
        QVERIFY(powerOff.powerOffNow());
        QTRY_COMPARE(powerOff.lastRoute(), Route::Logind);
        QTRY_COMPARE(logind_.PowerOffCalls().size(), before + 2);
    }

    void unreachableLogindFallsBackToSystemctl_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("started");
        QTest::newRow("bus without logind") << "empty bus" << true;
        QTest::newRow("no bus at all") << "no bus" << true;
        QTest::newRow("systemctl cannot start") << "no bus" << false;
    }
    void unreachableLogindFallsBackToSystemctl() {
        QFETCH(QString, where);
        QFETCH(bool, started);
        PrivateBus emptyBus;
        QString address = QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("nothing"));
        if (where == QStringLiteral("empty bus")) {
            QVERIFY(emptyBus.Start());
            address = emptyBus.Address;
        }
        const QString name =
            QStringLiteral("fallback-") + QString::fromLatin1(QTest::currentDataTag());
        QDBusConnection connection = QDBusConnection::connectToBus(address, name);
        QCOMPARE(connection.isConnected(), where == QStringLiteral("empty bus"));
        Recorder recorder;
        recorder.Result = started;
        LogindPowerOff powerOff(connection, recorder.Runner());
        const bool sent = powerOff.powerOffNow();
        // Without a bus systemctl runs at once; on a bus it waits for the answer.
        if (where == QStringLiteral("no bus")) QCOMPARE(sent, started);
        QTRY_COMPARE(powerOff.lastRoute(), started ? Route::Fallback : Route::FallbackFailed);
        QCOMPARE(recorder.Commands, QStringList{QStringLiteral("systemctl poweroff")});
        QDBusConnection::disconnectFromBus(name);
    }

    // Ticks every 10 seconds through the five-minute window, each one deciding with the
    // shutdown rule and asking the (mock) logind when it says so.
    void powerOffWindowReachesLogind_data() {
        QTest::addColumn<int>("shutAt");     // seconds after midnight
        QTest::addColumn<int>("firstTick");  // seconds after midnight
        QTest::addColumn<int>("ticks");
        QTest::addColumn<int>("calls");
        const int h2230 = 22 * 3600 + 30 * 60;
        QTest::newRow("22:30 from 22:29:59 to 22:35:09") << h2230 << h2230 - 1 << 32 << 30;
        QTest::newRow("tick exactly at 22:30:00 does not count") << h2230 << h2230 << 1 << 0;
        QTest::newRow("22:35:00 and later do not count") << h2230 << h2230 + 300 << 10 << 0;
        QTest::newRow("switched on at 22:32 for 22:30") << h2230 << h2230 + 120 << 1 << 1;
        QTest::newRow("00:00 right after midnight") << 0 << 5 << 1 << 1;
        QTest::newRow("23:58 stops at midnight")
            << 23 * 3600 + 58 * 60 << 23 * 3600 + 58 * 60 + 5 << 30 << 12;
    }
    void powerOffWindowReachesLogind() {
        QFETCH(int, shutAt);
        QFETCH(int, firstTick);
        QFETCH(int, ticks);
        QFETCH(int, calls);
        Recorder recorder;
        LogindPowerOff powerOff(std::nullopt, recorder.Runner());
        const qsizetype before = logind_.PowerOffCalls().size();
        for (int tick = 0; tick < ticks; ++tick) {
            const int now = (firstTick + tick * 10) % 86400;
            if (quillot::IsPowerOffDue(true, quillot::TimeOfDay(shutAt), quillot::TimeOfDay(now))) {
                QVERIFY(powerOff.powerOffNow());
                // Ten seconds apart: each answer is in before the next tick.
                QTRY_VERIFY(powerOff.lastRoute() != Route::Pending);
            }
        }
        QTRY_COMPARE(logind_.PowerOffCalls().size(), before + calls);
        QVERIFY(recorder.Commands.isEmpty());
    }

private:
    // Replaces the mock's PowerOff with Python `code` (empty: a plain answer).
    static bool SetLogindPowerOff(const QString& code) {
        QDBusMessage add = QDBusMessage::createMethodCall(
            kLogind, kLogindPath, QStringLiteral("org.freedesktop.DBus.Mock"),
            QStringLiteral("AddMethod"));
        add << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PowerOff")
            << QStringLiteral("b") << QString() << code;
        return QDBusConnection::systemBus().call(add).type() == QDBusMessage::ReplyMessage;
    }

    QTemporaryDir dir_;
    PrivateBus bus_;
    MockLogind logind_;
};

QTEST_GUILESS_MAIN(PowerOffTest)
#include "PowerOffTest.moc"
