#pragma once
// The drive box and the directory list of the class library's file controls,
// on the drive map: the box offers every mapped drive, the list shows one
// directory, its parents and its subdirectories, and makes the directory it
// shows the program's current directory.
#include <QChar>
#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <functional>

namespace platform {

class TDriveComboBox : public QComboBox {
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);
    // The selected drive letter, upper case; the current drive at first.
    QChar Drive() const { return drive_; }
    // Selects another mapped drive and raises OnChange; the drive already
    // selected or a drive that is not mapped changes nothing.
    void SetDrive(QChar letter);
    // Raised by every change of the drive, also one made by code; an error it
    // raises goes to the caller (for a choice of the user: the default box).
    std::function<void()> OnChange;

protected:
    // A flat field in the box's colour beside its drop-down button, as the
    // class library draws it, not a shaded button face.
    void paintEvent(QPaintEvent* event) override;

private:
    QChar drive_;
};

class TDirectoryListBox : public QListWidget {
public:
    // Shows the current directory.
    explicit TDirectoryListBox(QWidget* parent = nullptr);
    // The directory shown, as a Windows path without a trailing backslash
    // (a drive root keeps its own).
    QString Directory() const { return dir_; }
    // Shows another directory, makes it the current directory and raises
    // OnChange. The directory already shown changes nothing; one that does not
    // exist raises EInOutError and leaves the list as it was.
    void SetDirectory(const QString& directory);
    QChar Drive() const { return dir_.isEmpty() ? QChar() : dir_[0].toUpper(); }
    // Another drive moves the list to that drive's current directory (as
    // SetDirectory does); a drive that cannot be read raises EInOutError.
    void SetDrive(QChar letter);
    std::function<void()> OnChange;

    // The directory of a row; the user opens it by a double click or Enter.
    QString RowDirectory(int row) const;
    void OpenRow(int row);

private:
    void fill();
    QString dir_;
};

}  // namespace platform
