#pragma once
// The real main window on a temporary data directory, with every dialog
// answered by a recorder.
#include "platform/ui/application.h"
#include "receipt_book/Unit1.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QStringList>
#include <memory>

namespace testing_support {

// Adds receipts to bonzette.db directly, as another program would; each
// entry is the VALUES list for (Nr, Name, Netto, Datum, Brutto).
void addReceipts(const TestEnvironment& env, const QStringList& rows);
// Runs one SQL statement on a table file of the data directory.
void execSql(const TestEnvironment& env, const QString& file, const QString& sql);

struct MainWindowFixture {
    TestEnvironment env;
    DialogRecorder dialogs;
    std::unique_ptr<receipt_book::TForm1> form;

    // Creates the window; `prepare` runs on the data before it opens.
    explicit MainWindowFixture(const std::function<void(TestEnvironment&)>& prepare = {});
    ~MainWindowFixture();
    // Shows the window and makes it active, so that focus moves for real.
    void show();
    // Moves the focus to a control, as a click or Tab does.
    void focus(QWidget* w);
};

}  // namespace testing_support
