// Writing and reading whole files as bytes, for fixtures and for checking what a program wrote.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

// Replaces the file at `path` by `bytes`. Fixtures only: no temporary file, no error report.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
