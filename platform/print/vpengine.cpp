/*
 * Wraps one engine document in a hidden widget that also receives the engine's messages. OpenDoc
 * builds the page size and style word from the settings and opens the document. Print and
 * PreviewDoc pass through to the engine while a document is open. The destroy message, posted when
 * the user closes the preview, marks the document closed again. Calls made out of order show an
 * error box instead of reaching the engine.
 */
#include "platform/print/vpengine.h"

#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace platform {

TVPEngine::TVPEngine(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Doc"));
    // Hidden, because the widget only serves as the target of the engine's messages.
    hide();
}

TVPEngine::~TVPEngine()
{
    // The preview is always a window of its own here, so a document still
    // open is ended whatever ExternalWindow says.
    if (open_) VpeCloseDoc(handle_);
}

unsigned TVPEngine::StyleWord() const
{
    // With the default settings only kVpeGridButton and kVpeNoAboutButton are set, giving 0x20004.
    unsigned style = 0;
    if (!ExternalWindow) style |= kVpeEmbedded;
    if (Orientation == Landscape) style |= kVpeLandscape;
    if (GridMode == In_Foreground) style |= kVpeGridInForeground;
    if (GridVisible) style |= kVpeGridVisible;
    if (!Rulers) style |= kVpeNoRulers;
    if (!MouseScaling) style |= kVpeNoMouseScaling;
    if (RouteHelp) style |= kVpeRouteHelp;
    if (!StatusBar) style |= kVpeNoStatusBar;
    if (!ToolBar) style |= kVpeNoToolBar;
    if (!tbAbout) style |= kVpeNoAboutButton;
    if (!tbClose) style |= kVpeNoCloseButton;
    if (tbGrid) style |= kVpeGridButton;
    if (!tbHelp) style |= kVpeNoHelpButton;
    if (!tbNavigate) style |= kVpeNoNavigateButtons;
    if (!tbPrint) style |= kVpeNoPrintButton;
    if (!tbPrintSetup) style |= kVpeNoPrintSetupButton;
    if (!tbScale) style |= kVpeNoScaleButtons;
    if (!PaperView) style |= kVpeNoPaperView;
    return style;
}

QSize TVPEngine::PageSize() const
{
    switch (PageDimension) {
    case DIN_A_4: return QSize(2100, 2970);
    case US_Letter: return QSize(2159, 2794);
    case User_Defined: break;
    }
    // User_Defined takes PageWidth and PageHeight as they stand; the engine applies the
    // orientation when the document opens.
    return QSize(PageWidth, PageHeight);
}

void TVPEngine::errorBox(const QString& text)
{
    Application().MessageBox(text, QStringLiteral("VPENGINE"), MB_OK | MB_ICONERROR);
}

void TVPEngine::OpenDoc()
{
    if (open_) {
        // What follows is another print's: it must not land on this page.
        refused_ = true;
        errorBox(QStringLiteral("TVPEngine.OpenDoc: Document is already open!\rPlease close the current document first."));
        return;
    }
    refused_ = false;
    const int width = PageSize().width(), height = PageSize().height();
    handle_ = SwapFileName.isEmpty() ? VpeOpenDoc(this, Caption, width, height, StyleWord())
                                     : VpeOpenDocFile(this, SwapFileName, Caption, width, height, StyleWord());
    // The handle is not looked at: the document counts as open.
    open_ = true;
    // The measure is passed only when rulers are shown.
    if (Rulers) VpeSetRulersMeasure(handle_, RulersMeasure == inch ? kVpeInch : kVpeCentimetre);
    // The engine refuses a scale that is not above zero and keeps its scale of 1.0.
    VpeSetScale(handle_, Scale);
}

int TVPEngine::Print(int x, int y, const QString& text)
{
    if (!open_) {
        errorBox(QStringLiteral("TVPEngine.Print: The document is NOT open."));
        return 0;
    }
    // Checked after open_, so texts after a refused OpenDoc return 0 without an error box.
    if (refused_) return 0;
    return VpePrint(handle_, x, y, text);
}

void TVPEngine::PreviewDoc()
{
    if (!open_) {
        errorBox(QStringLiteral("TVPEngine.PreviewDoc: The document is NOT open."));
        return;
    }
    VpePreviewDoc(handle_, nullptr, kVpeShowNormal);
}

bool TVPEngine::event(QEvent* e)
{
    if (e->type() == VpeMessageEvent::eventType()) {
        if (static_cast<VpeMessageEvent*>(e)->message() == kVpeDestroyWindowMessage) {
            // The engine has done with the document: it is not closed again.
            open_ = false;
            refused_ = false;
            // The state is reset before the callback is handed to dispatch, so the handler sees
            // the control closed and can open a new document.
            if (OnDestroyWindow) dispatch([this] { OnDestroyWindow(this); });
        }
        // Every engine message is consumed here, not only the destroy message.
        return true;
    }
    return QWidget::event(e);
}

}  // namespace platform
