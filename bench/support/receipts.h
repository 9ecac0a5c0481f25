#pragma once
// What the window benchmarks share: a receipts table filled as users' data
// looks (numbers against the name order, umlauts, empty names and towns,
// dates spread over years) and the process's resident memory.
#include "platform/db/collation.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

namespace bench_support {

inline long residentKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The name of the receipt that comes last in name order after
// fillReceipts(count): the highest number, as the first row has no name.
inline QString lastName(int count) { return QStringLiteral("Mä%1").arg(count - 1, 6, 10, QLatin1Char('0')); }

inline void fillReceipts(const QString& file, int count)
{
    static const char* towns[] = {"Hamburg", "München", "Köln", "Überlingen", "Aachen", "Zwickau", "Essen", "Öhringen"};
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8(), &db);
    platform::db::registerGerman(db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO bonzette (Euro, Cent, Netto, MwSt, Datum, Vorname, Name, Stasse, PLZ, Ort, Zweck, "
                       "Worte, \"Steuer-Nr\", Finanzamt, Mwst_Euro, Brutto) VALUES (?1, 0, ?2, 19, ?5, "
                       "'Jörg', ?3, 'Hauptstraße 1', '12345', ?6, 'Zweck der Zahlung', 'einhundert', "
                       "'12/345/67890', 'Finanzamt Hamburg', ?4, ?1)",
                       -1, &st, nullptr);
    for (int i = 0; i < count; ++i) {
        const double gross = 10 + i % 1000;
        sqlite3_bind_double(st, 1, gross);
        sqlite3_bind_double(st, 2, gross / 1.19);
        const QByteArray name = QStringLiteral("Mä%1").arg(count - i, 6, 10, QLatin1Char('0')).toUtf8();
        if (i % 97 == 0) sqlite3_bind_null(st, 3);
        else sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 4, gross - gross / 1.19);
        const QByteArray date = QDate(2020, 1, 1).addDays((i * 37) % 2000).toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(st, 5, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        if (i % 89 == 0) sqlite3_bind_null(st, 6);
        else sqlite3_bind_text(st, 6, towns[i % 8], -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace bench_support
