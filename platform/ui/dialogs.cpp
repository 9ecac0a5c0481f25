/*
 * Turns every dialog request into an answer. showDialog passes a DialogRequest to the installed
 * answerer when there is one; otherwise it runs a TMessageWindow modally over the window that
 * boxParent picks. dialogButtonRow derives the buttons, their order, the default button and what
 * Esc and the close box answer. The window only lays out that row and records the answer.
 */
#include "platform/ui/dialogs.h"

#include "platform/help/help.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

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
    // A value that is no single button, such as mbYes | mbNo, gets an empty caption.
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
    // Hilfe answers nothing: the window treats mrNone as "open help and stay open".
    case mbHelp: return mrNone;
    }
    return mrNone;
}

QStyle::StandardPixmap iconOf(const DialogRequest& r)
{
    using K = DialogRequest::Kind;
    if (r.kind == K::MessageDlg) {
        switch (r.type) {
        case MsgDlgType::Warning: return QStyle::SP_MessageBoxWarning;
        case MsgDlgType::Error: return QStyle::SP_MessageBoxCritical;
        case MsgDlgType::Information: return QStyle::SP_MessageBoxInformation;
        case MsgDlgType::Confirmation: return QStyle::SP_MessageBoxQuestion;
        case MsgDlgType::Custom: return QStyle::SP_CustomBase;
        }
    }
    if (r.kind == K::MessageBox) {
        // Only the icon bits count: MB_YESNO | MB_ICONQUESTION is 0x24, masked to 0x20, the
        // question mark; other icon values give SP_CustomBase, which the window shows as no
        // picture.
        switch (r.flags & 0xF0) {
        case MB_ICONERROR: return QStyle::SP_MessageBoxCritical;
        case MB_ICONQUESTION: return QStyle::SP_MessageBoxQuestion;
        case MB_ICONWARNING: return QStyle::SP_MessageBoxWarning;
        case MB_ICONINFORMATION: return QStyle::SP_MessageBoxInformation;
        }
        return QStyle::SP_CustomBase;
    }
    return r.kind == K::HelpMessage ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical;
}

constexpr MsgDlgBtn kButtonOrder[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbHelp};

}  // namespace

DialogButtonRow dialogButtonRow(const DialogRequest& r)
{
    DialogButtonRow row;
    auto add = [&row](MsgDlgBtn b, int result) { row.buttons.push_back({buttonCaption(b), result}); };
    switch (r.kind) {
    case DialogRequest::Kind::MessageDlg: {
        // The class library's rules: OK, else Ja, else Wiederholen is the
        // default; Esc answers Abbrechen, else Nein, else OK, and does nothing
        // without them; the close box always answers cancel.
        const MsgDlgBtn defaultButton = (r.buttons & mbOK) ? mbOK : (r.buttons & mbYes) ? mbYes : mbRetry;
        for (MsgDlgBtn b : kButtonOrder) {
            if (!(r.buttons & b)) continue;
            // The index is taken before add, so it is this button's position in the row.
            if (b == defaultButton) row.defaultButton = int(row.buttons.size());
            add(b, resultOf(b));
        }
        if (r.buttons & mbCancel) row.escapeResult = mrCancel;
        else if (r.buttons & mbNo) row.escapeResult = mrNo;
        else if (r.buttons & mbOK) row.escapeResult = mrOk;
        row.closeResult = mrCancel;
        break;
    }
    case DialogRequest::Kind::MessageBox:
        // The low four bits choose the buttons: MB_YESNO gives Ja and Nein, MB_OKCANCEL gives OK
        // and Abbrechen, and every other value, MB_OK included, gives a single OK.
        if ((r.flags & 0xF) == MB_YESNO) {
            add(mbYes, IDYES);
            add(mbNo, IDNO);
            row.escapeResult = IDNO;
        } else {
            add(mbOK, IDOK);
            if ((r.flags & 0xF) == MB_OKCANCEL) add(mbCancel, IDCANCEL);
            row.escapeResult = (r.flags & 0xF) == MB_OKCANCEL ? IDCANCEL : IDOK;
        }
        row.defaultButton = 0;
        row.closeResult = *row.escapeResult;
        break;
    default:
        // Error boxes, run-time errors and help messages have one OK button; every way out answers
        // IDOK.
        add(mbOK, IDOK);
        row.defaultButton = 0;
        row.escapeResult = IDOK;
        row.closeResult = IDOK;
        break;
    }
    return row;
}

namespace {

constexpr int kMessageWidth = 480;

// The lines of a box's text: a line end breaks it (carriage return, line
// feed or both), and a line wider than the box breaks at its blanks only, as
// the system's boxes do, so that a path such as "C:\Programme\..." stays
// whole. A word wider than the box keeps a line of its own.
QString brokenAtBlanks(const QString& text, const QFontMetrics& fm, int width)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines;
    for (const QString& paragraph : text.split(lineEnd)) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // The first word of a line is always taken, so a word wider than the box stands alone:
            // in "a verylongword b", "a" ends its line, the long word fills the next, and "b"
            // starts a third, since nothing fits beside an over-wide line.
            if (!line.isEmpty() && fm.horizontalAdvance(longer) > width) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        // An empty paragraph still adds an empty line, so blank lines in the text are kept.
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

TMessageWindow::TMessageWindow(const DialogRequest& r, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      row_(dialogButtonRow(r)), answer_(row_.closeResult)
{
    setWindowTitle(r.caption);
    auto* text = new QLabel(this);
    // Plain text, so markup-like characters in a message show as written.
    text->setTextFormat(Qt::PlainText);
    text->setText(brokenAtBlanks(r.text, text->fontMetrics(), kMessageWidth));
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    const QStyle::StandardPixmap icon = iconOf(r);
    if (icon != QStyle::SP_CustomBase) {
        auto* picture = new QLabel;
        picture->setPixmap(style()->standardIcon(icon).pixmap(32, 32));
        picture->setAlignment(Qt::AlignTop);
        top->addWidget(picture);
    }
    top->addWidget(text, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addStretch();
    for (int i = 0; i < int(row_.buttons.size()); ++i) {
        const DialogButton b = row_.buttons[i];
        auto* button = new QPushButton(b.caption);
        button->setMinimumWidth(75);
        button->setAutoDefault(true);
        bottom->addWidget(button);
        buttons_ << button;
        // The lambda keeps its own copies and holds no reference to the request.
        const int helpContext = r.helpContext;
        connect(button, &QPushButton::clicked, this, [this, b, helpContext] {
            if (b.result == mrNone) {  // Hilfe opens the context and the box stays
                // An error thrown by the help call shows the default error box, and this box stays
                // open.
                dispatch([helpContext] { Application().HelpContext(helpContext); });
                return;
            }
            answer_ = b.result;
            // Marks the answer as given, so a close event that follows keeps it instead of writing
            // closeResult.
            answered_ = true;
            accept();
        });
    }
    bottom->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setSpacing(16);
    layout->addLayout(top);
    layout->addLayout(bottom);
    if (row_.defaultButton >= 0) {
        // A valid index into buttons_, since one push button was made for each entry of
        // row_.buttons, in the same order.
        buttons_[row_.defaultButton]->setDefault(true);
        buttons_[row_.defaultButton]->setFocus();
    }
}

void TMessageWindow::keyPressEvent(QKeyEvent* event)
{
    // Only a plain Esc counts; with no Esc answer the key is still swallowed, so QDialog's own Esc
    // handling, which would reject, never runs.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (row_.escapeResult) {
            answer_ = *row_.escapeResult;
            answered_ = true;
            accept();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMessageWindow::closeEvent(QCloseEvent* event)
{
    // A close without a button or Esc, for example by the close box, answers closeResult.
    if (!answered_) answer_ = row_.closeResult;
    QDialog::closeEvent(event);
}

namespace {

// The box stands over the window that holds the input, never as a child of
// the help window: the user may close that one while the box is up.
QWidget* boxParent()
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    QWidget* active = QApplication::activeWindow();
    if (active && active != help::helpWindow()) return active;
    return Application().MainForm();
}

int showWindow(const DialogRequest& r)
{
    TMessageWindow window(r, boxParent());
    // Runs a nested event loop until a button, Esc or the close box ends the window.
    window.exec();
    return window.Answer();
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
    // With an answerer no window is built; its return value is the answer as it stands, unchecked
    // against the request's buttons.
    if (answerer()) return answerer()(request);
    return showWindow(request);
}

int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int helpContext)
{
    DialogRequest r;
    r.kind = DialogRequest::Kind::MessageDlg;
    // The caption follows the type; Custom takes the application title at the time of the call.
    r.caption = dialogCaption(type);
    r.text = text;
    r.type = type;
    r.buttons = buttons;
    r.helpContext = helpContext;
    return showDialog(r);
}

}  // namespace platform
