#pragma once
// Data-aware controls: each follows one field of its data source's current
// record and writes a changed text back into it when the record is posted
// and when the window's active control moves away from it.
#include "platform/controls/stdctrls.h"
#include "platform/db/dataset.h"
#include "platform/ui/form.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

class QKeyEvent;

namespace platform {

// The link of one control to one field.
class TFieldDataLink : public db::TDataLink {
public:
    QString FieldName;
    db::TField* Field() const;
    // The control's text differs from what was loaded from the field.
    bool Modified = false;
    bool CanModify() const;

    std::function<void()> OnDataChange;   // load the control from the field
    std::function<void()> OnUpdateData;   // write the control's text into the field
    std::function<void()> OnEditingChange;

    // Writes a changed text into the field now (leaving the control).
    void UpdateRecord();
    // Loads the control from the field again (Esc).
    void Reset();

    void ActiveChanged() override { changed(); }
    void DataSetChanged() override { changed(); }
    void RecordChanged(db::TField* field) override;
    void StateChanged() override
    {
        if (OnEditingChange) OnEditingChange();
    }
    void UpdateData() override;

private:
    void changed();
    bool updating_ = false;
};

// What the data edits have in common: binding, colours, read-only, the
// events the forms use, and the key rule of number fields.
class TDataControl : public TFocusControl {
public:
    virtual ~TDataControl() = default;
    void SetDataSource(db::TDataSource* source) { link_.SetDataSource(source); }
    void SetDataField(const QString& field)
    {
        link_.FieldName = field;
        link_.Reset();
    }
    db::TField* Field() const { return link_.Field(); }
    TFieldDataLink& DataLink() { return link_; }

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnClick;
    // The text changed by typing or by code, not by loading from the field.
    TNotifyEvent OnChange;

protected:
    // Number fields take digits, signs, exponents and the decimal separator.
    bool refusesKey(const QString& typed) const;
    // Esc, the key rule and automatic edit; true when the key is used up.
    bool filterKey(QKeyEvent* e, bool readOnly, bool multiLine, const std::function<void()>& selectAll);
    // Leaving the control: writes a changed text into the field, then
    // OnExit. A text the field does not take is selected and the error stays.
    void leaveControl(const std::function<void()>& selectAll);
    TFieldDataLink link_;
};

// A one-line data edit.
class TPDJDataEdit : public QLineEdit, public TDataControl {
public:
    TPDJDataEdit(QWidget* parent, int left, int top, int width, int height = 21);
    void SetReadOnly(bool on) { readOnly_ = on; setReadOnly(on); }
    bool ReadOnlyControl() const { return readOnly_; }
    // Limits what the user types or pastes; a text set by code or loaded
    // from the field may be longer.
    void SetMaxLength(int n) { maxLength_ = n; }
    void SetColor(std::uint32_t c) { setColor(this, c); }
    // Sets the text as code does: a different text marks the control changed.
    void SetText(const QString& text);
    QString Text() const { return text(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void DoEnter() override;
    void DoExit() override { leaveControl([this] { selectAll(); }); }

private:
    void load();
    bool loading_ = false;
    bool readOnly_ = false;
    int maxLength_ = 0;
};

// A multi-line data memo; Enter inserts a line break.
class TPDJDataMemo : public QPlainTextEdit, public TDataControl {
public:
    TPDJDataMemo(QWidget* parent, int left, int top, int width, int height);
    void SetAlignment(Qt::Alignment a);
    void SetColor(std::uint32_t c) { setColor(this, c); setColor(viewport(), c); }
    void SetText(const QString& text);
    QString Text() const { return toPlainText(); }
    void SetReadOnly(bool on) { setReadOnly(on); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void DoEnter() override;
    void DoExit() override { leaveControl([this] { selectAll(); }); }

private:
    void load();
    bool loading_ = false;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

// A rich edit bound to a field; here only a holder of text.
class TPDJDataRichEdit : public TPDJDataMemo {
public:
    using TPDJDataMemo::TPDJDataMemo;
};

// A date edit with a calendar button: the edit follows the field, the
// calendar picks a date into it.
class TPDJDataEditDate : public QWidget {
public:
    TPDJDataEditDate(QWidget* parent, int left, int top, int width, int height, const QString& todayCaption);
    TPDJDataEdit* Edit() const { return edit_; }
    void SetDataSource(db::TDataSource* source) { edit_->SetDataSource(source); }
    void SetDataField(const QString& field) { edit_->SetDataField(field); }
    QString Text() const { return edit_->text(); }
    void SetText(const QString& text) { edit_->SetText(text); }
    void SetColor(std::uint32_t c) { edit_->SetColor(c); }
    // Takes a date as if picked from the calendar.
    void PickDate(const QDate& date);

private:
    void openCalendar();
    TPDJDataEdit* edit_;
    QPushButton* button_;
    QString todayCaption_;
};

// A plain edit with a change event.
class TPDJEdit : public QLineEdit {
public:
    TPDJEdit(QWidget* parent, int left, int top, int width, int height = 21);
    TNotifyEvent OnChange;
};

// A data action carried by an invisible button.
enum TDataButtonType { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

// Runs a data action on a data source's data set: nothing when it has none
// or it is closed. Delete asks first when confirm is on (caption
// "Bestätigen", "OK" and "Abbrechen"); only "Abbrechen" keeps the record.
void runDataAction(db::TDataSource* source, TDataButtonType action, bool confirmDelete,
                   const QString& deleteQuestion = QStringLiteral("Datensatz löschen?"));

class TDBSpeedButton {
public:
    TDBSpeedButton(db::TDataSource* source, TDataButtonType type, bool confirmDelete = false)
        : DataSource(source), DataButtonType(type), ConfirmDelete(confirmDelete)
    {
    }
    void Click() const { runDataAction(DataSource, DataButtonType, ConfirmDelete); }
    db::TDataSource* DataSource;
    TDataButtonType DataButtonType;
    bool ConfirmDelete;
};

}  // namespace platform
