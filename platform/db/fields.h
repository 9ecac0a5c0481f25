#pragma once
// Field components: one value of the current record, with its text
// conversions and display settings.
#include "platform/db/tablefile.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace platform::db {

class TDataSet;

class TField {
public:
    TField(TDataSet* dataSet, QString fieldName, FieldType type, int size);
    virtual ~TField() = default;
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const QString& FieldName() const { return fieldName_; }
    FieldType DataType() const { return type_; }
    int Size() const { return size_; }
    TDataSet* DataSet() const { return dataSet_; }
    int Index() const { return index_; }

    QString DisplayLabel() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const QString& label) { displayLabel_ = label; }
    int DisplayWidth() const { return displayWidth_; }
    void SetDisplayWidth(int width) { displayWidth_ = width; }
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // The value of the current record (invalid QVariant when empty).
    QVariant Value() const;
    void SetValue(const QVariant& value);
    bool IsNull() const { return Value().isNull(); }
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    void SetAsString(const QString& text) { SetText(text); }
    double AsFloat() const { return Value().toDouble(); }
    void SetAsFloat(double v) { SetValue(v); }
    qint64 AsInteger() const { return Value().toLongLong(); }
    QDate AsDate() const;

    // Text while editing, text for display; both empty for an empty value.
    QString Text() const { return TextOf(Value()); }
    QString DisplayText() const { return DisplayTextOf(Value()); }
    // The same texts for a value of another row (grids).
    virtual QString TextOf(const QVariant& v) const { return v.isNull() ? QString() : v.toString(); }
    virtual QString DisplayTextOf(const QVariant& v) const { return TextOf(v); }
    // Takes a text through the field's conversion; an empty text empties
    // the field. Throws EConvertError with the field's message.
    virtual void SetText(const QString& text);

protected:
    friend class TDataSet;
    TDataSet* dataSet_;
    QString fieldName_;
    FieldType type_;
    int size_;
    int index_ = -1;  // column in the record buffer
    QString displayLabel_;
    int displayWidth_;
    bool required_ = false;
    bool readOnly_ = false;
};

class TStringField : public TField {
public:
    TStringField(TDataSet* ds, const QString& name, int size) : TField(ds, name, FieldType::Alpha, size) {}
    void SetText(const QString& text) override;
};

class TMemoField : public TField {
public:
    TMemoField(TDataSet* ds, const QString& name, int size) : TField(ds, name, FieldType::Memo, size) {}
};

// Number fields: the general format, or a display format such as "0.00"
// that applies while editing too when no edit format is set.
class TFloatField : public TField {
public:
    TFloatField(TDataSet* ds, const QString& name) : TField(ds, name, FieldType::Number, 0) {}
    const QString& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& f) { displayFormat_ = f; }
    const QString& EditFormat() const { return editFormat_; }
    void SetEditFormat(const QString& f) { editFormat_ = f; }
    QString TextOf(const QVariant& v) const override;
    QString DisplayTextOf(const QVariant& v) const override;
    void SetText(const QString& text) override;

private:
    QString displayFormat_;
    QString editFormat_;
};

class TAutoIncField : public TField {
public:
    TAutoIncField(TDataSet* ds, const QString& name) : TField(ds, name, FieldType::AutoInc, 0) {}
    void SetText(const QString& text) override;
};

// Date fields show and take the short date format of the format settings.
class TDateField : public TField {
public:
    TDateField(TDataSet* ds, const QString& name) : TField(ds, name, FieldType::Date, 0) {}
    QString TextOf(const QVariant& v) const override;
    void SetText(const QString& text) override;
};

// The first `count` characters (code points) of a text; a surrogate pair is
// never split.
QString leftCharacters(const QString& text, int count);

// "'%s' ist kein gültiger Fließkommawert für Feld '%s'"
QString invalidFloatFieldMessage(const QString& text, const QString& field);

}  // namespace platform::db
