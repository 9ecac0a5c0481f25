#include "data_care/Dfcopy.h"

#include "platform/fs/drives.h"
#include "platform/fs/files.h"
#include "platform/runtime/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/style.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QHash>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

namespace data_care {

using namespace platform;
using namespace platform::fs;

bool Cancelled = false;
bool OverwriteExistingAll = false;
bool OverwriteReadOnlyAll = false;
TfrmDFCopy* frmDFCopy = nullptr;

// One look at a name: its attributes (-1: missing) and its size.
struct NameLook {
    bool taken = false;
    int attr = -1;
    qint64 size = 0;

    bool plain() const { return attr != -1 && !(attr & (faDirectory | faVolumeID)); }
};

namespace {

constexpr int kFilesOnly = faReadOnly | faHidden | faSysFile | faArchive;

// Only a to z change; umlauts and the rest stay as they are.
QString upperAZ(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return text;
}

bool hasWildcard(const QString& spec) { return spec.contains(QLatin1Char('*')) || spec.contains(QLatin1Char('?')); }

int ask(const QString& text, MsgDlgButtons buttons) { return MessageDlg(text, MsgDlgType::Warning, buttons, 0); }

void directoryProblem()
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::MessageBox;
    r.caption = QStringLiteral("Problem");
    r.text = QStringLiteral("Verzeichnis konnte nicht erstellt werden");
    r.flags = 0x2010;  // task-modal, stop icon, OK
    showDialog(r);
}

// The drive number of a path's first character: "A" 1, "C" 3; any other
// character names no drive.
int driveNumber(const QString& path) { return path.isEmpty() ? -1 : std::uint8_t(path[0].unicode() - 64); }

NameLook lookAt(const QString& name)
{
    NameLook look;
    look.taken = true;
    look.attr = FileGetAttrAndSize(name, look.size);
    return look;
}

// A target that names an existing directory is that directory, even when its
// name has a dot; otherwise the text decides. look receives what was seen of
// a target taken for a file.
QString asDirectory(const QString& target, NameLook& look)
{
    if (target.isEmpty() || target.endsWith(QLatin1Char('\\')) || target.endsWith(QLatin1Char(':'))) return target;
    look = lookAt(target);
    if (look.attr == -1 || !(look.attr & faDirectory)) return target;
    look = NameLook();
    return target + QLatin1Char('\\');
}

// In a mask run the target is a directory, whether its name has a dot or not.
QString asTargetDirectory(const QString& target)
{
    return target.endsWith(QLatin1Char('\\')) || target.endsWith(QLatin1Char(':')) ? target : target + QLatin1Char('\\');
}

// Before the first file the run refuses the whole list of matches where a
// name cannot stand in a Windows path (it would name another file, or none),
// or where two names differ only in case and would meet in one target file.
void refuseUnfitNames(const QString& sourceDir, const std::vector<QString>& names)
{
    QHash<QString, QString> seen;
    for (const QString& name : names) {
        if (!IsWindowsName(name))
            throw EInOutError(QStringLiteral("Die Datei >") + sourceDir + name +
                              QStringLiteral("< hat einen Namen, den ein Windows-Pfad nicht aufnehmen kann. Nichts wurde kopiert."));
        const QString key = FoldedName(name);
        if (const auto it = seen.constFind(key); it != seen.cend())
            throw EInOutError(QStringLiteral("Die Dateien >") + sourceDir + *it + QStringLiteral("< und >") + sourceDir +
                              name + QStringLiteral("< hätten im Ziel denselben Namen. Nichts wurde kopiert."));
        seen.insert(key, name);
    }
}

std::int32_t sizeSeen(const TDFCopy& engine, const QString& file, const NameLook& look)
{
    // What the search would find of a look at the same name; where the
    // search sees other than the look (a mask, a name it never lists, a path
    // it expands), it searches.
    const QString name = ExtractFileName(file);
    // A temporary name begins with ".~", which have no case.
    const bool maybeTemporary = name.startsWith(QLatin1String(".~")) && IsTemporaryName(FoldedName(name));
    if (!look.taken || name.isEmpty() || hasWildcard(file) || maybeTemporary || ExpandFileName(file) != file)
        return engine.SizeOfSpec(file);
    if (look.attr == -1) return -1;
    return std::int32_t(std::uint32_t(look.size));
}

EWriteError writeError(const QString& targetFile)
{
    return EWriteError(QStringLiteral("Fehler beim schreiben von ") + targetFile + QStringLiteral(". Ziel-Datenträger voll ?"));
}

// A file beside the target that could not be made or written for want of
// room is a write that fell short; anything else, a target that could not be
// created.
[[noreturn]] void cannotWrite(const QString& targetFile, int error)
{
    if (error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO) throw writeError(targetFile);
    throw EFCreateError(targetFile);
}

struct Handle {
    int fd;
    ~Handle() { FileClose(fd); }
};

bool clearReadOnly(const QString& file)
{
    return FileSetAttr(file, FileGetAttr(file) & ~faReadOnly) == 0 && !TDFCopy::HasAttributes(file, faReadOnly);
}

}  // namespace

TDFCopy::TDFCopy(QObject* owner) : QObject(owner) { Cancelled = false; }

TDFCopy::~TDFCopy() = default;

void TDFCopy::WriteBufferSize(std::uint16_t value) { bufferSize_ = std::clamp<std::uint16_t>(value, 1024, 16384); }

void TDFCopy::bindGauge(TDFGauge*& slot, TDFGauge* gauge)
{
    slot = gauge;
    if (gauge) {
        gauge->SetProgress(0);
        connect(gauge, &QObject::destroyed, this, &TDFCopy::ForgetRemovedGauge, Qt::UniqueConnection);
    }
}

void TDFCopy::WriteCopyProgressGauge(TDFGauge* gauge) { bindGauge(copyGauge_, gauge); }

void TDFCopy::WriteFileProgressGauge(TDFGauge* gauge) { bindGauge(fileGauge_, gauge); }

void TDFCopy::ForgetRemovedGauge(QObject* component)
{
    if (component == static_cast<QObject*>(copyGauge_)) copyGauge_ = nullptr;
    if (component == static_cast<QObject*>(fileGauge_)) fileGauge_ = nullptr;
}

void TDFCopy::WriteDest(const QString& value) { dest_ = upperAZ(AppendBackslash(value)); }

void TDFCopy::WriteSource(const QString& value) { source_ = upperAZ(value); }

QString TDFCopy::AppendBackslash(const QString& text)
{
    if (text.isEmpty() || text.contains(QLatin1Char('.')) || text.endsWith(QLatin1Char('\\'))) return text;
    return text + QLatin1Char('\\');
}

bool TDFCopy::Run() { return CopySpec(source_, dest_, showCopyDialog_); }

bool TDFCopy::CopySpec(const QString& sourceSpec, const QString& target, bool showWindow)
{
    OverwriteExistingAll = false;
    OverwriteReadOnlyAll = false;
    fileCounter_ = 0;
    written_.clear();
    window_ = showWindow;
    // Every run starts afresh: a cancel ends only the run it was confirmed in.
    Cancelled = false;
    // Each directory is resolved once per run, and each target directory's
    // names read once, not once for every name.
    RunDirectories targets;
    targets_ = &targets;
    struct Forget {
        RunDirectories*& slot;
        ~Forget() { slot = nullptr; }
    } forget{targets_};
    try {
        if (showWindow) {
            delete frmDFCopy;
            frmDFCopy = new TfrmDFCopy(this);
            frmDFCopy->SetCaption(dialogCaption_);
            frmDFCopy->show();
        }
        if (OnStart) OnStart(this);
        // The size of all files, as long as nothing can have changed them.
        std::optional<std::int32_t> specSize;
        if (copyGauge_ || (showWindow && frmDFCopy)) specSize = SizeOfSpec(sourceSpec);
        startBars(specSize.value_or(-1));
        if (showWindow && frmDFCopy) {
            frmDFCopy->panFile->setVisible(CountOfSpec(sourceSpec) >= 2);
            frmDFCopy->panFile->repaint();
        }

        // An empty target names no drive: it ends the run like an empty source.
        if (sourceSpec.isEmpty() || target.isEmpty() || upperAZ(sourceSpec) == upperAZ(target))
            return finishRun(Outcome::NotCopied);

        const int drive = driveNumber(target);
        while (DiskFree(drive) == -1) {
            specSize.reset();  // a question lets other handlers run
            if (question(QStringLiteral("Zieldatenträger nicht bereit"), mbAbort | mbRetry) == mrAbort)
                return finishRun(Outcome::NotCopied);
        }
        // A drive that reports no free bytes is not checked at all.
        if (DiskFree(drive) > 0) {
            while (DiskFree(drive) < qint64(specSize ? *specSize : SizeOfSpec(sourceSpec))) {
                specSize.reset();
                const int answer = question(QStringLiteral("Zu wenig Speicherplatz für alle Dateien"), mbAbort | mbRetry | mbIgnore);
                if (answer == mrAbort) return finishRun(Outcome::NotCopied);
                if (answer == mrIgnore) break;
            }
        }
        processMessages();

        if (!hasWildcard(sourceSpec)) {
            if (!CopyOneFile(sourceSpec, target, showWindow)) return finishRun(Outcome::NotCopied);
            return finishRun(Cancelled ? Outcome::Cancelled : Outcome::Copied);
        }

        TSearchRec rec;
        if (FindFirstName(sourceSpec, kFilesOnly, rec) != 0) return finishRun(Outcome::NotCopied);
        std::vector<QString> names;
        do names.push_back(rec.Name);
        while (FindNext(rec) == 0);
        const QString sourceDir = ExtractFilePath(sourceSpec);
        refuseUnfitNames(sourceDir, names);
        const QString targetDir = asTargetDirectory(target);
        targets.addTarget(targetDir);
        for (const QString& name : names) {
            if (!CopyOneFile(sourceDir + name, targetDir + name, showWindow)) return finishRun(Outcome::NotCopied);
            processMessages();
            if (Cancelled) return finishRun(Outcome::Cancelled);
        }
        return finishRun(Outcome::Copied);
    } catch (...) {
        endWindowAndBars();
        throw;
    }
}

bool TDFCopy::finishRun(Outcome outcome)
{
    switch (outcome) {
    case Outcome::NotCopied:
        if (OnEnd) OnEnd(this);
        endWindowAndBars();
        return false;
    case Outcome::Cancelled:
        endWindowAndBars();
        return false;
    case Outcome::Copied:
        flushWritten();
        endWindowAndBars();
        if (OnEnd) OnEnd(this);
        return true;
    }
    return false;
}

void TDFCopy::flushWritten()
{
    // What the run wrote is on its disks before the run says it is copied.
    for (const QString& dir : std::exchange(written_, {}))
        if (!FlushFileSystem(dir)) throw writeError(dir);
}

void TDFCopy::endWindowAndBars()
{
    if (window_) {
        delete frmDFCopy;
        frmDFCopy = nullptr;
    }
    for (TDFGauge* bar : {copyGauge_, fileGauge_})
        if (bar) bar->Repaint();
}

// --- What the run shows ---------------------------------------------------

std::array<TDFCopy::Bars, 2> TDFCopy::progressReceivers() const
{
    Bars window{};
    if (window_ && frmDFCopy) window = {frmDFCopy->dfgCopy, frmDFCopy->dfgFile};
    return {Bars{copyGauge_, fileGauge_}, window};
}

void TDFCopy::startBars(std::int32_t totalSize)
{
    for (const Bars& bars : progressReceivers()) {
        if (bars.total) {
            bars.total->SetMaxValue(totalSize);
            bars.total->SetProgress(0);
        }
        if (bars.file) bars.file->SetProgress(0);
    }
}

void TDFCopy::startFileBars(std::int32_t fileSize)
{
    for (const Bars& bars : progressReceivers())
        if (bars.file) {
            bars.file->SetMaxValue(fileSize);
            bars.file->SetProgress(0);
        }
}

void TDFCopy::advanceBars(qint64 count)
{
    for (const Bars& bars : progressReceivers())
        for (TDFGauge* bar : {bars.total, bars.file})
            if (bar) bar->AddProgress(count);
}

void TDFCopy::skipFile(const QString& sourceFile)
{
    const std::int32_t size = SizeOfSpec(sourceFile);
    for (const Bars& bars : progressReceivers()) {
        if (bars.total) bars.total->AddProgress(size);
        if (bars.file) bars.file->SetProgress(bars.file->MaxValue());
    }
}

void TDFCopy::showBars()
{
    // The bars show their values only where the application paints; a bar
    // that still shows what it last painted is not painted again.
    for (const Bars& bars : progressReceivers())
        for (TDFGauge* bar : {bars.total, bars.file})
            if (bar) bar->ShowChanges();
}

void TDFCopy::processMessages()
{
    showBars();
    Application().ProcessMessages();
}

int TDFCopy::question(const QString& text, MsgDlgButtons buttons)
{
    showBars();
    return ask(text, buttons);
}

// --- The file step --------------------------------------------------------

qint64 TDFCopy::driveFree(const QString& path) const { return path.isEmpty() ? -1 : DiskFree(driveNumber(path)); }

bool TDFCopy::CopyOneFile(const QString& sourceFile, const QString& target, bool showWindow)
{
    window_ = showWindow;
    // The looks of steps that follow one another without a question or an
    // event between them serve each other: nothing of ours can have changed
    // the names in between.
    NameLook source;
    if (!findSource(sourceFile, source)) return false;
    NameLook targetSeen;
    const QString targetFile = targetFileFor(sourceFile, target, targetSeen);
    const std::int32_t sourceSize = sizeSeen(*this, sourceFile, source);
    startFileBars(sourceSize);
    if (!roomForFile(sourceFile, sourceSize, target, targetFile, targetSeen)) return false;
    if (!targetDirectoryReady(ExtractFilePath(targetFile))) return false;
    announce(sourceFile, targetFile);
    if (mayReplace(targetFile)) copyBlocks(sourceFile, targetFile);
    else skipFile(sourceFile);
    return true;
}

bool TDFCopy::findSource(const QString& sourceFile, NameLook& source)
{
    for (;;) {
        source = lookAt(sourceFile);
        if (source.plain()) break;
        const int answer = question(QStringLiteral("Datei >") + sourceFile + QStringLiteral("< nicht gefunden"),
                                    mbAbort | mbRetry | mbIgnore);
        if (answer == mrAbort) return false;
        if (answer == mrIgnore) {
            source = NameLook();
            break;
        }
    }
    if (targets_) targets_->addSource(ExtractFilePath(sourceFile));
    return true;
}

QString TDFCopy::targetFileFor(const QString& sourceFile, const QString& target, NameLook& targetSeen)
{
    const QString dir = asDirectory(target, targetSeen);
    const bool toDirectory = dir.isEmpty() || dir.endsWith(QLatin1Char('\\')) || dir.endsWith(QLatin1Char(':'));
    const QString targetFile = toDirectory ? AppendBackslash(dir) + ExtractFileName(sourceFile) : dir;
    if (toDirectory) targetSeen = NameLook();
    if (targets_) targets_->addTarget(ExtractFilePath(targetFile));
    return targetFile;
}

bool TDFCopy::roomForFile(const QString& sourceFile, std::int32_t sourceSize, const QString& target, const QString& targetFile,
                          const NameLook& targetSeen)
{
    // Target and target file lie on one drive.
    const qint64 free = driveFree(target);
    if (free <= 0) return true;
    for (bool again = false;; again = true) {
        if (again) sourceSize = SizeOfSpec(sourceFile);
        const std::int32_t targetSize = again ? SizeOfSpec(targetFile) : sizeSeen(*this, targetFile, targetSeen);
        // What the target grows by; a new target counts one byte more.
        const auto need = std::int32_t(std::uint32_t(sourceSize) - std::uint32_t(targetSize));
        if ((again ? driveFree(targetFile) : free) >= need) return true;
        if (question(QStringLiteral("Zu wenig Speicherplatz für Datei >") + targetFile + QStringLiteral("< auf Zieldatenträger"),
                     mbAbort | mbRetry) == mrAbort)
            return false;
    }
}

bool TDFCopy::targetDirectoryReady(const QString& targetDir)
{
    while (!DirectoryExists(targetDir) && targetDir.size() != 3) {
        const int answer = question(QStringLiteral("Zielverzeichnis ") + targetDir +
                                        QStringLiteral(" existiert nicht. Soll es erstellt werden ?"),
                                    mbYes | mbNo);
        if (answer == mrNo) return false;
        if (answer == mrYes && !MakeDirectory(targetDir)) {
            showBars();
            directoryProblem();
            return false;
        }
    }
    return true;
}

void TDFCopy::announce(const QString& sourceFile, const QString& targetFile)
{
    ++fileCounter_;
    if (window_ && frmDFCopy) frmDFCopy->ShowPaths(sourceFile, targetFile);
    if (OnChange) OnChange(this, fileCounter_, sourceFile, targetFile);
    if (processMessages_) processMessages();
}

bool TDFCopy::mayReplace(const QString& targetFile)
{
    // The target's attributes, read again whenever a question has let other
    // handlers run.
    int attr = FileGetAttr(targetFile);
    auto plain = [&attr] { return attr != -1 && !(attr & (faDirectory | faVolumeID)); };
    if (plain() && overWrite_ && overWriteMsg_ && !OverwriteExistingAll) {
        const int answer = question(QStringLiteral("Datei ") + targetFile +
                                        QStringLiteral(" schon vorhanden. Soll sie überschrieben werden ?"),
                                    mbYes | mbNo | mbAll);
        if (answer == mrAll) OverwriteExistingAll = true;
        if (answer == mrNo) return false;
        attr = FileGetAttr(targetFile);
    }
    if (plain() && !overWrite_) return false;
    // An attribute that cannot be cleared brings the question again, after
    // Alle too, so that Nein can still skip the file.
    bool refused = false;
    while (plain() && (attr & faReadOnly)) {
        if (OverwriteReadOnlyAll && !refused) {
            refused = !clearReadOnly(targetFile);
        } else {
            const int answer = question(QStringLiteral("Datei ") + targetFile +
                                            QStringLiteral(" Schreibgeschützt. Soll sie überschrieben werden ?"),
                                        mbYes | mbNo | mbAll);
            if (answer == mrYes) refused = !clearReadOnly(targetFile);
            if (answer == mrAll) {
                OverwriteReadOnlyAll = true;
                refused = false;
            }
            if (answer == mrNo) return false;
        }
        attr = FileGetAttr(targetFile);
    }
    return true;
}

void TDFCopy::copyBlocks(const QString& sourceFile, const QString& targetFile)
{
    const Handle in{FileOpen(sourceFile, fmOpenRead | fmShareDenyWrite)};
    if (in.fd < 0) throw EFOpenError(sourceFile);
    const qint64 date = copyDate_ ? FileGetDate(in.fd) : -1;
    const int attr = copyAttrib_ ? FileGetAttr(sourceFile) : -1;

    // The copy goes into a file beside the target and takes its place only
    // when complete: a full disk, a cancel, an error or a kill leaves the
    // target as it was.
    FileReplacement out;
    if (!out.Open(targetFile)) cannotWrite(targetFile, out.Error());

    // The bytes move inside the kernel, in as few calls as it takes; the
    // loop still takes them block by block, so that the bars, the cancel and
    // the errors come per block as if each block were read and written
    // alone. Where messages are processed after every block, a cancel is
    // noticed there: the kernel is then at most 512 blocks ahead.
    const qint64 ahead = processMessages_ ? qint64(bufferSize_) * 512 : qint64(1) << 30;
    qint64 read = 0, written = 0, taken = 0;
    bool end = false, readFailed = false;
    for (;;) {
        while (read - taken < bufferSize_ && !end && !readFailed && written == read) {
            qint64 put = 0;
            const qint64 got = FileCopyRange(in.fd, out.Handle(), ahead, put);
            if (got < 0) readFailed = true;
            else if (got < ahead) end = true;
            read += std::max<qint64>(got, 0);
            written += put;
        }
        const qint64 n = std::min<qint64>(bufferSize_, read - taken);
        if (readFailed && n < bufferSize_) throw EReadError(QStringLiteral("Fehler beim lesen von ") + sourceFile);
        if (n > 0 && written < taken + n) throw writeError(targetFile);
        taken += n;
        if (processMessages_) processMessages();
        if (Cancelled) {
            Tag = 9999;
            return;
        }
        advanceBars(n);
        if (n < bufferSize_) break;
    }

    if (copyDate_ && date >= 0) FileSetDate(out.Handle(), date);
    if (!out.Commit()) cannotWrite(targetFile, out.Error());
    if (const QString dir = ExtractFilePath(targetFile); !written_.contains(dir)) written_ << dir;
    if (copyAttrib_ && attr >= 0) FileSetAttr(targetFile, attr);
}

std::int32_t TDFCopy::SizeOfSpec(const QString& spec) const
{
    TSearchRec rec;
    if (hasWildcard(spec)) {
        // The run's own source is searched, whatever the spec's directory.
        std::uint32_t sum = 0;
        return CountMatches(source_, kFilesOnly, sum) > 0 ? std::int32_t(sum) : -1;
    }
    if (FindFirst(ExpandFileName(spec), faAnyFile, rec) != 0) return -1;
    const auto size = std::int32_t(std::uint32_t(rec.Size));
    FindClose(rec);
    return size;
}

std::int32_t TDFCopy::CountOfSpec(const QString& spec) const
{
    TSearchRec rec;
    if (hasWildcard(spec)) {
        std::uint32_t sum = 0;
        const int count = CountMatches(source_, kFilesOnly, sum);
        return count > 0 ? count : -1;
    }
    if (FindFirst(ExpandFileName(spec), faAnyFile, rec) != 0) return -1;
    FindClose(rec);
    return 1;
}

bool TDFCopy::IsPlainFile(const QString& name)
{
    const int attr = FileGetAttr(name);
    return attr != -1 && !(attr & (faDirectory | faVolumeID));
}

bool TDFCopy::HasAttributes(const QString& name, std::uint16_t attr)
{
    return IsPlainFile(name) && (FileGetAttr(name) & attr) == attr;
}

bool TDFCopy::MakeDirectory(const QString& path)
{
    ForceDirectories(path);
    return DirectoryExists(path);
}

// --- The progress window -------------------------------------------------

namespace {

QLabel* heading(QWidget* parent, const QString& caption, QRect place)
{
    auto* label = new QLabel(caption, parent);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(tfont(QStringLiteral("Arial"), 15, true, true));
    return label;
}

TCaptionPanel* pathLine(QWidget* parent, QRect place)
{
    auto* line = new TCaptionPanel(parent, place, clBtnFace, Qt::AlignLeft);
    line->setFont(tfont(QStringLiteral("Arial"), 13, true));
    return line;
}

QFrame* barPanel(QWidget* parent, QRect place, TDFGauge*& gauge, std::uint32_t boxColor)
{
    auto* panel = new QFrame(parent);
    panel->setGeometry(place);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    gauge = new TDFGauge(panel);
    gauge->setGeometry(7, 2, 386, 20);
    gauge->SetKind(TDFGauge::Kind::Horizontal);
    gauge->SetBoxes(20);
    gauge->SetBoxColor(boxColor);
    gauge->SetBackColor(clBlack);
    gauge->SetBevel(TDFGauge::Bevel::None);
    gauge->SetBorderWidth(2);
    gauge->SetShowPeak(true);
    return panel;
}

}  // namespace

TfrmDFCopy::TfrmDFCopy(TDFCopy* owner) : TForm(nullptr)
{
    setObjectName(QStringLiteral("frmDFCopy"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    SetCaption(QStringLiteral("Kopier-Status"));
    SetClientSize(413, 213);
    setFixedSize(size());
    setFont(tfont(QStringLiteral("Arial"), 13));
    CenterOnScreen();

    QWidget* c = Client();
    Label1 = heading(c, QStringLiteral("von"), {4, 0, 401, 17});
    panSource = pathLine(c, {4, 22, 400, 25});
    Label2 = heading(c, QStringLiteral("nach"), {8, 52, 397, 17});
    panDest = pathLine(c, {4, 72, 400, 25});
    Panel1 = barPanel(c, {4, 108, 400, 25}, dfgCopy, clNavy);
    panFile = barPanel(c, {4, 144, 400, 25}, dfgFile, clPurple);
    Button1 = new QPushButton(QStringLiteral("&Abbruch"), c);
    Button1->setGeometry(165, 180, 88, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { dispatch([this] { Button1Click(); }); });

    // The form sees key presses before its controls.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    // The window goes with its engine.
    if (owner) connect(owner, &QObject::destroyed, this, [this] {
            if (frmDFCopy == this) frmDFCopy = nullptr;
            deleteLater();
        });
}

bool TfrmDFCopy::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Once per key: at the widget that receives it first, not again as it
        // travels up to the parents.
        QWidget* first = focusWidget() ? focusWidget() : this;
        if (watched == first) {
            auto* key = static_cast<QKeyEvent*>(event);
            char16_t ch = key->key() == Qt::Key_Escape ? u'\x1b' : (key->text().isEmpty() ? 0 : key->text()[0].unicode());
            dispatch([this, &ch] { FormKeyPress(ch); });
        }
    }
    return TForm::eventFilter(watched, event);
}

void TfrmDFCopy::FormKeyPress(char16_t& key)
{
    if (key == 27) askCancel();
}

void TfrmDFCopy::Button1Click() { askCancel(); }

void TfrmDFCopy::askCancel()
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::MessageDlg;
    r.caption = QStringLiteral("Bestätigung");
    r.text = QStringLiteral("Kopiervorgang abbrechen ?");
    r.type = MsgDlgType::Confirmation;
    r.buttons = mbYes | mbNo;
    r.helpContext = 0;
    if (showDialog(r) == mrYes) Cancelled = true;
}

void TfrmDFCopy::ShowPaths(const QString& source, const QString& dest)
{
    panSource->SetCaption(ShortenPath(source, QFontMetrics(panSource->font()), panSource->width() - 10));
    panDest->SetCaption(ShortenPath(dest, QFontMetrics(panDest->font()), panDest->width() - 10));
    panSource->Repaint();
    panDest->Repaint();
}

}  // namespace data_care
