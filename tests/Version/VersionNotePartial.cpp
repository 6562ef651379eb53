// A module whose version note lacks the file description.
asm(".pushsection .note.base.version,\"a\",@note\n"
    ".balign 4\n"
    ".long 2f - 1f\n"
    ".long 4f - 3f\n"
    ".long 1\n"
    "1: .asciz \"BaseVersion\"\n"
    "2: .balign 4\n"
    "3: .asciz \"1.2.3.4\"\n"
    ".asciz \"Prod\"\n"
    "4: .balign 4\n"
    ".popsection\n");

__attribute__((visibility("default"))) int VersionNotePartialAnchor() { return 2; }
