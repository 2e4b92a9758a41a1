/* SPDX-License-Identifier: GPL-2.0-or-later */
/*
 * The video output lists the launcher puts in front of the player's
 * arguments, and the hint by which the program hands over the list it has
 * already found for a display: "LIST@DISPLAY" in VELMORA_VIDEO_OUT. C and C++.
 */
#ifndef VELMORA_VIDEOOUT_H
#define VELMORA_VIDEOOUT_H

#include <string.h>

#define VELMORA_VIDEO_OUT_ENV "VELMORA_VIDEO_OUT"

/* What MPlayer's probing (vdpau, xv, gl_nosw, x11, ...) would end with on a
 * display, as a list that goes on with the rest of its order. XVideo with an
 * adaptor scales in hardware; without it, a server with direct rendering
 * (DRI2, DRI3) most likely has OpenGL in hardware; otherwise the picture is
 * drawn by x11. */
static inline const char *velmora_video_out_choice(int xv_adaptors, int direct_rendering) {
    if (xv_adaptors)
        return "xv,gl_nosw,x11,";
    return direct_rendering ? "gl_nosw,x11," : "x11,";
}

/* The list of a hint made for DISPLAY, or NULL: the hint is taken only as
 * one of the lists above, and only for the display it names. */
static inline const char *velmora_video_out_hint(const char *hint, const char *display) {
    static const char *const lists[] = {"xv,gl_nosw,x11,", "gl_nosw,x11,", "x11,"};
    const char *at;
    size_t i, n;
    if (hint == NULL || display == NULL || display[0] == '\0')
        return NULL;
    at = strchr(hint, '@');
    if (at == NULL || strcmp(at + 1, display) != 0)
        return NULL;
    n = (size_t)(at - hint);
    for (i = 0; i < sizeof lists / sizeof lists[0]; ++i)
        if (strlen(lists[i]) == n && strncmp(hint, lists[i], n) == 0)
            return lists[i];
    return NULL;
}

#endif
