#pragma once
// A form: a top-level window whose components are placed at their designed
// positions in its client area, optionally below a menu bar.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QMenuBar;
class QEventLoop;

namespace platform {

// A control with enter and exit handling. Its form raises them when the
// window's active control changes from one control to another, never when the
// window itself gains or loses the focus to a menu, a box or another window.
class TFocusControl {
public:
    virtual ~TFocusControl() = default;
    // The control became the active control of its window.
    virtual void DoEnter() {}
    // The active control moves away from the control. An exception keeps the
    // control active: the form puts the focus back and shows the error.
    virtual void DoExit() {}
};

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* owner = nullptr);
    ~TForm() override;

    // Windows frame: 4-pixel borders, a 19-pixel title bar, 19 more pixels for
    // a menu bar. Outer sizes of a form become its client size less these.
    static constexpr int kBorder = 4;
    static constexpr int kTitle = 19;
    static constexpr int kMenu = 19;

    // The client area, parent of every placed component.
    QWidget* Client() const { return client_; }
    // Creates the menu bar above the client area.
    QMenuBar* MenuBar();

    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    QString Caption() const { return windowTitle(); }
    // Outer bounds of a Windows frame, converted to the client size.
    void SetOuterBounds(int left, int top, int width, int height);
    void SetClientSize(int width, int height);
    void SetColor(std::uint32_t colorValue);
    // Centres the form over its owner's window, within the owner's screen, as
    // a component opens its form over the form that owns the component.
    void PlaceOverOwner();

    // Help context of the window; F1 opens the context of the focused control
    // or of its nearest parent whose context is not 0.
    void SetHelpContext(int context) { setProperty("helpContext", context); }
    static int helpContextOf(const QWidget* widget);
    static void setHelpContext(QWidget* widget, int context) { widget->setProperty("helpContext", context); }

    // A modal run: disables the other windows until the form closes; returns
    // the modal result.
    int ShowModal();
    void SetModalResult(int result);
    int ModalResult() const { return modalResult_; }
    void Close() { close(); }

    // The control that has the focus within this window, kept while the
    // window is inactive, a menu is open or a box is shown.
    QWidget* ActiveControl() const { return active_; }
    // Moves the focus by code; raises exit and enter as a user's move does,
    // also while the window is not the active one.
    void SetActiveControl(QWidget* control);
    // The Tab stops of the window in their order; Tab and Shift+Tab run
    // through the visible, enabled ones and wrap around, and the first one is
    // the active control when the window first shows. Without a list Qt's
    // focus chain holds.
    void SetTabOrder(const std::vector<QWidget*>& stops);

    // Tests replace the user: the hook runs once a modal run has started and
    // must close the form (or set its modal result).
    using ModalHook = std::function<void(TForm*)>;
    static ModalHook setModalHook(ModalHook hook);

    // A form that is being destroyed runs no more handlers of its controls:
    // Qt still moves the focus while it deletes them. A derived form whose
    // handlers use its own members calls SetDestroying first in its
    // destructor.
    void SetDestroying() { setProperty("formDestroying", true); }
    static bool isDestroying(const QWidget* widget);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The focus moved to a widget of this window: raises the exits of the
    // old active control and its containers that do not hold the new one,
    // then the enters down to the new one.
    void focusMovedTo(QWidget* now);
    QPointer<QWidget> active_;
    bool changing_ = false;
    std::vector<QPointer<QWidget>> tabOrder_;
    QWidget* client_;
    QMenuBar* menuBar_ = nullptr;
    QEventLoop* modalLoop_ = nullptr;
    int modalResult_ = 0;
};

}  // namespace platform
