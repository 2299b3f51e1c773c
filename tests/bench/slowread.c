/* Slow screen reads for the benchmark: preloaded into the 32-bit Wine processes of a session,
 * it delays each image read from the X server by a set time, as a compositing desktop does,
 * and counts the reads. It is active only in the processes that BENCH_SLOWREAD_PROGRAMS names
 * (words, each matched against the end of an argument of the command line, which Wine has
 * set to the Windows one by the first read), and there it uses BENCH_SLOWREAD_DIR:
 *   DIR/delay-us        four bytes, the delay in microseconds (read at every call)
 *   DIR/reads.PID       written here: struct SlowReadCounts, updated at every call.
 * winex11 links libX11 directly, so the preloaded names win and dlsym(RTLD_NEXT) finds the
 * real ones. XCopyArea is counted, not delayed: it copies on the server with no read-back. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include "slowread.h"

typedef XImage* (*GetImageFn)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);
typedef Bool (*ShmGetImageFn)(Display*, Drawable, XImage*, int, int, unsigned long);
typedef int (*CopyAreaFn)(Display*, Drawable, Drawable, GC, int, int, unsigned, unsigned, int, int);

static volatile uint32_t* delayUs;             /* null: no delay file, no delay */
static volatile struct SlowReadCounts* counts; /* null: not active in this process */
static GetImageFn realGetImage;
static ShmGetImageFn realShmGetImage;
static CopyAreaFn realCopyArea;

/* Maps size bytes of path shared, creating the file at that size when create is set. */
static void* MapFile(const char* path, size_t size, int create)
{
    int fd = open(path, create ? O_RDWR | O_CREAT : O_RDONLY, 0644);
    if (fd < 0) return NULL;
    if (create && ftruncate(fd, (off_t)size) != 0) {
        close(fd);
        return NULL;
    }
    void* view = mmap(NULL, size, create ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    return view == MAP_FAILED ? NULL : view;
}

static int started; /* the process was checked against BENCH_SLOWREAD_PROGRAMS */

/* Whether one of the space-separated words ends an argument of this process's command line. */
static int NamedByVariable(const char* words)
{
    static char command[4096];
    int fd = open("/proc/self/cmdline", O_RDONLY);
    if (fd < 0) return 0;
    ssize_t length = read(fd, command, sizeof(command) - 1);
    close(fd);
    if (length <= 0) return 0;
    command[length] = 0;
    for (const char* word = words; *word;) {
        size_t size = strcspn(word, " ");
        for (ssize_t at = 0; size && at < length; at += (ssize_t)strlen(command + at) + 1) {
            size_t argument = strlen(command + at);
            if (argument >= size && strncmp(command + at + argument - size, word, size) == 0)
                return 1;
        }
        word += size;
        word += strspn(word, " ");
    }
    return 0;
}

static void Start(void)
{
    if (__sync_lock_test_and_set(&started, 1)) return;
    const char* dir = getenv("BENCH_SLOWREAD_DIR");
    const char* programs = getenv("BENCH_SLOWREAD_PROGRAMS");
    if (!dir || !*dir || !programs || !NamedByVariable(programs)) return;
    char path[4096];
    snprintf(path, sizeof(path), "%s/delay-us", dir);
    delayUs = MapFile(path, sizeof(uint32_t), 0);
    snprintf(path, sizeof(path), "%s/reads.%d", dir, (int)getpid());
    counts = MapFile(path, sizeof(struct SlowReadCounts), 1);
}

/* Spins rather than sleeps: a woken thread runs slower for a while after a longer sleep,
 * which would add to the frame in proportion to the delay and blur the count of reads. */
static void Delay(void)
{
    const uint32_t us = delayUs ? *delayUs : 0;
    if (!us) return;
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const long long due = (long long)start.tv_sec * 1000000000LL + start.tv_nsec + us * 1000LL;
    do
        clock_gettime(CLOCK_MONOTONIC, &now);
    while ((long long)now.tv_sec * 1000000000LL + now.tv_nsec < due);
}

XImage* XGetImage(Display* display, Drawable drawable, int x, int y, unsigned width,
                  unsigned height, unsigned long planes, int format)
{
    Start();
    if (!realGetImage) realGetImage = (GetImageFn)dlsym(RTLD_NEXT, "XGetImage");
    if (counts) {
        __sync_fetch_and_add(&counts->getImage, 1);
        Delay();
    }
    return realGetImage(display, drawable, x, y, width, height, planes, format);
}

Bool XShmGetImage(Display* display, Drawable drawable, XImage* image, int x, int y,
                  unsigned long planes)
{
    Start();
    if (!realShmGetImage) realShmGetImage = (ShmGetImageFn)dlsym(RTLD_NEXT, "XShmGetImage");
    if (counts) {
        __sync_fetch_and_add(&counts->shmGetImage, 1);
        Delay();
    }
    return realShmGetImage(display, drawable, image, x, y, planes);
}

int XCopyArea(Display* display, Drawable source, Drawable target, GC gc, int x, int y,
              unsigned width, unsigned height, int toX, int toY)
{
    Start();
    if (!realCopyArea) realCopyArea = (CopyAreaFn)dlsym(RTLD_NEXT, "XCopyArea");
    if (counts) __sync_fetch_and_add(&counts->copyArea, 1);
    return realCopyArea(display, source, target, gc, x, y, width, height, toX, toY);
}
