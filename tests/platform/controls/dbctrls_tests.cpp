#include "platform/controls/dbctrls.h"
#include "platform/ui/form.h"

#include <QApplication>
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
