#pragma once

// The eye-rest screen's background music. The same child player as the alert sound:
// it opens the file, passes over one without sound in it (a picture renamed .mp3
// opens "fine" and plays nothing) without a word, and plays it once.

#include "platform/Sound.h"

namespace quillot {

using MusicPlayer = MediaSoundPlayer;

SoundPlayerFactory MusicPlayerFactory();

}  // namespace quillot
