// Start-up time as the user waits for it: from the start of the process to its
// first window mapped on the X server, for Bonzette and the companion, each
// alternating with a bare Qt window (startup_bare) in one run. An Xvfb of its
// own serves the windows; the runtime directory lies on tmpfs, as on a desktop.
//   startup_bench [rounds]
#include "bench/support/figures.h"
#include "bench/support/receipts.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

constexpr int kReceipts = 100000;
constexpr int kWarmRounds = 2;
constexpr int kTimeoutMs = 20000;
constexpr double kGoal = 1.3;
constexpr long kTmpfsMagic = 0x01021994;

struct Program {
    const char* file;   // in the directory of the bench
    const char* title;  // of its main window: an error box is no start
};

const Program kBare{"startup_bare", "bare"};
const Program kReceiptBook{"Bonzette", "Bonzette"};
const Program kCompanion{"Bonzette_Zidavav", "Bonzette sichern"};

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

class Display {
public:
    explicit Display(const QByteArray& name)
    {
        conn_ = xcb_connect(name.constData(), nullptr);
        if (xcb_connection_has_error(conn_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
        pidAtom_ = atom("_NET_WM_PID");
        nameAtom_ = atom("_NET_WM_NAME");
        xcb_flush(conn_);
        ok_ = pidAtom_ != XCB_NONE && nameAtom_ != XCB_NONE;
    }
    ~Display() { xcb_disconnect(conn_); }
    bool ok() const { return ok_; }

    // Drops the events of earlier runs.
    void drain()
    {
        xcb_flush(conn_);
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) free(e);
    }

    // Waits for the first top-level window of the process to be mapped; its
    // title, or nullopt when the process ended first or the time ran out.
    std::optional<QString> waitForMap(pid_t pid, double deadline)
    {
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
                std::optional<QString> title;
                if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                    if (ownerPid(map->window) == pid) title = property(map->window, nameAtom_);
                }
                free(e);
                if (title) return title;
            }
            if (xcb_connection_has_error(conn_) || waitpid(pid, nullptr, WNOHANG) != 0) return std::nullopt;
            const double left = deadline - nowMs();
            if (left <= 0) return std::nullopt;
            pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
            poll(&p, 1, int(std::min(left, 50.0)) + 1);
        }
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        free(r);
        return a;
    }
    QByteArray rawProperty(xcb_window_t w, xcb_atom_t prop)
    {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        QByteArray out;
        if (r) out = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        free(r);
        return out;
    }
    pid_t ownerPid(xcb_window_t w)
    {
        const QByteArray v = rawProperty(w, pidAtom_);
        return v.size() == 4 ? pid_t(*reinterpret_cast<const uint32_t*>(v.constData())) : -1;
    }
    QString property(xcb_window_t w, xcb_atom_t prop) { return QString::fromUtf8(rawProperty(w, prop)); }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_ = XCB_NONE, nameAtom_ = XCB_NONE;
    bool ok_ = false;
};

// One start: milliseconds from the spawn to the first mapped window, or a
// negative value when the program did not show its main window.
double timeStart(Display& display, const Program& program)
{
    display.drain();
    char* argv[] = {const_cast<char*>(program.file), nullptr};
    const QByteArray path = QByteArray("./") + program.file;
    pid_t pid = 0;
    const double t0 = nowMs();
    if (posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ) != 0) return -1;
    const std::optional<QString> title = display.waitForMap(pid, t0 + kTimeoutMs);
    const double ms = nowMs() - t0;
    kill(pid, SIGKILL);  // as a crash ends it: the next start meets what it leaves
    waitpid(pid, nullptr, 0);
    if (!title) {
        std::fprintf(stderr, "%s: no window within %d ms\n", program.file, kTimeoutMs);
        return -1;
    }
    if (*title != QLatin1String(program.title)) {
        std::fprintf(stderr, "%s: first window \"%s\", not its main window\n", program.file, qPrintable(*title));
        return -1;
    }
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    testing_support::TestEnvironment env;
    bench_support::fillReceipts(env.dataFile(QStringLiteral("bonzette.db")), kReceipts);
    // The runtime directory on tmpfs, private to the user, as a desktop has it.
    const QTemporaryDir runtime(QStringLiteral("/dev/shm/bonzette-startup-XXXXXX"));
    struct statfs fs {};
    if (!runtime.isValid() || statfs(QFile::encodeName(runtime.path()).constData(), &fs) != 0 ||
        long(fs.f_type) != kTmpfsMagic) {
        std::fprintf(stderr, "no runtime directory on tmpfs under /dev/shm\n");
        return 1;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qunsetenv("QT_QPA_PLATFORM");

    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                         QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(kTimeoutMs) || !xvfb.waitForReadyRead(kTimeoutMs)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const QByteArray display = ":" + xvfb.readLine().trimmed();
    qputenv("DISPLAY", display);
    int status = 0;
    {
        Display x(display);
        if (!x.ok()) {
            std::fprintf(stderr, "cannot watch the display %s\n", display.constData());
            return 1;
        }
        QDir::setCurrent(QCoreApplication::applicationDirPath());
        // Interleaved, so that the machine's load meets every program alike:
        // each program's start is set against the bare start just before it.
        const Program* order[] = {&kBare, &kReceiptBook, &kBare, &kCompanion};
        std::map<const Program*, std::vector<double>> times, ratios;
        for (int round = 0; round < kWarmRounds + rounds && status == 0; ++round) {
            double bare = 0;
            for (const Program* p : order) {
                const double ms = timeStart(x, *p);
                if (ms <= 0) {
                    status = 1;
                    break;
                }
                if (p == &kBare) bare = ms;
                if (round >= kWarmRounds) {
                    times[p].push_back(ms);
                    if (p != &kBare) ratios[p].push_back(ms / bare);
                }
                usleep(50000);
            }
        }
        if (status == 0) {
            std::printf("start to first mapped window, %d starts each, %d receipts, runtime directory on tmpfs\n"
                        "%-18s %12s %12s %14s\n",
                        rounds, kReceipts, "", "median", "fastest", "x bare start");
            for (const Program* p : {&kBare, &kReceiptBook, &kCompanion}) {
                std::printf("%-18s %9.1f ms %9.1f ms", p->file, median(times[p]),
                            *std::min_element(times[p].begin(), times[p].end()));
                if (p == &kBare) {
                    std::printf("\n");
                    continue;
                }
                const double ratio = median(ratios[p]);
                std::printf(" %14.2f  %s (at most %.1f)\n", ratio, bench_support::verdict(ratio <= kGoal), kGoal);
            }
            std::printf("(x bare start: the median of each start set against the bare start before it)\n");
        }
    }
    xvfb.terminate();
    xvfb.waitForFinished(kTimeoutMs);
    return status;
}
