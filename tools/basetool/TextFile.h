// Small file helpers for basetool's own files (inputs, outputs, edits).
#pragma once

#include <string>

namespace basetool {

bool ReadTextFile(const std::string& path, std::string* pText);
bool WriteTextFile(const std::string& path, const std::string& text);
// Creates path and its missing parents.
bool MakeDirs(const std::string& path);

}  // namespace basetool
