/*
 * Installs itself as the dialog answerer for its lifetime, recording each request and answering
 * from the queue, then with the default.
 */
#include "tests/support/dialog_recorder.h"

namespace testing_support {

DialogRecorder::DialogRecorder()
{
    previous_ = platform::setDialogAnswerer([this](const platform::DialogRequest& r) {
        requests_.push_back(r);
        if (answers_.empty()) return default_;
        const int a = answers_.front();
        answers_.pop_front();
        return a;
    });
}

// Restores the earlier answerer, since the installed lambda holds this.
DialogRecorder::~DialogRecorder() { platform::setDialogAnswerer(std::move(previous_)); }

std::vector<QString> DialogRecorder::texts(platform::DialogRequest::Kind kind) const
{
    std::vector<QString> out;
    for (const auto& r : requests_)
        if (r.kind == kind) out.push_back(r.text);
    return out;
}

}  // namespace testing_support
