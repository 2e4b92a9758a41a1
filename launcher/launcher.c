/* SPDX-License-Identifier: GPL-2.0-or-later */
/*
 * VideoPlayer.DLL: the external player as Velmora looks for it.
 *
 * It replaces itself with the real MPlayer (execv), so the player keeps this
 * process id, the arguments, the environment, stdin, stdout and stderr, and a
 * parent-death signal set by Velmora before it started us. Terminating this
 * process therefore terminates the player.
 *
 * One argument changes: Linux MPlayer has no audio driver "win32" or
 * "dsound", so "-ao win32" and "-ao dsound" become "-ao pulse,alsa,oss,null":
 * the first that works is used, and null keeps the clock running on a machine
 * without sound. (A bare trailing comma would also try NAS, which retries for
 * seconds when a display is set.)
 *
 * The environment variable VELMORA_MPLAYER, when set and not empty, names the
 * program to run in place of the built-in path (used by the tests).
 *
 * Exit codes of its own: 127 when the player program is missing, 126 when it
 * exists but cannot be run; a sentence on stderr says which.
 */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef VELMORA_MPLAYER
#define VELMORA_MPLAYER "/usr/bin/mplayer"
#endif

static char default_player[] = VELMORA_MPLAYER;
static char linux_audio_out[] = "pulse,alsa,oss,null";

static int is_windows_audio_out(const char *name) {
    return strcmp(name, "win32") == 0 || strcmp(name, "dsound") == 0;
}

int main(int argc, char *argv[]) {
    char *player = getenv("VELMORA_MPLAYER");
    if (player == NULL || player[0] == '\0')
        player = default_player;

    for (int i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], "-ao") == 0) {
            ++i; /* the driver list, never an option of its own */
            if (is_windows_audio_out(argv[i]))
                argv[i] = linux_audio_out;
        }
    }

    if (argc < 1) { /* no argv[0] slot to put the player's path in */
        fprintf(stderr, "VideoPlayer.DLL: started without arguments\n");
        return 127;
    }
    argv[0] = player;
    execv(player, argv);
    /* Velmora tells the two cases apart by the exit code. */
    if (errno == ENOENT || errno == ENOTDIR) {
        fprintf(stderr,
                "VideoPlayer.DLL: the player program %s is not installed; "
                "install the package mplayer.\n",
                player);
        return 127;
    }
    fprintf(stderr, "VideoPlayer.DLL: the player program %s cannot be run: %s.\n", player,
            strerror(errno));
    return 126;
}
