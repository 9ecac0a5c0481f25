#pragma once
// The single-instance guard: the application title is the key. The first copy
// holds an open-file-description lock on a file named after the title for its
// whole run, and listens on a local socket of the same name; a later copy finds
// the lock held, knocks at the socket so that the running copy comes to the
// front (restored when minimised), and requests its own termination without a
// message. Taking the lock is the one atomic step that decides: of copies
// started together exactly one gets it, and the kernel drops it when its
// holder ends, also by a crash, so no stale lock is ever taken over.
//
// The files lie only in a directory of the user's own that nobody else may
// write (the runtime directory when it is the user's with mode 0700, otherwise
// one made with mode 0700 in the user's data directory), so another user can
// neither hold the title nor pose as a running copy.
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

    // The check for a title; true when another copy holds it. The first
    // check of a process decides; later ones repeat that decision (and the
    // activation), so a copy never takes the title after it found it held.
    static bool anotherCopyRuns(const QString& title, bool activate);
    // Whether another process holds the title now; takes no hold.
    static bool heldElsewhere(const QString& title);
    // Whether the copy holding the title runs its message loop: it takes a
    // knock at its socket (as a second start does, so it comes to the front)
    // and answers it within the time given.
    static bool answers(const QString& title, int timeoutMs);
    // Gives up every hold of this process (at the end of the program).
    static void release();

private:
    bool foundOther_ = false;
};

}  // namespace platform
