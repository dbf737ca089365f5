// The exports of Hoardel, the cache library, for the library and for the server that loads it: six
// that every Hoardel has, and one that the server uses when it is there.
// Hashes and the node id are 20 bytes that stay the caller's. Any thread may call any export.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum ZelkCacheOperation { ZELK_CACHE_FILE_DELETE = 0, ZELK_CACHE_FILE_HIT = 1 };

// Prepares the node and loads its file table. The counter is read once.
int32_t Zelk_InitCacheServer(const int32_t* hostCounter);

// Starts the node; only the first call acts. The address is in network order, the port in host order.
bool Zelk_StartCacheServer(const uint8_t* nodeId, uint32_t localAddress, uint16_t port,
                           int32_t minReservedDisk_G, uint8_t autoCheckDelUnHot);

// Unregisters and saves the table. Afterwards no export does anything.
void Zelk_StopCacheServer(void);

void Zelk_ClearAllCacheFile(void);

// `operation` is a ZelkCacheOperation.
int32_t Zelk_ProcessCacheFile_Add_Del(const uint8_t* hash, int32_t operation);

// Takes the least popular file out of the table and names it; false when there is none.
bool Zelk_GetMostUnHotFile(uint8_t* hash);

// Writes those of the `count` hashes that the table knows to `ranked`, which has room for `count`,
// the one to evict first at the front, and returns how many it wrote. The table keeps them all, so
// a file that the caller passes over keeps its hits and its age. 0 before the start.
int32_t Zelk_RankUnHotFiles(const uint8_t* hashes, int32_t count, uint8_t* ranked);

#ifdef __cplusplus
}
#endif
