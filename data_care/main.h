#pragma once
// The check-and-repair window: the user picks the alias, starts the run and
// reads its report line by line.
#include "data_care/KPdxRpr.h"
#include "platform/ui/form.h"

#include <QStringList>

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace platform {
class TLMDButton;
}

namespace data_care {

class TMainForm : public platform::TForm {
    Q_OBJECT
public:
    // Raises the loading error when the stored alias is not configured; the
    // window is then not created.
    explicit TMainForm(QWidget* owner = nullptr);

    QFrame* pnlTop;                    // the bar at the top over the window's width
    QLabel* Label1;                    // "Datenbank"
    QComboBox* cbAlias;                // the alias to check, picked from a list of one
    QPushButton* pbCheckRepair;        // "Überprüfen/Reparieren": starts the run
    platform::TLMDButton* LMDButton1;  // "Hilfe": help context 102
    platform::TLMDButton* LMDButton2;  // "Schließen"
    QPlainTextEdit* memOut;            // the run's report, line by line; fills the rest of the window
    TKPdxRepair* KPdxRepair1;          // the check-and-repair component that does the run

    void FormCreate(QObject* Sender);
    void pbCheckRepairClick(QObject* Sender);
    void KPdxRepair1BeforeTableCheck(const QString& TblName);
    void KPdxRepair1CheckTable(const QString& TblName, TPRCheckStatus Status, TPRCheckAction& Action);
    void KPdxRepair1RepairTable(const QString& TblName, TPRRepairStatus Status);
    void LMDButton1Click(QObject* Sender);
    void LMDButton2Click(QObject* Sender);

    // The report's lines.
    QStringList Lines() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addLine(const QString& line);
    void placeToClient();
};

}  // namespace data_care
