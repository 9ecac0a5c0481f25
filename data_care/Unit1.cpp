/*
 * Builds the start menu, the application's main form. Each job button dispatches its click, which
 * opens a window modally through runModalWindow: the backup window, the restore confirmation or
 * the check-and-repair window. The menu stays behind the window until it is freed. Help opens
 * context 100 directly.
 */
#include "data_care/Unit1.h"

#include "data_care/TDFCopyUNIT1.h"
#include "data_care/Unit28.h"
#include "data_care/main.h"
#include "platform/controls/lmd.h"
#include "platform/controls/lmdlabel.h"
#include "platform/controls/stdctrls.h"
#include "platform/ui/application.h"
#include "platform/ui/style.h"

#include <QResizeEvent>
#include <QStyle>

namespace data_care {

using platform::dispatch;
using platform::kSansSerif;
using platform::tfont;

TForm1* Form1 = nullptr;

namespace {

constexpr std::uint32_t kDarkBlue = 10485760;  // red 0, green 0, blue 160
constexpr int kHelpContext = 100;
// The check-and-repair window while it runs.
TMainForm* MainForm = nullptr;

// A two-column grid: job buttons sit at rows 32, 72 and 112, with help and close in the right
// column.
constexpr int kLeftColumn = 104;
constexpr int kRightColumn = 296;
constexpr int kFirstRow = 32;
constexpr int kRowStep = 40;

// SP_CustomBase stands for no picture, so a glyph is set only when the caller passes one. Every
// button gets the dark blue face, and only the text colour varies.
platform::TLMDButton* button(QWidget* parent, const char* name, const QString& caption, int left, int top,
                             std::uint32_t color, int pixels, QStyle::StandardPixmap picture = QStyle::SP_CustomBase)
{
    auto* b = new platform::TLMDButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->SetCaption(caption);
    b->setFont(tfont(kSansSerif, pixels, true));
    if (picture != QStyle::SP_CustomBase) b->SetGlyph(parent->style()->standardIcon(picture));
    b->setGeometry(left, top, 137, 25);
    QPalette p = b->palette();
    p.setColor(QPalette::Button, platform::tcolor(kDarkBlue));
    b->setPalette(p);
    platform::setFontColor(b, color);
    return b;
}

platform::TLMDLabel* label(QWidget* parent, const char* name, const QString& caption, QRect place,
                           std::uint32_t color, int pixels)
{
    auto* l = new platform::TLMDLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(tfont(kSansSerif, pixels, true));
    l->setGeometry(place);
    platform::setFontColor(l, color);
    return l;
}

}  // namespace

TForm1::TForm1(QWidget* owner) : TForm(owner)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    SetCaption(QStringLiteral("Bonzette sichern"));
    SetOuterBounds(166, 131, 544, 375);
    SetColor(kDarkBlue);
    SetHelpContext(kHelpContext);
    setWindowIcon(style()->standardIcon(QStyle::SP_DriveFDIcon));
    setFont(tfont(kSansSerif, 11));
    // Registering this window as main form makes closing it end the program.
    platform::Application().SetMainForm(this);

    QWidget* c = Client();
    using platform::clRed;
    using platform::clWhite;
    LMDButton1 = button(c, "LMDButton1", QStringLiteral("Daten sichern"), kLeftColumn, kFirstRow, clWhite, 13);
    LMDButton2 = button(c, "LMDButton2", QStringLiteral("Daten laden"), kRightColumn, kFirstRow, clRed, 13);
    LMDButton3 = button(c, "LMDButton3", QStringLiteral("Daten reparieren"), kLeftColumn, kFirstRow + kRowStep, clWhite, 13);
    // Help and close use 11-pixel text, while the three job buttons use 13.
    LMDButton6 = button(c, "LMDButton6", QStringLiteral(" Hilfe"), kRightColumn, kFirstRow + kRowStep, clWhite, 11,
                        QStyle::SP_DialogHelpButton);
    LMDButton5 = button(c, "LMDButton5", QStringLiteral("Schließen"), kRightColumn, kFirstRow + 2 * kRowStep, clWhite, 11,
                        QStyle::SP_DialogCloseButton);
    LMDLabel1 = label(c, "LMDLabel1", QStringLiteral("Achtung !"), {178, 184, 180, 36}, clRed, 24);
    LMDLabel2 = label(c, "LMDLabel2", QStringLiteral("Das Programm Bonzette muß geschlossen sein."), {12, 236, 512, 32},
                      clWhite, 19);

    // The tab order visits close before help, even though help sits above close.
    setTabOrder(LMDButton1, LMDButton2);
    setTabOrder(LMDButton2, LMDButton3);
    setTabOrder(LMDButton3, LMDButton5);
    setTabOrder(LMDButton5, LMDButton6);

    connect(LMDButton1, &QPushButton::clicked, this, [this] { dispatch([this] { LMDButton1Click(LMDButton1); }); });
    connect(LMDButton2, &QPushButton::clicked, this, [this] { dispatch([this] { LMDButton2Click(LMDButton2); }); });
    connect(LMDButton3, &QPushButton::clicked, this, [this] { dispatch([this] { LMDButton3Click(LMDButton3); }); });
    connect(LMDButton6, &QPushButton::clicked, this, [this] { dispatch([this] { LMDButton6Click(LMDButton6); }); });
    connect(LMDButton5, &QPushButton::clicked, this, [this] { dispatch([this] { LMDButton5Click(LMDButton5); }); });

    // Loaded last: the guard checks the title when the components are in.
    abfOneInstance1 = std::make_unique<platform::TabfOneInstance>();
    LMDButton1->setFocus();
}

TForm1::~TForm1()
{
    // The global is cleared only when it still points at this window.
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    // The controls keep their places; the window's colour fills the rest.
    Client()->resize(event->size());
}

void TForm1::LMDButton1Click(QObject*) { runModalWindow(Datensicher); }

// This button opens the confirmation dialog; the restore window follows only from its OK button.
void TForm1::LMDButton2Click(QObject*) { runModalWindow(OKBottomDlg); }

void TForm1::LMDButton3Click(QObject*) { runModalWindow(MainForm); }

// Help opens context 100 directly, without any window of the program.
void TForm1::LMDButton6Click(QObject*) { platform::Application().HelpContext(kHelpContext); }

void TForm1::LMDButton5Click(QObject*) { Close(); }

}  // namespace data_care
