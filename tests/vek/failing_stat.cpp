// A library the case files preload into vek to fail one check of a name's
// status, as a failing disk or file system fails it while other calls on
// the same name work:
//     FAIL_STAT_NAME   the end of the paths whose check fails
//     FAIL_STAT_ERROR  the error it fails with: EIO, ENOSPC or EACCES
//     FAIL_STAT_AT     which check of those paths fails, from 1
// Every other call goes to the system's own. The library holds plain C
// functions only: it needs nothing of the C++ runtime, which vek links
// statically.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace {

// How many checks of the named paths have been made so far.
int checks_of_name = 0;

int error_named(const char* name) {
    if (!name) return EIO;
    if (strcmp(name, "ENOSPC") == 0) return ENOSPC;
    if (strcmp(name, "EACCES") == 0) return EACCES;
    return EIO;
}

bool ends_with(const char* text, const char* end) {
    size_t text_length = strlen(text), end_length = strlen(end);
    return text_length >= end_length && strcmp(text + text_length - end_length, end) == 0;
}

// Whether this check is the one that fails; sets errno when it is.
bool fails(const char* path) {
    const char* name = getenv("FAIL_STAT_NAME");
    if (!name || !path || !ends_with(path, name)) return false;
    const char* at = getenv("FAIL_STAT_AT");
    if (++checks_of_name != (at ? atoi(at) : 1)) return false;
    errno = error_named(getenv("FAIL_STAT_ERROR"));
    return true;
}

template <typename Function>
Function next_definition(const char* symbol) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

int stat(const char* path, struct stat* status) {
    if (fails(path)) return -1;
    return next_definition<int (*)(const char*, struct stat*)>("stat")(path, status);
}

int lstat(const char* path, struct stat* status) {
    if (fails(path)) return -1;
    return next_definition<int (*)(const char*, struct stat*)>("lstat")(path, status);
}

int fstatat(int directory, const char* path, struct stat* status, int flags) {
    if (fails(path)) return -1;
    return next_definition<int (*)(int, const char*, struct stat*, int)>("fstatat")(directory, path, status, flags);
}

}  // extern "C"
