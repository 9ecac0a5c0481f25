#include "tests/support/program_runs.h"

#include "platform/instance/oneinstance.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace testing_support {

void expectRestartAfterCrashRuns(const QString& program, const QString& title)
{
    QProcess first;
    first.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    QElapsedTimer t;
    t.start();
    while (!platform::TabfOneInstance::heldElsewhere(title) && t.elapsed() < 10000) QThread::msleep(50);
    ASSERT_TRUE(platform::TabfOneInstance::heldElsewhere(title));
    first.kill();
    first.waitForFinished(5000);
    QProcess next;
    next.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    next.start(program, {});
    ASSERT_TRUE(next.waitForStarted(5000));
    EXPECT_FALSE(next.waitForFinished(2000));  // it runs: no copy holds the title any more
    next.kill();
    next.waitForFinished(5000);
}

}  // namespace testing_support
