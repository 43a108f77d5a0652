/*
 * Stand-in for the part of the Windows API that vdtunreg uses, so that the
 * program's own source builds and runs on a host without Windows.  The
 * names, types and numbers are those a Windows program sees; the behaviour
 * behind RegDeleteKeyA is the in-memory class root of registry_standin.h.
 */
#ifndef VDTUNREG_STANDIN_WINDOWS_H
#define VDTUNREG_STANDIN_WINDOWS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef long LONG;
typedef const char *LPCSTR;
typedef struct HKEY__ *HKEY;

#define WINAPI

/* The predefined root handle: a fixed value, never opened or closed. */
#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)

#define ERROR_SUCCESS        0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED  5L
#define ERROR_INVALID_HANDLE 6L

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);

#ifdef __cplusplus
}
#endif

#endif
