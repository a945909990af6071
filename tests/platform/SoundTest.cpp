// The real sound player, a child process: what it outputs, and that it always ends
// with the window that started it. Its output is never a real device: a file written
// by GStreamer's wavenc, or fakesink, which keeps time like a sound card.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/Sound.h"

using quillot::MediaSoundPlayer;
using State = quillot::MediaSoundPlayer::State;

namespace {

const QString kRealTimeSink = QStringLiteral("fakesink sync=true");

QString Chime() {
    return QStringLiteral(QUILLOT_SOURCE_DIR "/resources/sounds/提示音.mp3");
}

// A mono 16-bit sine of `seconds`: long enough to still be playing when a test stops it.
QString MakeTone(const QTemporaryDir& dir, int seconds) {
    constexpr std::uint32_t kRate = 8000;
    const std::uint32_t samples = kRate * static_cast<std::uint32_t>(seconds);
    QByteArray wav;
    const auto put32 = [&wav](std::uint32_t value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 4);
    };
    const auto put16 = [&wav](std::uint16_t value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        wav.append(bytes, 2);
    };
    wav.append("RIFF");
    put32(36 + samples * 2);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) {
        put16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / kRate))));
    }
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size()) return {};
    return path;
}

// Gone, or a zombie nobody has reaped yet (a container's first process may not).
bool ProcessGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const qsizetype nameEnd = text.lastIndexOf(')');
    return nameEnd >= 0 && text.mid(nameEnd + 2, 1) == "Z";
}

// What a 16-bit PCM WAV file holds: its length and its loudest sample.
struct WavSummary {
    bool Valid = false;
    double Seconds = 0;
    int Peak = 0;
};

WavSummary ReadWav(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return {};
    const char* data = bytes.constData();
    WavSummary summary;
    const auto channels = qFromLittleEndian<std::uint16_t>(data + 22);
    const auto rate = qFromLittleEndian<std::uint32_t>(data + 24);
    const auto bits = qFromLittleEndian<std::uint16_t>(data + 34);
    const qsizetype dataAt = bytes.indexOf("data", 36);
    if (bits != 16 || channels == 0 || rate == 0 || dataAt < 0) return {};
    const qsizetype first = dataAt + 8;
    // Only the data chunk: wavenc puts a tag chunk after it.
    const qsizetype size = std::min<qsizetype>(qFromLittleEndian<std::uint32_t>(data + dataAt + 4),
                                               bytes.size() - first);
    const qsizetype count = size / 2;
    for (qsizetype i = 0; i < count; ++i) {
        const int sample = qFromLittleEndian<std::int16_t>(data + first + 2 * i);
        summary.Peak = std::max(summary.Peak, std::abs(sample));
    }
    summary.Seconds = static_cast<double>(count) / channels / rate;
    summary.Valid = true;
    return summary;
}

}  // namespace

class SoundTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        player_ = MediaSoundPlayer::playerProgram();
        QVERIFY2(QFileInfo(player_).isExecutable(), "QUILLOT_PLAYER names no player");
        QVERIFY2(QFile::exists(Chime()), "the alert chime is not in the tree");
        tone_ = MakeTone(dir_, 30);
        QVERIFY(!tone_.isEmpty());
    }

    void init() { qputenv("QUILLOT_PLAYER_AUDIO_SINK", kRealTimeSink.toUtf8()); }

    // The chime decoded all the way to the output, as sound; muted, as silence.
    void playerDecodesTheChimeToItsOutput_data() {
        QTest::addColumn<bool>("muted");
        QTest::newRow("sound") << false;
        QTest::newRow("muted") << true;
    }
    void playerDecodesTheChimeToItsOutput() {
        QFETCH(bool, muted);
        const QString out = dir_.filePath(QStringLiteral("chime-%1.wav").arg(muted));
        qputenv("QUILLOT_PLAYER_AUDIO_SINK",
                QStringLiteral("audioconvert ! audio/x-raw,format=S16LE ! wavenc ! "
                               "filesink location=\"%1\"")
                    .arg(out)
                    .toUtf8());
        QProcess player;
        QStringList arguments;
        if (muted) arguments << QStringLiteral("--mute");
        player.start(player_, arguments << Chime());
        QVERIFY(player.waitForFinished(20000));
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
        QCOMPARE(player.readAllStandardOutput(), QByteArray("playing\n"));
        const WavSummary wav = ReadWav(out);
        QVERIFY(wav.Valid);
        // The chime: two tones over about 1.8 seconds.
        QVERIFY2(wav.Seconds > 1.5 && wav.Seconds < 2.5, qPrintable(QString::number(wav.Seconds)));
        if (muted) {
            QCOMPARE(wav.Peak, 0);
        } else {
            QVERIFY2(wav.Peak > 3000, qPrintable(QString::number(wav.Peak)));
        }
    }

    void chimePlaysToTheEndAndThePlayerGoes() {
        MediaSoundPlayer player(/*muted=*/true);
        player.play(Chime());
        QCOMPARE(player.currentState(), State::Loading);
        const qint64 pid = player.processId();
        QVERIFY(pid > 0);
        QTRY_COMPARE_WITH_TIMEOUT(player.currentState(), State::Playing, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(player.currentState(), State::Finished, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(pid), 5000);
    }

    // The alert closing (Stop, then the player destroyed) or the screen going away
    // with its player: the sound stops at once, not when the file ends.
    void closingStopsTheChild_data() {
        QTest::addColumn<bool>("destroyOnly");
        QTest::newRow("Stop") << false;
        QTest::newRow("player destroyed") << true;
    }
    void closingStopsTheChild() {
        QFETCH(bool, destroyOnly);
        auto player = std::make_unique<MediaSoundPlayer>(/*muted=*/true);
        player->play(tone_);
        QTRY_COMPARE_WITH_TIMEOUT(player->currentState(), State::Playing, 10000);
        const qint64 pid = player->processId();
        QVERIFY(!ProcessGone(pid));
        if (!destroyOnly) {
            player->stop();
            QCOMPARE(player->currentState(), State::Idle);
            QCOMPARE(player->processId(), 0);
        }
        player.reset();
        // Well under the 30 seconds of the file.
        QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(pid), 5000);
    }

    // A second Play replaces the first sound rather than adding to it.
    void playAgainReplacesTheChild() {
        MediaSoundPlayer player(/*muted=*/true);
        player.play(tone_);
        QTRY_COMPARE_WITH_TIMEOUT(player.currentState(), State::Playing, 10000);
        const qint64 first = player.processId();
        player.play(tone_);
        QVERIFY(player.processId() != first);
        QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(first), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(player.currentState(), State::Playing, 10000);
    }

    // The program crashing or being killed must not leave the sound playing: the
    // player sees its input close, or gets its parent's death signal when its input
    // is not ours (here a shell's /dev/null).
    void playerEndsWithItsParent_data() {
        QTest::addColumn<bool>("inputFromParent");
        QTest::newRow("input closes") << true;
        QTest::newRow("parent killed, input not a pipe") << false;
    }
    void playerEndsWithItsParent() {
        QFETCH(bool, inputFromParent);
        QProcess parent;
        qint64 pid = 0;
        if (inputFromParent) {
            parent.start(player_, {tone_});
            QVERIFY(parent.waitForReadyRead(10000));
            QCOMPARE(parent.readAllStandardOutput(), QByteArray("playing\n"));
            pid = parent.processId();
            parent.closeWriteChannel();
        } else {
            pid = StartUnderShell(parent);
            QVERIFY(pid > 0);
            QTest::qWait(500);
            QVERIFY(!ProcessGone(pid));
            parent.kill();
        }
        QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(pid), 5000);
        parent.waitForFinished(5000);
    }

    // What is not a regular file is refused before anything reads it: a FIFO would
    // block the open for good. A link to a sound file is a sound file.
    void onlyARegularFileIsOpened_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("FIFO") << QStringLiteral("fifo.mp3") << 2;
        QTest::newRow("folder") << QStringLiteral("folder.mp3") << 2;
        QTest::newRow("character device") << QStringLiteral("/dev/zero") << 2;
        QTest::newRow("link to the chime") << QStringLiteral("link.mp3") << 0;
    }
    void onlyARegularFileIsOpened() {
        QFETCH(QString, name);
        QFETCH(int, exitCode);
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("folder.mp3")));
        QFile::link(Chime(), dir_.filePath(QStringLiteral("link.mp3")));
        MakeFifo(QStringLiteral("fifo.mp3"));
        const QString path = name.startsWith(QLatin1Char('/')) ? name : dir_.filePath(name);
        QProcess player;
        player.start(player_, {QStringLiteral("--mute"), path});
        const bool ended = player.waitForFinished(exitCode == 0 ? 20000 : 5000);
        if (!ended) player.kill();
        QVERIFY(ended);
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), exitCode);
    }

    // A player stuck in a blocking open inside GStreamer (here its output, a FIFO
    // nobody reads) still goes on SIGTERM, on its input closing and with its parent;
    // and one whose parent died before it could ask to die with it goes at once.
    void aBlockedPlayerStillEnds_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("SIGTERM") << QStringLiteral("term");
        QTest::newRow("input closes") << QStringLiteral("input");
        QTest::newRow("parent killed") << QStringLiteral("parent");
        QTest::newRow("parent gone before the start") << QStringLiteral("orphan");
    }
    void aBlockedPlayerStillEnds() {
        QFETCH(QString, how);
        const QString fifo = MakeFifo(QStringLiteral("out-%1").arg(how));
        qputenv("QUILLOT_PLAYER_AUDIO_SINK",
                QStringLiteral("filesink location=\"%1\"").arg(fifo).toUtf8());
        QProcess parent;
        qint64 pid = 0;
        if (how == QLatin1String("parent")) {
            pid = StartUnderShell(parent);
        } else {
            if (how == QLatin1String("orphan")) {
                // Its parent, as the program names it, is not the process that made it.
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("QUILLOT_PLAYER_PARENT"), QStringLiteral("1"));
                parent.setProcessEnvironment(environment);
            }
            parent.start(player_, {tone_});
            QVERIFY(parent.waitForStarted(10000));
            pid = parent.processId();
        }
        QVERIFY(pid > 0);
        if (how != QLatin1String("orphan")) {
            // Time to reach the open of the FIFO and block there.
            QTest::qWait(1500);
            QVERIFY(!ProcessGone(pid));
            if (how == QLatin1String("term")) ::kill(static_cast<pid_t>(pid), SIGTERM);
            if (how == QLatin1String("input")) parent.closeWriteChannel();
            if (how == QLatin1String("parent")) parent.kill();
        }
        bool gone = false;
        for (int waited = 0; waited < 5000 && !gone; waited += 50) {
            QTest::qWait(50);
            gone = ProcessGone(pid);
        }
        if (!gone) ::kill(static_cast<pid_t>(pid), SIGKILL);
        parent.waitForFinished(5000);
        QVERIFY(gone);
    }

    // No sound and no complaint: the caller learns it only from the state.
    void whatCannotPlayIsPassedOverQuietly_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("file");
        QTest::newRow("missing file") << QString() << QStringLiteral("missing.mp3");
        QTest::newRow("not a sound") << QString() << QStringLiteral("garbage.mp3");
        QTest::newRow("player missing")
            << QStringLiteral("/nonexistent/quillot-player") << QString();
        QTest::newRow("player not executable") << QStringLiteral("garbage.mp3") << QString();
    }
    void whatCannotPlayIsPassedOverQuietly() {
        QFETCH(QString, program);
        QFETCH(QString, file);
        QFile garbage(dir_.filePath(QStringLiteral("garbage.mp3")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
        garbage.close();
        if (!program.isEmpty() && !program.startsWith(QLatin1Char('/'))) {
            program = dir_.filePath(program);
        }
        const QString path = file.isEmpty() ? tone_ : dir_.filePath(file);
        MediaSoundPlayer player(/*muted=*/true, program);
        player.play(path);
        QTRY_COMPARE_WITH_TIMEOUT(player.currentState(), State::Rejected, 10000);
        player.stop();
        QCOMPARE(player.currentState(), State::Rejected);
    }

private:
    // The player as a shell's child, its input not ours; the player's process id.
    qint64 StartUnderShell(QProcess& shell) {
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("\"$0\" \"$1\" </dev/null >/dev/null & echo $!; wait"), player_,
                     tone_});
        if (!shell.waitForReadyRead(10000)) return 0;
        return shell.readAllStandardOutput().trimmed().toLongLong();
    }

    QString MakeFifo(const QString& name) {
        const QString path = dir_.filePath(name);
        ::unlink(QFile::encodeName(path).constData());
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0) return {};
        return path;
    }

    QTemporaryDir dir_;
    QString player_;
    QString tone_;
};

QTEST_GUILESS_MAIN(SoundTest)
#include "SoundTest.moc"
