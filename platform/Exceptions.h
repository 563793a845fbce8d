// Failure classes of both programs: the base Exception, the silent EAbort and the file failures.
#pragma once

#include <exception>
#include <string>
#include <utility>

// Base of every failure the programs raise; carries the text that a box shows.
class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }

  private:
    std::string FMessage;
};

// The silent failure: guards catch it like any other, the failure handler never shows it.
class EAbort : public Exception {
  public:
    EAbort() : Exception("Operation aborted") {}
};

// Memory ran out: the standard library's std::bad_alloc, as the guards see it.
class EOutOfMemory : public Exception {
  public:
    EOutOfMemory() : Exception("Out of memory") {}
};

class EStreamError : public Exception {
  public:
    using Exception::Exception;
};

// "Cannot open file "<path>". <system reason>"
class EFOpenError : public EStreamError {
  public:
    EFOpenError(const std::string& path, const std::string& reason);
};

// "Cannot create file "<path>". <system reason>"
class EFCreateError : public EStreamError {
  public:
    EFCreateError(const std::string& path, const std::string& reason);
};

// "Cannot read file "<path>". <reason>", or a text of its own.
class EReadError : public EStreamError {
  public:
    using EStreamError::EStreamError;
    EReadError(const std::string& path, const std::string& reason);
};

// "Cannot write file "<path>". <reason>", or a text of its own.
class EWriteError : public EStreamError {
  public:
    using EStreamError::EStreamError;
    EWriteError(const std::string& path, const std::string& reason);
};

// The one form of a failure on a named file: "Cannot <action> file "<path>". <reason>", with
// the path as DisplayPath gives it. Throws only std::bad_alloc.
std::string FileFailureText(const char* action, const std::string& path, const std::string& reason);

// Rethrows `failure` as one of ours, so that a guard that catches Exception covers every failure
// that the programs and the platform raise: an Exception as it is, std::bad_alloc as
// EOutOfMemory, any other std::exception as an Exception with its text. A failure of any other
// kind is rethrown unchanged.
[[noreturn]] void RethrowAsException(std::exception_ptr failure);

// Runs `action` and returns what it returns. A failure leaves it as RethrowAsException gives it;
// this is how a guard takes in the standard library's failures.
template <class Action>
decltype(auto) MapStandardFailures(Action&& action) {
    try {
        return std::forward<Action>(action)();
    } catch (...) {
        RethrowAsException(std::current_exception());
    }
}

// The system's description of error number `code`, with trailing blanks, line breaks and
// full stops removed. Never fails.
std::string SystemErrorText(int code);

// The path as the failure texts name it: absolute, with "." and ".." resolved, in the
// platform's own separator form. Never fails; falls back to the path as given.
std::string DisplayPath(const std::string& path);
