#pragma once
// The help text of the backup window. The restore window's (UnitLaden) is
// the same design with another text, so both are built from one class.
#include "platform/ui/form.h"

#include <QRect>
#include <QSize>
#include <QStringList>

class QPushButton;
class QTextEdit;

namespace data_care {

struct THelpTextDesign {
    QString name;
    QString caption;
    QSize client;
    QRect text;
    QRect closeButton;
    bool readOnly;
    QStringList lines;
};

class THelpTextWindow : public platform::TForm {
public:
    QPushButton* BitBtn1;  // "S&chließen": closes the window
    QTextEdit* RichEdit1;  // the help text; the restore window's may be edited, never stored

    // The stored text, line by line.
    static QString joined(const QStringList& lines);

protected:
    THelpTextWindow(QWidget* owner, const THelpTextDesign& design);
};

class TAboutZidavav : public THelpTextWindow {
public:
    explicit TAboutZidavav(QWidget* owner = nullptr);
    static const QStringList& Text();
};

extern TAboutZidavav* AboutZidavav;

}  // namespace data_care
