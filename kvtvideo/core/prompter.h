// Message boxes and questions as an interface, so that the checks that talk
// to the user can run (and be tested) without widgets.
#pragma once

#include <QString>

namespace kvt {

enum class Answer { yes, no, cancel };

class Prompter {
public:
    virtual ~Prompter() = default;
    // A message box; `detail` is extra text shown below the message.
    virtual void notice(const QString& caption, const QString& text, bool error,
                        const QString& detail = {}) = 0;
    // A question with Yes/No (and Cancel when with_cancel).
    virtual Answer ask(const QString& caption, const QString& text, bool with_cancel) = 0;
};

}  // namespace kvt
