#include "platform/runtime/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "tests/support/dialog_recorder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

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

namespace {
// An object whose event handler throws, as a widget's handler might.
struct Thrower : QObject {
    int seen = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++seen;
        if (seen == 1) throw EConvertError(QStringLiteral("'x' ist kein gültiger Integerwert"));
        throw std::runtime_error("Bereichsfehler");
    }
};
}  // namespace

// An error no handler caught reaches the default error box at the one
// dispatch point every event passes, sent, posted or from a timer; the
// program goes on.
TEST(Dispatch, AnErrorLeavingAnyHandlerShowsTheErrorBox)
{
    DialogRecorder dialogs;
    Application().SetTitle(QStringLiteral("Bonzette"));
    Thrower t;
    QEvent sent(QEvent::User);
    QCoreApplication::sendEvent(&t, &sent);
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    bool later = false;
    QTimer::singleShot(0, &t, [&] {
        later = true;
        throw EAbort(QString());  // ends its handler silently
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(t.seen, 2);
    EXPECT_TRUE(later);
    ASSERT_EQ(dialogs.errors().size(), 2u);
    EXPECT_EQ(dialogs.errors()[0], QStringLiteral("'x' ist kein gültiger Integerwert."));
    EXPECT_EQ(dialogs.errors()[1], QStringLiteral("Bereichsfehler."));
    EXPECT_EQ(dialogs.requests()[0].caption, QStringLiteral("Bonzette"));
}
