#include "platform/Sound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <utility>

namespace quillot {

MediaSoundPlayer::MediaSoundPlayer(bool muted, QString program)
    : muted_(muted), program_(std::move(program)) {}

MediaSoundPlayer::~MediaSoundPlayer() {
    stop();
}

QString MediaSoundPlayer::playerProgram() {
    const QString beside =
        QCoreApplication::applicationDirPath() + QStringLiteral("/quillot-player");
    if (QFileInfo(beside).isExecutable()) return beside;
    const QString fromEnvironment = qEnvironmentVariable("QUILLOT_PLAYER");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return QStandardPaths::findExecutable(QStringLiteral("quillot-player"));
}

void MediaSoundPlayer::play(const QString& filePath) {
    stop();
    state_ = State::Loading;
    const QString program = program_.isEmpty() ? playerProgram() : program_;
    if (program.isEmpty()) {
        state_ = State::Rejected;
        return;
    }
    process_ = new QProcess;
    // The child's complaints (no codec, no device) go where ours go.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process_, &QProcess::readyReadStandardOutput, process_, [this] {
        if (process_->readAllStandardOutput().contains("playing") && state_ == State::Loading) {
            state_ = State::Playing;
        }
    });
    QObject::connect(process_, &QProcess::finished, process_, [this] { childEnded(); });
    QObject::connect(process_, &QProcess::errorOccurred, process_,
                     [this](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) childEnded();
                     });
    QStringList arguments;
    if (muted_) arguments << QStringLiteral("--mute");
    // Absolute, so that no file name is taken for an option.
    arguments << QFileInfo(filePath).absoluteFilePath();
    // Told who its parent is, so that it sees one that died before it could ask to
    // die with it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLOT_PLAYER_PARENT"),
                       QString::number(QCoreApplication::applicationPid()));
    process_->setProcessEnvironment(environment);
    // Its input stays open, a pipe from us: closing it, or our end, stops the sound.
    process_->start(program, arguments);
}

// Whatever the exit status: a child that announced the sound has played it (or lost
// its device on the way), one that did not could not play the file.
void MediaSoundPlayer::childEnded() {
    if (process_ != nullptr && process_->readAllStandardOutput().contains("playing") &&
        state_ == State::Loading) {
        state_ = State::Playing;
    }
    if (state_ == State::Playing) {
        state_ = State::Finished;
    } else if (state_ == State::Loading) {
        state_ = State::Rejected;
    }
}

qint64 MediaSoundPlayer::processId() const {
    return process_ != nullptr ? process_->processId() : 0;
}

void MediaSoundPlayer::stop() {
    if (state_ == State::Loading || state_ == State::Playing) state_ = State::Idle;
    if (process_ == nullptr) return;
    QProcess* process = std::exchange(process_, nullptr);
    process->disconnect();
    if (process->state() == QProcess::NotRunning) {
        delete process;
        return;
    }
    // Without waiting here: the window closing must not hang on the child. It goes
    // on SIGTERM within milliseconds; a player that hangs is killed.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QTimer::singleShot(2000, process, [process] { process->kill(); });
    process->closeWriteChannel();
    process->terminate();
}

SoundPlayerFactory MediaSoundPlayerFactory() {
    return [] { return std::make_unique<MediaSoundPlayer>(); };
}

}  // namespace quillot
