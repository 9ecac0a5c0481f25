#pragma once
// Input as the user gives it: through the window system, where Qt drops it
// while a modal window blocks the window it is meant for.
#include "platform/help/help.h"

#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace testing_support {

inline void userClick(QWidget* widget)
{
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, widget->rect().center()));
}

// The help window's close button, when a help window is open.
inline QPushButton* helpCloseButton()
{
    QWidget* w = platform::help::helpWindow();
    return w && w->isVisible() ? w->findChild<QPushButton*>(QStringLiteral("helpClose")) : nullptr;
}

}  // namespace testing_support
