// quillot-player [--mute] FILE
//
// Plays FILE once on the default audio output and exits. The program runs one per
// alert or eye-rest screen and stops it by closing its standard input or with
// SIGTERM; it also ends when its parent dies, so a crash never leaves a sound behind.
// Each of these ends it in every state, a blocked open or a slow start included.
//
// On standard output it writes "playing" once the file has been opened and found to
// hold sound. Exit status: 0 played to the end or stopped, 2 the file cannot be played
// (missing, not a regular file, not a sound, no output device), 1 wrong arguments.
//
// QUILLOT_PLAYER_PARENT, the process id of the program that starts it, lets it see a
// parent that died before it could ask to die with it.
//
// QUILLOT_PLAYER_AUDIO_SINK replaces the output with a GStreamer bin description
// ("fakesink sync=true", "wavenc ! filesink location=out.wav"): tests listen there.

#include <fcntl.h>
#include <glib-unix.h>
#include <gst/gst.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

gboolean OnStop(gpointer data) {
    Finish(*static_cast<Player*>(data), kPlayedOrStopped);
    return G_SOURCE_REMOVE;
}

bool StandardInputIsPipe() {
    struct stat info {};
    return fstat(STDIN_FILENO, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

// How long a stop asked of the main loop may take before the process simply ends: the
// loop does not run while GStreamer blocks in a state change.
constexpr int kStopGraceMilliseconds = 500;

struct Watch {
    int signals = -1;  // a signalfd for SIGTERM and SIGINT
    bool watchInput = false;
    Player* player = nullptr;
};

// Waits on its own thread for the reasons to stop, whatever the main thread is doing:
// SIGTERM or SIGINT (the parent's death comes as SIGTERM) and the end of the input
// (the parent closing its end, or dying). Input is not read for commands.
void* WatchForStop(void* data) {
    const Watch& watch = *static_cast<Watch*>(data);
    pollfd fds[2] = {{watch.signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const nfds_t count = watch.watchInput ? 2 : 1;
    for (;;) {
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) break;
        if (count == 2 && fds[1].revents != 0) {
            char buffer[64];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got > 0 || (got < 0 && errno == EINTR)) continue;
            break;
        }
    }
    // A loop that runs stops cleanly; one that never gets to run is not waited for.
    g_idle_add_full(G_PRIORITY_HIGH, OnStop, watch.player, nullptr);
    usleep(kStopGraceMilliseconds * 1000);
    _exit(kPlayedOrStopped);
}

// Opens the file without blocking (a FIFO would wait for a writer for ever) and only
// when it is a regular file, through links as a music folder may hold them. The
// descriptor is what GStreamer reads, so the file cannot be swapped meanwhile.
int OpenSoundFile(const char* file) {
    const int fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        g_printerr("quillot-player: %s: %s\n", file, std::strerror(errno));
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        g_printerr("quillot-player: %s: not a regular file\n", file);
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Whether the process that started us is still our parent. Asked after the request to
// die with it, so that a parent dying in between is seen one way or the other.
// Without the variable (started by hand) only the death signal counts.
bool ParentAlive() {
    const char* expected = std::getenv("QUILLOT_PLAYER_PARENT");
    if (expected == nullptr || *expected == '\0') return true;
    char* end = nullptr;
    const long parent = std::strtol(expected, &end, 10);
    return *end != '\0' || parent <= 0 || getppid() == static_cast<pid_t>(parent);
}

}  // namespace

int main(int argc, char** argv) {
    // The stop signals wait for the watching thread; every thread made later (GStreamer
    // makes several) inherits the mask, so none of them takes the signal instead.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Ends with the parent even when the parent had no chance to stop it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (!ParentAlive()) return kPlayedOrStopped;

    Player player;
    Watch watch;
    watch.signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    watch.watchInput = StandardInputIsPipe();
    watch.player = &player;
    pthread_t watcher;
    if (watch.signals < 0 || pthread_create(&watcher, nullptr, WatchForStop, &watch) != 0) {
        std::perror("quillot-player");
        return kCannotPlay;
    }
    pthread_detach(watcher);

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
    const int fd = OpenSoundFile(file);
    if (fd < 0) return kCannotPlay;

    gst_init(nullptr, nullptr);
    player.loop = g_main_loop_new(nullptr, FALSE);
    player.playbin = gst_element_factory_make("playbin", nullptr);
    if (player.playbin == nullptr) {
        g_printerr("quillot-player: no playbin\n");
        return kCannotPlay;
    }
    gchar* uri = g_strdup_printf("fd://%d", fd);
    g_object_set(player.playbin, "uri", uri, "flags", kPlayAudio | kPlaySoftVolume, nullptr);
    g_free(uri);

    GError* error = nullptr;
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
