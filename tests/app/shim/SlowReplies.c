/* Loaded into the Standalone app by app/stall_count.sh (LD_PRELOAD): the X library's every wait
 * for a reply from the display (one descriptor, no time limit) starts TESSARAN_SLOW_REPLIES_US
 * microseconds late, once the app has run TESSARAN_SLOW_REPLIES_AFTER_S seconds, as the replies
 * of a display on a busy machine come late. Events that arrive meanwhile are read with the reply,
 * into the X library's queue, outside the framework's reading of the connection: the window that
 * a busy machine sometimes shows, made to happen often. The framework's own waits (several
 * descriptors, or a time limit) are left alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>

static double seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    static int (*real)(struct pollfd*, nfds_t, int);
    static long delay = -1;
    static double start, after;
    if (real == NULL)
        real = (int (*)(struct pollfd*, nfds_t, int)) dlsym(RTLD_NEXT, "poll");
    if (delay < 0)
    {
        const char* us = getenv("TESSARAN_SLOW_REPLIES_US");
        const char* s = getenv("TESSARAN_SLOW_REPLIES_AFTER_S");
        delay = us != NULL ? atol(us) : 0;
        after = s != NULL ? atof(s) : 0.0;
        start = seconds();
    }
    if (count == 1 && timeout == -1 && delay > 0 && seconds() - start > after)
    {
        struct timespec t = { delay / 1000000, (delay % 1000000) * 1000L };
        nanosleep(&t, NULL);
    }
    return real(fds, count, timeout);
}
