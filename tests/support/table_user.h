#pragma once
// A second program on the test's data directory: the table_user helper
// beside the test executable, driven one command at a time (the commands are
// listed in table_user_main.cpp). It inherits the test's configuration.
#include <QProcess>
#include <QString>

namespace testing_support {

class TableUser {
public:
    // Starts the helper; with `file` it opens that table of the alias.
    explicit TableUser(const QString& file = QString());
    ~TableUser();
    TableUser(const TableUser&) = delete;
    TableUser& operator=(const TableUser&) = delete;

    // Sends a command and waits for its answer: "ok", "ok <value>" or
    // "err <message>"; "timeout" when none came.
    QString run(const QString& command);
    // Sends a command without waiting; answer() collects what it says.
    void send(const QString& command);
    QString answer();
    // Ends the helper as a crash does: its locks go with it.
    void kill();

private:
    QProcess process_;
};

}  // namespace testing_support
