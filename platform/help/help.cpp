#include "platform/help/help.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace platform::help {

std::optional<QString> locate(const QString& helpFile)
{
    if (helpFile.isEmpty()) return std::nullopt;
    const QFileInfo given(helpFile);
    if (helpFile.contains(QLatin1Char('/')))
        return given.isFile() ? std::optional<QString>(given.absoluteFilePath()) : std::nullopt;
    QStringList dirs{QDir::currentPath()};
    if (QCoreApplication::instance()) dirs << QCoreApplication::applicationDirPath();
    for (const QString& dir : dirs) {
        const QDir d(dir);
        // Names compare without case, as on the system the files come from.
        for (const QString& entry : d.entryList(QDir::Files))
            if (entry.compare(helpFile, Qt::CaseInsensitive) == 0) return d.absoluteFilePath(entry);
    }
    return std::nullopt;
}

std::optional<QMap<int, Topic>> readTopics(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    static const QRegularExpression head(QStringLiteral("^\\[(\\d+)\\]\\s*(.*)$"));
    QMap<int, Topic> topics;
    Topic* current = nullptr;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const auto m = head.match(line);
        if (m.hasMatch()) {
            current = &topics[m.captured(1).toInt()];
            current->title = m.captured(2).trimmed();
        } else if (current) {
            if (!current->text.isEmpty() || !line.isEmpty()) current->text += line + QLatin1Char('\n');
        }
    }
    for (Topic& t : topics) t.text = t.text.trimmed();
    return topics;
}

namespace {

// The help window, as a help program's window would be: it belongs to the
// program's main window, yet takes input while a modal window runs. Qt lets
// a window that a modal window blocks take input only when that modal window
// is its (transient) parent, so the window follows the topmost modal window
// and returns to its owner when that one ends.
class HelpWindow : public QWidget {
public:
    explicit HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window), text_(new QTextBrowser)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        auto* close = new QPushButton(QStringLiteral("Schließen"));
        close->setObjectName(QStringLiteral("helpClose"));
        connect(close, &QPushButton::clicked, this, &QWidget::close);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(close);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->addWidget(text_, 1);
        layout->addLayout(buttons);
        resize(480, 360);
    }

    void setText(const QString& text) { text_->setPlainText(text); }

    void attach()
    {
        QWindow* handle = windowHandle();
        if (!handle) return;
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* over = modal && modal != this ? modal : parentWidget();
        QWindow* target = over ? over->window()->windowHandle() : nullptr;
        if (target == attached_ && handle->transientParent() == target) return;
        if (attached_) disconnect(attached_, nullptr, this, nullptr);
        attached_ = target;
        handle->setTransientParent(target);
        if (target) {
            // Once the window it hangs on ends, the next one down holds it.
            connect(target, &QWindow::visibleChanged, this, [this](bool visible) {
                if (!visible) QTimer::singleShot(0, this, [this] { attach(); });
            });
            connect(target, &QObject::destroyed, this, [this] {
                attached_ = nullptr;
                QTimer::singleShot(0, this, [this] { attach(); });
            });
        }
    }

    // Beside the window it was opened from: right of it, else left of it,
    // else over it, always on its screen.
    void placeBeside(const QWidget* from)
    {
        if (!from || from == this) return;
        const QRect f = from->frameGeometry();
        const QScreen* screen = from->screen();
        const QRect area = screen ? screen->availableGeometry() : f;
        // Before its first showing the window knows no frame of its own; the
        // frame of the window it was opened from stands in for it.
        const QRect g = from->geometry();
        const QMargins frame = isVisible() ? QMargins()
                                           : QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                                                      f.bottom() - g.bottom());
        const QSize size = frameSize().grownBy(frame);
        int left = f.right() + 1;
        if (left + size.width() - 1 > area.right()) left = f.left() - size.width();
        if (left < area.left()) left = f.left() + 24;
        QRect r(QPoint(left, f.top()), size);
        if (r.right() > area.right()) r.moveRight(area.right());
        if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
        if (r.left() < area.left()) r.moveLeft(area.left());
        if (r.top() < area.top()) r.moveTop(area.top());
        move(r.topLeft());
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::WindowBlocked) attach();
        return QWidget::event(e);
    }

private:
    QTextBrowser* text_;
    QPointer<QWindow> attached_;
};

QPointer<HelpWindow>& window()
{
    static QPointer<HelpWindow> w;
    return w;
}

}  // namespace

QWidget* helpWindow() { return window(); }

std::optional<QString> showContext(const QString& helpFile, int context, QWidget* owner)
{
    const auto path = locate(helpFile);
    if (!path)
        return QStringLiteral("Die Hilfedatei \"%1\" wurde nicht gefunden. Prüfen Sie, ob die Datei vorhanden ist.")
            .arg(helpFile);
    const auto topics = readTopics(*path);
    if (!topics)
        return QStringLiteral("Die Hilfedatei \"%1\" kann nicht gelesen werden.").arg(helpFile);
    const auto it = topics->constFind(context);
    if (it == topics->constEnd())
        return QStringLiteral("Das Hilfethema %1 ist in der Hilfedatei \"%2\" nicht vorhanden.").arg(context).arg(helpFile);
    if (window() && window()->parentWidget() != owner) delete window();
    if (!window()) window() = new HelpWindow(owner);
    HelpWindow* w = window();
    w->setWindowTitle(it->title);
    w->setText(it->title + QStringLiteral("\n\n") + it->text);
    if (!w->isVisible()) {
        QWidget* from = QApplication::activeModalWidget();
        if (!from) from = QApplication::activeWindow();
        if (!from) from = owner;
        w->placeBeside(from);
        w->winId();  // the native window, to hang it on the modal window before it shows
        w->attach();
    }
    w->show();
    w->attach();
    w->raise();
    w->activateWindow();
    return std::nullopt;
}

}  // namespace platform::help
