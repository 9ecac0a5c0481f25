#pragma once
// The application object: title, help file, the default error box, the main
// window and the message loop.
#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

class QWidget;

namespace platform {

class TForm;

class TApplication {
public:
    const QString& Title() const { return title_; }
    void SetTitle(const QString& title);
    const QString& HelpFile() const { return helpFile_; }
    void SetHelpFile(const QString& file) { helpFile_ = file; }

    // Opens a context of the help file; the outcome is not examined.
    void HelpContext(int context);

    // The default error box: the message with a "." appended when its last
    // character sorts after ".", the title as caption, one "OK" button.
    void ShowException(const std::exception& error);
    static QString errorBoxText(const QString& message);

    // The application's message box; returns IDOK, IDCANCEL, IDYES or IDNO.
    int MessageBox(const QString& text, const QString& caption, unsigned flags);

    // The first form registered becomes the main window; closing it ends the
    // message loop.
    void SetMainForm(TForm* form);
    TForm* MainForm() const { return mainForm_; }

    // Requests the end of the program: the message loop ends as soon as it
    // runs, before it handles any input.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Shows the main window and handles messages until termination; returns
    // the process's exit code.
    int Run();

    void ProcessMessages();

    // Resets the object between tests.
    void Reset();

private:
    QString title_;
    QString helpFile_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

TApplication& Application();

// Loads Qt's German translations, so that Qt's own dialogs and standard
// buttons speak German like the programs, whatever the system locale; the
// locale, and with it the decimal separator, stays the system's. Call once
// after the QApplication exists; false when they are not installed.
bool installGermanTranslations();

// For a program whose windows repaint a line at once for every step of a
// long run: on X11, Qt's images in memory shared with the server make each
// immediate repaint of a region still on its way wait for a round trip to
// the server; sent as plain requests, such small regions cost a write. Call
// before the QApplication exists; a choice in the environment stands.
void preferImmediateRepaints();

// The run-time library's error box for an error that ends the program.
void ShowRuntimeError(const std::exception& error);

// The Qt application object of every program: each event Qt delivers passes
// through dispatch, so that an error no handler caught shows the default
// error box and the program goes on, whatever widget raised it. Its style
// draws the programs' pictures (installProgramStyle).
class QtApplication : public QApplication {
public:
    QtApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The one dispatch point of every event: runs the handler and shows an error
// that leaves it in the default error box. EAbort ends the handler silently.
// Returns false when the handler ended by an error.
bool dispatch(const std::function<void()>& handler);

}  // namespace platform
