// A module whose version note holds texts longer than the version record keeps.
asm(".pushsection .note.base.version,\"a\",@note\n"
    ".balign 4\n"
    ".long 2f - 1f\n"
    ".long 4f - 3f\n"
    ".long 1\n"
    "1: .asciz \"BaseVersion\"\n"
    "2: .balign 4\n"
    "3: .asciz \"12345.12345.12345.12345\"\n"
    ".asciz \"ProductNameThatIsFarLongerThanFiftyCharactersAllTogether\"\n"
    ".asciz \"DescriptionThatIsFarLongerThanFiftyCharactersAllTogether\"\n"
    "4: .balign 4\n"
    ".popsection\n");

__attribute__((visibility("default"))) int VersionNoteLongAnchor() { return 1; }
