// The placeholder program: no title of its own, no help, no guard.
#include "demo_placeholder/Unit1.h"
#include "platform/ui/application.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::QtApplication app(argc, argv);
    platform::installGermanTranslations();
    // The class library's default title: the file name, letters after the
    // first in lower case.
    QString title = QStringLiteral("Tresoma30");
    platform::Application().SetTitle(title.left(1) + title.mid(1).toLower());
    demo_placeholder::Form1 = new demo_placeholder::TForm1;
    const int rc = platform::Application().Run();
    delete demo_placeholder::Form1;
    return rc;
}
