// Sets up the engine configuration, the directories and the empty tables, as
// the installer does; safe to run again.
#include "platform/runtime/exceptions.h"
#include "tools/setup.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        for (const QString& line : setup::run()) std::printf("%s\n", line.toLocal8Bit().constData());
    } catch (const platform::Exception& e) {
        std::fprintf(stderr, "bonzette-setup: %s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
