#include "platform/Sound.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace quillot {

MediaSoundPlayer::MediaSoundPlayer()
    : output_(std::make_unique<QAudioOutput>()), player_(std::make_unique<QMediaPlayer>()) {
    player_->setAudioOutput(output_.get());
}

MediaSoundPlayer::~MediaSoundPlayer() {
    // The player must let go of the output before the output goes.
    player_->stop();
    player_.reset();
}

void MediaSoundPlayer::Play(const QString& filePath) {
    player_->setSource(QUrl::fromLocalFile(filePath));
    player_->play();
}

void MediaSoundPlayer::Stop() {
    player_->stop();
}

SoundPlayerFactory MediaSoundPlayerFactory() {
    return [] { return std::make_unique<MediaSoundPlayer>(); };
}

}  // namespace quillot
