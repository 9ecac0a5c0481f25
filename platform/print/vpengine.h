#pragma once
// The print control: an invisible window control that holds one print
// document of the engine at a time and shows it in the engine's preview.
#include "platform/print/vpe.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace platform {

class TVPEngine : public QWidget {
    Q_OBJECT
public:
    enum TPageDimension { DIN_A_4, US_Letter, User_Defined };
    enum TOrientation { Portrait, Landscape };
    enum TGridMode { In_Foreground, In_Background };
    enum TRulersMeasure { cm, inch };

    explicit TVPEngine(QWidget* owner = nullptr);
    // Closes a document that is still open.
    ~TVPEngine() override;

    // Settings; a form sets them once. The defaults are those of a receipt:
    // an A4 portrait page in its own preview window with every button but
    // the about button.
    QString Caption;
    TPageDimension PageDimension = DIN_A_4;
    int PageWidth = 2100;
    int PageHeight = 2970;
    QString SwapFileName;
    bool ExternalWindow = true;
    TOrientation Orientation = Portrait;
    TGridMode GridMode = In_Background;
    bool GridVisible = false;
    bool Rulers = true;
    TRulersMeasure RulersMeasure = cm;
    double Scale = 1.0;
    bool MouseScaling = true;
    bool RouteHelp = false;
    bool StatusBar = true;
    bool ToolBar = true;
    bool tbAbout = false;
    bool tbClose = true;
    bool tbGrid = true;
    bool tbHelp = true;
    bool tbNavigate = true;
    bool tbPrint = true;
    bool tbPrintSetup = true;
    bool tbScale = true;
    bool PaperView = true;
    // Called once the engine reports that the document's window is gone.
    std::function<void(TVPEngine*)> OnDestroyWindow;

    // The style word for the engine: the sum of the settings' style values.
    unsigned StyleWord() const;
    // The page size in tenths of a millimetre.
    QSize PageSize() const;

    // Opens a document from closed; with a document open it shows its error
    // box and leaves everything as it is.
    void OpenDoc();
    // Places a text on the open document; returns the engine's result, or 0
    // after the error box when no document is open. After an OpenDoc that
    // was refused the texts belong to no document: the open one stays as it
    // was opened, and 0 is returned.
    int Print(int x, int y, const QString& text);
    // Shows the open document in the preview, or brings its preview to the
    // front.
    void PreviewDoc();

    bool IsOpen() const { return open_; }
    VpeHandle DocHandle() const { return handle_; }

protected:
    bool event(QEvent* event) override;

private:
    void errorBox(const QString& text);

    VpeHandle handle_ = 0;
    bool open_ = false;
    bool refused_ = false;  // the last OpenDoc met the open document
};

}  // namespace platform
