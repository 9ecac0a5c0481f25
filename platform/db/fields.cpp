/*
 * Field objects read and write one column of the current record through their data set and convert
 * between values and text. Value and SetValue forward to the TDataSet, so every conversion ends in
 * its setFieldValue. Subclasses override SetText to parse or cut their input, and
 * TextOf/DisplayTextOf to format it. In every SetText variant an empty text stores an invalid
 * QVariant rather than an empty value.
 */
#include "platform/db/fields.h"

#include "platform/db/dataset.h"
#include "platform/runtime/conversions.h"
#include "platform/runtime/exceptions.h"

namespace platform::db {

QString invalidFloatFieldMessage(const QString& text, const QString& field)
{
    return QStringLiteral("'%1' ist kein gültiger Fließkommawert für Feld '%2'").arg(text, field);
}

namespace {
// Alpha fields start as wide as their size, and every other type starts at 10.
int defaultDisplayWidth(FieldType type, int size)
{
    switch (type) {
    case FieldType::Alpha: return size;
    case FieldType::Memo: return 10;
    case FieldType::Number: return 10;
    case FieldType::Date: return 10;
    case FieldType::AutoInc: return 10;
    }
    return 10;
}
}  // namespace

TField::TField(TDataSet* dataSet, QString fieldName, FieldType type, int size)
    : dataSet_(dataSet), fieldName_(std::move(fieldName)), type_(type), size_(size),
      displayWidth_(defaultDisplayWidth(type, size))
{
}

QVariant TField::Value() const { return dataSet_->fieldValue(this); }

void TField::SetValue(const QVariant& value) { dataSet_->setFieldValue(this, value); }

QString TField::AsString() const
{
    const QVariant v = Value();
    if (v.isNull()) return QString();
    return v.toString();
}

QDate TField::AsDate() const { return Value().toDate(); }

void TField::SetText(const QString& text)
{
    // The base conversion stores the text unchanged; only an empty text becomes a null value.
    SetValue(text.isEmpty() ? QVariant() : QVariant(text));
}

QString leftCharacters(const QString& text, int count)
{
    qsizetype units = 0;
    // This counts code points, not UTF-16 units: a high surrogate followed by a low one advances
    // two units, so two characters of "a😀b" keep three units. A lone surrogate counts as one.
    for (int n = 0; n < count && units < text.size(); ++n)
        units += (text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate()) ? 2 : 1;
    return text.left(units);
}

void TStringField::SetText(const QString& text)
{
    // Alpha fields keep at most their size in characters.
    const QString t = size_ > 0 ? leftCharacters(text, size_) : text;
    // A size of 0 or less keeps the text uncut; with size 3, "abcdef" stores "abc".
    SetValue(t.isEmpty() ? QVariant() : QVariant(t));
}

QString TFloatField::TextOf(const QVariant& v) const
{
    if (v.isNull()) return QString();
    // The edit text falls back to the display format when no edit format is set, so "0.00" applies
    // while editing as well. With neither format, FloatToStr gives the general format.
    const QString& fmt = editFormat_.isEmpty() ? displayFormat_ : editFormat_;
    return fmt.isEmpty() ? FloatToStr(v.toDouble()) : FormatFloat(fmt, v.toDouble());
}

QString TFloatField::DisplayTextOf(const QVariant& v) const
{
    if (v.isNull()) return QString();
    // Display text ignores the edit format entirely.
    return displayFormat_.isEmpty() ? FloatToStr(v.toDouble()) : FormatFloat(displayFormat_, v.toDouble());
}

void TFloatField::SetText(const QString& text)
{
    if (text.isEmpty()) {
        Clear();
        return;
    }
    const auto v = TryStrToFloat(text);
    // Nothing is stored when parsing fails, so the previous value stays.
    if (!v) throw EConvertError(invalidFloatFieldMessage(text, fieldName_));
    SetValue(double(*v));
}

void TAutoIncField::SetText(const QString& text)
{
    if (text.isEmpty()) {
        Clear();
        return;
    }
    const auto v = TryStrToInt(text);
    if (!v) throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert für Feld '%2'").arg(text, fieldName_));
    SetValue(qint64(*v));
}

QString TDateField::TextOf(const QVariant& v) const
{
    if (v.isNull()) return QString();
    return DateToStr(v.toDate());
}

void TDateField::SetText(const QString& text)
{
    // Whitespace-only text clears the field as well, while the other SetText variants clear only
    // on an exactly empty text.
    if (text.trimmed().isEmpty()) {
        Clear();
        return;
    }
    SetValue(StrToDate(text));
}

}  // namespace platform::db
