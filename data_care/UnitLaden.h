#pragma once
// The help text of the restore window; the user may edit it, and every
// opening shows the stored text again.
#include "data_care/UnitSicher.h"

namespace data_care {

class TAboutLaden : public THelpTextWindow {
public:
    explicit TAboutLaden(QWidget* owner = nullptr);
    static const QStringList& Text();
};

extern TAboutLaden* AboutLaden;

}  // namespace data_care
