// Starts a program on the X display and reports how long it took until its
// first top-level window was mapped and until that window had been drawn in
// full, then, after a pause, the program's resident memory. The program is
// killed at the end in every case.
//
// Usage: vxrtune_startprobe [--timeout S] [--settle S] -- PROGRAM [ARGS...]
// Prints one line:  map_ms M first_draw_ms D frame_ms F rss_kb R size WxH
// cpu_ms C minflt N majflt N  (CPU time and page faults of the program when
// its frame was complete)
//
// "Drawn in full" means the drawing reported by the DAMAGE extension has
// covered the whole window; the window's first frame is then on screen.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

pid_t g_child = 0;

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void killChild()
{
    if (g_child <= 0)
        return;
    kill(g_child, SIGTERM);
    for (int i = 0; i < 200; ++i) { // up to 2 s, then by force
        if (waitpid(g_child, nullptr, WNOHANG) == g_child) {
            g_child = 0;
            return;
        }
        usleep(10000);
    }
    kill(g_child, SIGKILL);
    waitpid(g_child, nullptr, 0);
    g_child = 0;
}

// Timed out or told to stop: the program goes with us. Only
// async-signal-safe calls here.
void onSignal(int sig)
{
    if (g_child > 0)
        kill(g_child, SIGKILL);
    static const char msg[] = "vxrtune_startprobe: timed out or stopped\n";
    ssize_t ignored = write(2, msg, sizeof msg - 1);
    (void)ignored;
    _exit(sig == SIGALRM ? 2 : 3);
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "vxrtune_startprobe: %s\n", what);
    killChild();
    std::exit(1);
}

long residentKb(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/smaps_rollup";
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "Rss: %ld kB", &kb) == 1)
            break;
    }
    std::fclose(f);
    return kb;
}

// CPU time (ms) and page faults (minor, major) of a process so far.
void cpuAndFaults(pid_t pid, double *cpuMs, long *minor, long *major)
{
    *cpuMs = -1;
    *minor = *major = -1;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // Fields after the command name, which is in parentheses: state is 3,
    // minflt 10, majflt 12, utime 14, stime 15.
    const char *p = std::strrchr(buf, ')');
    if (!p)
        return;
    unsigned long minflt = 0, majflt = 0, utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %lu %*u %lu %*u %lu %lu", &minflt, &majflt,
                    &utime, &stime)
        == 4) {
        *cpuMs = (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
        *minor = long(minflt);
        *major = long(majflt);
    }
}

long windowPid(Display *dpy, Window w)
{
    static const Atom netWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data)
            == Success
        && data) {
        if (format == 32 && count == 1)
            pid = *reinterpret_cast<long *>(data);
        XFree(data);
    }
    return pid;
}

int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
} // windows may vanish meanwhile

struct Watched
{
    Window window;
    Damage damage;
};

} // namespace

int main(int argc, char *argv[])
{
    double timeoutS = 30, settleS = 1.0;
    int i = 1;
    for (; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeoutS = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--settle") && i + 1 < argc)
            settleS = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--")) {
            ++i;
            break;
        } else
            break;
    }
    if (i >= argc)
        fail("usage: vxrtune_startprobe [--timeout S] [--settle S] -- PROGRAM [ARGS...]");

    for (int sig : {SIGALRM, SIGTERM, SIGINT, SIGHUP})
        std::signal(sig, onSignal);
    alarm(unsigned(timeoutS + settleS + 5));

    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        fail("cannot open the display");
    int damageEvent, damageError;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError))
        fail("the display has no DAMAGE extension");
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    const double t0 = nowMs();
    if (posix_spawn(&g_child, argv[i], nullptr, nullptr, argv + i, environ) != 0)
        fail("cannot start the program");

    // Every new top-level window is watched from its creation on, so no
    // drawing can happen before the watch is in place.
    std::vector<Watched> watched;
    Window mapped = 0;
    int width = 0, height = 0;
    double mapMs = -1, firstDrawMs = -1, frameMs = -1, cpuMs = -1;
    long minorFaults = -1, majorFaults = -1;
    // Union of the rectangles drawn so far: the frame is complete when it
    // covers the window. A full-window repaint arrives as one rectangle.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;

    const int fd = ConnectionNumber(dpy);
    while (frameMs < 0) {
        if (nowMs() - t0 > timeoutS * 1e3)
            fail("no complete frame in time");
        int status = 0;
        if (waitpid(g_child, &status, WNOHANG) == g_child) {
            g_child = 0;
            fail("the program ended before showing a window");
        }
        if (!XPending(dpy)) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == CreateNotify && ev.xcreatewindow.parent == root) {
            Damage d = XDamageCreate(dpy, ev.xcreatewindow.window, XDamageReportRawRectangles);
            watched.push_back({ev.xcreatewindow.window, d});
            XFlush(dpy);
        } else if (ev.type == MapNotify && !mapped) {
            const Window w = ev.xmap.window;
            const bool ours = std::any_of(watched.begin(), watched.end(),
                                          [w](const Watched &x) { return x.window == w; });
            const long pid = windowPid(dpy, w);
            if (ours && (pid < 0 || pid == g_child)) {
                XWindowAttributes attrs;
                if (XGetWindowAttributes(dpy, w, &attrs) && attrs.width > 1 && attrs.height > 1) {
                    mapped = w;
                    width = attrs.width;
                    height = attrs.height;
                    mapMs = nowMs() - t0;
                }
            }
        } else if (ev.type == damageEvent + XDamageNotify) {
            const auto *de = reinterpret_cast<XDamageNotifyEvent *>(&ev);
            if (mapped && de->drawable == mapped) {
                const double t = nowMs() - t0;
                if (firstDrawMs < 0)
                    firstDrawMs = t;
                x0 = std::min(x0, int(de->area.x));
                y0 = std::min(y0, int(de->area.y));
                x1 = std::max(x1, int(de->area.x + de->area.width));
                y1 = std::max(y1, int(de->area.y + de->area.height));
                if (x0 <= 0 && y0 <= 0 && x1 >= width && y1 >= height) {
                    frameMs = t;
                    cpuAndFaults(g_child, &cpuMs, &minorFaults, &majorFaults);
                }
            }
        }
    }

    // Resident memory once the program is idle.
    const double settleEnd = nowMs() + settleS * 1e3;
    while (nowMs() < settleEnd) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
        }
        usleep(20000);
    }
    const long rss = residentKb(g_child);
    for (const Watched &w : watched)
        XDamageDestroy(dpy, w.damage);
    XSync(dpy, False);
    killChild();
    XCloseDisplay(dpy);

    std::printf("map_ms %.1f first_draw_ms %.1f frame_ms %.1f rss_kb %ld size %dx%d cpu_ms %.0f "
                "minflt %ld majflt %ld\n",
                mapMs, firstDrawMs, frameMs, rss, width, height, cpuMs, minorFaults, majorFaults);
    return 0;
}
