/* SPDX-License-Identifier: GPL-2.0-or-later */
/*
 * Where the player saves the pictures of its frames: a folder of one run,
 * named after the player's process id (the launcher's, which it keeps), that
 * the launcher makes (mode 0700) before it starts the player with
 * "-vf-add screenshot=FOLDER/shot". Velmora takes the pictures from there.
 * In XDG_RUNTIME_DIR when that is set to a full path, else in /tmp under the
 * user's id. C and C++.
 */
#ifndef VELMORA_PICTUREDIR_H
#define VELMORA_PICTUREDIR_H

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

/* The folder of the run with process id pid, in buf (size n); 0 when it
 * does not fit. */
static inline int velmora_picture_dir(char *buf, size_t n, long pid) {
    const char *base = getenv("XDG_RUNTIME_DIR");
    int len;
    if (base != NULL && base[0] == '/')
        len = snprintf(buf, n, "%s/velmora-pictures-%ld", base, pid);
    else
        len = snprintf(buf, n, "/tmp/velmora-pictures-%ld-%ld", (long)getuid(), pid);
    return len > 0 && (size_t)len < n;
}

/* Whether path is a folder of this user's that nobody else may enter (not a
 * link): the only kind whose files are taken. */
static inline int velmora_picture_dir_ours(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

#endif
