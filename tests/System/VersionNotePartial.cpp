// A module whose version note lacks the file description.
#include "platform/posix/VersionNote.h"

asm(
    BASE_VERSION_NOTE_ASM(".asciz \"1.2.3.4\"\n"
                          ".asciz \"Prod\"\n"));

__attribute__((visibility("default"))) int VersionNotePartialAnchor() { return 2; }
