// uAbort: ending an operation early, and the guard around every event handler.
//
// An operation that has told the user what went wrong (or has nothing to
// tell) ends with Abort(): the silent abort unwinds through the operation and
// its callers, so their remaining steps do not run while their clean-up
// (RAII guards: cursor, busy counter) does, and RunGuarded swallows it without
// a word.
//
// Qt must never see an exception leave an event handler, so every handler of
// the program runs its body through RunGuarded:
//
//     connect(btnRefreshAll, &QPushButton::clicked, this, [this] {
//         RunGuarded([this] { btnRefreshAllClick(); });
//     });
#ifndef UABORT_H
#define UABORT_H

#include <functional>
#include <stdexcept>

// The silent abort. Deliberately not derived from std::exception, so that a
// handler written for real errors does not swallow it by accident.
struct SilentAbort {};

// Ends the current operation without a further message.
[[noreturn]] void Abort();

// A text that should have been a number and is not; reported to the user by
// RunGuarded in the general error box, with its own text.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs body. A silent abort ends it quietly; any other exception ends it with
// the general error box (kind mtError, the exception's text). Nothing leaves.
void RunGuarded(const std::function<void()>& body) noexcept;

#endif  // UABORT_H
