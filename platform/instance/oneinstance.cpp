#include "platform/instance/oneinstance.h"

#include "platform/ui/application.h"
#include "platform/ui/form.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QWindow>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

template <typename Call>
auto retried(Call call)
{
    decltype(call()) rc;
    do rc = call();
    while (rc < 0 && errno == EINTR);
    return rc;
}

bool privateDirectory(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0777) == 0700;
}

// The directory of the guard's files: the runtime directory when it is the
// user's own with mode 0700, otherwise one of the program's own in the user's
// data directory, never a shared one. Without either the program starts
// unguarded rather than not at all.
std::optional<QByteArray> guardDirectory()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && privateDirectory(runtime)) return runtime;
    QByteArray data = qgetenv("XDG_DATA_HOME");
    if (!data.startsWith('/')) data = QFile::encodeName(QDir::homePath()) + "/.local/share";
    const QByteArray dir = data + "/bonzette/guard";
    if (privateDirectory(dir)) return dir;
    QDir().mkpath(QFile::decodeName(data + "/bonzette"));
    ::mkdir(dir.constData(), 0700);
    // One of the user's own with other rights is tightened; another user's
    // is never used.
    struct stat st {};
    if (::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0777) != 0700)
        ::chmod(dir.constData(), 0700);
    if (privateDirectory(dir)) return dir;
    return std::nullopt;
}

QByteArray keyOf(const QString& title)
{
    const QByteArray hash = QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return "bonzette-guard-" + QByteArray::number(::getuid()) + '-' + hash;
}

// Opens the lock file of a key in the directory, creating it when asked: the
// first of its names that is absent or a plain file of the user's. A file
// that someone else placed there is passed over, by every copy alike. Sets
// `base` to the path without ".lock"; -1 when there is none to use.
int openLock(const QByteArray& dir, const QByteArray& key, bool create, QByteArray& base)
{
    constexpr int kNames = 4;
    for (int i = 0; i < kNames; ++i) {
        const QByteArray name = dir + '/' + key + (i ? '-' + QByteArray::number(i) : QByteArray());
        const QByteArray path = name + ".lock";
        const int flags = (create ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        const int fd = retried([&] { return ::open(path.constData(), flags, 0600); });
        if (fd < 0) {
            if (errno == ENOENT) return -1;
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) {
            base = name;
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// The lock on the whole file: the kernel grants it to one open file
// description at a time and drops it when that is closed, also by a crash.
// Nothing is written, so nothing waits for the disk.
bool lockFile(int fd, short type, int command, struct flock& fl)
{
    fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return retried([&] { return ::fcntl(fd, command, &fl); }) == 0;
}

// A local stream socket and its address for the path; -1 when the path is
// too long for one.
int localSocket(const QByteArray& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path)) return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Knocks at the running copy's socket without waiting; the connection, or -1.
int knock(const QByteArray& path)
{
    sockaddr_un address;
    const int fd = localSocket(path, address);
    if (fd < 0) return -1;
    if (retried([&] { return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address); }) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int listenAt(const QByteArray& path)
{
    sockaddr_un address;
    const int fd = localSocket(path, address);
    if (fd < 0) return -1;
    ::unlink(path.constData());  // left by a copy that crashed; the lock makes the name ours
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The window the user worked in last; Qt forgets it once another program
// has the focus.
QPointer<QWindow>& lastActive()
{
    static QPointer<QWindow> w;
    return w;
}

void watchActiveWindow()
{
    static bool watching = false;
    if (watching || !qGuiApp) return;
    watching = true;
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, [](QWindow* w) {
        if (w) lastActive() = w;
    });
}

QWidget* widgetOf(const QWindow* window)
{
    if (!window) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) return w;
    return nullptr;
}

// The window that holds the input comes up: the topmost modal window while
// one runs, otherwise the window last active, otherwise the main window. A
// minimised main window is restored first.
void bringToFront()
{
    TForm* main = Application().MainForm();
    if (!main) return;
    if (main->isMinimized()) main->showNormal();
    else main->show();
    QWidget* target = QApplication::activeModalWidget();
    if (!target) {
        QWidget* last = widgetOf(lastActive());
        if (last && last->isVisible()) target = last;
    }
    if (!target) target = main;
    if (target->isMinimized()) target->showNormal();
    target->raise();
    target->activateWindow();
}

// What this process decided for one title in one directory.
struct Hold {
    bool foundOther = false;
    int lockFd = -1;
    int listenFd = -1;
    QByteArray socketPath;
    std::unique_ptr<QSocketNotifier> knocks;

    ~Hold()
    {
        knocks.reset();
        if (listenFd >= 0) {
            ::unlink(socketPath.constData());
            ::close(listenFd);
        }
        if (lockFd >= 0) ::close(lockFd);
    }
};

std::map<QByteArray, std::unique_ptr<Hold>>& holds()
{
    static std::map<QByteArray, std::unique_ptr<Hold>> all;
    return all;
}

// Each knock is taken and closed, and the window comes to the front once.
void answerKnocks(int listenFd)
{
    bool knocked = false;
    for (;;) {
        const int fd = retried([&] { return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC); });
        if (fd < 0) break;
        ::close(fd);
        knocked = true;
    }
    if (knocked) bringToFront();
}

}  // namespace

TabfOneInstance::TabfOneInstance()
{
    foundOther_ = anotherCopyRuns(Application().Title(), ActivatePrevInstance);
    if (foundOther_) Application().Terminate();
}

bool TabfOneInstance::anotherCopyRuns(const QString& title, bool activate)
{
    const auto dir = guardDirectory();
    if (!dir) return false;
    const QByteArray key = keyOf(title);
    auto& all = holds();
    std::unique_ptr<Hold>& h = all[*dir + '/' + key];
    if (!h) {
        h = std::make_unique<Hold>();
        QByteArray base;
        const int fd = openLock(*dir, key, true, base);
        if (fd < 0) return false;
        h->socketPath = base + ".sock";
        struct flock fl;
        if (lockFile(fd, F_WRLCK, F_OFD_SETLK, fl)) {
            h->lockFd = fd;
            h->listenFd = listenAt(h->socketPath);
            if (h->listenFd >= 0 && QCoreApplication::instance()) {
                h->knocks = std::make_unique<QSocketNotifier>(h->listenFd, QSocketNotifier::Read);
                const int listenFd = h->listenFd;
                QObject::connect(h->knocks.get(), &QSocketNotifier::activated, [listenFd] { answerKnocks(listenFd); });
            }
            watchActiveWindow();
        } else {
            // Held by another open file description: a running copy. Any
            // other failure leaves the program unguarded.
            h->foundOther = errno == EAGAIN || errno == EACCES;
            ::close(fd);
        }
    }
    if (h->foundOther && activate) {
        const int fd = knock(h->socketPath);
        if (fd >= 0) ::close(fd);
    }
    return h->foundOther;
}

bool TabfOneInstance::heldElsewhere(const QString& title)
{
    const auto dir = guardDirectory();
    if (!dir) return false;
    const QByteArray key = keyOf(title);
    if (auto it = holds().find(*dir + '/' + key); it != holds().end() && it->second->lockFd >= 0) return false;
    QByteArray base;
    const int fd = openLock(*dir, key, false, base);
    if (fd < 0) return false;
    // Asks the kernel without taking a lock: a probe that took it even for a
    // moment would make a copy starting then end as a second one.
    struct flock fl;
    const bool held = lockFile(fd, F_RDLCK, F_OFD_GETLK, fl) && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool TabfOneInstance::answers(const QString& title, int timeoutMs)
{
    const auto dir = guardDirectory();
    if (!dir) return false;
    QByteArray base;
    const int lock = openLock(*dir, keyOf(title), false, base);
    if (lock < 0) return false;
    ::close(lock);
    // A copy that has just taken the lock opens its socket a moment later.
    const QDeadlineTimer deadline(timeoutMs);
    int fd;
    while ((fd = knock(base + ".sock")) < 0) {
        if (deadline.hasExpired() || !heldElsewhere(title)) return false;
        ::usleep(10000);
    }
    // The copy closes the knock once it has taken it in its message loop.
    pollfd p{fd, POLLIN, 0};
    char byte;
    const int ms = int(qMax<qint64>(deadline.remainingTime(), 0));
    const bool answered = retried([&] { return ::poll(&p, 1, ms); }) == 1 && ::read(fd, &byte, 1) == 0;
    ::close(fd);
    return answered;
}

void TabfOneInstance::release() { holds().clear(); }

}  // namespace platform
