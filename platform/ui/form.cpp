#include "platform/ui/form.h"

#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/style.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <utility>

namespace platform {

namespace {
TForm::ModalHook& modalHook()
{
    static TForm::ModalHook hook;
    return hook;
}
}  // namespace

TForm::TForm(QWidget* owner) : QWidget(owner, Qt::Window), client_(new QWidget(this))
{
    client_->setObjectName(QStringLiteral("client"));
    client_->setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    // Only a move of the focus to another widget of this window changes its
    // active control: a window that loses the focus (to nothing, a menu, a
    // box or another window) and gets it back moves nothing.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == this) focusMovedTo(now);
    });
}

bool TForm::isDestroying(const QWidget* widget)
{
    // A property, since the form's own type is gone by the time its QWidget
    // part deletes the children.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->property("formDestroying").toBool()) return true;
    return false;
}

TForm::~TForm()
{
    // Qt still moves the focus while it deletes the children.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    SetDestroying();
    if (modalLoop_) modalLoop_->quit();
}

QMenuBar* TForm::MenuBar()
{
    if (!menuBar_) {
        menuBar_ = new QMenuBar(this);
        menuBar_->setNativeMenuBar(false);
        menuBar_->setGeometry(0, 0, width(), kMenu);
        client_->move(0, kMenu);
    }
    return menuBar_;
}

void TForm::SetOuterBounds(int left, int top, int width, int height)
{
    move(left, top);
    SetClientSize(width - 2 * kBorder, height - kTitle - 2 * kBorder - (menuBar_ ? kMenu : 0));
}

void TForm::SetClientSize(int width, int height)
{
    const int menu = menuBar_ ? kMenu : 0;
    resize(width, height + menu);
    client_->setGeometry(0, menu, width, height);
}

void TForm::SetColor(std::uint32_t colorValue)
{
    QPalette p = client_->palette();
    p.setColor(QPalette::Window, tcolor(colorValue));
    client_->setPalette(p);
}

void TForm::PlaceOverOwner()
{
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner) return;
    // The frame is known once the form shows: take the owner's.
    const QRect ownerFrame = owner->frameGeometry(), ownerClient = owner->geometry();
    QRect frame = geometry().marginsAdded(QMargins(ownerClient.left() - ownerFrame.left(), ownerClient.top() - ownerFrame.top(),
                                                   ownerFrame.right() - ownerClient.right(),
                                                   ownerFrame.bottom() - ownerClient.bottom()));
    frame.moveCenter(ownerFrame.center());
    if (const QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width())));
        frame.moveTop(std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height())));
    }
    move(frame.topLeft());
}

int TForm::helpContextOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const int ctx = w->property("helpContext").toInt();
        if (ctx != 0) return ctx;
    }
    return 0;
}

TForm::ModalHook TForm::setModalHook(ModalHook hook) { return std::exchange(modalHook(), std::move(hook)); }

int TForm::ShowModal()
{
    modalResult_ = mrNone;
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    modalLoop_ = &loop;
    if (modalHook()) {
        QTimer::singleShot(0, this, [this] {
            if (modalHook()) dispatch([this] { modalHook()(this); });
        });
    }
    if (isVisible()) loop.exec();
    modalLoop_ = nullptr;
    hide();
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    return modalResult_;
}

void TForm::SetModalResult(int result)
{
    modalResult_ = result;
    if (result != mrNone && modalLoop_) close();
}

void TForm::focusMovedTo(QWidget* now)
{
    if (changing_ || isDestroying(this)) return;
    // A handler that moves the focus within the window moves it once more,
    // after the change in progress; the bound only guards against handlers
    // that send the focus back and forth. The menu bar takes the keys while
    // the user walks the menus by keyboard: no control is left or entered.
    for (int moves = 0; now && now != active_ && !qobject_cast<QMenuBar*>(now) && moves < 8; ++moves) {
        const QPointer<QWidget> old = active_;
        changing_ = true;
        const bool left = dispatch([&] {
            try {
                for (QWidget* w = old; w && w != this && w != now && !w->isAncestorOf(now); w = w->parentWidget())
                    if (auto* c = dynamic_cast<TFocusControl*>(w)) c->DoExit();
            } catch (...) {
                // The control stays active: the focus goes back before the
                // error shows, and the box's return of the focus is no move.
                if (old) old->setFocus(Qt::OtherFocusReason);
                throw;
            }
        });
        if (left) {
            active_ = now;
            std::vector<QPointer<QWidget>> entered;
            for (QWidget* w = now; w && w != this && !(old && (w == old || w->isAncestorOf(old))); w = w->parentWidget())
                entered.insert(entered.begin(), w);
            for (const QPointer<QWidget>& w : entered)
                if (auto* c = dynamic_cast<TFocusControl*>(w.data())) c->DoEnter();
        }
        changing_ = false;
        if (!left) return;
        now = focusWidget();
    }
}

void TForm::SetActiveControl(QWidget* control)
{
    if (!control) return;
    control->setFocus(Qt::OtherFocusReason);
    // An inactive window only notes the focus; the move counts all the same.
    focusMovedTo(focusWidget());
}

void TForm::SetTabOrder(const std::vector<QWidget*>& stops)
{
    tabOrder_.assign(stops.begin(), stops.end());
}

bool TForm::focusNextPrevChild(bool next)
{
    if (tabOrder_.empty()) return QWidget::focusNextPrevChild(next);
    const int n = int(tabOrder_.size());
    // The stop that holds the focus; a control's inner parts count as it.
    int at = -1;
    for (QWidget* w = focusWidget(); w && w != this && at < 0; w = w->parentWidget())
        for (int i = 0; i < n; ++i)
            if (tabOrder_[i] == w) at = i;
    for (int step = 1; step <= n; ++step) {
        const int i = at < 0 ? (next ? step - 1 : n - step) : (((at + (next ? step : -step)) % n) + n) % n;
        QWidget* w = tabOrder_[i];
        if (w && w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window opens with the first Tab stop as its active control.
    if (!focusWidget() && !tabOrder_.empty()) {
        for (const QPointer<QWidget>& w : tabOrder_)
            if (w && w->isVisibleTo(this) && w->isEnabled()) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
    }
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        const int ctx = helpContextOf(focusWidget() ? focusWidget() : this);
        if (ctx) dispatch([ctx] { Application().HelpContext(ctx); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (modalLoop_) modalLoop_->quit();
    if (Application().MainForm() == this) Application().Terminate();
}

void TForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (menuBar_) menuBar_->setGeometry(0, 0, width(), kMenu);
    // The client area is the whole window below the menu: a larger window
    // shows more of the form's colour; the controls keep their places.
    const int menu = menuBar_ ? kMenu : 0;
    client_->setGeometry(0, menu, width(), height() - menu);
}

}  // namespace platform
