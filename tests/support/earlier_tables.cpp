/*
 * Rebuilds each index of a table file with NOCASE in place of the German collation, and lists each
 * index's key columns with their collations as one comparable text.
 */
#include "tests/support/earlier_tables.h"

#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"

#include <QStringList>

namespace testing_support {

using platform::db::Connection;
using platform::db::Statement;

void makeEarlierVersionIndexes(const QString& hostPath)
{
    Connection c(hostPath, false);
    QStringList names, statements;
    {
        // Indexes without SQL are skipped because they cannot be dropped; all rows are read and
        // the statement finished before any index is dropped.
        Statement s(c.handle(), QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
        while (s.step()) {
            names << s.column(0).toString();
            statements << s.column(1).toString().replace(platform::db::germanCollate(), QStringLiteral(" COLLATE NOCASE"));
        }
    }
    for (int i = 0; i < names.size(); ++i) {
        c.exec(QStringLiteral("DROP INDEX ") + platform::db::quoted(names[i]));
        c.exec(statements[i]);
    }
}

QString indexCollations(const QString& hostPath)
{
    Connection c(hostPath, true);
    // x.key = 1 keeps only key columns; entries read "index.column=collation", sorted by index
    // name and column position.
    Statement s(c.handle(), QStringLiteral("SELECT m.name, x.name, x.coll FROM sqlite_master AS m, pragma_index_xinfo(m.name) AS x "
                                           "WHERE m.type = 'index' AND x.key = 1 ORDER BY m.name, x.seqno"));
    QStringList out;
    while (s.step()) out << s.column(0).toString() + QLatin1Char('.') + s.column(1).toString() + QLatin1Char('=') + s.column(2).toString();
    return out.join(QLatin1Char(' '));
}

}  // namespace testing_support
