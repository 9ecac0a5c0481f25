#pragma once
// The placeholder's one window with its one sentence.
#include "platform/controls/stdctrls.h"
#include "platform/ui/form.h"

namespace demo_placeholder {

class TForm1 : public platform::TForm {
public:
    explicit TForm1(QWidget* owner = nullptr);
    platform::TLabel* Label1;  // "Diese Datei wurde nur für die Demo benötigt."
};

extern TForm1* Form1;

}  // namespace demo_placeholder
