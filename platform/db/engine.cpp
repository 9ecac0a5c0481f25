/*
 * Maps engine result codes to German message texts, keeps the details of the latest failure for
 * each thread, and turns nonzero results into EDBEngineError. A failing call goes through dbiFail,
 * which stores the code and detail in a thread-local context and returns the code. Check later
 * uses that detail only when the stored code matches the result it is given, and otherwise uses
 * the generic text. GetDatabaseDesc fills the fixed-size description from the configured alias
 * path and reports its failures the same way.
 */
#include "platform/db/engine.h"

#include "platform/db/config.h"
#include "platform/runtime/exceptions.h"

#include <QByteArray>
#include <cstring>

namespace platform::db {

namespace {
// The most recent failure on this thread: dbiOk with no detail until dbiFail records one.
struct ErrorContext {
    DBIResult code = dbiOk;
    QString detail;
};
ErrorContext& lastError()
{
    // Each thread has its own context, so a failure recorded on one thread never supplies the
    // detail for a Check on another.
    thread_local ErrorContext context;
    return context;
}
}  // namespace

QString dbiErrorText(unsigned result)
{
    // Only the low 16 bits pick the text, so 0x12101 reads as dbiErrUnknownAlias.
    switch (DBIResult(result & 0xFFFF)) {
    case dbiOk: return QString();
    case dbiErrUnknownAlias: return QStringLiteral("Unbekannter Alias");
    case dbiErrDirectoryNotFound: return QStringLiteral("Verzeichnis nicht gefunden");
    case dbiErrTableNotFound: return QStringLiteral("Tabelle nicht gefunden");
    case dbiErrNotATable: return QStringLiteral("Die Datei ist keine Tabelle");
    case dbiErrTableBusy: return QStringLiteral("Die Tabelle wird von einem anderen Programm beschrieben");
    case dbiErrUnknownDriver: return QStringLiteral("Unbekannter Treibertyp");
    case dbiErrInvalidHandle: return QStringLiteral("Ungültiges Handle");
    case dbiErrInvalidParameter: return QStringLiteral("Ungültiger Parameter");
    case dbiErrCannotWrite: return QStringLiteral("Datei kann nicht geschrieben werden");
    case dbiErrLayoutUnreadable: return QStringLiteral("Die Tabellenstruktur ist nicht lesbar");
    case dbiErrNameTooLong: return QStringLiteral("Name zu lang");
    case dbiErrConfiguration: return QStringLiteral("Konfiguration nicht lesbar");
    }
    // Unlisted codes are padded to four hex digits (0x2a gives 002A), and toUpper runs over the
    // whole text.
    return QStringLiteral("Datenbankfehler $%1").arg(result & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

DBIResult dbiFail(DBIResult code, const QString& detail)
{
    lastError() = ErrorContext{code, detail};
    return code;
}

void Check(unsigned result)
{
    const DBIResult code = DBIResult(result & 0xFFFF);
    if (code == dbiOk) return;
    const ErrorContext& last = lastError();
    // The stored detail is used only when the last recorded failure had this same code and a
    // nonempty detail. An older failure with another code falls back to the generic text.
    throw EDBEngineError(code, last.code == code && !last.detail.isEmpty() ? last.detail : dbiErrorText(code));
}

DBIResult GetDatabaseDesc(const QString& alias, DatabaseDesc& desc)
{
    // Zeroing first leaves every field zero-terminated, because each copy below writes at most one
    // byte less than its field.
    std::memset(&desc, 0, sizeof desc);
    std::optional<QString> path;
    try {
        path = aliasPath(alias);
    } catch (const EDBEngineError& e) {
        return dbiFail(dbiErrConfiguration, e.Message());
    }
    if (!path) return dbiFail(dbiErrUnknownAlias, unknownAliasMessage(alias));
    const QByteArray phys = path->toUtf8();
    // A size equal to the field is rejected to keep room for the terminator: a 261-byte path
    // fails, while 260 bytes fit.
    if (phys.size() >= int(sizeof desc.physicalPath))
        return dbiFail(dbiErrNameTooLong, QStringLiteral("%1: %2").arg(dbiErrorText(dbiErrNameTooLong), *path));
    std::memcpy(desc.physicalPath, phys.constData(), std::size_t(phys.size()));
    // The alias is cut to 127 bytes of UTF-8 rather than rejected.
    const QByteArray name = alias.toUtf8().left(int(sizeof desc.name) - 1);
    std::memcpy(desc.name, name.constData(), std::size_t(name.size()));
    std::memcpy(desc.driverType, "PARADOX", 7);
    return dbiOk;
}

}  // namespace platform::db
