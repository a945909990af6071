#pragma once

// The fuzz targets' check of an expectation: names the broken one, so that a crash
// report says what went wrong.

#include <cstdio>
#include <cstdlib>

#define Check(condition)                                                                 \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                \
        }                                                                                \
    } while (false)
