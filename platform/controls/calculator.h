#pragma once
// The calculator dialog: a modal window with a display, the digits, the four
// operations, "=", "C" and the decimal separator of the format settings.
#include "platform/ui/form.h"

#include <QString>
#include <map>

class QLineEdit;
class QPushButton;

namespace platform {

// The arithmetic of the calculator, apart from its window: entries replace
// the display, an operation applies the pending one (left to right).
class CalculatorEngine {
public:
    // One key: a digit, the decimal separator, + - * /, '=', 'C' or
    // Backspace ('\b').
    void Press(QChar key);
    QString Display() const;
    // The shown value; 0 after an error.
    double Value() const;
    bool Error() const { return error_; }

private:
    void press(QChar key);
    void apply();
    QString entry_ = QStringLiteral("0");
    bool typing_ = false;
    long double accumulator_ = 0;
    QChar pending_;
    bool error_ = false;
};

class TCalculatorForm : public TForm {
public:
    explicit TCalculatorForm(const QString& title, QWidget* owner = nullptr);
    CalculatorEngine& Engine() { return engine_; }
    QLineEdit* DisplayEdit() const { return display_; }
    // The button of a key ('0'..'9', the separator, + - * / = C), or null.
    QPushButton* Button(QChar key) const;
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    // A key pressed on a button or the keyboard.
    void Press(QChar key);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CalculatorEngine engine_;
    QLineEdit* display_;
    std::map<QChar, QPushButton*> buttons_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

class TRxCalculator {
public:
    // owner: the form that holds the component; its window opens over it.
    explicit TRxCalculator(QWidget* owner = nullptr) : owner_(owner) {}
    QString Title = QStringLiteral("Taschenrechner");
    // The value of the last run closed with "OK".
    double Value = 0;
    // Runs the calculator window modally; true when it closed with "OK".
    bool Execute();

private:
    QWidget* owner_;
};

}  // namespace platform
