#pragma once
// A form: a top-level window whose components are placed at their designed
// positions in its client area, optionally below a menu bar.
#include <QWidget>
#include <functional>

class QMenuBar;
class QEventLoop;

namespace platform {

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

private:
    QWidget* client_;
    QMenuBar* menuBar_ = nullptr;
    QEventLoop* modalLoop_ = nullptr;
    int modalResult_ = 0;
};

}  // namespace platform
