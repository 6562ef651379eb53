#include "Base/c/Common.h"

extern "C" const char* BASE_CALL base_result_text(base_result result) {
  switch (result) {
    case BASE_OK:
      return "ok";
    case BASE_E_INVALID_ARG:
      return "invalid argument";
    case BASE_E_NO_MEMORY:
      return "out of memory";
    case BASE_E_BUFFER_TOO_SMALL:
      return "buffer too small";
    case BASE_E_REFUSED:
      return "refused";
    case BASE_E_FAILED:
      return "failed";
    case BASE_E_CALLBACK:
      return "host callback failed";
    case BASE_E_STATE:
      return "not possible in the current state";
    case BASE_E_NO_RESOURCES:
      return "no system resources";
    case BASE_E_INTERNAL:
      return "internal error";
    default:
      return "unknown result";
  }
}
