// The reference of the start-up benchmark: a bare Qt window with a menu bar,
// built like the programs.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.menuBar()->addMenu(QStringLiteral("Datei"))->addAction(QStringLiteral("Schließen"));
    window.show();
    return app.exec();
}
