/*
 * Builds the placeholder's one window with a single large label and makes it the application's
 * main form.
 */
#include "demo_placeholder/Unit1.h"

#include "platform/ui/application.h"
#include "platform/ui/style.h"

namespace demo_placeholder {

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* owner) : TForm(owner)
{
    setObjectName(QStringLiteral("Form1"));
    SetCaption(QStringLiteral("Form1"));
    setFont(platform::tfont(QStringLiteral("MS Sans Serif"), 11));
    SetOuterBounds(200, 108, 544, 124);
    SetColor(platform::clBtnFace);
    Label1 = new platform::TLabel(Client(), QStringLiteral("Diese Datei wurde nur für die Demo benötigt."), 32, 32,
                                  platform::tfont(QStringLiteral("MS Sans Serif"), 24), platform::clWindowText);
    // Registered last, once the label exists.
    platform::Application().SetMainForm(this);
}

}  // namespace demo_placeholder
