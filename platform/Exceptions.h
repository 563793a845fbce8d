// Failure classes of both programs: the base Exception, the silent EAbort and the file failures.
#pragma once

#include <exception>
#include <string>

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

class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// The system's description of error number `code`, with trailing blanks, line breaks and
// full stops removed. Never fails.
std::string SystemErrorText(int code);

// The path as the failure texts name it: absolute, with "." and ".." resolved, in the
// platform's own separator form. Never fails; falls back to the path as given.
std::string DisplayPath(const std::string& path);
