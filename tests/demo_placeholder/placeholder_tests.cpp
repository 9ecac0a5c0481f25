/*
 * Builds the placeholder form between two application resets and checks its caption, client size,
 * label text and position, that shrinking the form leaves the label where it was, and that
 * pressing F1 records no dialog request.
 */
#include "demo_placeholder/Unit1.h"
#include "platform/ui/application.h"
#include "tests/support/dialog_recorder.h"

#include <QTest>
#include <gtest/gtest.h>

using demo_placeholder::TForm1;

TEST(Placeholder, OneWindowWithItsSentence)
{
    testing_support::DialogRecorder dialogs;
    platform::Application().Reset();
    TForm1 form;
    EXPECT_EQ(form.Caption(), QStringLiteral("Form1"));
    EXPECT_EQ(form.Client()->size(), QSize(536, 97));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Diese Datei wurde nur für die Demo benötigt."));
    EXPECT_EQ(form.Label1->pos(), QPoint(32, 32));
    form.resize(200, 60);  // smaller: the label keeps its place
    EXPECT_EQ(form.Label1->pos(), QPoint(32, 32));
    form.show();
    QTest::keyClick(&form, Qt::Key_F1);  // no help
    EXPECT_TRUE(dialogs.requests().empty());
    // Resetting again leaves no application state behind for later tests.
    platform::Application().Reset();
}
