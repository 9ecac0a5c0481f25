#pragma once
// The copy engine: copies one file, or every file of one directory that
// matches a mask, into a target directory, asking the user where it must,
// with two progress bars and an optional progress window.
#include "platform/controls/dfgauge.h"
#include "platform/ui/form.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace platform::fs {
class RunDirectories;
}

class QLabel;
class QPushButton;
class QFrame;

namespace data_care {

class TDFCopy;
class TfrmDFCopy;

using TNotifyEvent = std::function<void(QObject* Sender)>;
using HilfsEvent = std::function<void(QObject* Sender, int Files, const QString& SourceFileName,
                                      const QString& DestFileName)>;

// Shared by every engine of the program.
// The user confirmed a cancel in the progress window.
extern bool Cancelled;
// Alle to the question about an existing target: no more such questions.
extern bool OverwriteExistingAll;
// Alle to the question about a read-only target: the rest lose the attribute.
extern bool OverwriteReadOnlyAll;
// The progress window of the run in progress, or none.
extern TfrmDFCopy* frmDFCopy;

class TDFCopy : public QObject {
    Q_OBJECT
public:
    explicit TDFCopy(QObject* owner = nullptr);
    ~TDFCopy() override;

    static constexpr const char* kAbout = "25.04.98";

    QString ReadAboutDFTools() const { return QString::fromLatin1(kAbout); }
    void WriteAboutDFTools(const QString&) {}

    std::uint16_t BufferSize() const { return bufferSize_; }
    void WriteBufferSize(std::uint16_t value);
    bool CopyAttrib() const { return copyAttrib_; }
    void SetCopyAttrib(bool value) { copyAttrib_ = value; }
    bool CopyDate() const { return copyDate_; }
    void SetCopyDate(bool value) { copyDate_ = value; }
    platform::TDFGauge* CopyProgressGauge() const { return copyGauge_; }
    void WriteCopyProgressGauge(platform::TDFGauge* gauge);
    QString Dest() const { return dest_; }
    void WriteDest(const QString& value);
    QString DialogCaption() const { return dialogCaption_; }
    void SetDialogCaption(const QString& value) { dialogCaption_ = value; }
    platform::TDFGauge* FileProgressGauge() const { return fileGauge_; }
    void WriteFileProgressGauge(platform::TDFGauge* gauge);
    bool OverWrite() const { return overWrite_; }
    void SetOverWrite(bool value) { overWrite_ = value; }
    bool OverWriteMsg() const { return overWriteMsg_; }
    void SetOverWriteMsg(bool value) { overWriteMsg_ = value; }
    bool ProcessMessages() const { return processMessages_; }
    void SetProcessMessages(bool value) { processMessages_ = value; }
    bool ShowCopyDialog() const { return showCopyDialog_; }
    void SetShowCopyDialog(bool value) { showCopyDialog_ = value; }
    QString Source() const { return source_; }
    void WriteSource(const QString& value);

    HilfsEvent OnChange;
    TNotifyEvent OnStart;
    TNotifyEvent OnEnd;

    // The general-purpose number every component carries; 9999 once a cancel
    // has stopped a file's copy.
    int Tag = 0;

    // One run of Source into Dest; true when every file was copied or skipped
    // by the rules.
    bool Run();
    // "" stays ""; a text with a "." or ending in "\" stays; others get "\".
    static QString AppendBackslash(const QString& text);
    bool CopySpec(const QString& sourceSpec, const QString& target, bool showWindow);
    // True: copied, skipped or its copy cancelled; false: the run must end.
    bool CopyOneFile(const QString& sourceFile, const QString& target, bool showWindow);

    std::int32_t SizeOfSpec(const QString& spec) const;
    std::int32_t CountOfSpec(const QString& spec) const;
    static bool IsPlainFile(const QString& name);
    static bool HasAttributes(const QString& name, std::uint16_t attr);
    static bool MakeDirectory(const QString& path);

    // The notice that a component is going away: a gauge that goes is
    // forgotten.
    void ForgetRemovedGauge(QObject* component);

    int FileCounter() const { return fileCounter_; }

private:
    enum class Outcome { Copied, NotCopied, Cancelled };
    void bindGauge(platform::TDFGauge*& slot, platform::TDFGauge* gauge);
    bool finishRun(Outcome outcome, bool showWindow);
    void endWindowAndBars(bool showWindow);
    void skipFile(const QString& sourceFile, bool showWindow);
    void copyBlocks(const QString& sourceFile, const QString& targetFile, bool targetExists, bool showWindow);
    void advance(qint64 count, bool showWindow);
    qint64 driveFree(const QString& path) const;
    bool roomForSecondCopy(int source, const QString& targetFile) const;

    std::uint16_t bufferSize_ = 8192;
    bool copyAttrib_ = false;
    bool copyDate_ = false;
    platform::TDFGauge* copyGauge_ = nullptr;
    QString dest_;
    QString dialogCaption_ = QStringLiteral("Kopiere Dateien...");
    platform::TDFGauge* fileGauge_ = nullptr;
    bool overWrite_ = false;
    bool overWriteMsg_ = true;
    bool processMessages_ = false;
    bool showCopyDialog_ = false;
    QString source_;
    std::int32_t fileCounter_ = 0;
    // The target directories of the run in progress.
    platform::fs::RunDirectories* targets_ = nullptr;
};

// The progress window of a run: where the file comes from and goes to, a bar
// for the whole run and one for the file, and a cancel button.
class TfrmDFCopy : public platform::TForm {
    Q_OBJECT
public:
    explicit TfrmDFCopy(TDFCopy* owner);

    QLabel* Label1;                // "von"
    QLabel* panSource;             // the source path, shortened to fit
    QLabel* Label2;                // "nach"
    QLabel* panDest;               // the target path, shortened to fit
    QFrame* Panel1;                // holds dfgCopy
    platform::TDFGauge* dfgCopy;   // bar of the whole run's bytes
    QFrame* panFile;               // holds dfgFile; shown for runs of two files or more
    platform::TDFGauge* dfgFile;   // bar of the current file's bytes
    QPushButton* Button1;          // "&Abbruch": asks, then cancels the run

    void FormKeyPress(char16_t& key);
    void Button1Click();
    // The source and target lines, shortened to fit.
    void ShowPaths(const QString& source, const QString& dest);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askCancel();
};

}  // namespace data_care
