// The check-and-repair window on real table files.
#include "data_care/main.h"
#include "platform/controls/lmd.h"
#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"
#include "platform/help/help.h"
#include "platform/runtime/exceptions.h"
#include "platform/runtime/inifile.h"
#include "platform/ui/application.h"
#include "tests/platform/tableutil/damage.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/test_env.h"
#include "tools/setup.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace data_care;
using platform::db::Connection;
using testing_support::DialogRecorder;
using testing_support::TestEnvironment;

namespace {

class RepairWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldCwd_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work_.path()));
    }
    void TearDown() override { QDir::setCurrent(oldCwd_); }

    QString data(const QString& name) const { return env_.dataFile(name); }
    // A table file with the receipts' layout under another name.
    void table(const QString& file, int rows)
    {
        auto def = setup::receiptTable();
        def.name = platform::db::tableNameOfFile(file);
        platform::db::createTableFile(data(file), def);
        Connection c(data(file), false);
        for (int i = 0; i < rows; ++i) c.exec(QStringLiteral("INSERT INTO \"%1\" (Name, Euro) VALUES ('N', 1)").arg(def.name));
    }
    void removeTables()
    {
        for (const QString& f : QDir(env_.dataDir()).entryList(QDir::Files)) QFile::remove(data(f));
    }
    void setAlias(const QString& alias, const QString& path)
    {
        platform::IniFile ini;
        ini.load(platform::engineIniPath());
        ini.setValue(QStringLiteral("Aliases"), alias, path);
        ini.save(platform::engineIniPath());
    }
    void dropAliases()
    {
        QFile ini(platform::engineIniPath());
        ini.open(QIODevice::ReadOnly);
        QByteArray text = ini.readAll();
        ini.close();
        text.replace("Zv-Bonzette=", "Zv-Alt=");
        ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
        ini.write(text);
    }

    TestEnvironment env_;
    DialogRecorder dialogs_;
    QTemporaryDir work_;
    QString oldCwd_;
};

QStringList run(TMainForm& form)
{
    form.pbCheckRepair->click();
    return form.Lines();
}

TEST_F(RepairWindowTest, OpensWithTheAliasSelectedAndAnEmptyReport)
{
    TMainForm form;
    EXPECT_EQ(form.objectName(), QStringLiteral("MainForm"));
    EXPECT_EQ(form.Caption(), QStringLiteral("  Datenbanken reparieren"));
    EXPECT_EQ(form.Client()->size(), QSize(529, 341));
    EXPECT_EQ(form.cbAlias->count(), 1);
    EXPECT_EQ(form.cbAlias->currentText(), QStringLiteral("Zv-Bonzette"));
    EXPECT_FALSE(form.cbAlias->isEditable());
    EXPECT_TRUE(form.Lines().isEmpty());
    EXPECT_EQ(form.pnlTop->geometry(), QRect(0, 0, 529, 30));
    EXPECT_EQ(form.memOut->geometry(), QRect(0, 30, 529, 311));
    EXPECT_EQ(form.KPdxRepair1->DatabaseName(), QStringLiteral("Zv-Bonzette"));
    EXPECT_TRUE(form.KPdxRepair1->TempDir().isEmpty());
    EXPECT_EQ(platform::TForm::helpContextOf(form.memOut), 102);

    // The report grows with the window.
    form.show();
    form.resize(700, 500);
    EXPECT_EQ(form.memOut->geometry(), QRect(0, 30, 700, 470));
    EXPECT_EQ(form.pnlTop->width(), 700);
}

TEST_F(RepairWindowTest, ReportOfTheWorkedExampleLineForLine)
{
    removeTables();
    table(QStringLiteral("A.db"), 3);
    table(QStringLiteral("B.db"), 3);
    table(QStringLiteral("C.db"), 3);
    table(QStringLiteral("D.db"), 3);
    {
        Connection c(data(QStringLiteral("B.db")), false);
        c.exec(QStringLiteral("UPDATE B SET Datum = '31.02.2024' WHERE Nr = 2"));
    }
    Connection writer(data(QStringLiteral("C.db")), false);
    writer.exec(QStringLiteral("BEGIN IMMEDIATE"));
    writer.exec(QStringLiteral("DELETE FROM C"));

    TMainForm form;
    EXPECT_EQ(run(form), (QStringList{
                             "Checking database: Zv-Bonzette",
                             "Checkin table: A.db ...",
                             "Table A.db is OK",
                             "",
                             "Checkin table: B.db ...",
                             "Table B.db is damaged. Trying to repair ...",
                             "Table repaired",
                             "",
                             "Checkin table: C.db ...",
                             "Cann't check C.db. Probably it's busy",
                             "Finish checking",
                         }));
    EXPECT_TRUE(dialogs_.requests().empty());
    // The work tables lie in the current directory; B is whole again.
    EXPECT_TRUE(QFile::exists(work_.filePath(QStringLiteral("backup.db"))));
    EXPECT_EQ(damage::rowCount(data(QStringLiteral("B.db")), QStringLiteral("B")), 2);
    EXPECT_EQ(damage::rowCount(work_.filePath(QStringLiteral("problem.db")), QStringLiteral("problem")), 1);

    // Once C is free, a second run replaces the report and reaches D.
    writer.exec(QStringLiteral("ROLLBACK"));
    form.memOut->appendPlainText(QStringLiteral("vom Benutzer getippt"));
    const QStringList second = run(form);
    EXPECT_EQ(second.first(), QStringLiteral("Checking database: Zv-Bonzette"));
    EXPECT_FALSE(second.contains(QStringLiteral("vom Benutzer getippt")));
    EXPECT_EQ(second.mid(second.size() - 4),
              (QStringList{"Checkin table: D.db ...", "Table D.db is OK", "", "Finish checking"}));
    EXPECT_EQ(second.size(), 1 + 4 * 3 + 1);
}

TEST_F(RepairWindowTest, AliasWithoutTables)
{
    removeTables();
    TMainForm form;
    EXPECT_EQ(run(form), (QStringList{"Checking database: Zv-Bonzette", "Finish checking"}));
}

TEST_F(RepairWindowTest, FailedRebuildIsReportedAndTheNextTableIsChecked)
{
    damage::fillReceipts(data(QStringLiteral("bonzette.db")), 10);
    damage::damageLayout(data(QStringLiteral("bonzette.db")));
    TMainForm form;
    EXPECT_EQ(run(form), (QStringList{
                             "Checking database: Zv-Bonzette",
                             "Checkin table: bonzette.db ...",
                             "Table bonzette.db is damaged. Trying to repair ...",
                             "Repair fault. Try again later",
                             "",
                             "Checkin table: Mwst.DB ...",
                             "Table Mwst.DB is OK",
                             "",
                             "Checkin table: Name.db ...",
                             "Table Name.db is OK",
                             "",
                             "Finish checking",
                         }));
}

TEST_F(RepairWindowTest, RebuiltReceiptsAreWholeAgain)
{
    damage::fillReceipts(data(QStringLiteral("bonzette.db")), 300);
    damage::damagePage(data(QStringLiteral("bonzette.db")));
    TMainForm form;
    const QStringList lines = run(form);
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[2], QStringLiteral("Table bonzette.db is damaged. Trying to repair ..."));
    EXPECT_EQ(lines[3], QStringLiteral("Table repaired"));
    // The next run finds every table sound.
    EXPECT_FALSE(run(form).join(QLatin1Char('|')).contains(QLatin1String("damaged")));
}

TEST_F(RepairWindowTest, WorkTablesInTheDataDirectoryAreCheckedLikeTheOthers)
{
    // The directory lists of the backup window leave the data directory as
    // the current one; the work tables then lie among the alias's tables.
    ASSERT_TRUE(QDir::setCurrent(env_.dataDir()));
    damage::fillReceipts(data(QStringLiteral("bonzette.db")), 10);
    damage::badValue(data(QStringLiteral("bonzette.db")));
    TMainForm form;
    EXPECT_TRUE(run(form).contains(QStringLiteral("Table repaired")));
    const QStringList second = run(form);
    EXPECT_TRUE(second.contains(QStringLiteral("Checkin table: backup.db ...")));
    EXPECT_TRUE(second.contains(QStringLiteral("Table bonzette.db is OK")));
    EXPECT_FALSE(second.join(QLatin1Char('|')).contains(QLatin1String("Cann't check")));
    EXPECT_EQ(second.last(), QStringLiteral("Finish checking"));
}

TEST_F(RepairWindowTest, StoredAliasMissingEndsTheWindowsCreation)
{
    dropAliases();
    try {
        TMainForm form;
        FAIL() << "window created";
    } catch (const platform::EReadError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Fehler beim Lesen von KPdxRepair1.DatabaseName: Unbekannter Alias: Zv-Bonzette"));
    }
}

TEST_F(RepairWindowTest, ChosenAliasMissingAtTheRunShowsTheEngineError)
{
    TMainForm form;
    dropAliases();
    EXPECT_EQ(run(form), (QStringList{"Checking database: Zv-Bonzette"}));
    ASSERT_EQ(dialogs_.errors().size(), 1u);
    EXPECT_EQ(dialogs_.errors()[0], QStringLiteral("Unbekannter Alias: Zv-Bonzette."));
    EXPECT_TRUE(form.isEnabled());
}

TEST_F(RepairWindowTest, HelpOpensContext102AndCloseEndsTheModalRun)
{
    QFile help(work_.filePath(QStringLiteral("Bonzette_Zidavav.hlp")));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("[100] Startmenü\nText\n[102] Datenbanken reparieren\nText\n");
    help.close();
    platform::Application().SetHelpFile(QStringLiteral("Bonzette_Zidavav.hlp"));

    TMainForm form;
    int shown = 0;
    auto previous = platform::TForm::setModalHook([&](platform::TForm* f) {
        auto* m = static_cast<TMainForm*>(f);
        m->LMDButton1->click();
        ASSERT_TRUE(platform::help::helpWindow());
        EXPECT_EQ(platform::help::helpWindow()->windowTitle(), QStringLiteral("Datenbanken reparieren"));
        platform::help::helpWindow()->setWindowTitle(QString());
        m->cbAlias->setFocus();
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(m, &f1);
        EXPECT_EQ(platform::help::helpWindow()->windowTitle(), QStringLiteral("Datenbanken reparieren"));
        EXPECT_TRUE(m->isVisible());
        ++shown;
        m->LMDButton2->click();
    });
    form.ShowModal();
    platform::TForm::setModalHook(previous);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(form.isVisible());
    platform::Application().SetHelpFile(QString());
    if (platform::help::helpWindow()) platform::help::helpWindow()->close();
}

}  // namespace
