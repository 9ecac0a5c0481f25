#include "platform/runtime/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "tests/support/dialog_recorder.h"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::DialogRecorder;

TEST(DefaultErrorBox, AppendsPointAfterLaterCharacters)
{
    const struct { const char* message; const char* shown; } cases[] = {
        {"abc", "abc."}, {"abc.", "abc."}, {"abc!", "abc!"}, {"a ?", "a ?."}, {"x'", "x'"}, {"", ""},
        {"Datenmenge weder im Editier- noch im Einfügemodus", "Datenmenge weder im Editier- noch im Einfügemodus."},
        {"Fehler 5", "Fehler 5."}, {"Ende)", "Ende)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TApplication::errorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
}

TEST(Dispatch, ShowsErrorUnderTitleAndGoesOn)
{
    DialogRecorder dialogs;
    Application().SetTitle(QStringLiteral("Bonzette"));
    EXPECT_FALSE(dispatch([] { throw EConvertError(QStringLiteral("'x' ist kein gültiger Integerwert")); }));
    EXPECT_FALSE(dispatch([] { throw EAbort(QString()); }));
    EXPECT_TRUE(dispatch([] {}));
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].caption, QStringLiteral("Bonzette"));
    EXPECT_EQ(dialogs.requests()[0].text, QStringLiteral("'x' ist kein gültiger Integerwert."));
}

TEST(Form, ModalRunEndsWhenHookCloses)
{
    int seen = 0;
    auto old = TForm::setModalHook([&](TForm* f) { ++seen; f->SetModalResult(mrOk); });
    TForm form;
    form.SetOuterBounds(10, 10, 734, 571);
    EXPECT_EQ(form.Client()->width(), 726);
    EXPECT_EQ(form.Client()->height(), 544);
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(seen, 1);
    TForm::setModalHook(old);
}
