#pragma once
// The restore window: copies every file of the backup directory back into
// the data directory, asking before it replaces a file.
#include "data_care/TDFCopyUNIT1.h"

namespace data_care {

class TDatenladen : public TCopyWindow {
public:
    explicit TDatenladen(QWidget* owner = nullptr);

protected:
    void ShowHelpWindow() override;
};

extern TDatenladen* Datenladen;

}  // namespace data_care
