/*
 * Holds the program-wide application object and the paths that every box and every event take.
 * Application() hands out one TApplication, whose title, help file and main form feed the boxes
 * built here. Each box is a DialogRequest given to showDialog, so an installed answerer can answer
 * it instead of a window. QtApplication sends each delivered event through dispatch, which turns
 * an escaping std::exception into the default error box.
 */
#include "platform/ui/application.h"

#include "platform/help/help.h"
#include "platform/runtime/exceptions.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/style.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform {

TApplication& Application()
{
    // A function-local static, built on the first call; Reset clears its form and termination
    // state between tests.
    static TApplication app;
    return app;
}

bool installGermanTranslations()
{
    // Loaded by file name, not by QLocale: the system locale decides nothing.
    static QTranslator* qt = nullptr;
    // Once installed, later calls return true without loading again; after a failed load the
    // pointer stays null, so a later call tries again.
    if (qt) return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    qt = t;
    return true;
}

void TApplication::SetTitle(const QString& title)
{
    title_ = title;
    if (QCoreApplication::instance()) QCoreApplication::setApplicationName(title);
}

void TApplication::HelpContext(int context)
{
    if (auto error = help::showContext(helpFile_, context, mainForm_)) {
        DialogRequest r;
        r.kind = DialogRequest::Kind::HelpMessage;
        r.caption = QStringLiteral("Hilfe");
        r.text = *error;
        showDialog(r);
    }
}

QString TApplication::errorBoxText(const QString& message)
{
    // Example: "Datei fehlt" ends in 't', which sorts after '.', and becomes "Datei fehlt.";
    // "Fertig." and "Fehler!" stay as they are, since '!' sorts before '.'; an empty message stays
    // empty.
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

void TApplication::ShowException(const std::exception& error)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::ErrorBox;
    r.caption = title_;
    // An Exception supplies its own Message(); any other std::exception shows its what() text
    // decoded as UTF-8.
    if (auto* e = dynamic_cast<const Exception*>(&error))
        r.text = errorBoxText(e->Message());
    else
        r.text = errorBoxText(QString::fromUtf8(error.what()));
    r.type = MsgDlgType::Error;
    showDialog(r);
}

int TApplication::MessageBox(const QString& text, const QString& caption, unsigned flags)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::MessageBox;
    r.caption = caption;
    r.text = text;
    r.flags = flags;
    return showDialog(r);
}

void TApplication::SetMainForm(TForm* form)
{
    // Only the first non-null form is kept; later calls change nothing until Reset.
    if (!mainForm_) mainForm_ = form;
}

void TApplication::Terminate()
{
    terminated_ = true;
    if (QCoreApplication::instance()) QCoreApplication::quit();
}

int TApplication::Run()
{
    // A program that terminated before the loop, or has no main form, ends at once with exit code
    // 0 and shows nothing.
    if (terminated_ || !mainForm_) return 0;
    mainForm_->show();
    return QApplication::exec();
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(); }

void TApplication::Reset()
{
    mainForm_ = nullptr;
    terminated_ = false;
}

void preferImmediateRepaints()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

void ShowRuntimeError(const std::exception& error)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::RuntimeError;
    r.caption = QStringLiteral("Anwendungsfehler");
    if (auto* e = dynamic_cast<const Exception*>(&error))
        r.text = e->Message();
    else
        r.text = QString::fromUtf8(error.what());
    r.type = MsgDlgType::Error;
    showDialog(r);
}

bool dispatch(const std::function<void()>& handler)
{
    // EAbort is caught before the std::exception handler and shows nothing; errors of other types
    // are not caught here and leave dispatch.
    try {
        handler();
        return true;
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        Application().ShowException(e);
    }
    return false;
}

QtApplication::QtApplication(int& argc, char** argv) : QApplication(argc, argv) { installProgramStyle(); }

bool QtApplication::notify(QObject* receiver, QEvent* event)
{
    // Stays false when the handler ends by an error, so Qt treats the event as not handled.
    bool handled = false;
    dispatch([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace platform
