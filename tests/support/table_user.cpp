/*
 * Drives the table_user helper beside the test executable over its stdin and stdout, one line per
 * command and one per answer. The helper's stderr is forwarded to the test's, so its messages show
 * in the test output. run pairs send with answer; calling send alone lets a test issue a command
 * that blocks and collect the answer later.
 */
#include "tests/support/table_user.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace testing_support {

namespace {
// Generous: a loaded machine under sanitizers is slow, a healthy answer quick.
constexpr int kAnswerMs = 60000;
}  // namespace

TableUser::TableUser(const QString& file)
{
    process_.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/table_user"), {});
    process_.waitForStarted(kAnswerMs);
    if (!file.isEmpty()) run(QStringLiteral("open ") + file);
}

TableUser::~TableUser()
{
    if (process_.state() == QProcess::NotRunning) return;
    process_.write("quit\n");
    process_.closeWriteChannel();
    // Asking the helper to quit lets it end its tables itself; a helper that does not end in time
    // is killed.
    if (!process_.waitForFinished(kAnswerMs)) kill();
}

void TableUser::send(const QString& command) { process_.write((command + QLatin1Char('\n')).toUtf8()); }

QString TableUser::answer()
{
    QDeadlineTimer deadline(kAnswerMs);
    while (!process_.canReadLine()) {
        // A helper that has died also yields "timeout", since no more lines can come.
        if (process_.state() == QProcess::NotRunning || deadline.hasExpired()) return QStringLiteral("timeout");
        process_.waitForReadyRead(int(deadline.remainingTime()));
    }
    return QString::fromUtf8(process_.readLine()).trimmed();
}

QString TableUser::run(const QString& command)
{
    send(command);
    return answer();
}

void TableUser::kill()
{
    process_.kill();
    process_.waitForFinished(kAnswerMs);
}

}  // namespace testing_support
