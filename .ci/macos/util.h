/* What the tests take from macOS's <util.h>, which the cross-compiler's headers lack. */
#pragma once
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#ifdef __cplusplus
extern "C" {
#endif
int openpty(int *amaster, int *aslave, char *name, struct termios *termp, struct winsize *winp);
int login_tty(int fd);
#ifdef __cplusplus
}
#endif
