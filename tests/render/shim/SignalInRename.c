/* Loaded into the renderer with LD_PRELOAD: raises a signal (SHIM_SIGNAL, SIGINT by default) from
   inside the final rename, just before the real one, so it arrives at the one moment a test could
   otherwise never hit. Says so on standard error, so a test knows it was there. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

int renameat (int oldFolder, const char* oldName, int newFolder, const char* newName)
{
    typedef int (*Rename) (int, const char*, int, const char*);
    static Rename real;
    if (real == 0)
        real = (Rename) dlsym (RTLD_NEXT, "renameat");
    const char* chosen = getenv ("SHIM_SIGNAL");
    const int signal = chosen != 0 ? atoi (chosen) : SIGINT;
    fprintf (stderr, "shim: signal %d raised in renameat\n", signal);
    raise (signal);
    return real (oldFolder, oldName, newFolder, newName);
}
