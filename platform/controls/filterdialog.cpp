/*
 * Builds and runs the modal filter form and turns what is typed there into a data set's record
 * filter. Execute constructs a TDBFilterForm from the dialog's public settings, shows it modally
 * and, on OK, stores the trimmed inputs in values_, builds a condition from them with Condition
 * and hands it to the data source's data set. The form makes one line edit per entry of Fields,
 * named after the field and prefilled from values_, so the next run shows the last accepted
 * entries. Before OK closes the form, accept() runs Condition as a trial inside dispatch, and sets
 * mrOk only when that succeeds.
 */
#include "platform/controls/filterdialog.h"

#include "platform/controls/stdctrls.h"
#include "platform/db/tablefile.h"
#include "platform/runtime/conversions.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace platform {

namespace {
// Layout in pixels: each field row is kRow high, labels sit in a left column, inputs in a middle
// column, and buttons in a right column starting at kButtonLeft.
constexpr int kRow = 24;
constexpr int kLabelLeft = 8;
constexpr int kInputLeft = 104;
constexpr int kInputWidth = 209;
constexpr int kButtonLeft = 328;
constexpr int kButtonWidth = 97;
}  // namespace

TDBFilterForm::TDBFilterForm(TDBFilterDialog& dialog) : TForm(dialog.Owner()), dialog_(dialog)
{
    SetCaption(QStringLiteral("Filter"));
    setFont(dialog.FormFont);
    SetColor(dialog.Color);
    SetHelpContext(dialog.HelpContext);
    QWidget* c = Client();
    int top = 12;
    // Each field moves top down by one row; with three fields the rows start at 12, 36 and 60, and
    // top ends at 84.
    for (int i = 0; i < dialog.Fields.size(); ++i, top += kRow) {
        auto* label = new QLabel(dialog.Fields[i], c);
        label->setFont(dialog.CaptionFont);
        // The label width is 104 - 8 - 4 = 92, leaving a 4-pixel gap before the input; top + 2
        // centres the 17-high label against the 21-high input.
        place(label, kLabelLeft, top + 2, kInputLeft - kLabelLeft - 4, 17);
        auto* input = new QLineEdit(c);
        input->setFont(dialog.InputFont);
        // Input() finds the edit by this name, case-insensitively.
        input->setObjectName(dialog.Fields[i]);
        place(input, kInputLeft, top, kInputWidth, 21);
        // value(i) yields an empty string when values_ is shorter than Fields, as on the first
        // run.
        input->setText(dialog.values_.value(i));
        label->setBuddy(input);
        inputs_.push_back(input);
    }
    // Every button goes into the right-hand column at the given top.
    auto button = [&](const QString& text, int t) {
        auto* b = new QPushButton(text, c);
        b->setFont(dialog.CaptionFont);
        place(b, kButtonLeft, t, kButtonWidth, 25);
        return b;
    };
    ok_ = button(QStringLiteral("OK"), 12);
    ok_->setDefault(true);
    cancel_ = button(QStringLiteral("Abbruch"), 44);
    // t is the next free slot in the button column; each optional control shown moves it down by
    // 32.
    int t = 76;
    if (dialog.DialogOptions.Clear) {
        clear_ = button(QStringLiteral("Alles löschen"), t);
        t += 32;
    }
    if (dialog.DialogOptions.Help) {
        help_ = button(QStringLiteral("Hilfe"), t);
        t += 32;
    }
    if (dialog.DialogOptions.FilterSwitch) {
        filterCheck_ = new QCheckBox(QStringLiteral("Filtern"), c);
        filterCheck_->setFont(dialog.CaptionFont);
        place(filterCheck_, kButtonLeft, t + 4, kButtonWidth, 19);
        filterCheck_->setChecked(true);
        t += 32;
    }
    // The height covers the taller of the two columns: with one field and every option shown, t
    // ends at 172, giving max(36 + 8, 172 + 8) = 180; the width is 328 + 97 + 12 = 437.
    SetClientSize(kButtonLeft + kButtonWidth + 12, std::max(top + 8, t + 8));

    // OK goes through accept(), which first checks every value, instead of setting the modal
    // result directly.
    connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    if (clear_)
        connect(clear_, &QPushButton::clicked, this, [this] {
            for (QLineEdit* e : inputs_) e->clear();
        });
    if (help_)
        connect(help_, &QPushButton::clicked, this, [this] {
            dispatch([this] { Application().HelpContext(dialog_.HelpContext); });
        });
}

void TDBFilterForm::keyPressEvent(QKeyEvent* event)
{
    // Only Esc without modifiers counts; clicking the cancel button runs the same handler as a
    // mouse click would.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancel_->click();
        return;
    }
    TForm::keyPressEvent(event);
}

QLineEdit* TDBFilterForm::Input(const QString& field) const
{
    for (QLineEdit* e : inputs_)
        if (e->objectName().compare(field, Qt::CaseInsensitive) == 0) return e;
    return nullptr;
}

QStringList TDBFilterForm::Values() const
{
    QStringList out;
    // Values are trimmed here, so values_ and the condition never carry surrounding blanks.
    for (QLineEdit* e : inputs_) out << e->text().trimmed();
    return out;
}

void TDBFilterForm::accept()
{
    // A value that does not fit its field is reported and the form stays
    // open with everything typed.
    db::TDataSet* ds = dialog_.source_ ? dialog_.source_->DataSet() : nullptr;
    // The condition and its parameters are thrown away: this call only checks that every value
    // converts. Without a data source nothing is checked and OK always closes.
    const bool ok = dispatch([&] {
        QVariantList params;
        if (ds) TDBFilterDialog::Condition(*ds, dialog_.Fields, Values(), params);
    });
    if (ok) SetModalResult(mrOk);
}

QString TDBFilterDialog::Condition(const db::TDataSet& dataSet, const QStringList& fields, const QStringList& values,
                                   QVariantList& params)
{
    QStringList terms;
    for (int i = 0; i < fields.size(); ++i) {
        // value(i) gives an empty string when there are fewer values than fields, so such a field
        // is skipped.
        const QString value = values.value(i).trimmed();
        const db::TField* f = dataSet.FindField(fields[i]);
        // A skipped field adds neither a term nor a parameter, which keeps params in the same
        // order as the "?" marks in the terms.
        if (value.isEmpty() || !f) continue;
        const QString column = db::quoted(f->FieldName());
        switch (f->DataType()) {
        case db::FieldType::Number:
        case db::FieldType::AutoInc:
            terms << column + QStringLiteral(" = ?");
            // StrToFloat throws EConvertError for text that is no number, which aborts the whole
            // condition.
            params << double(StrToFloat(value));
            break;
        case db::FieldType::Date:
            terms << column + QStringLiteral(" = ?");
            // Dates are bound as ISO text, the form in which toSql stores them.
            params << StrToDate(value).toString(Qt::ISODate);
            break;
        default:
            // A case-free prefix in the German folding of the text keys;
            // a typed % or _ stands for itself.
            terms << db::germanPrefixMatch(column);
            params << value;
            break;
        }
    }
    // With no non-empty value the result is an empty string, which the data set treats as no
    // filter at all.
    return terms.join(QStringLiteral(" AND "));
}

bool TDBFilterDialog::Execute()
{
    TDBFilterForm form(*this);
    form.PlaceOverOwner();
    // Any result other than OK leaves values_ and the data set's filter untouched.
    if (form.ShowModal() != mrOk) return false;
    values_ = form.Values();
    db::TDataSet* ds = source_ ? source_->DataSet() : nullptr;
    // Without an active data set the values are still kept for the next run, and Execute still
    // returns true.
    if (!ds || !ds->Active()) return true;
    // A pending edit or insert is posted or cancelled before the filter changes and the data set
    // moves.
    ds->CheckBrowseMode();
    QVariantList params;
    const QString condition = Condition(*ds, Fields, values_, params);
    ds->SetFilterCondition(condition, params);
    // Without the check box the data set keeps its current filtered switch.
    if (form.FilterCheck()) ds->SetFiltered(form.FilterCheck()->isChecked());
    // Moves to the first passing record even when neither call above moved the data set, for
    // example with filtering switched off.
    ds->First();
    return true;
}

}  // namespace platform
