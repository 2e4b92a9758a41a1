/* SPDX-License-Identifier: GPL-2.0-or-later */
/*
 * A stand-in for the few calls of libX11 and libXv that the launcher makes
 * when it asks the display which video output to use. Built twice, as
 * libX11.so.6 and libXv.so.1, into a folder of their own; a test puts that
 * folder in LD_LIBRARY_PATH. What the "display" offers comes from the
 * environment:
 *   FAKEX11_EXTENSIONS  comma-separated extension names (XVideo, DRI3, ...)
 *   FAKEX11_ADAPTORS    the number of XVideo adaptors (default 0)
 *   FAKEX11_FAIL        when set, the display cannot be opened
 *   FAKEX11_LOG         a file to which each opened display name is appended
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fake_display;

void *XOpenDisplay(const char *name) {
    const char *log = getenv("FAKEX11_LOG");
    if (log != NULL) {
        FILE *f = fopen(log, "a");
        if (f != NULL) {
            fprintf(f, "%s\n", name != NULL ? name : "(null)");
            fclose(f);
        }
    }
    return getenv("FAKEX11_FAIL") != NULL ? NULL : &fake_display;
}

int XCloseDisplay(void *dpy) {
    (void)dpy;
    return 0;
}

unsigned long XDefaultRootWindow(void *dpy) {
    (void)dpy;
    return 1;
}

int XQueryExtension(void *dpy, const char *name, int *opcode, int *event, int *error) {
    const char *list = getenv("FAKEX11_EXTENSIONS");
    size_t len = strlen(name);
    (void)dpy;
    *opcode = *event = *error = 0;
    while (list != NULL && *list != '\0') {
        const char *end = strchr(list, ',');
        size_t n = end != NULL ? (size_t)(end - list) : strlen(list);
        if (n == len && strncmp(list, name, n) == 0)
            return 1;
        list = end != NULL ? end + 1 : NULL;
    }
    return 0;
}

int XvQueryAdaptors(void *dpy, unsigned long window, unsigned int *count, void **info) {
    const char *n = getenv("FAKEX11_ADAPTORS");
    (void)dpy;
    (void)window;
    *count = n != NULL ? (unsigned int)atoi(n) : 0;
    *info = *count > 0 ? malloc(64) : NULL;
    return 0;
}

void XvFreeAdaptorInfo(void *info) {
    free(info);
}
