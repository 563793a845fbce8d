/*
 * Runs one read of a checksum list on a thread of its own and leaves the text or the exception
 * under the lock, where Outcome copies it out.
 */
#include "drop/ListRead.h"

#include "expect/Expectation.h"
#include "platform/FileStream.h"

#include <utility>

TListRead::TListRead(std::string path, TRead read, std::function<void()> ended)
    : FPath(std::move(path)), FReader([this, read = std::move(read), ended = std::move(ended)] {
          TOutcome outcome;
          try {
              outcome.Text = read ? read(FPath, ExpectationTextLimit + 1)
                                  : ReadFileStart(FPath, ExpectationTextLimit + 1);
          } catch (...) {
              outcome.Failure = std::current_exception();
          }
          {
              std::lock_guard lock(FLock);
              FOutcome = std::move(outcome);
          }
          // Comes after the outcome is stored and the lock released, so `ended` may itself call
          // Outcome.
          ended();
      }) {}

std::optional<TListRead::TOutcome> TListRead::Outcome() {
    std::lock_guard lock(FLock);
    return FOutcome;
}
