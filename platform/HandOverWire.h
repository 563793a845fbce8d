// What a request to a published title carries on the wire (TopWindows), and how its receiver
// judges the bytes a connection has delivered so far. Plain rules with no socket in them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A connection carries one request. A quit request is "quit <title>\n", a request to bring the
// window forward "raise <title>\n". Files come as "files <title>\n", the number of bytes that
// follow in decimal and "\n", then each path with a NUL after it (no path holds a NUL); the
// receiver answers FilesTakenAnswer once it has taken them in. The receiver compares the title
// whole, so even a digest collision of the socket names could not end the wrong program.

// The answer to a files request taken in.
inline constexpr char FilesTakenAnswer[] = "ok\n";

// The most bytes of paths one request may carry. A command line holds at most a few MiB of
// arguments (a quarter of the stack limit), so this takes any list a start can hand over, and
// bounds what a connection may make the program hold.
inline constexpr size_t MaxHandedOverBytes = size_t{16} << 20;

// The quit request for `title`. Never fails but for memory.
std::string QuitRequest(const std::string& title);
// The request to bring `title` forward. Never fails but for memory.
std::string RaiseRequest(const std::string& title);
// The request handing `paths` (the system's bytes) to `title`; nothing when there is no path, a
// path holds a NUL or the paths take more than MaxHandedOverBytes. Never fails but for memory.
std::optional<std::string> FilesRequest(const std::string& title,
                                        const std::vector<std::string>& paths);

// What the bytes of a connection hold for a title.
struct TJudgedRequest {
    enum class TVerdict {
        Wait,    // the start of a request of ours: more may come
        Quit,    // a whole quit request
        Raise,   // a whole request to come forward
        Files,   // a whole files request, its paths in Paths
        Refuse,  // none of ours, or cut short
    };
    TVerdict Verdict = TVerdict::Refuse;
    std::vector<std::string> Paths;  // for Files, in their order
};

// Judges `received`, the bytes that a connection to `title` delivered, all of them once `ended`
// (the sender closed, or the connection failed). A request that begins as a quit or raise
// request and is as long is that request or none; bytes past a whole request refuse it. Never
// fails but for memory.
TJudgedRequest JudgeRequest(const std::string& received, bool ended, const std::string& title);
