// Version information of loaded modules, carried in an ELF note.
//
// A module states its version with one note of owner "BaseVersion" and type 1 whose
// description holds three NUL-terminated texts: the file version, the product name and the
// file description. This library carries such a note itself.
#pragma once

#include <string>
#include <vector>

// What this library's own note says; the version text is also BaseLibVersion().
#define BASE_LIB_VERSION_TEXT "4.0.0.0"
#define BASE_LIB_PRODUCT_NAME "Base"
#define BASE_LIB_FILE_DESCRIPTION "General services for media and playback modules"

#define BASE_VERSION_NOTE_OWNER "BaseVersion"

// Assembler text of a version note whose description is TEXTS, a run of `.asciz "..."` lines;
// for top-level asm() in the module that carries it.
#define BASE_VERSION_NOTE_ASM(TEXTS)              \
  ".pushsection .note.base.version,\"a\",@note\n" \
  ".balign 4\n"                                   \
  ".long 2f - 1f\n" /* name size, with its NUL */ \
  ".long 4f - 3f\n" /* description size */        \
  ".long 1\n"       /* type */                    \
  "1: .asciz \"" BASE_VERSION_NOTE_OWNER          \
  "\"\n"                                          \
  "2: .balign 4\n"                                \
  "3: " TEXTS                                     \
  "4: .balign 4\n"                                \
  ".popsection\n"

namespace Base::platform {

// The texts of the version note of the loaded module (or executable) whose file is path
// (symbolic links followed), in note order. False, *pTexts untouched, when no loaded module is
// that file or it carries no version note. Nothing is loaded. Safe from any thread.
bool ReadModuleVersionNote(const std::string& path, std::vector<std::string>* pTexts);

}  // namespace Base::platform
