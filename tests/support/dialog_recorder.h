#pragma once
// Records every dialog the code under test shows and answers it from a queue
// (or with a default answer), so that no test waits on a modal window.
#include "platform/ui/dialogs.h"
#include "tests/support/qt_printers.h"

#include <deque>
#include <vector>

namespace testing_support {

class DialogRecorder {
public:
    DialogRecorder();
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    // Answers given in order; afterwards the default answer.
    void answer(int result) { answers_.push_back(result); }
    void setDefaultAnswer(int result) { default_ = result; }

    const std::vector<platform::DialogRequest>& requests() const { return requests_; }
    std::vector<platform::DialogRequest> take() { auto r = std::move(requests_); requests_.clear(); return r; }
    // Texts of the requests of one kind.
    std::vector<QString> texts(platform::DialogRequest::Kind kind) const;
    std::vector<QString> errors() const { return texts(platform::DialogRequest::Kind::ErrorBox); }
    void clear() { requests_.clear(); }

private:
    std::vector<platform::DialogRequest> requests_;
    std::deque<int> answers_;
    int default_ = platform::mrOk;
    platform::DialogAnswerer previous_;
};

}  // namespace testing_support
