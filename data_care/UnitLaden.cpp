/*
 * Builds the restore window's help from the shared help-text window: a fixed list of lines plus a
 * layout. The text box is left writable, so the user may change what is shown, but nothing writes
 * it back; each new window starts again from Text().
 */
#include "data_care/UnitLaden.h"

namespace data_care {

TAboutLaden* AboutLaden = nullptr;

const QStringList& TAboutLaden::Text()
{
    // Built once, on the first call, and kept for the program's run; every constructor gets this
    // same list.
    static const QStringList lines{
        QStringLiteral("Daten laden"),
        QString(),
        QStringLiteral("Klicken Sie auf \"Daten laden starten\". Die Sicherheitsabfrage bestätigen "),
        QStringLiteral("Sie mit \"Alle\". Nach wenigen Sekunden erscheint unten im grauen Feld "),
        QStringLiteral("\"Daten erfolgreich kopiert\". Damit ist der Kopiervorgang abgeschlossen "),
        QStringLiteral("und Sie können das Programm schließen. "),
        QStringLiteral("Wenn Sie die Daten von einer Diskette zurücksichern wollen, legen Sie "),
        QStringLiteral("die Diskette mit der Datensicherung in Laufwerk A. Stellen Sie im gelben "),
        QStringLiteral("Fenster den Eintrag auf Laufwerk a: und klicken Sie auf \"Daten laden "),
        QStringLiteral("starten\". Warten Sie bis der Schriftzug \"Dateien erfolgreich kopiert\" "),
        QStringLiteral("erscheint. Damit ist das Laden der Daten abgeschlossen und Sie können "),
        QStringLiteral("das Programm schließen. Bei einem Zip- oder CD-RW Laufwerk gehen Sie "),
        QStringLiteral("genauso vor, nur wählen Sie den entsprechenden Laufwerksbuchstaben. "),
    };
    return lines;
}

// Layout: a 459 by 271 client, the text at 13,24 and 433 wide, the close button at 185,232; false
// leaves the text editable.
TAboutLaden::TAboutLaden(QWidget* owner)
    : THelpTextWindow(owner, {QStringLiteral("AboutLaden"), QStringLiteral("Hilfe zu Daten laden"), {459, 271},
                              {13, 24, 433, 193}, {185, 232, 89, 25}, false, Text()})
{
}

}  // namespace data_care
