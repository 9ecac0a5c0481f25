#include "platform/ui/dialogs.h"

#include "platform/ui/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

namespace platform {

QString buttonCaption(MsgDlgBtn button)
{
    switch (button) {
    case mbYes: return QStringLiteral("&Ja");
    case mbNo: return QStringLiteral("&Nein");
    case mbOK: return QStringLiteral("OK");
    case mbCancel: return QStringLiteral("Abbrechen");
    case mbAbort: return QStringLiteral("&Abbrechen");
    case mbRetry: return QStringLiteral("&Wiederholen");
    case mbIgnore: return QStringLiteral("&Ignorieren");
    case mbAll: return QStringLiteral("&Alle");
    case mbHelp: return QStringLiteral("&Hilfe");
    }
    return QString();
}

QString dialogCaption(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning: return QStringLiteral("Warnung");
    case MsgDlgType::Error: return QStringLiteral("Fehler");
    case MsgDlgType::Information: return QStringLiteral("Information");
    case MsgDlgType::Confirmation: return QStringLiteral("Bestätigen");
    case MsgDlgType::Custom: return Application().Title();
    }
    return QString();
}

namespace {

ModalResult resultOf(MsgDlgBtn b)
{
    switch (b) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbHelp: return mrNone;
    }
    return mrNone;
}

QMessageBox::Icon iconOf(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning: return QMessageBox::Warning;
    case MsgDlgType::Error: return QMessageBox::Critical;
    case MsgDlgType::Information: return QMessageBox::Information;
    case MsgDlgType::Confirmation: return QMessageBox::Question;
    case MsgDlgType::Custom: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::Icon iconOfFlags(unsigned flags)
{
    switch (flags & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// Shows a real, modal message box with German captions.
int showWindow(const DialogRequest& r)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(r.caption);
    box.setText(r.text);
    std::vector<std::pair<QPushButton*, int>> results;
    auto add = [&](const QString& caption, int result, QMessageBox::ButtonRole role) {
        results.emplace_back(box.addButton(caption, role), result);
    };
    int escapeResult = mrCancel;
    switch (r.kind) {
    case DialogRequest::Kind::MessageDlg:
        box.setIcon(iconOf(r.type));
        for (MsgDlgBtn b : {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbHelp})
            if (r.buttons & b)
                add(buttonCaption(b), resultOf(b),
                    b == mbCancel || b == mbAbort ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        if (!(r.buttons & (mbCancel | mbAbort)))
            escapeResult = (r.buttons & mbNo) ? mrNo : (r.buttons & mbOK) ? mrOk : mrCancel;
        break;
    case DialogRequest::Kind::MessageBox:
        box.setIcon(iconOfFlags(r.flags));
        if ((r.flags & 0xF) == MB_YESNO) {
            add(buttonCaption(mbYes), IDYES, QMessageBox::YesRole);
            add(buttonCaption(mbNo), IDNO, QMessageBox::NoRole);
            escapeResult = IDNO;
        } else {
            add(buttonCaption(mbOK), IDOK, QMessageBox::AcceptRole);
            if ((r.flags & 0xF) == MB_OKCANCEL) add(buttonCaption(mbCancel), IDCANCEL, QMessageBox::RejectRole);
            escapeResult = (r.flags & 0xF) == MB_OKCANCEL ? IDCANCEL : IDOK;
        }
        break;
    default:
        box.setIcon(r.kind == DialogRequest::Kind::HelpMessage ? QMessageBox::Warning : QMessageBox::Critical);
        add(buttonCaption(mbOK), IDOK, QMessageBox::AcceptRole);
        escapeResult = IDOK;
        break;
    }
    box.exec();
    for (auto& [button, result] : results)
        if (box.clickedButton() == button) return result;
    return escapeResult;
}

DialogAnswerer& answerer()
{
    static DialogAnswerer a;
    return a;
}

}  // namespace

DialogAnswerer setDialogAnswerer(DialogAnswerer a)
{
    return std::exchange(answerer(), std::move(a));
}

int showDialog(const DialogRequest& request)
{
    if (answerer()) return answerer()(request);
    return showWindow(request);
}

int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int helpContext)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::MessageDlg;
    r.caption = dialogCaption(type);
    r.text = text;
    r.type = type;
    r.buttons = buttons;
    r.helpContext = helpContext;
    return showDialog(r);
}

}  // namespace platform
