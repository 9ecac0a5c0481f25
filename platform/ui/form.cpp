#include "platform/ui/form.h"

#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/style.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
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
