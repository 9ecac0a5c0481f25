/*
 * Links edit controls to a data set field and runs navigator-style actions on a data set.
 * TFieldDataLink finds the field by name and tracks whether the control's text was changed
 * (Modified). It reloads the control through OnDataChange and writes the text back through
 * OnUpdateData. TDataControl holds the key filter and the leave handling shared by the controls: a
 * typed or deleting key first puts the data set into edit mode, and leaving writes the text into
 * the record. The edit, the memo and the date edit built on the edit plug their load and
 * write-back into the link; runDataAction maps a button type to one data set call.
 */
#include "platform/controls/dbctrls.h"

#include "platform/runtime/conversions.h"
#include "platform/runtime/formatsettings.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/style.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace platform {

using db::dsEdit;
using db::dsInsert;

// ---- field link -------------------------------------------------------------

db::TField* TFieldDataLink::Field() const
{
    // Null while the link is inactive or has no field name.
    return Active() && !FieldName.isEmpty() ? DataSet()->FindField(FieldName) : nullptr;
}

bool TFieldDataLink::CanModify() const
{
    db::TField* f = Field();
    // Needs the field, a writable field and a data set that allows changes.
    return f && !f->ReadOnly() && DataSet()->CanModify();
}

void TFieldDataLink::changed()
{
    // Modified is cleared before OnDataChange, so the reload starts from an unchanged state.
    Modified = false;
    if (OnDataChange) OnDataChange();
}

void TFieldDataLink::Reset() { changed(); }

void TFieldDataLink::RecordChanged(db::TField* field)
{
    // The control's own write-back leaves its text as typed ("07" stays 07
    // until the record is loaded again).
    if (updating_) return;
    // A null field means the whole record changed; otherwise only a change of this link's own
    // field reloads the control.
    if (!field || field == Field()) changed();
}

void TFieldDataLink::UpdateData()
{
    if (!Modified) return;
    // updating_ makes the RecordChanged caused by this write-back a no-op.
    updating_ = true;
    try {
        if (Field() && OnUpdateData) OnUpdateData();
    } catch (...) {
        // On failure the guard is lowered again and Modified stays true, so the typed text is kept
        // and written on the next try.
        updating_ = false;
        throw;
    }
    updating_ = false;
    Modified = false;
}

void TFieldDataLink::UpdateRecord()
{
    // Only an editing record takes texts; a text set by code while browsing
    // waits for the next post.
    if (Modified && Editing()) UpdateData();
}

// ---- common --------------------------------------------------------------

bool TDataControl::refusesKey(const QString& typed) const
{
    const db::TField* f = link_.Field();
    if (!f || typed.isEmpty()) return false;
    // Only number and auto-increment fields filter keys; every other type accepts any character.
    if (f->DataType() != db::FieldType::Number && f->DataType() != db::FieldType::AutoInc) return false;
    for (QChar c : typed) {
        // Example with ',' as separator: "1,5e-3" passes, and "1.5" is refused for its '.'.
        const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
                        c == QLatin1Char('-') || c == QLatin1Char('E') || c == QLatin1Char('e') ||
                        c == formatSettings().DecimalSeparator;
        if (!ok) return true;
    }
    return false;
}

namespace {
bool isTypedCharacter(const QKeyEvent* e)
{
    // Ctrl and Alt combinations are shortcuts, not text.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const QString t = e->text();
    return !t.isEmpty() && t[0].isPrint();
}

bool isDeletingKey(const QKeyEvent* e)
{
    // Cut and Paste change the text too, so they also start editing.
    return e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete || e->matches(QKeySequence::Cut) ||
           e->matches(QKeySequence::Paste);
}
}  // namespace

bool TDataControl::filterKey(QKeyEvent* e, bool readOnly, bool multiLine, const std::function<void()>& selectAll)
{
    if (e->key() == Qt::Key_Escape) {
        // Escape works even when read-only: it reloads the field's text, dropping the typed
        // changes, and selects it.
        link_.Reset();
        selectAll();
        return true;
    }
    // Without a data source the control is plain, and keys pass on unfiltered.
    if (readOnly || !link_.DataSource()) return false;
    // Enter counts as text only in a multi-line control.
    const bool enter = multiLine && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter);
    if (isTypedCharacter(e) && !enter && refusesKey(e->text())) {
        QApplication::beep();
        return true;
    }
    if (isTypedCharacter(e) || enter || isDeletingKey(e)) {
        // The first typed or deleted character starts editing (automatic edit).
        bool editing = false;
        // If the edit can't start (dispatch reports false or Edit returns false), the key is
        // swallowed, so the text never differs from the record outside edit mode.
        if (!dispatch([&] { editing = link_.Edit(); }) || !editing) return true;
    }
    // false: the caller hands the key on to its base class.
    return false;
}

void TDataControl::leaveControl(const std::function<void()>& selectAll)
{
    try {
        // A failed write selects the text and rethrows, and OnExit is then not called.
        link_.UpdateRecord();
    } catch (...) {
        selectAll();
        throw;
    }
    if (OnExit) dispatch(OnExit);
}

// ---- data edit ---------------------------------------------------------------

TPDJDataEdit::TPDJDataEdit(QWidget* parent, int left, int top, int width, int height) : QLineEdit(parent)
{
    place(this, left, top, width, height);
    link_.OnDataChange = [this] { load(); };
    link_.OnUpdateData = [this] {
        if (db::TField* f = link_.Field()) f->SetText(text());
    };
    connect(this, &QLineEdit::textChanged, this, [this] {
        // Text changes made by load() don't count as user edits.
        if (loading_) return;
        link_.Modified = true;
        if (OnChange) OnChange();
    });
}

void TPDJDataEdit::load()
{
    loading_ = true;
    db::TField* f = link_.Field();
    // The active control of its window shows the editing text, also while a
    // box or another window has the focus.
    const auto* form = qobject_cast<const TForm*>(window());
    // Outside a TForm, keyboard focus decides instead.
    const bool active = form ? form->ActiveControl() == this : hasFocus();
    const bool editing = active && link_.CanModify();
    // Editing shows the field's Text and browsing its DisplayText; with no field the text is
    // empty.
    const QString t = f ? (editing ? f->Text() : f->DisplayText()) : QString();
    if (t != text()) setText(t);  // the same text keeps cursor and selection
    loading_ = false;
    link_.Modified = false;
}

void TPDJDataEdit::SetText(const QString& t)
{
    // An equal text is left alone, so the link is not marked changed.
    if (t == text()) return;
    setText(t);  // marks the link changed
}

void TPDJDataEdit::keyPressEvent(QKeyEvent* e)
{
    // Typing replaces the selection, so the room is the limit minus the text outside it: limit 5,
    // text "abcde" with "cd" selected gives 5 - 3 = 2. Without a limit the room is 1 << 30.
    const int room = maxLength_ > 0 ? maxLength_ - int(text().size() - selectedText().size()) : 1 << 30;
    if (isTypedCharacter(e) && room < int(e->text().size())) {
        QApplication::beep();
        return;
    }
    // The length check comes first, so a refused character does not start editing.
    if (filterKey(e, readOnly_, false, [this] { selectAll(); })) return;
    if (e->matches(QKeySequence::Paste) && maxLength_ > 0) {
        // Pasted text is cut to the room left, never to fewer than 0 characters.
        insert(db::leftCharacters(QApplication::clipboard()->text(), std::max(room, 0)));
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TPDJDataEdit::DoEnter()
{
    // The editing text while the control is active.
    if (link_.CanModify() && !link_.Modified) load();
    if (OnEnter) dispatch(OnEnter);
}

void TPDJDataEdit::mouseReleaseEvent(QMouseEvent* e)
{
    QLineEdit::mouseReleaseEvent(e);
    // Runs after the base handler, so OnClick sees the cursor already moved.
    if (OnClick) dispatch(OnClick);
}

// ---- data memo -------------------------------------------------------------

TPDJDataMemo::TPDJDataMemo(QWidget* parent, int left, int top, int width, int height) : QPlainTextEdit(parent)
{
    place(this, left, top, width, height);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);  // Tab moves on; Enter is the line break
    document()->setDocumentMargin(1);
    link_.OnDataChange = [this] { load(); };
    link_.OnUpdateData = [this] {
        if (db::TField* f = link_.Field()) f->SetText(toPlainText());
    };
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (loading_) return;
        link_.Modified = true;
        if (OnChange) OnChange();
    });
}

void TPDJDataMemo::SetAlignment(Qt::Alignment a)
{
    alignment_ = a;
    QTextOption o = document()->defaultTextOption();
    o.setAlignment(a);
    document()->setDefaultTextOption(o);
}

void TPDJDataMemo::load()
{
    loading_ = true;
    db::TField* f = link_.Field();
    // The memo always shows the field's Text, also when it is not active, unlike the edit with its
    // DisplayText.
    const QString t = f ? f->Text() : QString();
    if (t != toPlainText()) setPlainText(t);
    loading_ = false;
    link_.Modified = false;
}

void TPDJDataMemo::SetText(const QString& t)
{
    if (t == toPlainText()) return;
    setPlainText(t);
}

void TPDJDataMemo::keyPressEvent(QKeyEvent* e)
{
    if (filterKey(e, isReadOnly(), true, [this] { selectAll(); })) return;
    // After filterKey has started editing, Enter inserts the line break here. When read-only or
    // without a data source, the base class handles it.
    if (!isReadOnly() && link_.DataSource() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void TPDJDataMemo::insertFromMimeData(const QMimeData* source)
{
    // Without a data source the memo is plain and pastes freely; with one, pasting or dropping
    // first needs a started edit.
    bool editing = !link_.DataSource();
    if (!editing && !dispatch([&] { editing = link_.Edit(); })) return;
    if (editing) QPlainTextEdit::insertFromMimeData(source);
}

void TPDJDataMemo::DoEnter()
{
    if (OnEnter) dispatch(OnEnter);
}

// ---- date edit ---------------------------------------------------------------

TPDJDataEditDate::TPDJDataEditDate(QWidget* parent, int left, int top, int width, int height,
                                   const QString& todayCaption)
    : QWidget(parent), todayCaption_(todayCaption)
{
    place(this, left, top, width, height);
    // The edit fills the width minus a square button of the control's height: width 100, height 21
    // gives a 79-wide edit and the button at x 79.
    edit_ = new TPDJDataEdit(this, 0, 0, width - height, height);
    button_ = new QPushButton(QStringLiteral("▾"), this);
    button_->setGeometry(width - height, 0, height, height);
    button_->setFocusPolicy(Qt::NoFocus);
    connect(button_, &QPushButton::clicked, this, [this] { dispatch([this] { openCalendar(); }); });
    // Focus given to the control goes on to its edit.
    setFocusProxy(edit_);
}

void TPDJDataEditDate::PickDate(const QDate& date)
{
    if (!date.isValid()) return;
    // Needs the data set in edit mode; a changed text then marks the link changed through
    // textChanged.
    if (!edit_->DataLink().Edit()) return;
    edit_->SetText(DateToStr(date));
}

void TPDJDataEditDate::openCalendar()
{
    QDialog popup(this, Qt::Popup);
    auto* layout = new QVBoxLayout(&popup);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* calendar = new QCalendarWidget(&popup);
    // The calendar opens on the edit's date when its text reads as one.
    if (const auto d = TryStrToDate(edit_->text())) calendar->setSelectedDate(*d);
    auto* today = new QPushButton(todayCaption_, &popup);
    layout->addWidget(calendar);
    layout->addWidget(today);
    QDate picked;
    connect(calendar, &QCalendarWidget::clicked, &popup, [&](const QDate& d) {
        picked = d;
        popup.accept();
    });
    connect(today, &QPushButton::clicked, &popup, [&] {
        picked = QDate::currentDate();
        popup.accept();
    });
    // The popup opens just below the control.
    popup.move(mapToGlobal(QPoint(0, height())));
    // Closing the popup any other way picks nothing.
    if (popup.exec() == QDialog::Accepted) PickDate(picked);
}

// ---- plain edit ----------------------------------------------------------------

TPDJEdit::TPDJEdit(QWidget* parent, int left, int top, int width, int height) : QLineEdit(parent)
{
    place(this, left, top, width, height);
    connect(this, &QLineEdit::textChanged, this, [this] {
        // Fires for every change, also for text set by code.
        if (OnChange) dispatch(OnChange);
    });
}

// ---- data actions ----------------------------------------------------------------

void runDataAction(db::TDataSource* source, TDataButtonType action, bool confirmDelete, const QString& deleteQuestion)
{
    db::TDataSet* ds = source ? source->DataSet() : nullptr;
    // No data source, no data set or an inactive one: nothing happens.
    if (!ds || !ds->Active()) return;
    switch (action) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbEdit: ds->Edit(); break;
    case nbPost: ds->Post(); break;
    case nbCancel: ds->Cancel(); break;
    case nbRefresh: ds->Refresh(); break;
    case nbDelete:
        // Only a Cancel answer keeps the record; without confirmDelete it is deleted at once.
        if (confirmDelete && MessageDlg(deleteQuestion, MsgDlgType::Confirmation, mbOK | mbCancel) == mrCancel) return;
        ds->Delete();
        break;
    }
}

}  // namespace platform
