#pragma once
// Starting a built program as a process of its own, for the single-instance
// tests.
#include <QString>

namespace testing_support {

// Starts the program, waits until it holds its title, kills it (its lock is
// left stale, as after a crash), starts it again and checks with gtest that
// the second copy keeps running. Both copies are ended before it returns.
void expectRestartAfterCrashRuns(const QString& program, const QString& title);

}  // namespace testing_support
