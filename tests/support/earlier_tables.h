#pragma once
// Table files as an earlier version made them: text indexes folded with
// SQLite's NOCASE.
#include <QString>

namespace testing_support {

// Rebuilds every text index of the file with NOCASE; the rows stay.
void makeEarlierVersionIndexes(const QString& hostPath);

// The collation of each index key column, "index.column=COLL", in name order.
QString indexCollations(const QString& hostPath);

}  // namespace testing_support
