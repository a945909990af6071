// The password store against the real thing: gnome-keyring's Secret Service on a bus of
// our own, and the desktops without a store (an empty bus, a store that never answers, no
// bus). secret_store_session.sh sets each of them up in a throwaway home folder and names
// it in QUILLOT_TEST_SECRET_STORE; run on its own, this program refuses to start, so that
// it can never reach the user's keyring.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <memory>

#include "platform/PasswordStore.h"

using quillot::MakeDesktopPasswordStore;
using quillot::PasswordStore;
using Result = quillot::PasswordStore::Result;

namespace {

// Far above what any answer here takes, below D-Bus's own 25 s wait for a reply, which
// is what a store that holds its name and does not answer would otherwise cost.
constexpr int kAnswerBoundMs = 20000;

struct Answer {
    int times = 0;            // how often the store answered
    bool duringCall = false;  // it answered before the call returned
    Result result = Result::Failed;
    QString password;
    qint64 milliseconds = -1;
};

// Starts one call with a callback that records its answer, then runs the event loop
// until the answer comes (or the bound passes). The record outlives this function, so a
// late answer has somewhere to go.
template <typename Start>
Answer Await(Start start) {
    auto answer = std::make_shared<Answer>();
    auto inCall = std::make_shared<bool>(true);
    QElapsedTimer clock;
    clock.start();
    start([answer, inCall, clock](Result result, const QString& password) {
        ++answer->times;
        answer->duringCall = answer->duringCall || *inCall;
        answer->result = result;
        answer->password = password;
        answer->milliseconds = clock.elapsed();
    });
    *inCall = false;
    // No answer within the bound shows as times == 0.
    (void)QTest::qWaitFor([&] { return answer->times > 0; }, kAnswerBoundMs);
    return *answer;
}

Answer Read(PasswordStore& store, const QString& key) {
    return Await([&](auto record) { store.read(key, record); });
}

Answer Write(PasswordStore& store, const QString& key, const QString& password) {
    return Await([&](auto record) {
        store.write(key, password, [record](Result result) { record(result, QString()); });
    });
}

Answer Erase(PasswordStore& store, const QString& key) {
    return Await(
        [&](auto record) { store.erase(key, [record](Result result) { record(result, {}); }); });
}

// One answer, from the event loop, with this result; `call` is made once.
#define VERIFY_ANSWER(call, expected)                                   \
    do {                                                                \
        const Answer answer_ = (call);                                  \
        QCOMPARE(answer_.times, 1);                                     \
        QVERIFY2(!answer_.duringCall, "answered from inside the call"); \
        QCOMPARE(answer_.result, expected);                             \
    } while (false)

// The throwaway folder the session script made: the home folder and the bus's socket.
QString ThrowawayRoot() {
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.."));
}

// Every file under `folder` that holds `text` as it is typed (UTF-8).
QStringList FilesHolding(const QString& folder, const QString& text) {
    const QByteArray needle = text.toUtf8();
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
            found << file.fileName();
        }
    }
    return found;
}

// The setups that must never meet the user's own folders.
void VerifyThrowawayHome() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("QUILLOT_TEST_SECRET_STORE"),
             "run through secret_store_session.sh");
    QVERIFY(QDir::homePath().startsWith(ThrowawayRoot() + QLatin1Char('/')));
    QVERIFY(qEnvironmentVariable("XDG_DATA_HOME").startsWith(QDir::homePath()));
    QVERIFY(qEnvironmentVariable("XDG_RUNTIME_DIR").startsWith(ThrowawayRoot()));
}

}  // namespace

// gnome-keyring's Secret Service, unlocked, on the session bus.
class KeyringTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        VerifyThrowawayHome();
        store_ = MakeDesktopPasswordStore();
    }

    void writtenPasswordReadsBack_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("letters and digits") << QStringLiteral("radicale2024");
        QTest::newRow("Chinese, spaces and quotes")
            << QStringLiteral("密码 with \"quotes\", 'apostrophes' & \\backslash");
        QTest::newRow("empty") << QString();
        QTest::newRow("long") << QStringLiteral("long-password-").repeated(200);
    }
    void writtenPasswordReadsBack() {
        QFETCH(QString, password);
        const QString key =
            QStringLiteral("reader@") + QString::fromLatin1(QTest::currentDataTag()).toLower();
        VERIFY_ANSWER(Write(*store_, key, password), Result::Ok);
        const Answer read = Read(*store_, key);
        VERIFY_ANSWER(read, Result::Ok);
        QCOMPARE(read.password, password);
        qInfo("write then read: %lld ms for the read", read.milliseconds);
    }

    void secondWriteReplacesTheFirst() {
        const QString key = QStringLiteral("changer@cal.example");
        VERIFY_ANSWER(Write(*store_, key, QStringLiteral("old secret")), Result::Ok);
        VERIFY_ANSWER(Write(*store_, key, QStringLiteral("new secret")), Result::Ok);
        const Answer read = Read(*store_, key);
        VERIFY_ANSWER(read, Result::Ok);
        QCOMPARE(read.password, QStringLiteral("new secret"));
    }

    void accountsKeepTheirOwnPasswords() {
        const QString alice = QStringLiteral("alice@cal.example");
        const QString bob = QStringLiteral("bob@cal.example");
        const QString aliceOnOtherServer = QStringLiteral("alice@other.example");
        VERIFY_ANSWER(Write(*store_, alice, QStringLiteral("alice's")), Result::Ok);
        VERIFY_ANSWER(Write(*store_, bob, QStringLiteral("bob's")), Result::Ok);
        QCOMPARE(Read(*store_, alice).password, QStringLiteral("alice's"));
        QCOMPARE(Read(*store_, bob).password, QStringLiteral("bob's"));
        VERIFY_ANSWER(Read(*store_, aliceOnOtherServer), Result::NotFound);
    }

    void erasedPasswordIsNotFound() {
        const QString key = QStringLiteral("leaver@cal.example");
        VERIFY_ANSWER(Write(*store_, key, QStringLiteral("going away")), Result::Ok);
        VERIFY_ANSWER(Erase(*store_, key), Result::Ok);
        const Answer read = Read(*store_, key);
        VERIFY_ANSWER(read, Result::NotFound);
        QVERIFY(read.password.isEmpty());
        // Erasing what is not there is no error: sync may be switched off twice.
        VERIFY_ANSWER(Erase(*store_, key), Result::Ok);
        VERIFY_ANSWER(Read(*store_, QStringLiteral("never@cal.example")), Result::NotFound);
    }

    // In the Secret Service itself, where another client finds it under our name, and in
    // no file in the clear: the keyring file on disk is encrypted.
    void passwordIsInTheKeyringAndInNoFile() {
        const QString key = QStringLiteral("keeper@cal.example");
        const QString password = QStringLiteral("only-in-the-keyring-7f3a");
        VERIFY_ANSWER(Write(*store_, key, password), Result::Ok);
        QCOMPARE(SecretToolLookup(key), password);
        QVERIFY(QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") +
                              QStringLiteral("/keyrings/login.keyring")));
        QCOMPARE(FilesHolding(ThrowawayRoot(), password), QStringList());
        // The search does find a password where one is written in the clear.
        QFile control(QDir::home().filePath(QStringLiteral("control")));
        QVERIFY(control.open(QIODevice::WriteOnly));
        control.write(password.toUtf8());
        control.close();
        QCOMPARE(FilesHolding(ThrowawayRoot(), password), QStringList{control.fileName()});
        QVERIFY(control.remove());

        VERIFY_ANSWER(Erase(*store_, key), Result::Ok);
        QCOMPARE(SecretToolLookup(key), QString());
    }

    // A store dropped with calls on their way answers none of them, and the keyring is
    // still in order for the next store.
    void droppedStoreAnswersNothing() {
        auto dropped = MakeDesktopPasswordStore();
        auto answers = std::make_shared<int>(0);
        dropped->write(QStringLiteral("dropped@cal.example"), QStringLiteral("x"),
                       [answers](Result) { ++*answers; });
        dropped->read(QStringLiteral("dropped@cal.example"),
                      [answers](Result, const QString&) { ++*answers; });
        dropped.reset();
        // A full round trip after them: the keyring's jobs run one after another.
        const QString key = QStringLiteral("after@cal.example");
        VERIFY_ANSWER(Write(*store_, key, QStringLiteral("later")), Result::Ok);
        QCOMPARE(Read(*store_, key).password, QStringLiteral("later"));
        QCOMPARE(*answers, 0);
    }

private:
    // What secret-tool (libsecret's own client) finds under our service and this key.
    static QString SecretToolLookup(const QString& key) {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Quillot"),
                    QStringLiteral("user"), key});
        if (!tool.waitForFinished(kAnswerBoundMs)) return QStringLiteral("<no answer>");
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    std::unique_ptr<PasswordStore> store_;
};

// No store to be had: an empty bus, a store that never answers, no bus. Every call says
// so, soon, and nothing keeps the password instead.
class WithoutStoreTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        VerifyThrowawayHome();
        store_ = MakeDesktopPasswordStore();
    }

    void everyCallAnswersNoStore_data() {
        QTest::addColumn<QString>("call");
        QTest::newRow("read") << QStringLiteral("read");
        QTest::newRow("write") << QStringLiteral("write");
        QTest::newRow("erase") << QStringLiteral("erase");
    }
    void everyCallAnswersNoStore() {
        QFETCH(QString, call);
        const QString key = QStringLiteral("user@cal.example");
        const Answer answer = call == QStringLiteral("read") ? Read(*store_, key)
                              : call == QStringLiteral("write")
                                  ? Write(*store_, key, QStringLiteral("pw"))
                                  : Erase(*store_, key);
        VERIFY_ANSWER(answer, Result::NoStore);
        QVERIFY(answer.password.isEmpty());
        qInfo("%s %s: NoStore after %lld ms",
              qPrintable(qEnvironmentVariable("QUILLOT_TEST_SECRET_STORE")), qPrintable(call),
              answer.milliseconds);
    }

    void refusedPasswordIsWrittenNowhere() {
        const QString password = QStringLiteral("must-not-land-on-disk-51c9");
        VERIFY_ANSWER(Write(*store_, QStringLiteral("user@cal.example"), password),
                      Result::NoStore);
        QCOMPARE(FilesHolding(ThrowawayRoot(), password), QStringList());
        // Nor anything else of QtKeychain's: its fallback would be a settings file.
        QCOMPARE(FilesHolding(QDir::homePath(), QStringLiteral("Quillot")), QStringList());
    }

private:
    std::unique_ptr<PasswordStore> store_;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QString setup = qEnvironmentVariable("QUILLOT_TEST_SECRET_STORE");
    if (setup == QStringLiteral("keyring")) {
        KeyringTest test;
        return QTest::qExec(&test, argc, argv);
    }
    if (setup == QStringLiteral("no-service") || setup == QStringLiteral("silent-service") ||
        setup == QStringLiteral("no-bus") || setup == QStringLiteral("dead-bus")) {
        WithoutStoreTest test;
        return QTest::qExec(&test, argc, argv);
    }
    qCritical(
        "Run this through tests/platform/secret_store_session.sh, which gives it a "
        "keyring of its own; QUILLOT_TEST_SECRET_STORE is '%s'.",
        qPrintable(setup));
    return 2;
}

#include "PasswordStoreTest.moc"
