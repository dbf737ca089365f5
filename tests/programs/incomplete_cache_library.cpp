// A cache library with five of the six exports. None may ever be called.
#include <cstdlib>

#include "platform/library.h"

#define FATAL_EXPORT(name)       \
    VANTREL_EXPORT void name() { \
        std::abort();            \
    }

FATAL_EXPORT(Zelk_InitCacheServer)
FATAL_EXPORT(Zelk_StartCacheServer)
FATAL_EXPORT(Zelk_StopCacheServer)
FATAL_EXPORT(Zelk_ProcessCacheFile_Add_Del)
FATAL_EXPORT(Zelk_GetMostUnHotFile)
