#include "platform/Music.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace quillot {

MusicPlayer::MusicPlayer(bool muted) : muted_(muted) {}

MusicPlayer::~MusicPlayer() {
    Stop();
}

void MusicPlayer::Play(const QString& filePath) {
    Stop();
    // Made on first use: opening the media framework costs time, and most screens
    // have no music.
    output_ = std::make_unique<QAudioOutput>();
    output_->setMuted(muted_);
    player_ = std::make_unique<QMediaPlayer>();
    player_->setAudioOutput(output_.get());
    player_->setLoops(1);
    connections_ = std::make_unique<QObject>();
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, connections_.get(),
                     [this] { OnStatus(); });
    QObject::connect(player_.get(), &QMediaPlayer::hasAudioChanged, connections_.get(),
                     [this] { OnStatus(); });
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred, connections_.get(),
                     [this] { Reject(); });
    state_ = State::Loading;
    player_->setSource(QUrl::fromLocalFile(filePath));
    OnStatus();
}

void MusicPlayer::OnStatus() {
    if (!player_) return;
    const QMediaPlayer::MediaStatus status = player_->mediaStatus();
    switch (state_) {
        case State::Loading:
            if (status == QMediaPlayer::InvalidMedia) {
                Reject();
            } else if (status == QMediaPlayer::LoadedMedia ||
                       status == QMediaPlayer::BufferedMedia) {
                if (player_->hasAudio()) {
                    state_ = State::Playing;
                    player_->play();
                } else {
                    Reject();
                }
            }
            break;
        case State::Playing:
            if (status == QMediaPlayer::EndOfMedia) state_ = State::Finished;
            break;
        default:
            break;
    }
}

void MusicPlayer::Reject() {
    if (!player_) return;
    state_ = State::Rejected;
    player_->stop();
}

void MusicPlayer::Stop() {
    if (!player_) return;
    connections_.reset();
    player_->stop();
    // The player lets go of the output before the output goes.
    player_.reset();
    output_.reset();
    if (state_ == State::Loading || state_ == State::Playing) state_ = State::Idle;
}

SoundPlayerFactory MusicPlayerFactory() {
    return [] { return std::make_unique<MusicPlayer>(); };
}

}  // namespace quillot
