/*
 * Builds the restore window from the same TCopyWindow with the directions reversed: the source is
 * the backup directory and the target is the data directory. It uses a red colour and help context
 * 101, and the engine asks before it replaces a file.
 */
#include "data_care/TDFCopyUNIT1L.h"

#include "data_care/Unit1.h"
#include "data_care/UnitLaden.h"
#include "platform/ui/style.h"

namespace data_care {

TDatenladen* Datenladen = nullptr;

namespace {

TCopyWindowDesign restoreDesign()
{
    // Field order as in TCopyWindowDesign; the final true turns on the engine's overwrite
    // question.
    return {QStringLiteral("Datenladen"),
            QStringLiteral(" Daten laden"),
            0x0000D2,  // red
            101,
            QStringLiteral("Daten laden starten"),
            15,
            platform::clBlack,
            kBackupDirectory,
            kDataDirectory,
            0x80FFFF,  // yellow: the source, where a removable disk is chosen
            platform::clWhite,
            448,
            105,
            true};
}

}  // namespace

TDatenladen::TDatenladen(QWidget* owner) : TCopyWindow(owner, restoreDesign()) {}

void TDatenladen::ShowHelpWindow() { runModalWindow(AboutLaden); }

}  // namespace data_care
