#include "platform/controls/dbctrls.h"
#include "platform/ui/form.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace platform;

TEST(DataControls, AFormBeingDestroyedRunsNoMoreHandlers)
{
    int exits = 0, enters = 0;
    {
        auto* form = new TForm;
        auto* first = new TPDJDataEdit(form->Client(), 0, 0, 50);
        auto* second = new TPDJDataEdit(form->Client(), 0, 30, 50);
        first->OnExit = [&] { ++exits; };
        second->OnEnter = [&] { ++enters; };
        form->show();
        QApplication::setActiveWindow(form);
        first->setFocus();
        QApplication::processEvents();
        delete form;  // Qt moves the focus while it deletes the edits
    }
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(enters, 0);
}

TEST(DataControls, EnterAndExitFollowTheFormsActiveControlOnly)
{
    TForm form;
    auto* first = new TPDJDataEdit(form.Client(), 0, 0, 50);
    auto* date = new TPDJDataEditDate(form.Client(), 0, 30, 80, 20, QStringLiteral("&Heute"));
    QStringList log;
    first->OnEnter = [&] { log << QStringLiteral("enter first"); };
    first->OnExit = [&] { log << QStringLiteral("exit first"); };
    date->Edit()->OnEnter = [&] { log << QStringLiteral("enter date"); };
    date->Edit()->OnExit = [&] { log << QStringLiteral("exit date"); };
    form.SetTabOrder({first, date});
    // A move by code counts while the window is not even shown.
    form.SetActiveControl(date);
    EXPECT_EQ(log, QStringList{QStringLiteral("enter date")});
    EXPECT_EQ(form.ActiveControl(), date->Edit());
    // Showing and activating the window gives the focus back to it: no move.
    form.show();
    QApplication::setActiveWindow(&form);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), date->Edit());
    EXPECT_EQ(log.size(), 1);
    // Tab wraps to the first stop; the date edit's parts are one stop.
    QTest::keyClick(date->Edit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), date->Edit());
    EXPECT_EQ(log, (QStringList{QStringLiteral("enter date"), QStringLiteral("exit date"), QStringLiteral("enter first"),
                                QStringLiteral("exit first"), QStringLiteral("enter date")}));
}
