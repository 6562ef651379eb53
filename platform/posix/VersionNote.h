// The ELF note that carries a module's version texts: owner "BaseVersion", type 1, a description
// of NUL-terminated texts (file version, product name, file description).
#pragma once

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
