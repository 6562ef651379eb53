/*
 * Grades a password from 0 (refused) to 3 by its length, its likeness to the user name and how
 * many character classes it mixes.
 */
#include "Base/EncryptLevel.h"

namespace Base {
namespace EncryptLevel {

namespace {

constexpr size_t kMinimumLength = 8;

// Character classes of the C locale, spelled out so that the process's locale cannot change them.
struct SClasses {
  bool bDigit = false;
  bool bUpper = false;
  bool bLower = false;
  bool bOther = false;

  int Count() const { return int(bDigit) + int(bUpper) + int(bLower) + int(bOther); }
};

// Works on bytes, so each byte of a non-ASCII character counts as other.
SClasses ClassesOf(const std::string& text) {
  SClasses classes;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      classes.bDigit = true;
    } else if (c >= 'A' && c <= 'Z') {
      classes.bUpper = true;
    } else if (c >= 'a' && c <= 'z') {
      classes.bLower = true;
    } else {
      classes.bOther = true;
    }
  }
  return classes;
}

}  // namespace

unsigned long long GetEnCryptLevel(const std::string& user, const std::string& password) {
  if (password.size() < kMinimumLength) return 0;
  // For user "abcd1234", both "abcd1234" and "4321dcba" get 0.
  if (password == user || password == std::string(user.rbegin(), user.rend())) return 0;
  const SClasses classes = ClassesOf(password);
  switch (classes.Count()) {
    case 0:
    case 1:
      return 0;
    case 2:
      // Digits with letters of one case give 1, as in "abcd1234". Other pairs give 2, such as
      // "abcdEFGH" or "1234!!!!".
      return classes.bDigit && !classes.bOther ? 1 : 2;
    default:
      return 3;
  }
}

}  // namespace EncryptLevel
}  // namespace Base
