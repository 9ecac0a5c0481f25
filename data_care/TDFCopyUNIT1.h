#pragma once
// The backup window: copies every file of the data directory into the backup
// directory. The restore window (TDFCopyUNIT1L) is the same design with the
// directions and a few settings exchanged, so both are built from one class.
#include "data_care/Dfcopy.h"
#include "platform/ui/form.h"

#include <QFont>
#include <QString>
#include <cstdint>

class QGroupBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class TDFGauge;
class TDirectoryListBox;
class TDriveComboBox;
class TLMDButton;
}  // namespace platform

namespace data_care {

// Fixed in the windows, never taken from the alias or a setting.
inline const QString kDataDirectory = QStringLiteral("C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten");
inline const QString kBackupDirectory = QStringLiteral("C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Zidavav");

inline const QString kStatusRunning = QStringLiteral("Kopiervorgang läuft...");
inline const QString kStatusCopied = QStringLiteral("Dateien erfolgreich kopiert");
inline const QString kStatusNotCopied = QStringLiteral("Dateien nicht kopiert");

// What the backup and the restore window do not share.
struct TCopyWindowDesign {
    QString name;
    QString caption;
    std::uint32_t color;
    int helpContext;
    QString startCaption;
    int startFontPixels;
    std::uint32_t startFontColor;
    QString sourceDirectory;
    QString targetDirectory;
    std::uint32_t sourceDriveColor;
    std::uint32_t targetDriveColor;
    int buttonsLeft;
    int buttonsWidth;
    bool overWriteMsg;
};

// A source and a target, each picked by drive box, directory list or typed
// path, a start button, the copy engine with its two bars, the file line and
// the status line.
class TCopyWindow : public platform::TForm {
public:
    QPushButton* Button1;                            // start button: copies Edit1's mask into Edit2
    TDFCopy* DFCopy1;                                // the copy engine
    QLabel* Panel2;                                  // status line: "Dateien nicht kopiert" ...
    QFrame* Panel3;                                  // the progress area
    QLabel* Panel1;                                  // the file line: number, source " -> " target
    QLabel* Label1;                                  // "Alle Dateien"
    QLabel* Label2;                                  // "Aktuelle Datei"
    platform::TDFGauge* DFGauge1;                    // bar of the whole run's bytes
    platform::TDFGauge* DFGauge2;                    // bar of the current file's bytes
    QGroupBox* GroupBox1;                            // "Quelle"
    QLineEdit* Edit1;                                // source path with its mask, as typed or picked
    QGroupBox* GroupBox2;                            // "Ziel"
    platform::TDriveComboBox* DriveComboBox1;        // source drive
    platform::TDirectoryListBox* DirectoryListBox1;  // source directory; a change writes Edit1
    QLineEdit* Edit2;                                // target directory, as typed or picked
    platform::TDriveComboBox* DriveComboBox2;        // target drive
    platform::TDirectoryListBox* DirectoryListBox2;  // target directory; a change writes Edit2
    platform::TLMDButton* LMDButton1;                // "Hilfe": the help-text window
    platform::TLMDButton* LMDButton2;                // "Schließen"

    void FormCreate(QObject* Sender);
    void DriveComboBox1Change(QObject* Sender);
    void DriveComboBox2Change(QObject* Sender);
    void DirectoryListBox1Change(QObject* Sender);
    void DirectoryListBox2Change(QObject* Sender);
    void Button1Click(QObject* Sender);
    void DFCopy1Change(QObject* Sender, int Files, const QString& SourceFileName, const QString& DestFileName);
    void LMDButton1Click(QObject* Sender);
    void LMDButton2Click(QObject* Sender);

protected:
    TCopyWindow(QWidget* owner, const TCopyWindowDesign& design);
    // The help-text window of the "Hilfe" button, run modally and freed.
    virtual void ShowHelpWindow() = 0;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createComponents(const TCopyWindowDesign& design);
    TCopyWindowDesign design_;
    // A click on the start button between two files of a run starts no run.
    bool running_ = false;
    // Closing during a run waits for the run to return.
    bool closePending_ = false;
};

class TDatensicher : public TCopyWindow {
public:
    explicit TDatensicher(QWidget* owner = nullptr);

protected:
    void ShowHelpWindow() override;
};

extern TDatensicher* Datensicher;

}  // namespace data_care
