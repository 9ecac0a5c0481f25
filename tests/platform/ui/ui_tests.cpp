/*
 * Drives the platform UI layer through its public entry points and checks what a user would see.
 * Where a DialogRecorder is made, it replaces real dialogs and keeps each request and each error
 * text, so the tests read those instead of showing windows. The error tests set the application
 * title first, because the error box takes its caption from it. Tests that change global state
 * (the modal hook, the desktop-settings flag or the icon theme) put it back before they end, so
 * later tests see the defaults.
 */
#include "platform/runtime/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"
#include "tests/support/dialog_recorder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace platform;
using testing_support::DialogRecorder;

TEST(DefaultErrorBox, AppendsPointAfterLaterCharacters)
{
    // The cases show that a point is appended only when the last character sorts above '.', as
    // '?', a digit or a letter does. Text ending in '.', '!', a quote or ')' is left as it is, and
    // empty text gets no point.
    const struct { const char* message; const char* shown; } cases[] = {
        {"abc", "abc."}, {"abc.", "abc."}, {"abc!", "abc!"}, {"a ?", "a ?."}, {"x'", "x'"}, {"", ""},
        {"Datenmenge weder im Editier- noch im Einfügemodus", "Datenmenge weder im Editier- noch im Einfügemodus."},
        {"Fehler 5", "Fehler 5."}, {"Ende)", "Ende)"},
    };
    // The message is streamed into the failure output, so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(TApplication::errorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
}

TEST(Dispatch, ShowsErrorUnderTitleAndGoesOn)
{
    // Made before the dispatches, so every dialog they raise is recorded rather than shown.
    DialogRecorder dialogs;
    Application().SetTitle(QStringLiteral("Bonzette"));
    // dispatch returns false when the callable throws, and the conversion error is shown with a
    // point appended.
    EXPECT_FALSE(dispatch([] { throw EConvertError(QStringLiteral("'x' ist kein gültiger Integerwert")); }));
    // An EAbort with empty text also makes dispatch return false, but it raises no dialog. That is
    // why only one request is recorded below.
    EXPECT_FALSE(dispatch([] { throw EAbort(QString()); }));
    // With no throw, dispatch returns true.
    EXPECT_TRUE(dispatch([] {}));
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].caption, QStringLiteral("Bonzette"));
    EXPECT_EQ(dialogs.requests()[0].text, QStringLiteral("'x' ist kein gültiger Integerwert."));
}

TEST(Form, ModalRunEndsWhenHookCloses)
{
    int seen = 0;
    // The hook runs in place of the modal loop, and a modal result set from it ends ShowModal with
    // that result. The previous hook is kept so it can be restored at the end.
    auto old = TForm::setModalHook([&](TForm* f) { ++seen; f->SetModalResult(mrOk); });
    TForm form;
    // An outer size of 734 by 571 gives a client of 726 by 544, so the frame and caption take 8
    // pixels across and 27 down.
    form.SetOuterBounds(10, 10, 734, 571);
    EXPECT_EQ(form.Client()->width(), 726);
    EXPECT_EQ(form.Client()->height(), 544);
    EXPECT_EQ(form.ShowModal(), mrOk);
    // The hook runs once for the one ShowModal.
    EXPECT_EQ(seen, 1);
    // Restores the previous hook, so modal runs in other tests are not ended by this one.
    TForm::setModalHook(old);
}

namespace {
// An object whose event handler throws, as a widget's handler might.
struct Thrower : QObject {
    // Counts the User events that reached the handler, whether or not they threw.
    int seen = 0;
    bool event(QEvent* e) override
    {
        // Other events go to the base handler, so the object otherwise behaves normally.
        if (e->type() != QEvent::User) return QObject::event(e);
        ++seen;
        // The first User event throws the library's conversion error and every later one a
        // standard exception, so both kinds are shown to reach the box.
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
    // Sent directly, this is the first User event and throws EConvertError.
    QCoreApplication::sendEvent(&t, &sent);
    QCoreApplication::postEvent(&t, new QEvent(QEvent::User));
    // Delivers the posted event, which throws the runtime_error.
    QCoreApplication::processEvents();
    bool later = false;
    // The timer lambda runs on the next processEvents and shows that timer callbacks pass the same
    // dispatch point.
    QTimer::singleShot(0, &t, [&] {
        later = true;
        throw EAbort(QString());  // ends its handler silently
    });
    QCoreApplication::processEvents();
    // Both User events reached the handler, and neither throw stopped the event loop.
    EXPECT_EQ(t.seen, 2);
    EXPECT_TRUE(later);
    ASSERT_EQ(dialogs.errors().size(), 2u);
    EXPECT_EQ(dialogs.errors()[0], QStringLiteral("'x' ist kein gültiger Integerwert."));
    // A standard exception's what() text is shown too, with the point appended.
    EXPECT_EQ(dialogs.errors()[1], QStringLiteral("Bereichsfehler."));
    EXPECT_EQ(dialogs.requests()[0].caption, QStringLiteral("Bonzette"));
}

// Every question of the copy engine, the cancel question of its progress
// window and the delete question, in their windows: buttons from left to right
// in the class library's order, the default button, and the answers of Esc
// and of the close box ("other" for the copy questions).
TEST(MessageWindow, ButtonRowsOfTheQuestions)
{
    // Builds a MessageDlg request of the given type and buttons; the other fields keep their
    // defaults.
    auto dlg = [](MsgDlgType type, MsgDlgButtons buttons) {
        DialogRequest r;
        r.kind = DialogRequest::Kind::MessageDlg;
        r.type = type;
        r.buttons = buttons;
        return r;
    };
    // The one question sent as a MessageBox request with the flags given, not as a MessageDlg.
    DialogRequest problem;
    problem.kind = DialogRequest::Kind::MessageBox;
    problem.flags = 0x2010;
    const MsgDlgType w = MsgDlgType::Warning;
    // Marks a window where Esc answers nothing and the window stays open.
    constexpr int none = -1;
    // esc and close hold the answers expected from Esc and from the close box.
    const struct {
        const char* question;
        DialogRequest request;
        QStringList row;
        QString defaultButton;
        int esc, close;
    } cases[] = {
        {"1 drive not ready", dlg(w, mbAbort | mbRetry), {"&Abbrechen", "&Wiederholen"}, "&Wiederholen", none, mrCancel},
        {"2 space for all files", dlg(w, mbAbort | mbRetry | mbIgnore), {"&Abbrechen", "&Wiederholen", "&Ignorieren"},
         "&Wiederholen", none, mrCancel},
        {"3 source missing", dlg(w, mbAbort | mbRetry | mbIgnore), {"&Abbrechen", "&Wiederholen", "&Ignorieren"},
         "&Wiederholen", none, mrCancel},
        {"4 space for the file", dlg(w, mbAbort | mbRetry), {"&Abbrechen", "&Wiederholen"}, "&Wiederholen", none, mrCancel},
        {"5 target directory missing", dlg(w, mbYes | mbNo), {"&Ja", "&Nein"}, "&Ja", mrNo, mrCancel},
        {"6 directory not made", problem, {"OK"}, "OK", IDOK, IDOK},
        {"7 target exists", dlg(w, mbYes | mbNo | mbAll), {"&Ja", "&Nein", "&Alle"}, "&Ja", mrNo, mrCancel},
        {"8 target read-only", dlg(w, mbYes | mbNo | mbAll), {"&Ja", "&Nein", "&Alle"}, "&Ja", mrNo, mrCancel},
        {"cancel the copy", dlg(MsgDlgType::Confirmation, mbYes | mbNo), {"&Ja", "&Nein"}, "&Ja", mrNo, mrCancel},
        {"delete", dlg(MsgDlgType::Confirmation, mbOK | mbCancel), {"OK", "Abbrechen"}, "OK", mrCancel, mrCancel},
        {"every button", dlg(w, mbHelp | mbAll | mbIgnore | mbRetry | mbAbort | mbCancel | mbOK | mbNo | mbYes),
         {"&Ja", "&Nein", "OK", "Abbrechen", "&Abbrechen", "&Wiederholen", "&Ignorieren", "&Alle", "&Hilfe"}, "OK",
         mrCancel, mrCancel},
    };
    // Each case is checked twice. First the window is closed by Esc, or by the close box if Esc
    // does nothing. Then a fresh window is closed only by the close box.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        TMessageWindow box(c.request);
        box.show();
        QStringList captions;
        QString defaultButton;
        int lastX = -1;
        // Buttons() is read in its own order, and strictly growing x shows it is also the
        // left-to-right order on screen. The last case shows the order is fixed whatever order the
        // flags are combined in.
        for (QPushButton* b : box.Buttons()) {
            captions << b->text();
            EXPECT_GT(b->x(), lastX);
            lastX = b->x();
            if (b->isDefault()) defaultButton = b->text();
        }
        EXPECT_EQ(captions, c.row);
        EXPECT_EQ(defaultButton, c.defaultButton);

        QTest::keyClick(&box, Qt::Key_Escape);
        if (c.esc == none) {
            EXPECT_TRUE(box.isVisible());  // no button answers Esc
            box.close();
            EXPECT_EQ(box.Answer(), c.close);
        } else {
            EXPECT_FALSE(box.isVisible());
            EXPECT_EQ(box.Answer(), c.esc);
        }
        // A fresh window is needed because the first may already hold the answer Esc gave.
        TMessageWindow closed(c.request);
        closed.show();
        closed.close();
        EXPECT_FALSE(closed.isVisible());
        EXPECT_EQ(closed.Answer(), c.close);
    }
}

TEST(MessageWindow, BreaksLinesAtBlanksAndLineEndsOnlySoAPathStaysWhole)
{
    // A path whose only blank lies between two folder names, so the only allowed break keeps the
    // path whole.
    const QString path = QStringLiteral("C:\\Programme\\Morwenkel Vantorik\\Bonzette\\Daten\\bonzette.db");
    // Twelve folder names joined by backslashes with no blank at all. Such a line may overflow but
    // must not be broken.
    const QString deep = QStringLiteral("C:\\") + QStringList(12, QStringLiteral("Unterverzeichnis")).join(QLatin1Char('\\'));
    const struct {
        QString text;
        QStringList paragraphs;  // the text between its line ends
    } cases[] = {
        {QStringLiteral("Tabelle nicht gefunden: ") + path, {QStringLiteral("Tabelle nicht gefunden: ") + path}},
        {QStringLiteral("Tabelle nicht gefunden: ") + deep, {QStringLiteral("Tabelle nicht gefunden: ") + deep}},
        {QStringLiteral("TVPEngine.OpenDoc: Document is already open!\rPlease close the current document first."),
         {QStringLiteral("TVPEngine.OpenDoc: Document is already open!"),
          QStringLiteral("Please close the current document first.")}},
        {QStringLiteral("Erste Zeile\r\nZweite Zeile\nDritte"),
         {QStringLiteral("Erste Zeile"), QStringLiteral("Zweite Zeile"), QStringLiteral("Dritte")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        DialogRequest r;
        r.kind = DialogRequest::Kind::RuntimeError;
        r.type = MsgDlgType::Error;
        r.text = c.text;
        TMessageWindow box(r);
        box.show();
        QLabel* label = nullptr;
        // The last non-empty label is taken as the message text.
        for (QLabel* l : box.findChildren<QLabel*>())
            if (!l->text().isEmpty()) label = l;
        ASSERT_NE(label, nullptr);
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        // Every break is at a blank or a line end; no line breaks inside a word.
        QStringList words;
        // The expected words are the paragraphs split at blanks. A break inside a word would split
        // one item in two and make the sequences differ.
        for (const QString& p : c.paragraphs) words << p.split(QLatin1Char(' '));
        QStringList shown;
        for (const QString& line : lines) {
            shown << line.split(QLatin1Char(' '));
            // A line may be wider than 480 pixels only when it has no blank to break at.
            EXPECT_TRUE(label->fontMetrics().horizontalAdvance(line) <= 480 || !line.contains(QLatin1Char(' ')))
                << line.toStdString();
            // A line ending in "C:" would mean the path was torn from its drive.
            EXPECT_FALSE(line.endsWith(QStringLiteral("C:"))) << line.toStdString();
        }
        EXPECT_EQ(shown, words);
        // Short paragraphs are the lines themselves.
        if (c.paragraphs.size() > 1) {
            EXPECT_EQ(lines, c.paragraphs);
        }
        // The label must be at least as wide as its first line, so nothing is cut off.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(lines.first()));
    }
}

TEST(MessageWindow, AButtonAnswersItsResultAndHilfeKeepsTheBoxOpen)
{
    DialogRecorder dialogs;  // the help system's message for the missing file
    DialogRequest r;
    r.kind = DialogRequest::Kind::MessageDlg;
    r.buttons = mbYes | mbNo | mbAll | mbHelp;
    TMessageWindow box(r);
    box.show();
    // The buttons run Yes, No, All, Help, so index 3 is Hilfe, and clicking it leaves the box
    // open.
    box.Buttons()[3]->click();
    EXPECT_TRUE(box.isVisible());
    // Index 2 is Alle, which closes the box with mrAll.
    box.Buttons()[2]->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.Answer(), mrAll);
}

// Every standard picture the programs show is exactly the picture of Qt's
// own style, however the program style reads it.
TEST(ProgramStyle, StandardPicturesAreThoseOfQtsStyle)
{
    // Fusion is created on its own as the reference, apart from the application's style.
    std::unique_ptr<QStyle> qts(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(qts);
    const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogNewFolder, QStyle::SP_FileDialogDetailedView,
        QStyle::SP_TrashIcon, QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward, QStyle::SP_MediaSeekForward,
        QStyle::SP_MediaSkipForward, QStyle::SP_DialogApplyButton, QStyle::SP_DialogCancelButton,
        QStyle::SP_DialogHelpButton, QStyle::SP_DialogCloseButton, QStyle::SP_BrowserReload, QStyle::SP_MessageBoxQuestion,
        QStyle::SP_DriveFDIcon, QStyle::SP_DriveHDIcon, QStyle::SP_DirOpenIcon, QStyle::SP_DirClosedIcon,
    };
    // Off during the comparison so desktop settings cannot change what either style draws; it is
    // turned back on at the end.
    QGuiApplication::setDesktopSettingsAware(false);
    for (const QStyle::StandardPixmap picture : pictures) {
        SCOPED_TRACE(testing::Message() << "picture " << int(picture));
        const QIcon ours = QApplication::style()->standardIcon(picture);
        const QIcon expected = qts->standardIcon(picture);
        // Qt declares the sizes it was asked for, a picture 15 pixels wide as 16.
        EXPECT_EQ(ours.availableSizes().size(), expected.availableSizes().size());
        // Compares rendered images at several sizes in the normal and disabled modes, so a
        // difference in any scaled or greyed picture shows up.
        for (const int size : {14, 16, 22, 32, 48, 128})
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
                EXPECT_EQ(ours.pixmap(size, mode).toImage(), expected.pixmap(size, mode).toImage()) << size;
    }
    QGuiApplication::setDesktopSettingsAware(true);
}

// The programs' standard pictures are Qt's own whatever icon theme the
// desktop has: a theme that holds one of them is not asked.
TEST(ProgramStyle, StandardPicturesIgnoreTheDesktopsIconTheme)
{
    // Builds a minimal icon theme in a temporary directory, holding one red 16-pixel picture named
    // media-skip-backward.
    QTemporaryDir themes;
    const QString dir = themes.path() + QStringLiteral("/Bunt/16x16/actions");
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile index(themes.path() + QStringLiteral("/Bunt/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Bunt\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Fixed\n");
    index.close();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir + QStringLiteral("/media-skip-backward.png")));
    // The current paths and theme name are saved so they can be restored at the end.
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("Bunt"));
    // Proves the theme is found and serves the red picture; without this, the check below could
    // pass for the wrong reason.
    ASSERT_EQ(QIcon::fromTheme(QStringLiteral("media-skip-backward")).pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));

    const QImage shown = QApplication::style()->standardIcon(QStyle::SP_MediaSkipBackward).pixmap(16).toImage();
    EXPECT_FALSE(shown.isNull());
    // Converted to the red image's format, so only the pixels are compared.
    EXPECT_NE(shown.convertToFormat(QImage::Format_ARGB32), red);
    EXPECT_TRUE(QGuiApplication::desktopSettingsAware());  // as before the picture was drawn
    // Restores the theme and search paths, so later tests see the desktop's own icons.
    QIcon::setThemeName(theme);
    QIcon::setThemeSearchPaths(paths);
}
