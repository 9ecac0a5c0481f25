#pragma once
// The filter dialog: a modal form with one input per offered field whose
// values become the record filter of a data set.
#include "platform/db/dataset.h"
#include "platform/ui/form.h"

#include <QFont>
#include <QStringList>
#include <cstdint>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace platform {

class TDBFilterDialog;

// The filter form: "Filter", one labelled input per field, "Alles löschen",
// "OK", "Abbruch", "Hilfe" and the check box "Filtern".
class TDBFilterForm : public TForm {
public:
    explicit TDBFilterForm(TDBFilterDialog& dialog);
    QLineEdit* Input(const QString& field) const;
    QCheckBox* FilterCheck() const { return filterCheck_; }
    QPushButton* ClearButton() const { return clear_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* HelpButton() const { return help_; }
    QStringList Values() const;

protected:
    // Esc is "Abbruch".
    void keyPressEvent(QKeyEvent* event) override;

private:
    void accept();
    TDBFilterDialog& dialog_;
    std::vector<QLineEdit*> inputs_;
    QCheckBox* filterCheck_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* help_ = nullptr;
};

class TDBFilterDialog {
public:
    struct Options {
        bool Clear = true;
        bool Help = true;
        bool Next = true;          // shows nothing in the form
        bool FilterSwitch = true;  // the check box "Filtern"
        bool Setup = false;
    };

    // owner: the form that holds the component; the filter form opens over it.
    explicit TDBFilterDialog(QWidget* owner = nullptr) : owner_(owner) {}
    QWidget* Owner() const { return owner_; }
    void SetDataSource(db::TDataSource* source) { source_ = source; }
    db::TDataSource* DataSource() const { return source_; }

    QStringList Fields;  // offered, in this order
    Options DialogOptions;
    std::uint32_t Color = 0x8000000F;
    QFont CaptionFont;
    QFont InputFont;
    QFont FormFont;
    int HelpContext = 0;

    // Runs the filter form modally. With "OK" the entered values become the
    // data set's record filter, filtering follows the check box and the data
    // set moves to its first passing record; returns true then.
    bool Execute();

    // The values of the last "OK", by field; the next run shows them again.
    const QStringList& Values() const { return values_; }

    // The record filter for values by field, as an SQL condition with bound
    // parameters; EConvertError when a value does not fit its field.
    // Alpha fields match a case-insensitive prefix (SQLite's ASCII case rule,
    // the one the table's text indexes use), numbers and dates the equal value;
    // empty inputs take no part.
    static QString Condition(const db::TDataSet& dataSet, const QStringList& fields, const QStringList& values,
                             QVariantList& params);

private:
    friend class TDBFilterForm;
    QWidget* owner_;
    db::TDataSource* source_ = nullptr;
    QStringList values_;
};

}  // namespace platform
