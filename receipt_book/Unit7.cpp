/*
 * Builds the about box in code: a fixed-size dialog centred on the primary screen, holding a
 * lowered panel and a close button. The panel holds the picture, the product name, the version, a
 * read-only six-line text, and the mail and web labels. The form, the panel and the text area all
 * use the same colour value, so the text shows no separate background.
 */
#include "receipt_book/Unit7.h"

#include "platform/ui/style.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

namespace receipt_book {

using namespace platform;

// The constructor never sets this pointer; whatever shows the box has to fill it.
TAboutBox5* AboutBox5 = nullptr;

TAboutBox5::TAboutBox5(QWidget* owner) : TForm(owner)
{
    setObjectName(QStringLiteral("AboutBox5"));
    SetCaption(QStringLiteral("Info"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFont(tfont(QStringLiteral("MS Sans Serif"), 13));
    SetClientSize(390, 292);
    // Freezes the size that SetClientSize produced, so the dialog cannot be resized.
    setFixedSize(size());
    SetColor(5216991);
    // Centres by the window's own rect. Without a primary screen the box stays wherever Qt places
    // it.
    if (const QScreen* s = QApplication::primaryScreen())
        move(s->geometry().center() - rect().center());

    // The panel's top at 10 plus its height of 239 ends at 249, just above the button at 256.
    Panel1 = new TPanel(Client(), 26, 10, 337, 239, 5216991, TPanel::bvLowered);
    Image1 = new QLabel(Panel1);
    Image1->setGeometry(24, 24, 33, 41);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
    ProductName = new TLabel(Panel1, QStringLiteral("Bonzette"), 74, 19, tfont(QStringLiteral("MS Sans Serif"), 19), clBlack);
    Version = new TLabel(Panel1, QStringLiteral("Version 1.0"), 74, 48, font(), clBlack);
    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setGeometry(16, 88, 249, 105);
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    // Both the edit and its viewport get the colour, because in Qt the viewport paints the text
    // area and would otherwise show its own background.
    setColor(Memo1, 5216991);
    setColor(Memo1->viewport(), 5216991);
    Memo1->setPlainText(QStringLiteral("Morwenkel Vantorik\n"
                                       "Software für kleine Betriebe\n"
                                       "\n"
                                       "Fragen und Anregungen\n"
                                       "richten Sie bitte an:\n"
                                       "Morwenkel Vantorik"));
    BFC_EmailLabel1 = new TBFC_EmailLabel(Panel1, QStringLiteral("info@morwenkel-vantorik.de"), 16, 192,
                                          tfont(QStringLiteral("Arial"), 13, true), clBlue);
    BFC_HttpLabel1 = new TBFC_HttpLabel(Panel1, QStringLiteral("www.morwenkel-vantorik.de"), 16, 216,
                                        tfont(QStringLiteral("Arial"), 13, true), clPurple);
    // Parented to the client area, not to Panel1, so it sits below the panel.
    EncartaButton1 = new TEncartaButton(Client(), QStringLiteral("Schließen"), 280, 256, 86, 22,
                                        {5216991, 8556441, clBlue, 704216, clBlack, clWhite},
                                        tfont(QStringLiteral("Arial"), 11, true));
    EncartaButton1->SetGlyph(style()->standardIcon(QStyle::SP_DialogCloseButton).pixmap(14, 14));
    // A click closes the box through EncartaButton1Click.
    EncartaButton1->OnClick = [this] { EncartaButton1Click(); };
}

void TAboutBox5::EncartaButton1Click() { Close(); }

}  // namespace receipt_book
