/*
 * Keeps every open print document in one process-wide table keyed by handle, with its preview
 * window and the widget to notify. Each public call first passes to the active call recorder, if
 * any. It then looks up its entry and returns 0 or false when the handle names no open document.
 * Texts go into the shared document info, which the preview reads and which VpePrintTo and
 * VpeRenderPage paint through paintVpePage. A document ends silently by VpeCloseDoc, or when the
 * user closes its preview, which erases the entry and posts a VpeMessageEvent to the document's
 * window.
 */
#include "platform/print/vpe.h"

#include "platform/print/vpepreview.h"
#include "platform/print/vperender.h"

#include <QCoreApplication>
#include <QImage>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QRect>
#include <map>
#include <memory>
#include <utility>

namespace platform {

namespace {

// The document info is shared with the preview window. Both QPointers turn null once their widget
// is destroyed, and each is checked before use.
struct Entry {
    std::shared_ptr<VpeDocumentInfo> doc;
    QPointer<VpePreviewWindow> preview;
    QPointer<QWidget> window;
};

struct Engine {
    std::map<VpeHandle, Entry> documents;
    VpeHandle lastHandle = 0;
    VpeCallRecorder* recorder = nullptr;
    VpePrinterDialogHook dialogHook;
};

Engine& engine()
{
    static Engine e;
    return e;
}

Entry* entryOf(VpeHandle doc)
{
    auto it = engine().documents.find(doc);
    return it == engine().documents.end() ? nullptr : &it->second;
}

// Calls are recorded before the handle is looked up, so a recording also shows calls on unknown or
// ended documents.
void record(const char* function, VpeHandle doc, QVariantList args)
{
    if (engine().recorder) engine().recorder->add(VpeCall{QString::fromLatin1(function), doc, std::move(args)});
}

VpeHandle openDoc(QWidget* window, const QString& fileName, const QString& title, int width, int height,
                  unsigned style)
{
    // Returns before anything is stored, so a zero or negative size gives handle 0 and no entry.
    if (width <= 0 || height <= 0) return 0;
    auto doc = std::make_shared<VpeDocumentInfo>();
    doc->window = window;
    doc->title = title;
    doc->swapFile = fileName;
    // A landscape page lies with its longer side across.
    if ((style & kVpeLandscape) && width < height) std::swap(width, height);
    doc->width = width;
    doc->height = height;
    doc->style = style;
    // Handles count up from 1, so 0 stays free to mean no document.
    const VpeHandle handle = ++engine().lastHandle;
    engine().documents[handle] = Entry{std::move(doc), nullptr, window};
    return handle;
}

// The user has closed the preview: the document ends and its window hears so
// through its message queue.
void previewClosed(VpeHandle handle)
{
    Entry* entry = entryOf(handle);
    if (!entry) return;
    // Copied first, because erasing the entry destroys the Entry this pointer lives in.
    const QPointer<QWidget> window = entry->window;
    // Deletion is deferred so the preview can finish emitting the signal that led here.
    if (entry->preview) entry->preview->deleteLater();
    engine().documents.erase(handle);
    // Posted rather than sent, so the window handles the message from its event loop after this
    // call has returned.
    if (window) QCoreApplication::postEvent(window, new VpeMessageEvent(kVpeDestroyWindowMessage, handle));
}

QString quoted(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'f', 1);
    if (v.typeId() == QMetaType::UInt) return QStringLiteral("0x") + QString::number(v.toUInt(), 16);
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("rect") : QStringLiteral("null");
    return v.toString();
}

}  // namespace

QEvent::Type VpeMessageEvent::eventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

VpeHandle VpeOpenDoc(QWidget* window, const QString& title, int width, int height, unsigned style)
{
    const VpeHandle handle = openDoc(window, QString(), title, width, height, style);
    record("VpeOpenDoc", handle,
           {QVariant::fromValue(reinterpret_cast<quintptr>(window)), title, width, height, QVariant(style)});
    return handle;
}

VpeHandle VpeOpenDocFile(QWidget* window, const QString& fileName, const QString& title, int width, int height,
                         unsigned style)
{
    const VpeHandle handle = openDoc(window, fileName, title, width, height, style);
    record("VpeOpenDocFile", handle,
           {QVariant::fromValue(reinterpret_cast<quintptr>(window)), fileName, title, width, height, QVariant(style)});
    return handle;
}

int VpeSetRulersMeasure(VpeHandle doc, int measure)
{
    record("VpeSetRulersMeasure", doc, {measure});
    Entry* entry = entryOf(doc);
    if (!entry) return 0;
    entry->doc->rulersMeasure = measure == kVpeInch ? kVpeInch : kVpeCentimetre;
    return 1;
}

int VpeSetScale(VpeHandle doc, double scale)
{
    record("VpeSetScale", doc, {scale});
    Entry* entry = entryOf(doc);
    // The negated comparison turns away NaN as well as zero and negative scales, leaving the old
    // scale in place.
    if (!entry || !(scale > 0)) return 0;
    entry->doc->scale = scale;
    if (entry->preview) entry->preview->setScale(scale);
    return 1;
}

int VpePrint(VpeHandle doc, int x, int y, const QString& text)
{
    record("VpePrint", doc, {x, y, text});
    Entry* entry = entryOf(doc);
    if (!entry) return 0;
    const VpePlacedText placed{x, y, text};
    entry->doc->texts.push_back(placed);
    if (entry->preview) entry->preview->refresh();
    // The result is the rounded bottom of the bounds that vpeTextBounds gives for the placed text,
    // measured against the document's width.
    return qRound(vpeTextBounds(placed, entry->doc->width).bottom());
}

int VpePreviewDoc(VpeHandle doc, const QRect* rect, int show)
{
    // Only whether a rect was given is recorded; quoted shows it as rect or null.
    record("VpePreviewDoc", doc, {rect != nullptr, show});
    Entry* entry = entryOf(doc);
    if (!entry) return 0;
    // The first request creates the window, ties its closing to previewClosed and applies rect and
    // show. Later requests ignore rect, repaint the texts added since and restore a minimised
    // window.
    if (!entry->preview) {
        entry->preview = new VpePreviewWindow(doc, entry->doc);
        QObject::connect(entry->preview, &VpePreviewWindow::closed, [](VpeHandle h) { previewClosed(h); });
        if (rect) entry->preview->setGeometry(*rect);
        if (show == kVpeShowMaximized) entry->preview->showMaximized();
        else entry->preview->show();
    } else {
        entry->preview->refresh();
        if (entry->preview->isMinimized()) entry->preview->showNormal();
        else entry->preview->show();
    }
    entry->preview->raise();
    entry->preview->activateWindow();
    return 1;
}

int VpeCloseDoc(VpeHandle doc)
{
    record("VpeCloseDoc", doc, {});
    Entry* entry = entryOf(doc);
    if (!entry) return 0;
    if (VpePreviewWindow* preview = entry->preview) {
        // Disconnected first, so nothing the window emits from now on reaches previewClosed and
        // posts the destroy message.
        QObject::disconnect(preview, &VpePreviewWindow::closed, nullptr, nullptr);
        preview->hide();
        preview->deleteLater();
    }
    engine().documents.erase(doc);
    return 1;
}

const VpeDocumentInfo* VpeDocument(VpeHandle doc)
{
    const Entry* entry = entryOf(doc);
    return entry ? entry->doc.get() : nullptr;
}

int VpeOpenDocumentCount() { return static_cast<int>(engine().documents.size()); }

VpePreviewWindow* VpePreviewWindowOf(VpeHandle doc)
{
    const Entry* entry = entryOf(doc);
    return entry ? entry->preview.data() : nullptr;
}

bool VpePrintTo(VpeHandle handle, QPrinter& printer)
{
    const VpeDocumentInfo* doc = VpeDocument(handle);
    if (!doc) return false;
    // Full-page mode with zero margins and a page of width/10 by height/10 millimetres makes the
    // sheet match the document: 2100 by 2970 gives 210 by 297 mm.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(doc->width / 10.0, doc->height / 10.0), QPageSize::Millimeter),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer.setDocName(doc->title);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    paintVpePage(painter, VpePageContent{doc->width, doc->height, &doc->texts}, QRectF(QPointF(0, 0), paper.size()));
    return painter.end();
}

QImage VpeRenderPage(VpeHandle handle, double dpi)
{
    const VpeDocumentInfo* doc = VpeDocument(handle);
    if (!doc) return QImage();
    // An inch is 254 tenths of a millimetre, so a document 2100 wide at 254 dpi gives an image
    // 2100 pixels wide. Dividing dpi by 0.0254 gives the image's dots per metre.
    QImage image(qRound(doc->width * dpi / 254.0), qRound(doc->height * dpi / 254.0), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintVpePage(painter, VpePageContent{doc->width, doc->height, &doc->texts}, QRectF(image.rect()));
    return image;
}

// For example, a VpePrint call with 250, 200 and "text" gives VpePrint(250, 200, "text"), without
// the handle.
QString VpeCall::toString() const
{
    QStringList parts;
    for (const QVariant& a : args) parts << quoted(a);
    return function + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Recorders nest: each new one takes the engine's slot and keeps the one it replaced, which its
// destructor puts back. They must therefore end in reverse order of creation.
VpeCallRecorder::VpeCallRecorder() : previous_(std::exchange(engine().recorder, this)) {}
VpeCallRecorder::~VpeCallRecorder() { engine().recorder = previous_; }

std::vector<QString> VpeCallRecorder::strings() const
{
    std::vector<QString> out;
    for (const VpeCall& c : calls_) out.push_back(c.toString());
    return out;
}

VpePrinterDialogHook setVpePrinterDialogHook(VpePrinterDialogHook hook)
{
    return std::exchange(engine().dialogHook, std::move(hook));
}

bool runVpePrinterDialog(QPrinter& printer, VpePrinterDialog which, QWidget* parent)
{
    // A set hook stands in for both dialogs and for the user; only without a hook does a modal Qt
    // dialog run.
    if (engine().dialogHook) return engine().dialogHook(printer, which);
    if (which == VpePrinterDialog::PrintSetup) {
        QPageSetupDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("Druckereinrichtung"));
        return dialog.exec() == QDialog::Accepted;
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Drucken"));
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace platform
