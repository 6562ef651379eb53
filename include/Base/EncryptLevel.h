// Password strength levels.
#pragma once

#include <string>

#include "Base/Portability.h"

namespace Base {
namespace EncryptLevel {

// The strength of `password` for the account `user`, 0 (weak) to 3 (strong):
//   0 when the password has fewer than 8 characters, equals `user` or `user` reversed (case
//     counts), or uses only one of the classes digit, upper-case letter, lower-case letter and
//     other character (ASCII classes; every byte outside them is "other");
//   1 for digits with letters of a single case; 2 for any other two classes; 3 for three or four.
// Pure function, safe from any thread.
BASE_API unsigned long long GetEnCryptLevel(const std::string& user, const std::string& password);

}  // namespace EncryptLevel
}  // namespace Base
