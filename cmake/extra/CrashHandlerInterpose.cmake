# The library's sigaction, signal and pthread_create run while a sanitizer runtime starts up,
# before instrumented code may run, and on threads the sanitizer does not know yet.
set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/posix/CrashHandlerInterpose.cpp
  PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")
