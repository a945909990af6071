// quillot-player [--mute] FILE
//
// Plays FILE once on the default audio output and exits. The program runs one per
// alert or eye-rest screen and stops it by closing its standard input or with
// SIGTERM; it also ends when its parent dies, so a crash never leaves a sound behind.
//
// On standard output it writes "playing" once the file has been opened and found to
// hold sound. Exit status: 0 played to the end or stopped, 2 the file cannot be played
// (missing, not a sound, no output device), 1 wrong arguments.
//
// QUILLOT_PLAYER_AUDIO_SINK replaces the output with a GStreamer bin description
// ("fakesink sync=true", "wavenc ! filesink location=out.wav"): tests listen there.

#include <glib-unix.h>
#include <gst/gst.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kPlayedOrStopped = 0;
constexpr int kUsage = 1;
constexpr int kCannotPlay = 2;

// playbin's GstPlayFlags (a plugin's enum, not in the core headers): sound only, so a
// file with pictures in it never opens a window, with volume done in software.
constexpr guint kPlayAudio = 0x2;
constexpr guint kPlaySoftVolume = 0x10;

struct Player {
    GMainLoop* loop = nullptr;
    GstElement* playbin = nullptr;
    bool announced = false;
    int status = kPlayedOrStopped;
};

void Finish(Player& player, int status) {
    player.status = status;
    g_main_loop_quit(player.loop);
}

gboolean OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
    Player& player = *static_cast<Player*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            Finish(player, player.announced ? kPlayedOrStopped : kCannotPlay);
            break;
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            g_printerr("quillot-player: %s\n", error ? error->message : "error");
            g_clear_error(&error);
            Finish(player, kCannotPlay);
            break;
        }
        case GST_MESSAGE_ASYNC_DONE: {
            // Prerolled: the file is open and its streams are known.
            if (player.announced) break;
            gint audioStreams = 0;
            g_object_get(player.playbin, "n-audio", &audioStreams, nullptr);
            if (audioStreams <= 0) {
                Finish(player, kCannotPlay);
                break;
            }
            player.announced = true;
            if (gst_element_set_state(player.playbin, GST_STATE_PLAYING) ==
                GST_STATE_CHANGE_FAILURE) {
                Finish(player, kCannotPlay);
                break;
            }
            std::fputs("playing\n", stdout);
            std::fflush(stdout);
            break;
        }
        default:
            break;
    }
    return TRUE;
}

// Input is not read for commands: the parent closing its end (or dying) means stop.
gboolean OnInput(gint fd, GIOCondition, gpointer data) {
    char buffer[64];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) return G_SOURCE_CONTINUE;
    Finish(*static_cast<Player*>(data), kPlayedOrStopped);
    return G_SOURCE_REMOVE;
}

gboolean OnStopSignal(gpointer data) {
    Finish(*static_cast<Player*>(data), kPlayedOrStopped);
    return G_SOURCE_CONTINUE;
}

bool StandardInputIsPipe() {
    struct stat info {};
    return fstat(STDIN_FILENO, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

}  // namespace

int main(int argc, char** argv) {
    // Ends with the parent even when the parent had no chance to stop it.
    // (Should the parent die before this line, the closed input below ends us.)
    prctl(PR_SET_PDEATHSIG, SIGTERM);

    bool mute = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mute") == 0) {
            mute = true;
        } else if (file == nullptr) {
            file = argv[i];
        } else {
            file = nullptr;
            break;
        }
    }
    if (file == nullptr) {
        std::fputs("usage: quillot-player [--mute] FILE\n", stderr);
        return kUsage;
    }
    gst_init(nullptr, nullptr);
    Player player;
    player.loop = g_main_loop_new(nullptr, FALSE);
    player.playbin = gst_element_factory_make("playbin", nullptr);
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(file, &error);
    if (player.playbin == nullptr || uri == nullptr) {
        g_printerr("quillot-player: %s\n", error ? error->message : "no playbin");
        return kCannotPlay;
    }
    g_object_set(player.playbin, "uri", uri, "flags", kPlayAudio | kPlaySoftVolume, nullptr);
    g_free(uri);

    const char* description = std::getenv("QUILLOT_PLAYER_AUDIO_SINK");
    if (description == nullptr || *description == '\0') description = nullptr;
    if (mute || description != nullptr) {
        // Silenced in a sink of our own: playbin's "mute" set before its sink exists
        // does not reach it, and it sets any "volume" it finds in a sink to its own.
        gchar* chain = g_strdup_printf("%s%s", mute ? "audioamplify amplification=0 ! " : "",
                                       description ? description : "autoaudiosink");
        GstElement* sink = gst_parse_bin_from_description(chain, TRUE, &error);
        g_free(chain);
        if (sink == nullptr) {
            g_printerr("quillot-player: %s\n", error ? error->message : "bad sink");
            return kCannotPlay;
        }
        g_object_set(player.playbin, "audio-sink", sink, nullptr);
    }

    GstBus* bus = gst_element_get_bus(player.playbin);
    gst_bus_add_watch(bus, OnBusMessage, &player);
    gst_object_unref(bus);
    if (StandardInputIsPipe()) {
        g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                      OnInput, &player);
    }
    g_unix_signal_add(SIGTERM, OnStopSignal, &player);
    g_unix_signal_add(SIGINT, OnStopSignal, &player);

    if (gst_element_set_state(player.playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        player.status = kCannotPlay;
    } else {
        g_main_loop_run(player.loop);
    }
    gst_element_set_state(player.playbin, GST_STATE_NULL);
    gst_object_unref(player.playbin);
    g_main_loop_unref(player.loop);
    return player.status;
}
