#pragma once
// What the two halves of the file-system layer share and nobody else uses.
#include <QByteArray>
#include <QString>

namespace platform::fs::internal {

// The kept directories of the run in progress learn of the names that this
// layer creates and deletes.
void noteCreated(const QString& hostFile);
void noteRemoved(const QString& hostFile);

// Removes a temporary file whose writer has gone (its lock can be taken);
// true when it was removed.
bool removeIfStale(const QByteArray& hostFile);

}  // namespace platform::fs::internal
