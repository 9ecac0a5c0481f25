/*
 * Runs a simple calculator. CalculatorEngine holds the typed entry, an accumulator, the pending
 * operation and an error flag, and turns each key into a new state. TCalculatorForm shows the
 * engine's display and feeds it keys from its buttons and the keyboard. TRxCalculator opens that
 * form modally and keeps the value when it closes with OK. Operations apply left to right without
 * precedence, and an error holds until 'C'.
 */
#include "platform/controls/calculator.h"

#include "platform/controls/stdctrls.h"
#include "platform/runtime/conversions.h"
#include "platform/runtime/formatsettings.h"
#include "platform/ui/dialogs.h"

#include "platform/runtime/exceptions.h"
#include "platform/ui/application.h"

#include <QKeyEvent>
#include <cfloat>
#include <cmath>
#include <QLineEdit>
#include <QPushButton>

namespace platform {

// ---- arithmetic --------------------------------------------------------------

namespace {
// "12," while typing is twelve.
long double valueOf(QString entry)
{
    // Dropping the trailing separator keeps StrToFloat from failing on a number still being typed.
    if (entry.endsWith(formatSettings().DecimalSeparator)) entry.chop(1);
    return StrToFloat(entry);
}
}  // namespace

void CalculatorEngine::Press(QChar key)
{
    // 'C' resets every field, the error included, by assigning a fresh engine.
    if (key == QLatin1Char('C')) {
        *this = CalculatorEngine();
        return;
    }
    if (error_) return;  // only "C" leaves an error
    try {
        press(key);
    } catch (const EConvertError&) {
        // A text the display cannot hold as a number is the calculator's own error.
        error_ = true;
    }
}

void CalculatorEngine::press(QChar key)
{
    const QChar sep = formatSettings().DecimalSeparator;
    if (key.isDigit()) {
        // A new number replaces the shown result, and a lone "0" is replaced rather than extended,
        // so 0 then 7 gives "7", not "07".
        if (!typing_ || entry_ == QLatin1String("0")) entry_.clear();
        // At most 15 characters, and the separator counts: "1234567,1234567" is full.
        if (entry_.size() < 15) entry_ += key;
        typing_ = true;
    } else if (key == sep || key == QLatin1Char('.') || key == QLatin1Char(',')) {
        // '.' and ',' both stand for the format's separator. Starting a new number with it gives
        // "0" plus the separator, and a second separator is ignored.
        if (!typing_) entry_ = QStringLiteral("0");
        if (!entry_.contains(sep)) entry_ += sep;
        typing_ = true;
    } else if (key == QLatin1Char('\b')) {
        // Backspace only edits a number being typed; deleting the last digit leaves "0".
        if (typing_) {
            entry_.chop(1);
            if (entry_.isEmpty()) entry_ = QStringLiteral("0");
        }
    } else if (QStringLiteral("+-*/=").contains(key)) {
        // The pending operation runs first; '=' then leaves none pending, so the next operation
        // starts from the result.
        apply();
        pending_ = key == QLatin1Char('=') ? QChar() : key;
    }
}

void CalculatorEngine::apply()
{
    const long double shown = valueOf(entry_);
    // With no new typing the entry still shows the last result, so nothing is computed and press()
    // only swaps the pending operation: 5 + * 2 = gives 10.
    if (!typing_ && !pending_.isNull()) {
        // Two operations in a row: the second replaces the first.
        return;
    }
    long double result = shown;
    // Example 2 + 3 * 4 =: '+' stores 2, '*' gives 2+3=5, '=' gives 5*4=20.
    switch (pending_.unicode()) {
    case '+': result = accumulator_ + shown; break;
    case '-': result = accumulator_ - shown; break;
    case '*': result = accumulator_ * shown; break;
    case '/':
        // Division by zero sets the error instead of producing an infinite result.
        if (shown == 0) {
            error_ = true;
            return;
        }
        result = accumulator_ / shown;
        break;
    default: break;
    }
    // Beyond the number range is an error; too small to show is 0.
    if (!std::isfinite(result) || std::fabs(result) > DBL_MAX) {
        error_ = true;
        return;
    }
    if (std::fabs(result) < DBL_MIN) result = 0;
    accumulator_ = result;
    // The result becomes the display, and with typing_ false the next digit replaces it.
    entry_ = FloatToStr(result);
    typing_ = false;
}

QString CalculatorEngine::Display() const { return error_ ? QStringLiteral("Fehler") : entry_; }

// Converted to double only here; apply() has already rejected results beyond the double range.
double CalculatorEngine::Value() const { return error_ ? 0.0 : double(valueOf(entry_)); }

// ---- window --------------------------------------------------------------

TCalculatorForm::TCalculatorForm(const QString& title, QWidget* owner) : TForm(owner)
{
    SetCaption(title);
    QWidget* c = Client();
    display_ = new QLineEdit(c);
    display_->setReadOnly(true);
    display_->setAlignment(Qt::AlignRight);
    display_->setFocusPolicy(Qt::NoFocus);
    place(display_, 8, 8, 184, 24);
    const QChar sep = formatSettings().DecimalSeparator;
    // The fourth row holds the format's separator, so that button's label and its buttons_ key
    // follow the format settings.
    const QString rows[] = {QStringLiteral("789/"), QStringLiteral("456*"), QStringLiteral("123-"),
                            QStringLiteral("0") + sep + QStringLiteral("=+")};
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) {
            const QChar key = rows[r][col];
            auto* b = new QPushButton(QString(key), c);
            // Buttons take no focus, so keyboard keys keep reaching this form's keyPressEvent.
            b->setFocusPolicy(Qt::NoFocus);
            // Grid of 47 by 30 pixel steps: '6' (row 1, column 2) lands at 102, 70.
            place(b, 8 + col * 47, 40 + r * 30, 43, 26);
            connect(b, &QPushButton::clicked, this, [this, key] { Press(key); });
            buttons_[key] = b;
        }
    auto* clear = new QPushButton(QStringLiteral("C"), c);
    clear->setFocusPolicy(Qt::NoFocus);
    place(clear, 8, 160, 43, 26);
    connect(clear, &QPushButton::clicked, this, [this] { Press(QLatin1Char('C')); });
    buttons_[QLatin1Char('C')] = clear;
    ok_ = new QPushButton(QStringLiteral("OK"), c);
    place(ok_, 55, 160, 66, 26);
    cancel_ = new QPushButton(QStringLiteral("Abbrechen"), c);
    place(cancel_, 126, 160, 66, 26);
    connect(ok_, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(cancel_, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    SetClientSize(200, 194);
    display_->setText(engine_.Display());
}

QPushButton* TCalculatorForm::Button(QChar key) const
{
    const auto it = buttons_.find(key);
    return it == buttons_.end() ? nullptr : it->second;
}

void TCalculatorForm::Press(QChar key)
{
    // The display is read back after every key, also after an error, when it shows "Fehler".
    dispatch([&] { engine_.Press(key); });
    display_->setText(engine_.Display());
}

void TCalculatorForm::keyPressEvent(QKeyEvent* e)
{
    const QString t = e->text();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return Press(QLatin1Char('='));
    if (e->key() == Qt::Key_Backspace) return Press(QLatin1Char('\b'));
    // Escape closes the window as Cancel.
    if (e->key() == Qt::Key_Escape) return SetModalResult(mrCancel);
    if (e->key() == Qt::Key_Delete) return Press(QLatin1Char('C'));
    if (t.size() == 1) {
        // Upper-cased so 'c' clears like 'C'.
        const QChar k = t[0].toUpper();
        if (k.isDigit() || QStringLiteral("+-*/=C.,").contains(k) || k == formatSettings().DecimalSeparator)
            return Press(k);
    }
    TForm::keyPressEvent(e);
}

bool TRxCalculator::Execute()
{
    // A fresh form each run, so every run starts at 0 with no error.
    TCalculatorForm form(Title, owner_);
    form.PlaceOverOwner();
    // Value only changes on OK; a cancelled run keeps the last value.
    if (form.ShowModal() != mrOk) return false;
    Value = form.Engine().Value();
    return true;
}

}  // namespace platform
