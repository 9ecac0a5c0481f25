// The repair component against a table utility that records its calls and
// fails on demand.
#include "data_care/KPdxRpr.h"
#include "platform/runtime/exceptions.h"
#include "platform/runtime/inifile.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QCursor>
#include <QGuiApplication>
#include <cstring>
#include <gtest/gtest.h>
#include <map>

using namespace data_care;
using platform::EDBEngineError;
using platform::db::DBIResult;
using platform::tableutil::CRTblDesc;
using platform::tableutil::hTUses;
using testing_support::TestEnvironment;

namespace {

// The directory the alias Zv-Bonzette resolves to, with its trailing backslash, as the last test
// checks. Every table path the component passes starts with it.
const QString kDir = QStringLiteral("C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten\\");

// A null pointer is written as the word null, so a call with no password shows "null" in its call
// text.
QString str(const char* s) { return s ? QString::fromUtf8(s) : QStringLiteral("null"); }
// The last backslash-separated part of a path, which is the bare table name that level is keyed
// by.
QString base(const char* path) { return str(path).section(QLatin1Char('\\'), -1); }

// A table utility that answers from its fields. Each call appends its name and arguments to calls,
// and a call fails only on the occurrence set for it in failAt.
class FakeUtility : public TTableUtility {
public:
    QStringList calls;
    std::map<QString, int> level;   // by table name; not listed: 0
    std::map<QString, int> failAt;  // call name -> the occurrence that fails (1-based)
    std::map<QString, int> seen;
    // The values TUGetCRTblDescCount hands out, in the order of its seven output pointers: 21
    // fields, 3 indexes, and 0 for the rest unless a test changes them.
    std::uint16_t counts[7] = {21, 3, 0, 0, 0, 0, 0};
    // The level TUVerifyTable writes when failAt makes it fail, so a test can check that a failed
    // verification is judged apart from the level it wrote.
    int verifyLevelOnFailure = 0;
    // Cleared as soon as any call finds no wait cursor in place, so it stays true only if the
    // hourglass covered every call.
    bool hourglassThroughout = true;
    // The descriptor as the fill received it.
    CRTblDesc filled{};
    QByteArray driverBlock;
    bool blocks[7] = {};

    // The shared step of every call: record it, check the cursor, count it under its first word,
    // and return the engine failure when that count equals the failAt entry. For example,
    // failAt["TUExit"] = 2 fails only the second TUExit; every other call returns 0.
    DBIResult result(const QString& call)
    {
        calls << call;
        if (!QGuiApplication::overrideCursor() || QGuiApplication::overrideCursor()->shape() != Qt::WaitCursor)
            hourglassThroughout = false;
        const QString name = call.section(QLatin1Char(' '), 0, 0);
        const int n = ++seen[name];
        const auto f = failAt.find(name);
        return f != failAt.end() && f->second == n ? platform::db::dbiFail(platform::db::dbiErrInvalidParameter, name) : 0;
    }

    DBIResult TUInit(hTUses* h) override
    {
        *h = 7;
        return result(QStringLiteral("TUInit"));
    }
    DBIResult TUExit(hTUses h) override { return result(QStringLiteral("TUExit %1").arg(h)); }
    DBIResult TUVerifyTable(hTUses h, const char* table, const char* driver, const char* errorTable, const char* password,
                            int options, std::int32_t* errorLevel) override
    {
        const DBIResult r = result(QStringLiteral("TUVerifyTable %1 %2 %3 %4 %5 %6")
                                       .arg(h).arg(str(table), str(driver), str(errorTable), str(password)).arg(options));
        const auto l = level.find(base(table));
        *errorLevel = r ? verifyLevelOnFailure : l == level.end() ? 0 : l->second;
        // A negative level returns 1 even without a failAt entry, which marks the table as not
        // verifiable.
        if (*errorLevel < 0) return 1;  // a table that cannot be verified
        return r;
    }
    DBIResult TUGetCRTblDescCount(hTUses h, const char* table, std::uint16_t* c1, std::uint16_t* c2, std::uint16_t* c3,
                                  std::uint16_t* c4, std::uint16_t* c5, std::uint16_t* c6, std::uint16_t* c7) override
    {
        std::uint16_t* out[7] = {c1, c2, c3, c4, c5, c6, c7};
        // The counts are written before the call is recorded, so they are set even when the call
        // is made to fail.
        for (int i = 0; i < 7; ++i) *out[i] = counts[i];
        return result(QStringLiteral("TUGetCRTblDescCount %1 %2").arg(h).arg(str(table)));
    }
    DBIResult TUFillCRTblDesc(hTUses h, CRTblDesc* desc, const char* table, const char* password) override
    {
        // Keeps a copy of the descriptor, the raw driverType bytes with their trailing zeros, and
        // whether each of the seven block pointers was set.
        filled = *desc;
        driverBlock = QByteArray(desc->driverType, sizeof desc->driverType);
        const void* b[7] = {desc->fields, desc->indexes, desc->security, desc->validityChecks,
                            desc->refInts, desc->optionalParams, desc->optionalData};
        for (int i = 0; i < 7; ++i) blocks[i] = b[i] != nullptr;
        return result(QStringLiteral("TUFillCRTblDesc %1 %2 %3").arg(h).arg(str(table), str(password)));
    }
    DBIResult TURebuildTable(hTUses h, const char* table, const char* driver, const char* backup, const char* keyViol,
                             const char* problem, CRTblDesc*) override
    {
        return result(QStringLiteral("TURebuildTable %1 %2 %3 %4 %5 %6")
                          .arg(h).arg(str(table), str(driver), str(backup), str(keyViol), str(problem)));
    }
};

class RepairTest : public ::testing::Test {
protected:
    // Installs the recording utility for the whole test and restores the one set before, so no
    // test leaks into the next.
    RepairTest() : previous_(setTableUtility(&utility_)) {}
    ~RepairTest() override { setTableUtility(previous_); }

    // The component with every event recorded; `answer` may change the action.
    std::unique_ptr<TKPdxRepair> component(std::function<void(const QString&, TPRCheckStatus, TPRCheckAction&)> answer = nullptr)
    {
        auto c = std::make_unique<TKPdxRepair>(nullptr);
        c->SetDatabaseName(QStringLiteral("Zv-Bonzette"));
        // An override cursor seen inside a handler is logged as an event. An exact expected event
        // list therefore also proves that the component lifted the hourglass around every handler.
        const auto cursor = [this] {
            if (QGuiApplication::overrideCursor()) events_ << QStringLiteral("hourglass during an event");
        };
        c->SetBeforeTableCheck([this, cursor](const QString& t) { cursor(); events_ << QStringLiteral("before check ") + t; });
        c->SetBeforeTableRepair([this, cursor](const QString& t) { cursor(); events_ << QStringLiteral("before repair ") + t; });
        c->SetOnCheckTable([this, cursor, answer](const QString& t, TPRCheckStatus s, TPRCheckAction& a) {
            cursor();
            // Status and action are logged as integers before answer runs, so the log shows the
            // action the component proposed, not the one answer chose.
            events_ << QStringLiteral("check %1 %2 %3").arg(t).arg(int(s)).arg(int(a));
            if (answer) answer(t, s, a);
        });
        c->SetOnRepairTable([this, cursor](const QString& t, TPRRepairStatus s) {
            cursor();
            events_ << QStringLiteral("repair %1 %2").arg(t).arg(int(s));
        });
        return c;
    }

    // The bare names of the verified tables in call order, cut from each call text before the
    // driver word.
    QStringList verified() const
    {
        QStringList out;
        for (const QString& c : utility_.calls)
            if (c.startsWith(QLatin1String("TUVerifyTable")))
                out << c.section(QLatin1String(" PARADOX "), 0, 0).section(QLatin1Char('\\'), -1);
        return out;
    }

    TestEnvironment env_;  // the alias with bonzette.db, Mwst.DB, Name.db
    FakeUtility utility_;
    TTableUtility* previous_;
    QStringList events_;
};

// Only Mwst.DB is damaged, so it alone gets the count, fill and rebuild calls. Each phase runs
// between its own TUInit and TUExit, while the other two tables are only verified.
TEST_F(RepairTest, RunMakesEveryCallInItsOrderWithItsArguments)
{
    utility_.level[QStringLiteral("Mwst.DB")] = 2;
    utility_.counts[1] = 0;  // no indexes: no block
    utility_.counts[6] = 1;  // optional data: a block without a count field
    component()->CheckAndRepair();

    // Verification passes check.db as the error table, no password and options 0.
    const QString verify = QStringLiteral("TUVerifyTable 7 ") + kDir + QStringLiteral("%1 PARADOX check.db null 0");
    EXPECT_EQ(utility_.calls,
              (QStringList{"TUInit", verify.arg("bonzette.db"), "TUExit 7",
                           "TUInit", verify.arg("Mwst.DB"), "TUExit 7",
                           "TUInit", "TUGetCRTblDescCount 7 " + kDir + "Mwst.DB",
                           "TUFillCRTblDesc 7 " + kDir + "Mwst.DB null",
                           "TURebuildTable 7 " + kDir + "Mwst.DB PARADOX backup.db keyviol.db problem.db", "TUExit 7",
                           "TUInit", verify.arg("Name.db"), "TUExit 7"}));
    // Level 2 gives status 1 with proposed action 2, and the rebuild with its events comes before
    // the next table's check.
    EXPECT_EQ(events_, (QStringList{"before check bonzette.db", "check bonzette.db 0 0",
                                    "before check Mwst.DB", "check Mwst.DB 1 2", "before repair Mwst.DB", "repair Mwst.DB 0",
                                    "before check Name.db", "check Name.db 0 0"}));
    // The hourglass covered every utility call and is gone after the run; events_ has no cursor
    // entry, so no handler saw it.
    EXPECT_TRUE(utility_.hourglassThroughout);
    EXPECT_FALSE(QGuiApplication::overrideCursor());

    // The descriptor as prepared.
    const CRTblDesc& d = utility_.filled;
    // The fill gets tableName "TABLE", the driver PARADOX padded with zeros to 32 bytes,
    // Rebuild.db as the error table, and the counts that TUGetCRTblDescCount returned.
    EXPECT_STREQ(d.tableName, "TABLE");
    EXPECT_EQ(utility_.driverBlock, QByteArray("PARADOX").leftJustified(32, '\0'));
    EXPECT_STREQ(d.errorTableName, "Rebuild.db");
    EXPECT_EQ(d.fieldCount, 21);
    EXPECT_EQ(d.indexCount, 0);
    // A block is present only for a nonzero count: fields (21) and optional data (1) get one,
    // while indexes (0 here) and the other four get none.
    const bool blocks[7] = {true, false, false, false, false, false, true};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(utility_.blocks[i], blocks[i]) << "block " << i;
}

// With no handlers, bonzette.db at level 3 is rebuilt, Mwst.DB at -1 ends the run before Name.db,
// and ErrorLevel is 5.
TEST_F(RepairTest, WithoutHandlersTheFirstTableThatCannotBeVerifiedEndsTheRun)
{
    utility_.level[QStringLiteral("Mwst.DB")] = -1;
    utility_.level[QStringLiteral("bonzette.db")] = 3;
    TKPdxRepair c(nullptr);
    c.SetDatabaseName(QStringLiteral("Zv-Bonzette"));
    c.CheckAndRepair();
    EXPECT_EQ(verified(), (QStringList{"bonzette.db", "Mwst.DB"}));
    EXPECT_EQ(utility_.seen[QStringLiteral("TURebuildTable")], 1);  // the damaged one is rebuilt
    EXPECT_EQ(c.ErrorLevel(), 5);
}

TEST_F(RepairTest, HandlerActionDecidesAboutRebuildAndGoingOn)
{
    // Each row gives bonzette.db's level, the handler's answer for it, how many of the three
    // tables get verified, and whether a rebuild is started.
    struct Case {
        int level;  // of bonzette.db, the first table; -1: cannot be verified
        TPRCheckAction answer;
        int tablesVerified;
        bool rebuilt;
    } cases[] = {
        {2, ActionContinue, 3, false}, {2, ActionStop, 1, false}, {-1, ActionContinue, 3, false},
        {0, ActionRepair, 3, false},   {0, ActionStop, 1, false},  {-1, ActionRepair, 3, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << k.level << " answer " << int(k.answer));
        // Assigning to utility_ keeps its address, so the utility the fixture installed is still
        // the one in use for every case.
        utility_ = FakeUtility();
        events_.clear();
        utility_.level[QStringLiteral("bonzette.db")] = k.level;
        component([&](const QString& t, TPRCheckStatus, TPRCheckAction& a) {
            if (t == QLatin1String("bonzette.db")) a = k.answer;
        })->CheckAndRepair();
        EXPECT_EQ(verified().size(), k.tablesVerified);
        EXPECT_EQ(utility_.seen[QStringLiteral("TUGetCRTblDescCount")] > 0, k.rebuilt);
        // No row rebuilds, so no repair event may appear.
        EXPECT_FALSE(events_.join(QLatin1Char('|')).contains(QLatin1String("repair")));
    }
}

// A verification that fails by its result counts as not verifiable (status 2, action 1), although
// the level it wrote is 0. With no answer the run ends there and ErrorLevel is 5.
TEST_F(RepairTest, FailedVerificationIsNotVerifiableWhateverLevelItWrote)
{
    utility_.failAt[QStringLiteral("TUVerifyTable")] = 1;
    utility_.verifyLevelOnFailure = 0;
    auto c = component();
    c->CheckAndRepair();
    EXPECT_EQ(events_, (QStringList{"before check bonzette.db", "check bonzette.db 2 1"}));
    EXPECT_EQ(c->ErrorLevel(), 5);
}

// A failure in any of the three rebuild steps reports repair status 1 for bonzette.db and skips
// the steps after it. TUInit and TUExit stay paired, and all three tables are still verified.
TEST_F(RepairTest, FailedRebuildStepsReportRepairFailedAndTheRunGoesOn)
{
    for (const char* failing : {"TUGetCRTblDescCount", "TUFillCRTblDesc", "TURebuildTable"}) {
        SCOPED_TRACE(failing);
        utility_ = FakeUtility();
        events_.clear();
        utility_.level[QStringLiteral("bonzette.db")] = 1;
        utility_.failAt[QString::fromLatin1(failing)] = 1;
        component()->CheckAndRepair();
        EXPECT_TRUE(events_.contains(QStringLiteral("repair bonzette.db 1")));
        EXPECT_EQ(verified().size(), 3);
        // Later steps are skipped; the handle is closed all the same.
        const QStringList order{"TUGetCRTblDescCount", "TUFillCRTblDesc", "TURebuildTable"};
        // indexOf gives the failing step's place; only the steps after it must not have been
        // called.
        for (int i = int(order.indexOf(QString::fromLatin1(failing))) + 1; i < order.size(); ++i)
            EXPECT_EQ(utility_.seen[order[i]], 0) << order[i].toStdString();
        EXPECT_EQ(utility_.seen[QStringLiteral("TUInit")], utility_.seen[QStringLiteral("TUExit")]);
    }
}

// Init and exit failures are not reported through a status. They raise EDBEngineError, end the run
// after at most one verification, and still restore the cursor.
TEST_F(RepairTest, InitOrExitFailureRaisesTheEngineErrorAndEndsTheRun)
{
    struct Case {
        const char* call;
        int occurrence;
        int exits;  // TUExit calls made
    } cases[] = {
        {"TUInit", 1, 0},  // the first verification
        {"TUExit", 1, 1},
        {"TUInit", 2, 1},  // the rebuild of the damaged first table
        {"TUExit", 2, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.call << " #" << k.occurrence);
        utility_ = FakeUtility();
        events_.clear();
        utility_.level[QStringLiteral("bonzette.db")] = 4;
        utility_.failAt[QString::fromLatin1(k.call)] = k.occurrence;
        auto c = component();
        EXPECT_THROW(c->CheckAndRepair(), EDBEngineError);
        // A failing TUInit is never followed by a TUExit, while a failing TUExit is itself
        // counted. So TUInit #2 leaves just the first verification's exit.
        EXPECT_EQ(utility_.seen[QStringLiteral("TUExit")], k.exits);
        EXPECT_LE(verified().size(), 1);
        EXPECT_FALSE(QGuiApplication::overrideCursor());
    }
}

// An exception thrown by a handler passes out unchanged before any utility call, and the cursor is
// restored.
TEST_F(RepairTest, HandlerErrorEndsTheRunWithTheDefaultCursor)
{
    auto c = component();
    c->SetBeforeTableCheck([](const QString&) { throw platform::EConvertError(QStringLiteral("Abbruch")); });
    EXPECT_THROW(c->CheckAndRepair(), platform::EConvertError);
    EXPECT_TRUE(utility_.calls.isEmpty());
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

TEST_F(RepairTest, TempDirGoesBeforeEveryWorkTable)
{
    auto c = component();
    EXPECT_EQ(c->TempPath(QStringLiteral("check.db")), QStringLiteral("check.db"));
    c->SetTempDir(QStringLiteral("C:\\Temp\\"));
    EXPECT_EQ(c->TempPath(QStringLiteral("check.db")), QStringLiteral("C:\\Temp\\\\check.db"));
    c->SetTempDir(QStringLiteral("C:\\Temp"));
    EXPECT_EQ(c->TablePath(QStringLiteral("x.db")), kDir + QStringLiteral("x.db"));
    // Level 1 makes bonzette.db go through both verification and rebuild, and all their work
    // tables take the directory.
    utility_.level[QStringLiteral("bonzette.db")] = 1;
    c->CheckAndRepair();
    EXPECT_TRUE(utility_.calls.contains(QStringLiteral("TUVerifyTable 7 ") + kDir +
                                        QStringLiteral("bonzette.db PARADOX C:\\Temp\\check.db null 0")));
    EXPECT_TRUE(utility_.calls.contains(QStringLiteral("TURebuildTable 7 ") + kDir +
                                        QStringLiteral("bonzette.db PARADOX C:\\Temp\\backup.db C:\\Temp\\keyviol.db C:\\Temp\\problem.db")));
    EXPECT_STREQ(utility_.filled.errorTableName, "C:\\Temp\\Rebuild.db");

    // A name that does not fit the descriptor's field ends the rebuild with
    // the engine error, after the handle is closed.
    c->SetTempDir(QStringLiteral("C:\\") + QString(300, QLatin1Char('x')));
    // A fresh utility, so the counts below cover only this rebuild: one TUExit and no fill.
    utility_ = FakeUtility();
    EXPECT_THROW(c->RebuildTable(QStringLiteral("bonzette.db")), EDBEngineError);
    EXPECT_EQ(utility_.seen[QStringLiteral("TUExit")], 1);
    EXPECT_EQ(utility_.seen[QStringLiteral("TUFillCRTblDesc")], 0);
}

// A failed SetDatabaseName keeps the new name, but AliasDirectory stays at the last alias that
// resolved.
TEST_F(RepairTest, UnknownAliasRaisesAndKeepsTheDirectoryBefore)
{
    TKPdxRepair c(nullptr);
    EXPECT_TRUE(c.DatabaseName().isEmpty());
    c.SetDatabaseName(QStringLiteral("Zv-Bonzette"));
    EXPECT_EQ(c.AliasDirectory() + QLatin1Char('\\'), kDir);
    try {
        c.SetDatabaseName(QStringLiteral("Zv-Kontaktel3"));
        FAIL() << "no error";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unbekannter Alias: Zv-Kontaktel3"));
    }
    EXPECT_EQ(c.DatabaseName(), QStringLiteral("Zv-Kontaktel3"));
    EXPECT_EQ(c.AliasDirectory() + QLatin1Char('\\'), kDir);
}

TEST_F(RepairTest, AliasWithoutTablesRaisesNoEvent)
{
    // Empties the data directory and leaves one .txt file, which is not taken as a table, so
    // neither utility calls nor events follow.
    for (const QString& f : QDir(env_.dataDir()).entryList(QDir::Files)) QFile::remove(env_.dataFile(f));
    QFile(env_.dataFile(QStringLiteral("liesmich.txt"))).open(QIODevice::WriteOnly);
    component()->CheckAndRepair();
    EXPECT_TRUE(events_.isEmpty());
    EXPECT_TRUE(utility_.calls.isEmpty());
}

}  // namespace
