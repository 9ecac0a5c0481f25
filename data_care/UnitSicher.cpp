/*
 * Builds a fixed-size help window that shows a list of lines in a text box, with one close button
 * under it; the backup window's help is one such window. Each subclass passes a THelpTextDesign
 * with its name, caption, client size, text and button rectangles, whether the text is read-only,
 * and the lines. The lines are joined with line breaks into the box. The window centres itself on
 * the primary screen and closes itself from its button.
 */
#include "data_care/UnitSicher.h"

#include "platform/ui/application.h"
#include "platform/ui/style.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>

namespace data_care {

using platform::kSansSerif;
using platform::tfont;

TAboutZidavav* AboutZidavav = nullptr;

namespace {
constexpr std::uint32_t kDarkRed = 0x0000B3;
}  // namespace

// Joined with a single '\n', so an empty entry makes a blank line: {"Daten sichern", "", "Klicken
// ..."} gives a title, an empty line, then the text. A trailing empty entry ends the text with a
// line break.
QString THelpTextWindow::joined(const QStringList& lines) { return lines.join(QLatin1Char('\n')); }

THelpTextWindow::THelpTextWindow(QWidget* owner, const THelpTextDesign& d) : TForm(owner)
{
    setObjectName(d.name);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    SetCaption(d.caption);
    SetClientSize(d.client.width(), d.client.height());
    // Fixed at the size just derived from the client size, so the window can't be resized out of
    // the design's layout.
    setFixedSize(size());
    // Centred only when a primary screen exists; otherwise the window keeps its default place.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    SetColor(kDarkRed);
    setFont(tfont(kSansSerif, 11));

    RichEdit1 = new QTextEdit(Client());
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(d.text);
    RichEdit1->setFont(tfont(kSansSerif, 11, true));
    // Pasted text stays plain, matching the plain lines the box is filled with.
    RichEdit1->setAcceptRichText(false);
    RichEdit1->setPlainText(joined(d.lines));
    RichEdit1->setReadOnly(d.readOnly);

    // The standard close button: it closes its window.
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("S&chließen"), Client());
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(d.closeButton);
    BitBtn1->setFont(tfont(kSansSerif, 11, true));
    // Not auto-default, so the close button does not become the window's default button for Enter.
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { platform::dispatch([this] { Close(); }); });
}

const QStringList& TAboutZidavav::Text()
{
    static const QStringList lines{
        QStringLiteral("Daten sichern"),
        QString(),
        QStringLiteral("Klicken Sie auf Datensicherung starten\". Nach wenigen Sekunden erscheint "),
        QStringLiteral("unten im grauen Feld \"Daten erfolgreich kopiert\". Damit ist der "),
        QStringLiteral("Kopiervorgang abgeschlossen und Sie können das Programm schließen. "),
        QStringLiteral("Zusätzlich sollten Sie die Daten regelmäßig auf Diskette, Zip-Diskette "),
        QStringLiteral("zidavav oder CD-RW sichern. Gehen Sie dazu wie folgt vor: Legen Sie eine "),
        QStringLiteral("Diskette in Laufwerk A. Stellen Sie im gelben Fenster den Eintrag auf "),
        QStringLiteral("Laufwerk a: und klicken Sie auf \"Datensicherung starten\". Warten Sie bis "),
        QStringLiteral("der Schriftzug \"Dateien erfolgreich kopiert\" erscheint. Damit ist die "),
        QStringLiteral("Datensicherung abgeschlossen und Sie können das Programm schließen. "),
        QStringLiteral("Bei einem Zip- oder CD-RW Laufwerk gehen Sie genauso vor, nur wählen "),
        QStringLiteral("Sie den entsprechenden Laufwerksbuchstaben. "),
        QString(),
    };
    return lines;
}

TAboutZidavav::TAboutZidavav(QWidget* owner)
    : THelpTextWindow(owner, {QStringLiteral("AboutZidavav"), QStringLiteral("Hilfe zu Daten sichern"), {468, 272},
                              {14, 24, 441, 193}, {189, 232, 89, 25}, true, Text()})
{
}

}  // namespace data_care
