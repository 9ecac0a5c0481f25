#include "tests/support/program_runs.h"

#include "platform/instance/oneinstance.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

namespace testing_support {

namespace {

// Generous: a healthy start takes well under a second, one under sanitizers
// on a loaded machine many seconds; each wait ends at its event.
constexpr int kEventMs = 90000;

// Waits until the event has happened; false when the process ended first or
// the bound passed.
bool waitFor(QProcess& process, const std::function<bool()>& happened)
{
    const QDeadlineTimer deadline(kEventMs);
    while (!happened()) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired()) return false;
        process.waitForFinished(50);
    }
    return true;
}

void end(QProcess& process)
{
    process.kill();
    process.waitForFinished(kEventMs);
}

}  // namespace

void expectRestartAfterCrashRuns(const QString& program, const QString& title)
{
    const auto held = [&] { return platform::TabfOneInstance::heldElsewhere(title); };
    QProcess first;
    first.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(kEventMs));
    ASSERT_TRUE(waitFor(first, held)) << "the first copy never held its title";
    end(first);  // its lock is left stale, as after a crash
    QProcess next;
    next.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    next.start(program, {});
    ASSERT_TRUE(next.waitForStarted(kEventMs));
    // It runs: it takes the stale title over instead of ending as a second copy.
    EXPECT_TRUE(waitFor(next, held)) << "the next copy ended or never took the title";
    EXPECT_EQ(next.state(), QProcess::Running);
    end(next);
}

}  // namespace testing_support
