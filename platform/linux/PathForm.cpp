/*
 * Paths keep their form here and compare byte for byte, so "/a" and "/a/" differ.
 */
#include "platform/PathForm.h"

bool IsPathSeparator(char c) { return c == '/'; }

char PathSeparator() { return '/'; }

std::string NativePath(std::string path) { return path; }

size_t PathRootLength(std::string_view path) { return path.starts_with('/') ? 1 : 0; }

bool SamePath(std::string_view a, std::string_view b) { return a == b; }
