/*
 * Runs the check-and-repair window: one alias in a list box, a run button and help and close
 * buttons in a top bar, and a report box under it. The constructor builds the controls, then
 * creates the repair component, wires its three callbacks to this form and writes the stored alias
 * into it; a failure there becomes a loading error. A run clears the report, points the component
 * at the chosen alias and calls CheckAndRepair. During the run the callbacks append lines to the
 * report and tell the component whether to repair or stop.
 */
#include "data_care/main.h"

#include "platform/controls/lmd.h"
#include "platform/controls/stdctrls.h"
#include "platform/runtime/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/style.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTextBlock>

namespace data_care {

using platform::dispatch;
using platform::kSansSerif;
using platform::setFontColor;
using platform::tcolor;
using platform::tfont;

namespace {

// The alias the window's stored settings name; it is written again from the
// alias box before every run.
const QString kStoredAlias = QStringLiteral("Zv-Bonzette");
constexpr int kHelpContext = 102;
// Height of the top bar; the report box starts right under it.
constexpr int kPanelHeight = 30;

}  // namespace

TMainForm::TMainForm(QWidget* owner) : platform::TForm(owner)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetCaption(QStringLiteral("  Datenbanken reparieren"));
    SetOuterBounds(197, 129, 537, 368);
    SetColor(platform::clBtnFace);
    setFont(tfont(kSansSerif, 13));
    setFontColor(this, platform::clBlack);
    SetHelpContext(kHelpContext);
    setWindowIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));

    pnlTop = new QFrame(Client());
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFrameStyle(QFrame::Panel | QFrame::Raised);

    Label1 = new QLabel(QStringLiteral("Datenbank"), pnlTop);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(tfont(kSansSerif, 11, true));
    Label1->move(4, 11);
    Label1->adjustSize();

    cbAlias = new QComboBox(pnlTop);
    cbAlias->setObjectName(QStringLiteral("cbAlias"));
    cbAlias->setEditable(false);
    cbAlias->addItem(QStringLiteral("Zv-Bonzette"));
    // Nothing is selected at first; FormCreate selects the first entry later.
    cbAlias->setCurrentIndex(-1);
    cbAlias->setFont(tfont(kSansSerif, 13, true));
    cbAlias->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item { min-height: 16px; }"));
    cbAlias->setToolTip(QStringLiteral("Datenbank zum überprüfen auswählen"));
    cbAlias->setGeometry(72, 3, 129, 24);

    pbCheckRepair = new QPushButton(QStringLiteral("Überprüfen/Reparieren"), pnlTop);
    pbCheckRepair->setObjectName(QStringLiteral("pbCheckRepair"));
    pbCheckRepair->setFont(tfont(kSansSerif, 11, true));
    pbCheckRepair->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    pbCheckRepair->setToolTip(QStringLiteral("Die ausgewählte Datenbank wird überprüft"));
    pbCheckRepair->setAutoDefault(false);
    pbCheckRepair->setGeometry(203, 3, 161, 25);

    LMDButton1 = new platform::TLMDButton(pnlTop);
    LMDButton1->setObjectName(QStringLiteral("LMDButton1"));
    LMDButton1->SetCaption(QStringLiteral("Hilfe"));
    LMDButton1->setFont(tfont(kSansSerif, 13, true));
    LMDButton1->SetGlyph(style()->standardIcon(QStyle::SP_DialogHelpButton));
    LMDButton1->setToolTip(QStringLiteral("Hilfe anzeigen"));
    setHelpContext(LMDButton1, kHelpContext);
    LMDButton1->setGeometry(364, 3, 75, 25);

    LMDButton2 = new platform::TLMDButton(pnlTop);
    LMDButton2->setObjectName(QStringLiteral("LMDButton2"));
    LMDButton2->SetCaption(QStringLiteral("Schließen"));
    LMDButton2->setFont(tfont(kSansSerif, 11, true));
    LMDButton2->SetGlyph(style()->standardIcon(QStyle::SP_DialogCloseButton));
    LMDButton2->setGeometry(439, 3, 83, 25);

    memOut = new QPlainTextEdit(Client());
    memOut->setObjectName(QStringLiteral("memOut"));
    memOut->setFont(tfont(kSansSerif, 13, true));
    memOut->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memOut->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memOut->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    {
        QPalette p = memOut->palette();
        p.setColor(QPalette::Base, tcolor(16776176));
        p.setColor(QPalette::Text, tcolor(platform::clBlack));
        memOut->setPalette(p);
    }

    setTabOrder(cbAlias, pbCheckRepair);
    setTabOrder(pbCheckRepair, LMDButton1);
    setTabOrder(LMDButton1, LMDButton2);
    setTabOrder(LMDButton2, memOut);
    // Places the bar and report box for the client size just set; resizeEvent repeats this on
    // every resize.
    placeToClient();

    // The component, loaded last with its stored settings: constructing it
    // starts the engine, writing DatabaseName looks the alias up.
    KPdxRepair1 = new TKPdxRepair(this);
    KPdxRepair1->setObjectName(QStringLiteral("KPdxRepair1"));
    KPdxRepair1->SetBeforeTableCheck([this](const QString& t) { KPdxRepair1BeforeTableCheck(t); });
    KPdxRepair1->SetOnCheckTable(
        [this](const QString& t, TPRCheckStatus s, TPRCheckAction& a) { KPdxRepair1CheckTable(t, s, a); });
    KPdxRepair1->SetOnRepairTable([this](const QString& t, TPRRepairStatus s) { KPdxRepair1RepairTable(t, s); });
    // A failed alias lookup becomes a read error naming the property, "Fehler beim Lesen von
    // KPdxRepair1.DatabaseName: " followed by the engine's message. It leaves the constructor, so
    // the window is never finished.
    try {
        KPdxRepair1->SetDatabaseName(kStoredAlias);
    } catch (const platform::Exception& e) {
        throw platform::EReadError(QStringLiteral("Fehler beim Lesen von %1%2%3: %4")
                                       .arg(QStringLiteral("KPdxRepair1"), QStringLiteral("."),
                                            QStringLiteral("DatabaseName"), e.Message()));
    }

    connect(pbCheckRepair, &QPushButton::clicked, this, [this] { dispatch([this] { pbCheckRepairClick(pbCheckRepair); }); });
    connect(LMDButton1, &QPushButton::clicked, this, [this] { dispatch([this] { LMDButton1Click(LMDButton1); }); });
    connect(LMDButton2, &QPushButton::clicked, this, [this] { dispatch([this] { LMDButton2Click(LMDButton2); }); });

    // Selects the first alias through dispatch, like the other event handlers, after all controls
    // and callbacks exist.
    dispatch([this] { FormCreate(this); });
    cbAlias->setFocus();
}

void TMainForm::placeToClient()
{
    const int width = Client()->width();
    pnlTop->setGeometry(0, 0, width, kPanelHeight);
    // std::max keeps the height at 0 when the client is lower than the bar; a 20-pixel client
    // would otherwise give -10.
    memOut->setGeometry(0, kPanelHeight, width, std::max(0, Client()->height() - kPanelHeight));
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    platform::TForm::resizeEvent(event);
    // The client area follows the window's new size before the children are placed in it.
    Client()->resize(event->size());
    placeToClient();
}

void TMainForm::addLine(const QString& line) { memOut->appendPlainText(line); }

QStringList TMainForm::Lines() const
{
    QStringList lines;
    // An empty document still has one empty block. Without this check an empty report would give
    // one empty line instead of none.
    if (memOut->document()->isEmpty()) return lines;
    for (QTextBlock b = memOut->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
}

void TMainForm::FormCreate(QObject*)
{
    // Guards an empty list; with the one alias this selects index 0.
    if (cbAlias->count() >= 1) cbAlias->setCurrentIndex(0);
}

void TMainForm::pbCheckRepairClick(QObject*)
{
    // Each run starts a fresh report.
    memOut->clear();
    addLine(QStringLiteral("Checking database: ") + cbAlias->currentText());
    // The combo box's alias is written before every run, so the stored alias only matters while
    // loading.
    KPdxRepair1->SetDatabaseName(cbAlias->currentText());
    // While it runs, the component calls back into BeforeTableCheck, CheckTable and RepairTable,
    // each appending lines to memOut.
    KPdxRepair1->CheckAndRepair();
    addLine(QStringLiteral("Finish checking"));
}

void TMainForm::KPdxRepair1BeforeTableCheck(const QString& TblName)
{
    addLine(QStringLiteral("Checkin table: ") + TblName + QStringLiteral(" ..."));
}

void TMainForm::KPdxRepair1CheckTable(const QString& TblName, TPRCheckStatus Status, TPRCheckAction& Action)
{
    // Damaged tables get ActionRepair and a table that can't be checked gets ActionStop. Any other
    // status is reported as OK and leaves Action as the component passed it.
    switch (Status) {
    case CheckDamaged:
        addLine(QStringLiteral("Table ") + TblName + QStringLiteral(" is damaged. Trying to repair ..."));
        Action = ActionRepair;
        break;
    case CheckImpossible:
        addLine(QStringLiteral("Cann't check ") + TblName + QStringLiteral(". Probably it's busy"));
        Action = ActionStop;
        break;
    default:
        addLine(QStringLiteral("Table ") + TblName + QStringLiteral(" is OK"));
        // A blank line closes an OK table's block; the repair report adds its own blank line.
        addLine(QString());
    }
}

void TMainForm::KPdxRepair1RepairTable(const QString&, TPRRepairStatus Status)
{
    // Any status other than RepairDone is reported as a fault.
    addLine(Status == RepairDone ? QStringLiteral("Table repaired") : QStringLiteral("Repair fault. Try again later"));
    addLine(QString());
}

// Help context 102, the same one set on the form and on the help button.
void TMainForm::LMDButton1Click(QObject*) { platform::Application().HelpContext(kHelpContext); }

void TMainForm::LMDButton2Click(QObject*) { Close(); }

}  // namespace data_care
