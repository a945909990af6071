// startup_mapwatch [--settle MS] PROGRAM [ARGUMENT...]
//
// Starts PROGRAM on $DISPLAY and prints one line: the milliseconds from just before
// its start to the mapping of its first top-level window, and its resident memory in
// KiB MS milliseconds after that (default 1000). Then ends it with SIGTERM.
//
// A top-level window is a child of the root window, not override-redirect, at least
// 64×64 (a tray icon or a menu is not the window), whose _NET_WM_PID is the program's.
// Run it with no window manager: one would reparent the window before mapping it.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace {

double NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

bool IsProgramWindow(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom,
                     pid_t pid) {
    Reply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr),
        &std::free);
    if (!property || xcb_get_property_value_length(property.get()) != 4) return false;
    const auto windowPid =
        *static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    if (windowPid != static_cast<std::uint32_t>(pid)) return false;
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
        &std::free);
    return geometry && geometry->width >= 64 && geometry->height >= 64;
}

long ResidentKiB(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    std::FILE* status = std::fopen(path.c_str(), "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib;
}

void End(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        usleep(100000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    long settleMs = 1000;
    if (argc > 2 && std::strcmp(argv[1], "--settle") == 0) {
        settleMs = std::atol(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fputs("usage: startup_mapwatch [--settle MS] PROGRAM [ARGUMENT...]\n", stderr);
        return 1;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("startup_mapwatch: cannot open the display\n", stderr);
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t pidAtom = Atom(connection, "_NET_WM_PID");  // a round trip: mask in place

    const double started = NowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[first], argv + first);
        std::perror(argv[first]);
        _exit(127);
    }
    double mappedMs = -1;
    pollfd events{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (mappedMs < 0 && NowMs() - started < 60000) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (event == nullptr) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                std::fputs("startup_mapwatch: the program ended before its window\n", stderr);
                return 1;
            }
            poll(&events, 1, 100);
            continue;
        }
        const double at = NowMs();
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (map->event == root && !map->override_redirect &&
                IsProgramWindow(connection, map->window, pidAtom, pid)) {
                mappedMs = at - started;
            }
        }
        std::free(event);
    }
    if (mappedMs < 0) {
        std::fputs("startup_mapwatch: no window within 60 s\n", stderr);
        End(pid);
        return 1;
    }
    usleep(static_cast<useconds_t>(settleMs) * 1000);
    const long rss = ResidentKiB(pid);
    End(pid);
    xcb_disconnect(connection);
    std::printf("%.1f %ld\n", mappedMs, rss);
    return 0;
}
