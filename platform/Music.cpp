/*
 * Each call of the returned function makes a new player, owned by its caller.
 */
#include "platform/Music.h"

namespace quillot {

SoundPlayerFactory MusicPlayerFactory() {
    return [] { return std::make_unique<MusicPlayer>(); };
}

}  // namespace quillot
