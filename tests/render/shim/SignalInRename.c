/* Loaded into the renderer with LD_PRELOAD: raises SIGINT from inside the final rename, just before
   the real one, so the signal arrives at the one moment a test could otherwise never hit. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>

int renameat (int oldFolder, const char* oldName, int newFolder, const char* newName)
{
    typedef int (*Rename) (int, const char*, int, const char*);
    static Rename real;
    if (real == 0)
        real = (Rename) dlsym (RTLD_NEXT, "renameat");
    raise (SIGINT);
    return real (oldFolder, oldName, newFolder, newName);
}
