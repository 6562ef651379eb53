/* The whole C interface of the library (see Common.h for its conventions). */
#ifndef BASE_C_BASE_H
#define BASE_C_BASE_H

#include "Base/c/Common.h"
#include "Base/c/Loop.h"
#include "Base/c/Pipe.h"
#include "Base/c/Config.h"
#include "Base/c/Time.h"
#include "Base/c/Text.h"
#include "Base/c/Process.h"
#include "Base/c/Dump.h"
#include "Base/c/System.h"
#include "Base/c/Buffer.h"
#include "Base/c/Error.h"

#endif
