/*
 * Builds the copy window that the backup and restore windows share, and runs the copy engine from
 * it. The constructor lays out the controls from the design and wires drive boxes to directory
 * lists and lists to the path edits. It then dispatches FormCreate, which sets both drives and
 * directories, and the change handlers write the edits. Button1Click hands the two edits' text to
 * the engine, runs it and shows the result in the status line, while the engine's per-file event
 * fills the file line. running_ and closePending_ link the start click, the close event and the
 * click wrapper, so a close asked for during a run happens only after Run returns.
 */
#include "data_care/TDFCopyUNIT1.h"

#include "data_care/UnitSicher.h"
#include "data_care/Unit1.h"
#include "platform/controls/dfgauge.h"
#include "platform/controls/filectrl.h"
#include "platform/controls/lmd.h"
#include "platform/controls/stdctrls.h"
#include "platform/ui/application.h"
#include "platform/ui/style.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>

namespace data_care {

using platform::dispatch;
using platform::tcolor;
using platform::tfont;

// Set by runModalWindow while the backup window runs modally, and reset to nullptr when it is
// freed.
TDatensicher* Datensicher = nullptr;

namespace {

const QString kArial = QStringLiteral("Arial");
// The system's menu colour.
constexpr std::uint32_t clMenu = 0x80000004;

// The palette is copied, one role is changed and the whole palette is written back.
void setPaletteColor(QWidget* w, QPalette::ColorRole role, std::uint32_t value)
{
    QPalette p = w->palette();
    p.setColor(role, tcolor(value));
    w->setPalette(p);
}

// The box fills its background with the design colour and draws its caption white, so the source
// and target groups sit on the window's own colour.
QGroupBox* group(QWidget* parent, const QString& caption, QRect place, std::uint32_t color)
{
    auto* box = new QGroupBox(caption, parent);
    box->setGeometry(place);
    box->setFont(tfont(kArial, 13, true));
    box->setAutoFillBackground(true);
    setPaletteColor(box, QPalette::Window, color);
    setPaletteColor(box, QPalette::WindowText, platform::clWhite);
    return box;
}

// A path reads from its beginning, as the edit shows it on opening.
void setPath(QLineEdit* edit, const QString& path)
{
    edit->setText(path);
    edit->setCursorPosition(0);
}

// Edit, drive box and list are stacked at fixed tops 25, 56 and 88 inside each group box.
QLineEdit* pathEdit(QWidget* parent, const QString& hint, const QString& stored)
{
    auto* edit = new QLineEdit(parent);
    setPath(edit, stored);
    edit->setGeometry(8, 25, 145, 24);
    edit->setFont(tfont(kArial, 13));
    edit->setToolTip(hint);
    platform::setColor(edit, platform::clWindow);
    platform::setFontColor(edit, platform::clBlack);
    return edit;
}

// The colour goes to both the control colour and the Button role, so the design's highlight,
// yellow on the side where a removable disk is chosen, shows on the whole box.
platform::TDriveComboBox* driveBox(QWidget* parent, std::uint32_t color)
{
    auto* box = new platform::TDriveComboBox(parent);
    box->setGeometry(8, 56, 145, 22);
    box->setFont(tfont(kArial, 13, true));
    platform::setColor(box, color);
    setPaletteColor(box, QPalette::Button, color);
    platform::setFontColor(box, platform::clBlack);
    return box;
}

platform::TDirectoryListBox* directoryList(QWidget* parent)
{
    auto* list = new platform::TDirectoryListBox(parent);
    list->setGeometry(8, 88, 145, 113);
    list->setFont(tfont(kArial, 13));
    platform::setColor(list, platform::clWindow);
    platform::setFontColor(list, platform::clBlack);
    return list;
}

// Both bars start empty; the engine moves them once it has been given them as its gauges.
platform::TDFGauge* bar(QWidget* parent, QRect place, const QString& hint)
{
    auto* gauge = new platform::TDFGauge(parent);
    gauge->setGeometry(place);
    gauge->setToolTip(hint);
    gauge->SetKind(platform::TDFGauge::Kind::Horizontal);
    gauge->SetBoxes(20);
    gauge->SetBoxColor(platform::clNavy);
    gauge->SetBackColor(platform::clSilver);
    gauge->SetBevel(platform::TDFGauge::Bevel::Lowered);
    gauge->SetBorderWidth(2);
    gauge->SetShowPeak(true);
    gauge->SetProgress(0);
    return gauge;
}

// The glyph comes from the parent's style, so the icon matches the platform's help or close
// picture.
platform::TLMDButton* lmdButton(QWidget* parent, const QString& caption, QStyle::StandardPixmap picture, QRect place,
                                std::uint32_t face)
{
    auto* button = new platform::TLMDButton(parent);
    button->SetCaption(caption);
    button->SetGlyph(parent->style()->standardIcon(picture));
    button->setFont(tfont(kArial, 13, true));
    button->setGeometry(place);
    setPaletteColor(button, QPalette::Button, face);
    platform::setFontColor(button, platform::clWhite);
    return button;
}

}  // namespace

// The design is kept in design_ because FormCreate reads its directories later, through the
// dispatch.
TCopyWindow::TCopyWindow(QWidget* owner, const TCopyWindowDesign& design) : TForm(owner), design_(design)
{
    setObjectName(design.name);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetCaption(design.caption);
    SetOuterBounds(0, 0, 572, 433);
    CenterOnScreen();
    SetColor(design.color);
    setFont(tfont(kArial, 13));
    SetHelpContext(design.helpContext);
    setWindowIcon(style()->standardIcon(QStyle::SP_DriveFDIcon));

    createComponents(design);
    // FormCreate is dispatched only after every control exists and every OnChange is wired, so its
    // drive and directory changes reach the edits.
    dispatch([this] { FormCreate(this); });
    Button1->setFocus();
}

void TCopyWindow::createComponents(const TCopyWindowDesign& d)
{
    QWidget* c = Client();

    // With autoDefault off, focus on the button does not make it the default.
    Button1 = new QPushButton(d.startCaption, c);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(392, 40, 161, 33);
    Button1->setFont(tfont(kArial, d.startFontPixels, true));
    Button1->setToolTip(QStringLiteral("Den Kopiervorgang starten"));
    Button1->setAutoDefault(false);
    platform::setFontColor(Button1, d.startFontColor);

    Panel3 = new platform::TPanel(c, 8, 248, 337, 89, platform::clBtnFace);
    Panel3->setFont(tfont(kArial, 13, true));
    platform::setFontColor(Panel3, platform::clBlack);
    Panel1 = new platform::TCaptionPanel(Panel3, {8, 8, 321, 25}, platform::clWhite, Qt::AlignLeft);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFont(tfont(QStringLiteral("Times New Roman"), 11));
    Panel1->setToolTip(QStringLiteral("Aktuelle Datei, die kopiert wird"));
    Label1 = new QLabel(QStringLiteral("Alle Dateien"), Panel3);
    Label1->setGeometry(16, 41, 78, 16);
    DFGauge1 = bar(Panel3, {144, 37, 166, 20}, QStringLiteral("Fortschrittsbalken für GesamtBytes"));
    Label2 = new QLabel(QStringLiteral("Aktuelle Datei"), Panel3);
    Label2->setGeometry(16, 65, 89, 16);
    DFGauge2 = bar(Panel3, {144, 61, 166, 20}, QStringLiteral("Fortschrittsbalken für DateiBytes"));

    // The status line starts as not copied until a run reports success.
    Panel2 = new platform::TCaptionPanel(c, {8, 352, 337, 33}, clMenu, Qt::AlignHCenter);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFont(tfont(kArial, 15, true));
    Panel2->setToolTip(QStringLiteral("Status über Kopiervorgang"));
    Panel2->SetCaption(kStatusNotCopied);

    GroupBox1 = group(c, QStringLiteral("Quelle"), {8, 24, 161, 209}, d.color);
    // The source edit holds a file mask made of the directory plus "\*.*", while the target edit
    // holds only the directory.
    Edit1 = pathEdit(GroupBox1, QStringLiteral("Quellpfad"), d.sourceDirectory + QStringLiteral("\\*.*"));
    DriveComboBox1 = driveBox(GroupBox1, d.sourceDriveColor);
    DirectoryListBox1 = directoryList(GroupBox1);

    GroupBox2 = group(c, QStringLiteral("Ziel"), {184, 24, 161, 209}, d.color);
    Edit2 = pathEdit(GroupBox2, QStringLiteral("Zielpfad"), d.targetDirectory);
    DriveComboBox2 = driveBox(GroupBox2, d.targetDriveColor);
    DirectoryListBox2 = directoryList(GroupBox2);

    LMDButton1 = lmdButton(c, QStringLiteral("Hilfe"), QStyle::SP_DialogHelpButton, {d.buttonsLeft, 320, d.buttonsWidth, 25},
                           d.color);
    LMDButton2 = lmdButton(c, QStringLiteral("Schließen"), QStyle::SP_DialogCloseButton,
                           {d.buttonsLeft, 360, d.buttonsWidth, 25}, d.color);

    // The engine copies in 8192-byte blocks, overwrites existing files, keeps neither attributes
    // nor dates, and shows no dialog of its own. Whether it asks before overwriting comes from the
    // design: no for backup, yes for restore.
    DFCopy1 = new TDFCopy(this);
    DFCopy1->setObjectName(QStringLiteral("DFCopy1"));
    DFCopy1->WriteBufferSize(8192);
    DFCopy1->SetOverWrite(true);
    DFCopy1->SetOverWriteMsg(d.overWriteMsg);
    DFCopy1->SetCopyAttrib(false);
    DFCopy1->SetCopyDate(false);
    DFCopy1->SetProcessMessages(false);
    DFCopy1->SetShowCopyDialog(false);
    DFCopy1->SetDialogCaption(QStringLiteral("Kopiere Dateien..."));
    // The engine drives the bars: DFGauge1 for the bytes of the whole run, DFGauge2 for the
    // current file's bytes.
    DFCopy1->WriteCopyProgressGauge(DFGauge1);
    DFCopy1->WriteFileProgressGauge(DFGauge2);

    setTabOrder(Button1, Edit1);
    setTabOrder(Edit1, DriveComboBox1);
    setTabOrder(DriveComboBox1, DirectoryListBox1);
    setTabOrder(DirectoryListBox1, Edit2);
    setTabOrder(Edit2, DriveComboBox2);
    setTabOrder(DriveComboBox2, DirectoryListBox2);
    setTabOrder(DirectoryListBox2, LMDButton1);
    setTabOrder(LMDButton1, LMDButton2);

    // A change made by code runs its handler in the caller's stride, so an
    // error ends the caller; a choice of the user goes through the dispatch.
    DriveComboBox1->OnChange = [this] { DriveComboBox1Change(DriveComboBox1); };
    DriveComboBox2->OnChange = [this] { DriveComboBox2Change(DriveComboBox2); };
    DirectoryListBox1->OnChange = [this] { DirectoryListBox1Change(DirectoryListBox1); };
    DirectoryListBox2->OnChange = [this] { DirectoryListBox2Change(DirectoryListBox2); };
    DFCopy1->OnChange = [this](QObject* s, int files, const QString& from, const QString& to) {
        DFCopy1Change(s, files, from, to);
    };
    // When the dispatched click has returned, a close that closeEvent put off during the run is
    // carried out here. For example, the user closes mid-run, closeEvent sets closePending_, Run
    // returns, Done clears running_, and this check then calls Close.
    connect(Button1, &QPushButton::clicked, this, [this] {
        dispatch([this] { Button1Click(Button1); });
        if (closePending_ && !running_) {
            closePending_ = false;
            Close();
        }
    });
    connect(LMDButton1, &QPushButton::clicked, this, [this] { dispatch([this] { LMDButton1Click(LMDButton1); }); });
    connect(LMDButton2, &QPushButton::clicked, this, [this] { dispatch([this] { LMDButton2Click(LMDButton2); }); });
}

void TCopyWindow::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    // The controls keep their places; the window's colour fills the rest.
    Client()->resize(event->size());
}

void TCopyWindow::closeEvent(QCloseEvent* event)
{
    // The copy runs on within this window's handler: the window, its bars and
    // its hold on the start menu stay until the run has returned, and then it
    // closes without asking.
    if (running_) {
        // The close is refused and noted; the click wrapper performs it after the run.
        closePending_ = true;
        event->ignore();
        return;
    }
    TForm::closeEvent(event);
}

void TCopyWindow::FormCreate(QObject*)
{
    // Drives are set before directories because each drive change moves its list. The later
    // SetDirectory therefore decides what the edits finally show.
    DriveComboBox1->SetDrive(QLatin1Char('C'));
    DriveComboBox2->SetDrive(QLatin1Char('C'));
    DirectoryListBox1->SetDirectory(design_.sourceDirectory);
    DirectoryListBox2->SetDirectory(design_.targetDirectory);
}

void TCopyWindow::DriveComboBox1Change(QObject*) { DirectoryListBox1->SetDrive(DriveComboBox1->Drive()); }

void TCopyWindow::DriveComboBox2Change(QObject*) { DirectoryListBox2->SetDrive(DriveComboBox2->Drive()); }

void TCopyWindow::DirectoryListBox1Change(QObject*)
{
    // Every directory gets its separator before the mask, also one whose name
    // has a dot (the engine's AppendBackslash would leave that one bare).
    QString dir = DirectoryListBox1->Directory();
    // Example: "C:\Data.v1" becomes "C:\Data.v1\*.*", and "C:\" stays "C:\" and becomes "C:\*.*".
    if (!dir.endsWith(QLatin1Char('\\'))) dir += QLatin1Char('\\');
    setPath(Edit1, dir + QStringLiteral("*.*"));
}

// The target edit gets the bare directory, with no separator or mask added.
void TCopyWindow::DirectoryListBox2Change(QObject*) { setPath(Edit2, DirectoryListBox2->Directory()); }

void TCopyWindow::Button1Click(QObject*)
{
    // A second click while a run is active does nothing.
    if (running_) return;
    running_ = true;
    // Done clears running_ on every exit from this method, also when Run throws, so later clicks
    // and the deferred close are not blocked for good.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{running_};
    // The edits are read at click time, so a typed path counts as much as one picked from the
    // lists.
    DFCopy1->WriteSource(Edit1->text());
    DFCopy1->WriteDest(Edit2->text());
    Panel2->SetCaption(kStatusRunning);
    const bool ok = DFCopy1->Run();
    // The status shows copied only when Run returned true, and not copied otherwise.
    Panel2->SetCaption(ok ? kStatusCopied : kStatusNotCopied);
}

void TCopyWindow::DFCopy1Change(QObject*, int Files, const QString& SourceFileName, const QString& DestFileName)
{
    // Example: 3, "a.db" and "b.db" give "3 - a.db -> b.db".
    Panel1->SetCaption(QString::number(Files) + QStringLiteral(" - ") + SourceFileName + QStringLiteral(" -> ") + DestFileName);
    // Repaint draws the line at once, since the engine does not process messages during the run.
    Panel1->Repaint();
}

void TCopyWindow::LMDButton1Click(QObject*) { ShowHelpWindow(); }

void TCopyWindow::LMDButton2Click(QObject*) { Close(); }

// --- The backup window ---------------------------------------------------

namespace {

TCopyWindowDesign backupDesign()
{
    // The values follow TCopyWindowDesign's field order: the source is the data directory, the
    // target is the backup directory, help context is 100, and the last value turns off the
    // overwrite question, so a backup replaces older copies without asking.
    return {QStringLiteral("Datensicher"),
            QStringLiteral(" Datensicherung"),
            0xA00000,  // dark blue
            100,
            QStringLiteral("Datensicherung starten"),
            13,
            platform::clWindowText,
            kDataDirectory,
            kBackupDirectory,
            platform::clWindow,
            0x80FFFF,  // yellow: the target, where a removable disk is chosen
            456,
            91,
            false};
}

}  // namespace

// The constructor only passes the backup design to TCopyWindow; all controls and wiring come from
// there.
TDatensicher::TDatensicher(QWidget* owner) : TCopyWindow(owner, backupDesign()) {}

// "Hilfe" opens AboutZidavav modally through runModalWindow, which frees it afterwards.
void TDatensicher::ShowHelpWindow() { runModalWindow(AboutZidavav); }

}  // namespace data_care
