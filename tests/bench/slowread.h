/* What slowread.so writes for each process it is active in, read back by bench.exe. */
#pragma once

#include <stdint.h>

struct SlowReadCounts {
    uint32_t getImage;    /* XGetImage calls, each delayed */
    uint32_t shmGetImage; /* XShmGetImage calls, each delayed */
    uint32_t copyArea;    /* XCopyArea calls, counted only */
    uint32_t reserved;
};
