#include "platform/help/help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextStream>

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
QPointer<QTextBrowser>& window()
{
    static QPointer<QTextBrowser> w;
    return w;
}
}  // namespace

QWidget* helpWindow() { return window(); }

std::optional<QString> showContext(const QString& helpFile, int context)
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
    if (!window()) {
        window() = new QTextBrowser;
        window()->setAttribute(Qt::WA_DeleteOnClose);
        window()->resize(480, 360);
    }
    window()->setWindowTitle(it->title);
    window()->setPlainText(it->title + QStringLiteral("\n\n") + it->text);
    window()->show();
    window()->raise();
    return std::nullopt;
}

}  // namespace platform::help
