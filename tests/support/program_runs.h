#pragma once
// Starting a built program as a process of its own, for the single-instance
// tests.
#include <QString>

namespace testing_support {

// Starts the program, waits until it holds its title, kills it (its lock is
// left stale, as after a crash), starts it again and checks with gtest that
// the second copy keeps running. Both copies are ended before it returns.
void expectRestartAfterCrashRuns(const QString& program, const QString& title);

// Ten times: a copy is killed, then two copies start together; exactly one of
// them ends (with code 0) and the other keeps running its message loop.
void expectOneOfTwoStartedTogetherRuns(const QString& program, const QString& title);

// Another user (a helper run as nobody) holds locks and listens on sockets
// under the guard's names in every shared place the guard could once fall back
// to (the temporary directory, Qt's runtime fallback in it, a runtime
// directory open to all, and the program's own directory that an earlier run
// left open to all), with the runtime directory refused in each of these
// ways: the program starts all the same, keeps its files in a directory of
// its own with mode 0700, and a second copy beside it still ends. Skipped
// where the test cannot become another user.
void expectStartsBesideAnotherUsersFiles(const QString& program, const QString& title);

}  // namespace testing_support
