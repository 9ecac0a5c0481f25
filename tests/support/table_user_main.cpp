// Another program on the same data directory: a table of the alias
// Zv-Bonzette driven by one command per line on stdin, one answer per line on
// stdout ("ok", "ok <value>" or "err <message>"), so that tests meet a second
// process as users on a shared directory do.
//
//   nobody                 gives up root (tests of permissions)
//   open <file>            opens the table with every field
//   goto <rowid>           makes that record current
//   insert | edit | post | cancel | delete
//   set <field> <text>     sets a field's text
//   get <field>            the field's text
//   add <n> <name>         inserts and posts n records with that name; the numbers
//   sql <statement>        runs SQL on bonzette.db as a tool without record locks
//   exclusive | rollback   begins an exclusive write transaction on bonzette.db
//                          and keeps it until the rollback
//   mkdir <path>           makes a directory of mode 0700
//   hold <path>            creates the file and holds a lock on all of it
//   listen <path>          listens on a local socket at the path
#include "platform/db/config.h"
#include "platform/db/dataset.h"
#include "platform/runtime/exceptions.h"
#include "platform/runtime/formatsettings.h"

#include <QFile>
#include <QStringList>

#include <iostream>
#include <memory>
#include <string>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform::db;

namespace {

// A program of another user that has put its own files where a guard of
// ours might look: a held lock, a socket that takes connections. Both stay
// until the helper ends.
QString guardFile(const QString& command, const QString& arg)
{
    const QByteArray path = QFile::encodeName(arg);
    if (command == QLatin1String("mkdir")) return ::mkdir(path.constData(), 0700) == 0 ? QString() : QStringLiteral("err mkdir");
    if (command == QLatin1String("hold")) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0644);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? QString() : QStringLiteral("err hold");
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path)) return QStringLiteral("err path too long");
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
        return QStringLiteral("err listen");
    return QString();
}

QString run(std::unique_ptr<TTable>& table, const QString& line)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString arg = line.section(QLatin1Char(' '), 1);
    if (command == QLatin1String("mkdir") || command == QLatin1String("hold") || command == QLatin1String("listen"))
        return guardFile(command, arg);
    if (command == QLatin1String("nobody")) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return QStringLiteral("err setuid");
        return QString();
    }
    if (command == QLatin1String("open")) {
        table = std::make_unique<TTable>(QStringLiteral("Table1"));
        table->SetDatabaseName(QStringLiteral("Zv-Bonzette"));
        table->SetTableName(arg);
        table->Open();
        return QString();
    }
    if (command == QLatin1String("sql")) {
        Connection(aliasHostDirectory(QStringLiteral("Zv-Bonzette")) + QStringLiteral("/bonzette.db"), false).exec(arg);
        return QString();
    }
    static std::unique_ptr<Connection> writer;
    if (command == QLatin1String("exclusive")) {
        writer = std::make_unique<Connection>(aliasHostDirectory(QStringLiteral("Zv-Bonzette")) + QStringLiteral("/bonzette.db"), false);
        writer->exec(QStringLiteral("BEGIN EXCLUSIVE"));
        return QString();
    }
    if (command == QLatin1String("rollback")) {
        if (writer) writer->exec(QStringLiteral("ROLLBACK"));
        writer.reset();
        return QString();
    }
    if (!table) return QStringLiteral("err no table");
    if (command == QLatin1String("goto")) {
        if (!table->GotoBookmark(arg.toLongLong())) return QStringLiteral("err not found");
    } else if (command == QLatin1String("insert")) {
        table->Insert();
    } else if (command == QLatin1String("edit")) {
        table->Edit();
    } else if (command == QLatin1String("post")) {
        table->Post();
    } else if (command == QLatin1String("cancel")) {
        table->Cancel();
    } else if (command == QLatin1String("delete")) {
        table->Delete();
    } else if (command == QLatin1String("set")) {
        table->FieldByName(arg.section(QLatin1Char(' '), 0, 0))->SetText(arg.section(QLatin1Char(' '), 1));
    } else if (command == QLatin1String("get")) {
        return table->FieldByName(arg)->Text();
    } else if (command == QLatin1String("add")) {
        QStringList numbers;
        const int n = arg.section(QLatin1Char(' '), 0, 0).toInt();
        for (int i = 0; i < n; ++i) {
            table->Insert();
            table->FieldByName(QStringLiteral("Name"))->SetText(arg.section(QLatin1Char(' '), 1));
            table->Post();
            numbers << table->FieldByName(QStringLiteral("Nr"))->Text();
        }
        return numbers.join(QLatin1Char(','));
    } else {
        return QStringLiteral("err unknown command");
    }
    return QString();
}

}  // namespace

int main()
{
    platform::formatSettings().DecimalSeparator = QLatin1Char(',');
    std::unique_ptr<TTable> table;
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
        QString answer;
        try {
            answer = run(table, QString::fromStdString(line));
        } catch (const platform::Exception& e) {
            answer = QStringLiteral("err ") + e.Message();
        }
        if (!answer.startsWith(QLatin1String("err "))) answer = QStringLiteral("ok ") + answer;
        std::cout << answer.trimmed().toStdString() << std::endl;
    }
    return 0;
}
