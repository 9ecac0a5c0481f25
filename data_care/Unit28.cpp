/*
 * Builds the confirmation shown before a restore. It is a fixed-size dialog centred on the primary
 * screen, with OK, cancel and help buttons. OK opens the restore window modally and closes the
 * dialog once that window is freed. Cancel sets the cancel result and closes it. keyPressEvent
 * maps Enter to the focused push button, or OK when none has focus, and Escape to cancel.
 */
#include "data_care/Unit28.h"

#include "data_care/TDFCopyUNIT1L.h"
#include "data_care/Unit1.h"
#include "platform/controls/lmd.h"
#include "platform/controls/lmdlabel.h"
#include "platform/controls/stdctrls.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/style.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace data_care {

using platform::dispatch;
using platform::kSansSerif;
using platform::tfont;

TOKBottomDlg* OKBottomDlg = nullptr;

namespace {

constexpr int kHelpContext = 101;

}  // namespace

TOKBottomDlg::TOKBottomDlg(QWidget* owner) : TForm(owner)
{
    setObjectName(QStringLiteral("OKBottomDlg"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    SetCaption(QStringLiteral("Daten laden"));
    SetClientSize(313, 144);
    // The dialog is fixed at the size that results from the client size set above.
    setFixedSize(size());
    // With no primary screen the dialog keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    SetColor(platform::clSilver);
    setFont(tfont(kSansSerif, 11));
    SetHelpContext(kHelpContext);

    QWidget* c = Client();
    Bevel1 = new QFrame(c);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 297, 73);

    LMDLabel1 = new platform::TLMDLabel(QStringLiteral("Wollen Sie wirklich\nDaten laden ?"), c);
    LMDLabel1->setObjectName(QStringLiteral("LMDLabel1"));
    LMDLabel1->setFont(tfont(kSansSerif, 19, true));
    LMDLabel1->setGeometry(40, 16, 233, 57);
    platform::setFontColor(LMDLabel1, platform::clRed);

    auto pushButton = [c](const char* name, const QString& caption, int left) {
        auto* b = new QPushButton(caption, c);
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(tfont(kSansSerif, 11, true));
        b->setAutoDefault(false);
        b->setGeometry(left, 100, 75, 25);
        return b;
    };
    OKBtn = pushButton("OKBtn", QStringLiteral("OK"), 39);
    // OK is the default that Enter clicks when no push button has focus.
    OKBtn->setDefault(true);
    CancelBtn = pushButton("CancelBtn", QStringLiteral("Abbrechen"), 119);
    LMDButton1 = new platform::TLMDButton(c);
    LMDButton1->setObjectName(QStringLiteral("LMDButton1"));
    LMDButton1->SetCaption(QStringLiteral("Hilfe"));
    LMDButton1->SetGlyph(style()->standardIcon(QStyle::SP_DialogHelpButton));
    LMDButton1->setFont(tfont(kSansSerif, 11, true));
    LMDButton1->setGeometry(199, 100, 75, 25);

    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, LMDButton1);

    connect(OKBtn, &QPushButton::clicked, this, [this] { dispatch([this] { OKBtnClick(OKBtn); }); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        // The cancel result is set before the dispatch, so it stands even if the handler fails.
        SetModalResult(platform::mrCancel);
        dispatch([this] { CancelBtnClick(CancelBtn); });
    });
    connect(LMDButton1, &QPushButton::clicked, this, [this] { dispatch([this] { LMDButton1Click(LMDButton1); }); });
    OKBtn->setFocus();
}

void TOKBottomDlg::keyPressEvent(QKeyEvent* event)
{
    // Example: after tabbing to "Abbrechen", Enter cancels; with focus on the help button, which
    // is not a QPushButton cast here, Enter confirms.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter clicks the focused push button, otherwise the default one.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        (focused ? focused : OKBtn)->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        CancelBtn->click();
        return;
    }
    TForm::keyPressEvent(event);
}

void TOKBottomDlg::OKBtnClick(QObject*)
{
    // The confirmation stays open, disabled behind the restore window, and
    // ends with the cancel result once the restore window is freed, also when
    // that window cannot be created.
    struct CloseAfter {
        // The destructor runs when runModalWindow returns or throws, so the dialog always closes
        // afterwards.
        TOKBottomDlg* dialog;
        ~CloseAfter() { dialog->Close(); }
    } closeAfter{this};
    runModalWindow(Datenladen);
}

// Cancel only closes; the result was already set in the click wrapper.
void TOKBottomDlg::CancelBtnClick(QObject*) { Close(); }

// Help opens context 101 directly.
void TOKBottomDlg::LMDButton1Click(QObject*) { platform::Application().HelpContext(kHelpContext); }

}  // namespace data_care
