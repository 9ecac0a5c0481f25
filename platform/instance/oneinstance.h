#pragma once
// The single-instance guard: the application title is the key. The first copy
// holds a lock file named after the title for its whole run and listens on a
// local socket of the same name; a later copy finds the lock held, asks the
// running copy to come to the front (restoring it when minimised) and
// requests its own termination without a message. A lock left by a copy that
// has ended, also by a crash, is stale and taken over.
#include <QString>

namespace platform {

class TabfOneInstance {
public:
    // Runs the check when the component has loaded; a check in the copy that
    // holds the title already lets start-up go on.
    TabfOneInstance();
    bool ActivatePrevInstance = true;
    // True when this check found another running copy.
    bool FoundOther() const { return foundOther_; }

    // The check for a title; true when another copy holds it.
    static bool anotherCopyRuns(const QString& title, bool activate);
    // Whether another process holds the title now; takes no hold.
    static bool heldElsewhere(const QString& title);
    // Gives up the hold on the title (at the end of the program).
    static void release();

private:
    bool foundOther_ = false;
};

}  // namespace platform
