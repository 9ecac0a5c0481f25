/*
 * Implements the drive box and the directory list on the drive map and the file functions. The box
 * lists the letters that have a mapped root and keeps the selected letter in drive_. The list
 * keeps its directory in dir_ and rebuilds its rows in fill after each change. Choices made by the
 * user are not applied inside the signal handler: they are handed to dispatch as closures that
 * call SetDrive or OpenRow, and those raise OnChange. SetDirectory also changes the process's
 * current directory, and dir_ is read back from it.
 */
#include "platform/controls/filectrl.h"

#include "platform/fs/drives.h"
#include "platform/fs/files.h"
#include "platform/runtime/exceptions.h"
#include "platform/ui/application.h"

#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace platform {

using namespace platform::fs;

namespace {

// Per-row item data: kDirRole holds the row's full directory, and kLevelRole holds its depth,
// which sets the indent.
constexpr int kDirRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kRowHeight = 16;
constexpr int kIndent = 10;

// "C:\a\b\" and "c:\a\b" alike become "C:\a\b"; a root stays "C:\".
QString normalized(const QString& directory)
{
    QString dir = ExpandFileName(directory);
    while (dir.size() > 3 && dir.endsWith(QLatin1Char('\\'))) dir.chop(1);
    // Upper-cases the drive letter so directories can be compared and Drive() can be read
    // directly.
    if (dir.size() >= 2 && dir[1] == QLatin1Char(':')) dir[0] = dir[0].toUpper();
    // A bare "C:" becomes the root "C:\"; the loop above stops at three characters, so a root
    // keeps its backslash.
    if (dir.size() == 2 && dir[1] == QLatin1Char(':')) dir += QLatin1Char('\\');
    return dir;
}

QString root(QChar letter) { return QString(letter.toUpper()) + QStringLiteral(":\\"); }

// Rows of the tree: indented by their depth, 16 pixels high.
class TreeRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        // The left edge moves by the depth: a row at level 2 starts 20 pixels in.
        o.rect.setLeft(o.rect.left() + index.data(kLevelRole).toInt() * kIndent);
        QStyledItemDelegate::paint(painter, o, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The height is fixed at 16 pixels whatever the font.
        return {s.width() + index.data(kLevelRole).toInt() * kIndent, kRowHeight};
    }
};

}  // namespace

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        if (DriveMap::instance().root(QChar(c))) addItem(icon, QString(QChar(c).toLower()) + QLatin1Char(':'), QChar(c));
    const QString current = GetCurrentDir();
    // Without a current directory the box falls back to C; if C is not mapped, findData gives -1
    // and no entry is selected.
    drive_ = current.isEmpty() ? QChar(u'C') : current[0].toUpper();
    setCurrentIndex(findData(drive_));
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QChar letter = itemData(index).toChar();
        dispatch([this, letter] { SetDrive(letter); });
    });
}

void TDriveComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Drawn as an editable box, the style gives a field frame and no face;
    // the field is filled in the box's colour, then the drive is drawn on it.
    option.editable = true;
    p.drawComplexControl(QStyle::CC_ComboBox, option);
    p.fillRect(field, palette().color(QPalette::Base));
    option.editable = false;
    // The label takes the text colour rather than the button text colour, to match the filled
    // field.
    option.palette.setBrush(QPalette::ButtonText, palette().brush(QPalette::Text));
    p.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TDriveComboBox::SetDrive(QChar letter)
{
    letter = letter.toUpper();
    const int index = findData(letter);
    // Resetting the index also takes back an entry the user picked that is rejected, so the box
    // always shows drive_; OnChange is not raised.
    if (letter == drive_ || index < 0) {
        setCurrentIndex(findData(drive_));
        return;
    }
    drive_ = letter;
    setCurrentIndex(index);
    // Runs after drive_ and the index are set, so a handler reads the new drive.
    if (OnChange) OnChange();
}

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent), dir_(normalized(GetCurrentDir()))
{
    setItemDelegate(new TreeRowDelegate(this));
    setUniformItemSizes(true);
    setIconSize(QSize(14, 14));
    fill();
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int r = row(item);
        dispatch([this, r] { OpenRow(r); });
    });
}

void TDirectoryListBox::SetDirectory(const QString& directory)
{
    const QString dir = normalized(directory);
    // Compared case-insensitively, so c:\A and C:\a count as the same directory.
    if (dir.compare(dir_, Qt::CaseInsensitive) == 0) return;
    // Both checks come before dir_ changes, so a failure leaves dir_ and the rows as they were.
    if (!DirectoryExists(dir) || !SetCurrentDir(dir))
        throw EInOutError(QStringLiteral("Verzeichnis %1 nicht gefunden").arg(directory));
    // Taken from the current directory as the system reports it, not from the argument.
    dir_ = normalized(GetCurrentDir());
    fill();
    if (OnChange) OnChange();
}

void TDirectoryListBox::SetDrive(QChar letter)
{
    letter = letter.toUpper();
    if (letter == Drive()) return;
    // Only the drive's root is tested here; GetCurrentDirOf then picks the directory on that
    // drive.
    if (!DirectoryExists(root(letter)))
        throw EInOutError(QStringLiteral("Laufwerk %1: nicht bereit").arg(letter.toLower()));
    SetDirectory(GetCurrentDirOf(letter));
}

QString TDirectoryListBox::RowDirectory(int r) const
{
    const QListWidgetItem* it = item(r);
    // A row that does not exist gives an empty string, and OpenRow ignores it.
    return it ? it->data(kDirRole).toString() : QString();
}

void TDirectoryListBox::OpenRow(int r)
{
    if (item(r)) SetDirectory(RowDirectory(r));
}

void TDirectoryListBox::fill()
{
    clear();
    const auto path = splitWindowsPath(dir_);
    // A path that does not split leaves the list empty.
    if (!path) return;
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [this](const QIcon& icon, const QString& text, const QString& dir, int level) {
        auto* it = new QListWidgetItem(icon, text, this);
        it->setData(kDirRole, dir);
        it->setData(kLevelRole, level);
    };

    // The drive root, each parent and the directory itself, opened.
    QString dir = root(path->drive);
    // The root is shown in lower case, while its data keeps "C:\".
    add(open, dir.toLower(), dir, 0);
    for (int i = 0; i < path->parts.size(); ++i) {
        if (i > 0) dir += QLatin1Char('\\');
        dir += path->parts[i];
        add(open, path->parts[i], dir, i + 1);
    }
    // The last row added so far is the directory itself, which becomes the selected row.
    const int current = count() - 1;

    // Its subdirectories, closed, in name order.
    QStringList subdirs;
    TSearchRec rec;
    // Adds a backslash except after a root, which already has one.
    const QString base = dir.endsWith(QLatin1Char('\\')) ? dir : dir + QLatin1Char('\\');
    if (FindFirst(base + QStringLiteral("*.*"), faDirectory, rec) == 0) {
        do
            if (rec.Attr & faDirectory) subdirs << rec.Name;
        while (FindNext(rec) == 0);
        FindClose(rec);
    }
    std::sort(subdirs.begin(), subdirs.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Subdirectories sit one level deeper than the directory's own row.
    for (const QString& name : subdirs) add(closed, name, base + name, int(path->parts.size()) + 1);
    setCurrentRow(current);
}

}  // namespace platform
