/*
 * Writes test rows straight into table files of the temporary data directory, and builds the main
 * window on that directory after optional preparation, tearing it down in reverse order.
 */
#include "tests/receipt_book/window_fixture.h"

#include "platform/db/collation.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace testing_support {

void execSql(const TestEnvironment& env, const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(env.dataFile(file).toUtf8(), &db), SQLITE_OK);
    platform::db::registerGerman(db);
    // ASSERT_* ends the helper at the first failure; the German collation is registered so
    // statements touching indexes that use it can run.
    ASSERT_EQ(sqlite3_exec(db, sql.toUtf8(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.toStdString();
    sqlite3_close(db);
}

void addReceipts(const TestEnvironment& env, const QStringList& rows)
{
    for (const QString& values : rows)
        execSql(env, QStringLiteral("bonzette.db"),
                QStringLiteral("INSERT INTO bonzette (Nr, Name, Netto, Datum, Brutto) VALUES (%1)").arg(values));
}

MainWindowFixture::MainWindowFixture(const std::function<void(TestEnvironment&)>& prepare)
{
    // Preparation runs before the application is reset and the form is created, so the window
    // opens on the prepared data.
    if (prepare) prepare(env);
    platform::Application().Reset();
    platform::Application().SetTitle(QStringLiteral("Bonzette"));
    form = std::make_unique<receipt_book::TForm1>();
}

MainWindowFixture::~MainWindowFixture()
{
    // The form goes first, before its single-instance lock is released and the application reset.
    form.reset();
    platform::TabfOneInstance::release();  // its lock lies in the environment's directory
    platform::Application().Reset();
}

void MainWindowFixture::show()
{
    form->show();
    QApplication::setActiveWindow(form.get());
    QApplication::processEvents();
}

void MainWindowFixture::focus(QWidget* w)
{
    w->setFocus();
    QApplication::processEvents();
}

}  // namespace testing_support
