/*
 * Keeps an INI file as its raw lines plus an index of sections and entries, which parse rebuilds
 * after every load and every change. Lookups compare names without case and return the first
 * matching section and key. setValue edits or inserts one line and reparses, so the line numbers
 * in the index stay in step with lines_. save writes the lines back with the line end and byte
 * order mark found on load.
 */
#include "platform/runtime/inifile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace platform {

namespace {

bool isSection(const QString& trimmed)
{
    return trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

// Text a user could have written: UTF-8 without control characters but tab
// and the line ends.
bool isText(const QByteArray& bytes, QString& text)
{
    // Control bytes are rejected before decoding, so a binary file fails even when its bytes
    // happen to be valid UTF-8.
    for (const char c : bytes)
        if (uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8(bytes);
    return !utf8.hasError();
}

}  // namespace

bool IniFile::load(const QString& path)
{
    // State is reset first, so a failed load leaves an empty file behind, just as a missing one
    // does.
    lines_.clear();
    sections_.clear();
    byteOrderMark_ = false;
    lineEnd_ = QStringLiteral("\n");
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    // A leading UTF-8 byte order mark is remembered and removed, so it does not hide the first
    // header, and save writes it back.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        byteOrderMark_ = true;
        bytes.remove(0, 3);
    }
    QString text;
    if (!isText(bytes, text)) return false;
    // One CRLF anywhere makes CRLF the line end of the whole file on save.
    if (text.contains(QLatin1String("\r\n"))) lineEnd_ = QStringLiteral("\r\n");
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // One trailing line end is dropped so split does not add an empty last line; save puts a line
    // end after every line, which restores it.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (!text.isEmpty()) lines_ = text.split(QLatin1Char('\n'));
    parse();
    // An existing file with no section header, an empty one included, is refused.
    if (sections_.empty()) {
        lines_.clear();
        return false;
    }
    return true;
}

// Only lines with a key are indexed. Blank lines, comments, lines without '=' or starting with
// '=', and key lines before the first section are skipped in the index but stay in lines_.
void IniFile::parse()
{
    sections_.clear();
    for (int i = 0; i < lines_.size(); ++i) {
        const QString line = lines_[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        if (isSection(line)) {
            sections_.push_back({line.mid(1, line.size() - 2).trimmed(), i, {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || sections_.empty()) continue;  // a line of no use is kept, not read
        sections_.back().entries.push_back({line.left(eq).trimmed(), line.mid(eq + 1).trimmed(), i});
        // lastLine follows the last entry, so a new key lands right after it, ahead of any blank
        // or comment lines that close the section.
        sections_.back().lastLine = i;
    }
}

bool IniFile::save(const QString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // save leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray out = byteOrderMark_ ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (const QString& line : lines_) out += (line + lineEnd_).toUtf8();
    file.write(out);
    return file.commit();
}

const IniFile::Section* IniFile::find(const QString& section) const
{
    // A repeated section name finds only its first occurrence, and its keys only there.
    for (const Section& s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

const IniFile::Entry* IniFile::entry(const QString& section, const QString& key) const
{
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const
{
    const Entry* e = entry(section, key);
    return e ? e->value : fallback;
}

bool IniFile::contains(const QString& section, const QString& key) const { return entry(section, key); }

// An existing key's whole line is replaced by "key=value". Inserting shifts every later line,
// which is why parse runs after each change.
void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    const QString line = key + QLatin1Char('=') + value;
    if (const Entry* e = entry(section, key)) {
        lines_[e->line] = line;
    } else if (const Section* s = find(section)) {
        lines_.insert(s->lastLine + 1, line);
    } else {
        // A new section is set off by one blank line unless the file already ends with one.
        if (!lines_.isEmpty() && !lines_.back().trimmed().isEmpty()) lines_ << QString();
        lines_ << QLatin1Char('[') + section + QLatin1Char(']') << line;
    }
    parse();
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries) out << e.key;
    return out;
}

// A program-specific environment variable wins. Otherwise XDG_CONFIG_HOME, falling back to
// ~/.config, is the base of a fixed subdirectory.
QString configDirectory()
{
    const QByteArray own = qgetenv("BONZETTE_CONFIG_DIR");
    if (!own.isEmpty()) return QString::fromLocal8Bit(own);
    QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    const QString base = xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : QString::fromLocal8Bit(xdg);
    return base + QStringLiteral("/bonzette");
}

QString engineIniPath() { return configDirectory() + QStringLiteral("/engine.ini"); }

}  // namespace platform
