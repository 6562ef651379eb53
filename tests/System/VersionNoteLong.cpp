// A module whose version note holds texts longer than the version record keeps.
#include "platform/posix/VersionNote.h"

asm(
    BASE_VERSION_NOTE_ASM(".asciz \"12345.12345.12345.12345\"\n"
                          ".asciz \"ProductNameThatIsFarLongerThanFiftyCharactersAllTogether\"\n"
                          ".asciz \"DescriptionThatIsFarLongerThanFiftyCharactersAllTogether\"\n"));

__attribute__((visibility("default"))) int VersionNoteLongAnchor() { return 1; }
