#pragma once
// Help files of our own format, opened by context number.
//
// A help file is UTF-8 text. A line "[N] Title" starts the topic of context N;
// the lines after it, up to the next topic, are its text. Lines before the
// first topic and lines starting with "#" are comments.
#include <QMap>
#include <QString>
#include <optional>

class QWidget;

namespace platform::help {

struct Topic {
    QString title;
    QString text;
};

// Finds a help file named without a directory in the current directory, then
// in the running program's directory; a name with a directory is taken as is.
std::optional<QString> locate(const QString& helpFile);

// Reads every topic of a help file; nullopt when it cannot be read.
std::optional<QMap<int, Topic>> readTopics(const QString& path);

// Shows the topic in the help window, or returns the help system's message
// when the file or the topic cannot be found. The help window is created once
// and reused; it belongs to the owner (the program's main window) and is
// placed beside the window it was opened from. Like a help program of its
// own, it takes input while a modal window runs and outlives that window.
std::optional<QString> showContext(const QString& helpFile, int context, QWidget* owner = nullptr);

// The help window, once a topic has been shown; for tests.
QWidget* helpWindow();

}  // namespace platform::help
