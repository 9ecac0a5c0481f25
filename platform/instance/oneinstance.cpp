#include "platform/instance/oneinstance.h"

#include "platform/ui/application.h"
#include "platform/ui/form.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QWindow>
#include <cerrno>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace platform {

namespace {

struct Hold {
    QString title;
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
};

Hold& hold()
{
    static Hold h;
    return h;
}

QString keyOf(const QString& title)
{
    const QByteArray hash = QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("bonzette-guard-%1-%2").arg(QString::number(getuid()), QString::fromLatin1(hash));
}

// Lock and socket live in the user's runtime directory, private to the user.
QString runtimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? QDir::tempPath() : dir;
}

QString lockPath(const QString& key) { return runtimeDir() + QLatin1Char('/') + key + QStringLiteral(".lock"); }

QString socketPath(const QString& key) { return runtimeDir() + QLatin1Char('/') + key + QStringLiteral(".sock"); }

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

}  // namespace

TabfOneInstance::TabfOneInstance()
{
    foundOther_ = anotherCopyRuns(Application().Title(), ActivatePrevInstance);
    if (foundOther_) Application().Terminate();
}

bool TabfOneInstance::anotherCopyRuns(const QString& title, bool activate)
{
    Hold& h = hold();
    if (h.lock && h.title == title) return false;  // our own hold
    const QString key = keyOf(title);
    auto lock = std::make_unique<QLockFile>(lockPath(key));
    if (lock->tryLock(0)) {
        h.title = title;
        h.lock = std::move(lock);
        h.server = std::make_unique<QLocalServer>();
        QLocalServer::removeServer(socketPath(key));
        QObject::connect(h.server.get(), &QLocalServer::newConnection, [] {
            while (QLocalSocket* s = hold().server->nextPendingConnection()) {
                QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
                    if (s->readAll().contains("activate")) bringToFront();
                    s->disconnectFromServer();
                });
                QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        h.server->listen(socketPath(key));
        watchActiveWindow();
        return false;
    }
    if (activate) {
        QLocalSocket s;
        s.connectToServer(socketPath(key));
        if (s.waitForConnected(1000)) {
            s.write("activate\n");
            s.waitForBytesWritten(1000);
            s.waitForDisconnected(500);
        }
    }
    return true;
}

bool TabfOneInstance::heldElsewhere(const QString& title)
{
    if (hold().lock && hold().title == title) return false;
    // Reads who holds the lock file without locking it: a probe that took it
    // even for a moment would make a copy starting then end as a second one.
    qint64 pid = 0;
    QString hostName, appName;
    if (!QLockFile(lockPath(keyOf(title))).getLockInfo(&pid, &hostName, &appName) || pid <= 0) return false;
    return pid != qint64(::getpid()) && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

void TabfOneInstance::release()
{
    Hold& h = hold();
    h.server.reset();
    if (h.lock) h.lock->unlock();
    h.lock.reset();
    h.title.clear();
}

}  // namespace platform
