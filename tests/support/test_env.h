#pragma once
// A temporary engine configuration with drive C: in a temporary directory,
// set up as the installer does (directories and empty tables), so that no
// test touches the user's configuration.
#include "tests/support/qt_printers.h"

#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class TestEnvironment {
public:
    // withSetup: run the setup (configuration, directories, empty tables);
    // otherwise only the empty configuration directory exists.
    explicit TestEnvironment(bool withSetup = true);
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    QString root() const { return dir_.path(); }
    QString configDir() const { return dir_.path() + QStringLiteral("/config"); }
    QString driveC() const { return dir_.path() + QStringLiteral("/drive_c"); }
    // Host directory of the alias's data directory.
    QString dataDir() const;
    QString dataFile(const QString& name) const { return dataDir() + QLatin1Char('/') + name; }
    // Re-reads the configuration after a test changed engine.ini.
    void reload();

private:
    QTemporaryDir dir_;
    QByteArray oldConfig_;
    bool hadConfig_;
};

}  // namespace testing_support
