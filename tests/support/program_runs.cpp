/*
 * Runs a built program as separate processes to check its single-instance guard in three
 * situations: a killed holder's stale lock is taken over, two copies started together leave
 * exactly one running, and files another user left under the guard's names do not stop it. Every
 * check starts copies with the test's own environment and polls through waitFor until
 * platform::TabfOneInstance::heldElsewhere reports the title held. Copies are ended with end,
 * which kills them outright. Environment keeps the first value of each variable it changes and
 * puts it back when it goes, so the third check's changes to TMPDIR, XDG_DATA_HOME and
 * XDG_RUNTIME_DIR last only for that call.
 */
#include "tests/support/program_runs.h"

#include "platform/instance/oneinstance.h"
#include "tests/support/table_user.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <pwd.h>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Generous: a healthy start takes well under a second, one under sanitizers
// on a loaded machine many seconds; each wait ends at its event.
constexpr int kEventMs = 90000;

// Waits until the event has happened; false when the process ended first or
// the bound passed.
bool waitFor(QProcess& process, const std::function<bool()>& happened)
{
    // One deadline covers the whole wait. The event is checked before the process state, so an
    // event seen in the same poll as the exit still counts as happened.
    const QDeadlineTimer deadline(kEventMs);
    while (!happened()) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired()) return false;
        // Used as a short sleep that wakes early when the process exits; the next turn then sees
        // NotRunning and returns false.
        process.waitForFinished(50);
    }
    return true;
}

// On Unix, QProcess::kill sends SIGKILL, so the program runs no cleanup and its lock stays behind
// as after a crash; the wait reaps the process.
void end(QProcess& process)
{
    process.kill();
    process.waitForFinished(kEventMs);
}

// Does not wait for the launch. A process still starting is not NotRunning, so a following waitFor
// keeps polling through it.
void start(QProcess& process, const QString& program)
{
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process.start(program, {});
}

// The copy that ended by itself: false when none did within the bound.
bool waitForOneToEnd(QProcess& a, QProcess& b)
{
    // Ends as soon as either copy has ended. Only a blocks for 20 ms; b is polled with 0 just to
    // refresh its state. Both having ended also returns true.
    const QDeadlineTimer deadline(kEventMs);
    while (a.state() != QProcess::NotRunning && b.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) return false;
        a.waitForFinished(20);
        b.waitForFinished(0);
    }
    return true;
}

// A second copy is expected to give way by exiting by itself, normally and with code 0.
void expectEndedAsSecondCopy(const QProcess& copy)
{
    EXPECT_EQ(copy.state(), QProcess::NotRunning) << "the second copy did not end";
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 0);
}

class Environment {
public:
    ~Environment()
    {
        // Each name was kept only once, so the order of restoring does not matter.
        for (const auto& [name, value] : saved_)
            if (value) qputenv(name, *value);
            else qunsetenv(name);
    }
    void set(const char* name, const QString& value)
    {
        keep(name);
        qputenv(name, QFile::encodeName(value));
    }
    void unset(const char* name)
    {
        keep(name);
        qunsetenv(name);
    }

private:
    // Only the first value seen is kept. If TMPDIR is set twice, the destructor still restores the
    // value from before the first set rather than the one in between.
    void keep(const char* name)
    {
        for (const auto& entry : saved_)
            if (entry.first == name) return;
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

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

// Each pair first leaves a stale lock behind a killed copy. The two copies then race over taking
// it over, not just over a fresh title.
void expectOneOfTwoStartedTogetherRuns(const QString& program, const QString& title)
{
    const auto held = [&] { return platform::TabfOneInstance::heldElsewhere(title); };
    for (int pair = 0; pair < 10; ++pair) {
        SCOPED_TRACE(testing::Message() << "pair " << pair);
        QProcess killed;
        start(killed, program);
        ASSERT_TRUE(waitFor(killed, held)) << "the first copy never held its title";
        end(killed);
        QProcess a, b;
        start(a, program);
        start(b, program);
        ASSERT_TRUE(waitForOneToEnd(a, b)) << "neither copy ended";
        // If both copies ended, a counts as the loser and b as the winner, and the waitFor on b
        // then fails.
        QProcess& loser = a.state() == QProcess::NotRunning ? a : b;
        QProcess& winner = &loser == &a ? b : a;
        expectEndedAsSecondCopy(loser);
        EXPECT_TRUE(waitFor(winner, held)) << "the other copy ended too";
        // The winner must also answer a connection within kEventMs, not merely hold the lock.
        EXPECT_TRUE(platform::TabfOneInstance::answers(title, kEventMs)) << "the other copy runs no message loop";
        EXPECT_EQ(winner.state(), QProcess::Running);
        end(winner);
    }
}

void expectStartsBesideAnotherUsersFiles(const QString& program, const QString& title)
{
    // Becoming nobody needs setuid, which only root may call.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    ::chmod(QFile::encodeName(base.path()).constData(), 0755);
    // A shared temporary directory, as /tmp is.
    const QString shared = base.path() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkdir(shared));
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    // The helper makes this directory as nobody, so it has this user's name but belongs to another
    // user.
    const QString qtFallback = shared + QStringLiteral("/runtime-") + QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
    const QString openToAll = shared + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkdir(openToAll));
    ::chmod(QFile::encodeName(openToAll).constData(), 0777);

    // The names anyone can work out: the user's number and the title's hash.
    const QString name =
        QStringLiteral("/bonzette-guard-%1-%2")
            .arg(::getuid())
            .arg(QString::fromLatin1(QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha1).toHex().left(16)));
    // The guard's own directory, left open to all by an earlier run: it is
    // tightened, and what another user put in it passed over.
    const QString ownDir = base.path() + QStringLiteral("/data/bonzette/guard");
    // ownDir lies under base/data, which the program reaches through XDG_DATA_HOME below; the
    // intermediate directories come from mkpath.
    ASSERT_TRUE(QDir().mkpath(ownDir));
    ::chmod(QFile::encodeName(base.path() + QStringLiteral("/data")).constData(), 0755);
    ::chmod(QFile::encodeName(ownDir).constData(), 0777);
    TableUser other;
    // Gives up root before anything else, so every directory, lock and socket that follows belongs
    // to nobody. The answer reads "ok" because the helper prefixes empty answers.
    ASSERT_EQ(other.run(QStringLiteral("nobody")), QStringLiteral("ok"));
    ASSERT_EQ(other.run(QStringLiteral("mkdir ") + qtFallback), QStringLiteral("ok"));
    // Four places times a lock file and a socket make eight files of the other user, all under the
    // same names.
    for (const QString& dir : {shared, qtFallback, openToAll, ownDir}) {
        ASSERT_EQ(other.run(QStringLiteral("hold ") + dir + name + QStringLiteral(".lock")), QStringLiteral("ok"));
        ASSERT_EQ(other.run(QStringLiteral("listen ") + dir + name + QStringLiteral(".sock")), QStringLiteral("ok"));
    }

    Environment env;
    // TMPDIR points at the shared directory and XDG_DATA_HOME at base/data, so the guard's own
    // directory is ownDir.
    env.set("TMPDIR", shared);
    env.set("XDG_DATA_HOME", base.path() + QStringLiteral("/data"));
    const auto held = [&] { return platform::TabfOneInstance::heldElsewhere(title); };
    const std::pair<const char*, QString> refusals[] = {
        {"unset, Qt's fallback made by another user", QString()},
        {"another user's", qtFallback},
        {"open to all", openToAll},
    };
    for (const auto& [refusal, runtimeDir] : refusals) {
        SCOPED_TRACE(refusal);
        // An empty runtimeDir stands for the case where XDG_RUNTIME_DIR is unset.
        if (runtimeDir.isEmpty()) env.unset("XDG_RUNTIME_DIR");
        else env.set("XDG_RUNTIME_DIR", runtimeDir);
        QProcess first;
        start(first, program);
        ASSERT_TRUE(waitFor(first, held)) << "the program did not start";
        EXPECT_TRUE(platform::TabfOneInstance::answers(title, kEventMs));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(ownDir).constData(), &st), 0);
        // The program must have tightened the directory the other user could write to, to 0700,
        // and it must still belong to this user.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
        const QStringList ownLocks = QDir(ownDir).entryList({QStringLiteral("*.lock")}, QDir::Files);
        // Two lock files: nobody's, which stays untouched, and one the program made itself.
        EXPECT_EQ(ownLocks.size(), 2) << "another user's and the program's own";
        QProcess second;
        start(second, program);
        // The second copy has to exit by itself, within the bound.
        EXPECT_TRUE(second.waitForFinished(kEventMs));
        expectEndedAsSecondCopy(second);
        EXPECT_EQ(first.state(), QProcess::Running);
        end(first);
    }
}

}  // namespace testing_support
