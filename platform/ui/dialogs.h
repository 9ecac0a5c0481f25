#pragma once
// Every message dialog, message box and error box of the programs goes through
// one service, so that tests answer them through a replaceable answerer and no
// test ever waits on a modal window.
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;

namespace platform {

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Buttons of a message dialog, combinable.
enum MsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbHelp = 1u << 8,
};
using MsgDlgButtons = unsigned;

// Results of a modal run and of a dialog.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
};

// Windows message-box flags that the programs use.
enum MessageBoxFlags : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
// Windows message-box results.
enum MessageBoxResult : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct DialogRequest {
    enum class Kind {
        MessageDlg,    // the class library's message dialog: type and buttons
        MessageBox,    // the application's message box: Windows flags
        ErrorBox,      // the application's default error box
        RuntimeError,  // the run-time library's error box before the program ends
        HelpMessage,   // the help system's own message
    };
    Kind kind = Kind::MessageDlg;
    QString caption;
    QString text;
    MsgDlgType type = MsgDlgType::Information;
    MsgDlgButtons buttons = mbOK;  // MessageDlg
    unsigned flags = MB_OK;        // MessageBox
    int helpContext = 0;
};

// Returns a ModalResult for MessageDlg, a MessageBoxResult for MessageBox,
// anything for the boxes with one button.
using DialogAnswerer = std::function<int(const DialogRequest&)>;

// Replaces the answerer; returns the one that was in place. An empty function
// restores the answerer that shows real windows.
DialogAnswerer setDialogAnswerer(DialogAnswerer answerer);

int showDialog(const DialogRequest& request);

// German captions of the dialog buttons ("&Ja", "&Nein", "OK", "Abbrechen",
// "&Abbrechen", "&Wiederholen", "&Ignorieren", "&Alle", "&Hilfe").
QString buttonCaption(MsgDlgBtn button);
// Caption of a message dialog by its type ("Warnung", "Fehler", "Information",
// "Bestätigen"; the application title for Custom).
QString dialogCaption(MsgDlgType type);

// The buttons of a request's window from left to right, in the class
// library's order (Ja, Nein, OK, Abbrechen, Wiederholen, Ignorieren, Alle,
// Hilfe), with the default button and what Esc and the close box answer.
struct DialogButton {
    QString caption;
    int result;  // mrNone: the button answers nothing (Hilfe)
};
struct DialogButtonRow {
    std::vector<DialogButton> buttons;
    int defaultButton = -1;           // index into buttons; -1: none
    std::optional<int> escapeResult;  // none: Esc does nothing
    int closeResult = mrCancel;
};
DialogButtonRow dialogButtonRow(const DialogRequest& request);

// The real window of a request: icon and text above one row of buttons.
class TMessageWindow : public QDialog {
public:
    explicit TMessageWindow(const DialogRequest& request, QWidget* parent = nullptr);
    // Left to right.
    const QList<QPushButton*>& Buttons() const { return buttons_; }
    // The answer once the window has ended.
    int Answer() const { return answer_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    DialogButtonRow row_;
    QList<QPushButton*> buttons_;
    int answer_;
    bool answered_ = false;
};

// The class library's message dialog.
int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int helpContext = 0);

}  // namespace platform
