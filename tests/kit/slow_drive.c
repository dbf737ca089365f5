/* Loaded into a native program before its C library: writes to files below SLOW_DRIVE_FOLDER go at
 * SLOW_DRIVE_BYTES_PER_SECOND, in slices, each slice written before the program waits for the next.
 * Everything else is passed through as it is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#define SLICE 65536

typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);

static int is_slow(int fd) {
    const char* folder = getenv("SLOW_DRIVE_FOLDER");
    if (folder == NULL || *folder == '\0') {
        return 0;
    }
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0) {
        return 0;
    }
    target[length] = '\0';
    const size_t prefix = strlen(folder);
    return strncmp(target, folder, prefix) == 0 && (target[prefix] == '/' || target[prefix] == '\0');
}

static void wait_for(size_t bytes) {
    const char* rate = getenv("SLOW_DRIVE_BYTES_PER_SECOND");
    const double perSecond = rate != NULL ? atof(rate) : 0;
    if (perSecond <= 0) {
        return;
    }
    const double seconds = (double)bytes / perSecond;
    struct timespec pause = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

ssize_t write(int fd, const void* data, size_t size) {
    static write_fn real;
    if (real == NULL) {
        real = (write_fn)dlsym(RTLD_NEXT, "write");
    }
    if (!is_slow(fd)) {
        return real(fd, data, size);
    }
    const ssize_t done = real(fd, data, size < SLICE ? size : SLICE);
    if (done > 0) {
        wait_for((size_t)done);
    }
    return done;
}

static ssize_t slow_pwrite(pwrite_fn real, int fd, const void* data, size_t size, off_t offset) {
    if (!is_slow(fd)) {
        return real(fd, data, size, offset);
    }
    /* A short count makes the caller come back for the rest, as a real drive may. */
    const size_t slice = size < SLICE ? size : SLICE;
    const ssize_t done = real(fd, data, slice, offset);
    if (done > 0) {
        wait_for((size_t)done);
    }
    return done;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static pwrite_fn real;
    if (real == NULL) {
        real = (pwrite_fn)dlsym(RTLD_NEXT, "pwrite");
    }
    return slow_pwrite(real, fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    static pwrite_fn real;
    if (real == NULL) {
        real = (pwrite_fn)dlsym(RTLD_NEXT, "pwrite64");
    }
    return slow_pwrite(real, fd, data, size, offset);
}
