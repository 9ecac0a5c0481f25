#pragma once
// The print engine: documents of placed texts on a page measured in tenths of
// a millimetre, shown in a preview window from which the user prints.
#include <QList>
#include <QString>
#include <QVariant>
#include <QEvent>
#include <cstdint>
#include <functional>
#include <vector>

class QImage;
class QPrinter;
class QRect;
class QWidget;

namespace platform {

class VpePreviewWindow;

// A document handle; 0 is no document.
using VpeHandle = std::intptr_t;

// Style word of a document: the preview's window, toolbar and view.
enum VpeStyle : unsigned {
    kVpeNoPrintSetupButton = 0x1,
    kVpeGridInForeground = 0x2,
    kVpeGridButton = 0x4,
    kVpeGridVisible = 0x8,
    kVpeNoRulers = 0x10,
    kVpeNoToolBar = 0x20,
    kVpeNoCloseButton = 0x40,
    kVpeNoNavigateButtons = 0x80,
    kVpeNoMouseScaling = 0x100,
    kVpeNoScaleButtons = 0x200,
    kVpeNoStatusBar = 0x400,
    kVpeNoPrintButton = 0x800,
    kVpeEmbedded = 0x1000,
    kVpeLandscape = 0x2000,
    kVpeNoHelpButton = 0x8000,
    kVpeRouteHelp = 0x10000,
    kVpeNoAboutButton = 0x20000,
    kVpeNoPaperView = 0x40000,
};

// Ruler units.
enum VpeRulersMeasure : int { kVpeCentimetre = 0, kVpeInch = 1 };

// Show values of the preview.
enum VpeShow : int { kVpeShowNormal = 2, kVpeShowMaximized = 3 };

// The message sent to the document's window once its preview has closed and
// the document has ended.
inline constexpr int kVpeDestroyWindowMessage = 3330;

class VpeMessageEvent : public QEvent {
public:
    VpeMessageEvent(int message, VpeHandle doc) : QEvent(eventType()), message_(message), doc_(doc) {}
    static QEvent::Type eventType();
    int message() const { return message_; }
    VpeHandle doc() const { return doc_; }

private:
    int message_;
    VpeHandle doc_;
};

// One text as it was placed: position and text with its flag group.
struct VpePlacedText {
    int x = 0;
    int y = 0;
    QString text;
};

// Opens a document of width x height tenths of a millimetre; notifications
// go to window. Returns 0 when the size is not a page.
VpeHandle VpeOpenDoc(QWidget* window, const QString& title, int width, int height, unsigned style);
// The same, with a swap file named for the pages. Pages are kept in memory;
// the name is kept with the document.
VpeHandle VpeOpenDocFile(QWidget* window, const QString& fileName, const QString& title, int width, int height,
                         unsigned style);
int VpeSetRulersMeasure(VpeHandle doc, int measure);
int VpeSetScale(VpeHandle doc, double scale);
// Places text (flag group and visible text) with its top left corner at
// (x, y); returns the bottom of the placed text, 0 when there is no document.
int VpePrint(VpeHandle doc, int x, int y, const QString& text);
// Shows the preview; a second request raises the open preview with the texts
// added since. rect: the window's place on the screen, or null.
int VpePreviewDoc(VpeHandle doc, const QRect* rect, int show);
// Ends a document and closes its preview without a notification.
int VpeCloseDoc(VpeHandle doc);

// What the engine holds of a document.
struct VpeDocumentInfo {
    QWidget* window = nullptr;
    QString title;
    QString swapFile;
    int width = 0;
    int height = 0;
    unsigned style = 0;
    int rulersMeasure = kVpeCentimetre;
    double scale = 1.0;
    std::vector<VpePlacedText> texts;
};
// The document, or null when the handle names no open document.
const VpeDocumentInfo* VpeDocument(VpeHandle doc);
// Open documents.
int VpeOpenDocumentCount();
// The preview window of an open document, or null.
VpePreviewWindow* VpePreviewWindowOf(VpeHandle doc);

// Paints the document onto a printer or PDF file as one page per sheet.
// Returns false when the printer cannot be started.
bool VpePrintTo(VpeHandle doc, QPrinter& printer);
// The page as an image at the given resolution in dots per inch.
QImage VpeRenderPage(VpeHandle doc, double dpi);

// Calls as tests see them: the function, the document and the arguments.
struct VpeCall {
    QString function;
    VpeHandle doc = 0;
    QVariantList args;
    // "VpePrint(250, 200, "text")", without the document.
    QString toString() const;
};

// Records every engine call while it lives.
class VpeCallRecorder {
public:
    VpeCallRecorder();
    ~VpeCallRecorder();
    VpeCallRecorder(const VpeCallRecorder&) = delete;
    VpeCallRecorder& operator=(const VpeCallRecorder&) = delete;

    const std::vector<VpeCall>& calls() const { return calls_; }
    std::vector<QString> strings() const;
    void clear() { calls_.clear(); }
    void add(VpeCall call) { calls_.push_back(std::move(call)); }

private:
    std::vector<VpeCall> calls_;
    VpeCallRecorder* previous_;
};

// The printer dialogs of the preview. Tests replace them: the hook gets the
// printer and answers as the user would (true: print, or keep the setup).
enum class VpePrinterDialog { Print, PrintSetup };
using VpePrinterDialogHook = std::function<bool(QPrinter&, VpePrinterDialog)>;
VpePrinterDialogHook setVpePrinterDialogHook(VpePrinterDialogHook hook);
bool runVpePrinterDialog(QPrinter& printer, VpePrinterDialog which, QWidget* parent);

}  // namespace platform
