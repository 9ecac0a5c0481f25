/*
 * Points the engine configuration at a fresh temporary directory for the life of one object. It
 * can run the installer's setup there, and it reloads the drive map after each switch so that
 * drive letters follow the configuration then in force.
 */
#include "tests/support/test_env.h"

#include "platform/fs/drives.h"
#include "tools/setup.h"

#include <QDir>

namespace testing_support {

TestEnvironment::TestEnvironment(bool withSetup)
    : oldConfig_(qgetenv("BONZETTE_CONFIG_DIR")), hadConfig_(qEnvironmentVariableIsSet("BONZETTE_CONFIG_DIR"))
{
    QDir().mkpath(configDir());
    qputenv("BONZETTE_CONFIG_DIR", configDir().toLocal8Bit());
    // The single-instance guard keys live here, so parallel tests do not meet.
    qputenv("XDG_RUNTIME_DIR", root().toLocal8Bit());
    if (withSetup) {
        setup::Options o;
        o.driveC = driveC();
        setup::run(o);
    }
    // Reloaded after the variable is set, so the drive map reads this configuration rather than an
    // earlier one.
    platform::fs::DriveMap::instance().reload();
}

TestEnvironment::~TestEnvironment()
{
    if (hadConfig_) qputenv("BONZETTE_CONFIG_DIR", oldConfig_);
    else qunsetenv("BONZETTE_CONFIG_DIR");
    platform::fs::DriveMap::instance().reload();
}

QString TestEnvironment::dataDir() const
{
    return driveC() + QStringLiteral("/Programme/Morwenkel Vantorik/Bonzette/Daten");
}

void TestEnvironment::reload() { platform::fs::DriveMap::instance().reload(); }

}  // namespace testing_support
