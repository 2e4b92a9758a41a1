/* SPDX-License-Identifier: GPL-2.0-or-later */
/*
 * VideoPlayer.DLL: the external player as Velmora looks for it.
 *
 * It replaces itself with the real MPlayer (execv), so the player keeps this
 * process id, the arguments, the environment, stdin, stdout and stderr, and a
 * parent-death signal set by Velmora before it started us. Terminating this
 * process therefore terminates the player.
 *
 * The audio driver changes: Linux MPlayer has no audio driver "win32" or
 * "dsound", so "-ao win32" and "-ao dsound" become "-ao pulse,alsa,oss,null":
 * the first that works is used, and null keeps the clock running on a machine
 * without sound. (A bare trailing comma would also try NAS, which retries for
 * seconds when a display is set.)
 *
 * When nothing names a video output (no "-vo" among the arguments, no "vo"
 * in MPlayer's own configuration files: the system's, and the user's in
 * MPLAYER_HOME or ~/.mplayer), the launcher puts one in front: the driver
 * MPlayer's probing would end with on its display ("-display" or DISPLAY),
 * first in a list that still falls back. Probing itself costs MPlayer 100-140 ms on a display
 * without XVideo, where it loads OpenGL and gives up before it reaches x11.
 *
 * The display is asked with libX11 loaded at run time, so the launcher needs
 * no X library to run; whatever goes wrong there only leaves the choice to
 * MPlayer. Velmora asks its display as it starts, on the connection it opens
 * anyway, and hands the list over in VELMORA_VIDEO_OUT ("LIST@DISPLAY"): for
 * that display and one of the lists below, the launcher takes it and opens no
 * connection of its own.
 *
 * The x11 output never scales the picture by itself: it stays at the video's
 * size in a larger window and is cropped in a smaller one. Wherever x11 may
 * draw (every list the launcher chooses ends with it, or "-vo" among the
 * arguments names it), the launcher adds "-zoom", which lets MPlayer scale in
 * software there; outputs that scale by themselves ignore it. A "-zoom" or
 * "-nozoom" among the arguments, or a video output named in MPlayer's own
 * configuration, leaves that choice alone.
 *
 * MPlayer suspends the X screen saver for its whole run by itself, paused or
 * not; Velmora holds the desktop's screen saver off while a video plays and
 * lets it go in a pause. The launcher puts "-nostop-xscreensaver" in front
 * of the arguments, so that Velmora's hold is the only one (an option among
 * the arguments, which come after it, still wins).
 *
 * Where the x11 output draws without shared memory, it writes past the end of
 * its picture buffer whenever the picture's width is 2 more than a multiple
 * of 4 and no scaling happens (854x480, 470x264, 1366x768 at their own
 * size), and the player dies of the heap damage. MPlayer takes a display for
 * a remote one, and then uses no shared memory, when the display's name,
 * after a leading "unix:" or "localhost:" is cut to ":", does not begin with
 * ':' followed by a number below 10 (":10", "localhost:10.0", "host:0"); on
 * a local display it uses none when the server lacks MIT-SHM. There, when the
 * list the player gets starts with x11, the launcher adds "-vf-add
 * format=bgr24" at the end of the arguments: the picture reaches the output
 * as RGB, which it converts without the fault. Scaling RGB with MPlayer's
 * default (bicubic) scaler costs three to four times what scaling the
 * decoder's YUV did (a 640x360 video in full screen at 1920x1080: half a core
 * instead of a sixth), so "-sws 1" goes in front as well: the bilinear scaler
 * costs half of that (a quarter of a core). (The fast bilinear one, "-sws 0", would
 * cost what YUV did, but the x11 output then cuts the picture's width to a
 * multiple of 16 and leaves bars at its sides.) A "-sws" among the arguments
 * comes later and wins. Nothing changes where shared memory is used. On a remote display direct
 * rendering is out of reach, so the launcher's own choice there is never the OpenGL output.
 * Debian's MPlayer decodes with one thread unless told. Where this process
 * may run on several cores and nothing sets the decoder's options (no
 * "-lavdopts" among the arguments, no "lavdopts" in MPlayer's configuration),
 * the launcher puts "-lavdopts threads=N" in front, N the number of those
 * cores, at most 8: H.264 of 720p and more then reaches its first picture
 * sooner and keeps up with less delay per frame (bench/README.md).
 *
 * For Velmora's Save picture, the launcher makes the run's picture folder
 * (picturedir.h) and adds "-vf-add screenshot=FOLDER/shot": MPlayer's
 * screenshot command needs that filter, which costs nothing until a picture
 * is taken. A folder that cannot be made (or is not the user's own) leaves
 * the filter out; Velmora then says that no picture can be saved.
 *
 * The environment variable VELMORA_MPLAYER, when set and not empty, names the
 * program to run in place of the built-in path (used by the tests).
 *
 * Exit codes of its own: 127 when the player program is missing, 126 when it
 * exists but cannot be run; a sentence on stderr says which.
 */
#define _GNU_SOURCE /* sched_getaffinity, CPU_COUNT */

#include <dlfcn.h>
#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "launcher/picturedir.h"
#include "launcher/playerconfig.h"
#include "launcher/videoout.h"

#ifndef VELMORA_MPLAYER
#define VELMORA_MPLAYER "/usr/bin/mplayer"
#endif

static char default_player[] = VELMORA_MPLAYER;
static char linux_audio_out[] = "pulse,alsa,oss,null";

static int is_windows_audio_out(const char *name) {
    return strcmp(name, "win32") == 0 || strcmp(name, "dsound") == 0;
}

/* ------------------------------------------------------------------------
 * The video output */

/* The driver list of a "-vo" among the arguments (the last one counts, as
 * in MPlayer); NULL when none names one. "" for a "-vo" without a value. */
static const char *args_video_out(int argc, char *argv[]) {
    const char *list = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-vo") == 0)
            list = i + 1 < argc ? argv[++i] : "";
        else if (strncmp(argv[i], "-vo=", 4) == 0)
            list = argv[i] + 4;
    }
    return list;
}

/* Does a driver list ("xv,x11," or "x11:sub") name the x11 output? */
static int list_names_x11(const char *list) {
    while (list != NULL && *list != '\0') {
        size_t n = strcspn(list, ",:");
        if (n == 3 && strncmp(list, "x11", 3) == 0)
            return 1;
        list += n;
        if (*list == ':') /* suboptions run to the next driver */
            list += strcspn(list, ",");
        if (*list == ',')
            ++list;
    }
    return 0;
}

/* Does an argument say whether MPlayer may scale in software? */
static int args_name_zoom(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "-zoom") == 0 || strcmp(argv[i], "-nozoom") == 0)
            return 1;
    return 0;
}

/* Does the system's or the user's MPlayer configuration set KEY? */
static int configs_name_option(const char *key) {
    const char *const names[] = {key, NULL};
    return velmora_configs_set(names);
}

/* Does the list (as for list_names_x11) begin with the x11 output? */
static int list_starts_with_x11(const char *list) {
    return list != NULL && strncmp(list, "x11", 3) == 0 &&
           (list[3] == '\0' || list[3] == ',' || list[3] == ':');
}

/* Does MPlayer take the display for a remote one (see the top)? */
static int display_is_remote(const char *display) {
    if (display == NULL || display[0] == '\0')
        return 0; /* no display: nothing is drawn at all */
    if (strncmp(display, "unix:", 5) == 0)
        display += 4;
    else if (strncmp(display, "localhost:", 10) == 0)
        display += 9;
    return !(display[0] == ':' && atoi(display + 1) < 10);
}

/* The display MPlayer will use: its "-display" argument, or DISPLAY. */
static const char *player_display(int argc, char *argv[]) {
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], "-display") == 0)
            return argv[i + 1];
    return getenv("DISPLAY");
}

/* Has the display's XVideo at least one adaptor? A server can offer the
 * extension with none (Xvfb does). Without libXv the extension counts. */
static int has_xv_adaptor(void *dpy, void *x11) {
    typedef unsigned long (*root_window_fn)(void *);
    typedef int (*query_adaptors_fn)(void *, unsigned long, unsigned int *, void **);
    typedef void (*free_adaptor_info_fn)(void *);
    root_window_fn root_window;
    query_adaptors_fn query_adaptors;
    free_adaptor_info_fn free_adaptor_info;
    unsigned int count = 0;
    void *info = NULL;
    void *xv = dlopen("libXv.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xv == NULL)
        return 1;
    *(void **)&root_window = dlsym(x11, "XDefaultRootWindow");
    *(void **)&query_adaptors = dlsym(xv, "XvQueryAdaptors");
    *(void **)&free_adaptor_info = dlsym(xv, "XvFreeAdaptorInfo");
    if (root_window == NULL || query_adaptors == NULL || free_adaptor_info == NULL)
        return 1;
    if (query_adaptors(dpy, root_window(dpy), &count, &info) != 0)
        return 0;
    if (info != NULL)
        free_adaptor_info(info);
    return count > 0;
}

/* What MPlayer's probing would end with on the display (videoout.h); NULL
 * when the display cannot be asked. *no_shm is set when the display lacks
 * MIT-SHM. */
static const char *probe_video_out(const char *display, int remote, int *no_shm) {
    typedef void *(*open_display_fn)(const char *);
    typedef int (*query_extension_fn)(void *, const char *, int *, int *, int *);
    typedef int (*close_display_fn)(void *);
    const char *choice = NULL;
    void *lib, *dpy;
    open_display_fn open_display;
    query_extension_fn query_extension;
    close_display_fn close_display;
    int opcode, event, error;

    if (display == NULL || display[0] == '\0')
        return NULL;
    lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL)
        return NULL;
    /* ISO C has no cast between object and function pointers; POSIX makes
     * the copy well defined. */
    *(void **)&open_display = dlsym(lib, "XOpenDisplay");
    *(void **)&query_extension = dlsym(lib, "XQueryExtension");
    *(void **)&close_display = dlsym(lib, "XCloseDisplay");
    if (open_display != NULL && query_extension != NULL && close_display != NULL &&
        (dpy = open_display(display)) != NULL) {
        const int xv =
            query_extension(dpy, "XVideo", &opcode, &event, &error) && has_xv_adaptor(dpy, lib);
        const int dri = !xv && !remote &&
                        (query_extension(dpy, "DRI3", &opcode, &event, &error) ||
                         query_extension(dpy, "DRI2", &opcode, &event, &error));
        *no_shm = !query_extension(dpy, "MIT-SHM", &opcode, &event, &error);
        choice = velmora_video_out_choice(xv, dri);
        close_display(dpy);
    }
    /* The library stays loaded: it may have left handlers behind, and the
     * process is replaced by the player in a moment anyway. */
    return choice;
}

/* argv with "-vo CHOICE" put in front of the player's arguments when nothing
 * names a video output, "-zoom" where x11 may draw, "-sws 1" in front and
 * "-vf-add format=bgr24" at the end where x11 draws without shared memory
 * (see the top), and "-nostop-xscreensaver"; argv itself when there is no
 * memory for more. */
static char **with_video_out(int argc, char *argv[]) {
    static char vo_option[] = "-vo";
    static char zoom_option[] = "-zoom";
    static char filter_option[] = "-vf-add";
    static char scaler_option[] = "-sws";
    static char scaler[] = "1";
    static char filter[] = "format=bgr24";
    static char saver_option[] = "-nostop-xscreensaver";
    static char choice_buf[64];
    const char *named = args_video_out(argc, argv);
    const char *display = player_display(argc, argv);
    const int remote = display_is_remote(display);
    const char *choice = NULL;
    int zoom = 0, rgb = 0;
    int no_shm = 0;
    int n = 1;
    char **out;

    if (named != NULL) {
        zoom = list_names_x11(named);
        rgb = list_starts_with_x11(named);
    } else if (!configs_name_option("vo")) {
        choice = velmora_video_out_hint(getenv(VELMORA_VIDEO_OUT_ENV), display);
        /* The program's own check does not know the display is remote. */
        if (choice != NULL && remote && strncmp(choice, "gl_nosw,", 8) == 0)
            choice += 8;
        if (choice == NULL)
            choice = probe_video_out(display, remote, &no_shm);
        if (choice != NULL) {
            zoom = list_names_x11(choice);
            rgb = list_starts_with_x11(choice);
        }
    }
    rgb = rgb && (remote || no_shm);
    zoom = zoom && !args_name_zoom(argc, argv);
    out = malloc(sizeof(char *) * (size_t)(argc + 9));
    if (out == NULL)
        return argv;
    out[0] = argv[0];
    if (choice != NULL) {
        snprintf(choice_buf, sizeof choice_buf, "%s", choice);
        out[n++] = vo_option;
        out[n++] = choice_buf;
    }
    if (zoom)
        out[n++] = zoom_option;
    if (rgb) {
        out[n++] = scaler_option;
        out[n++] = scaler;
    }
    /* The screen saver is the program's to hold, while a video plays, and
     * not the player's for its whole run, paused or not. Before the
     * arguments, so that the player's own option among them still wins. */
    out[n++] = saver_option;
    memcpy(out + n, argv + 1, sizeof(char *) * (size_t)(argc - 1));
    n += argc - 1;
    /* Last, so that it ends the filter chain whatever the arguments set. */
    if (rgb) {
        out[n++] = filter_option;
        out[n++] = filter;
    }
    out[n] = NULL;
    return out;
}

/* ------------------------------------------------------------------------
 * The picture folder */

/* argv with "-vf-add screenshot=FOLDER/shot" put in front once the run's
 * folder is there; argv itself otherwise. */
static char **with_screenshot(int argc, char *argv[]) {
    static char add_option[] = "-vf-add";
    static char filter[4200];
    char dir[4096];
    char **out;
    if (!velmora_picture_dir(dir, sizeof dir, (long)getpid()))
        return argv;
    if (mkdir(dir, 0700) != 0 && errno != EEXIST)
        return argv;
    if (!velmora_picture_dir_ours(dir))
        return argv;
    if (snprintf(filter, sizeof filter, "screenshot=%s/shot", dir) >= (int)sizeof filter)
        return argv;
    out = malloc(sizeof(char *) * (size_t)(argc + 3));
    if (out == NULL)
        return argv;
    out[0] = argv[0];
    out[1] = add_option;
    out[2] = filter;
    memcpy(out + 3, argv + 1, sizeof(char *) * (size_t)argc); /* with the final NULL */
    return out;
}

/* The decoder threads: as many as the cores this process may run on, at
 * most VELMORA_MAX_DECODER_THREADS; 1 when that cannot be told. */
#define VELMORA_MAX_DECODER_THREADS 8
static int decoder_threads(void) {
    cpu_set_t set;
    int n;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    n = CPU_COUNT(&set);
    return n < 1 ? 1 : n > VELMORA_MAX_DECODER_THREADS ? VELMORA_MAX_DECODER_THREADS : n;
}

/* Does an argument set the decoder's options? */
static int args_name_lavdopts(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "-lavdopts") == 0 || strncmp(argv[i], "-lavdopts=", 10) == 0)
            return 1;
    return 0;
}

/* argv with "-lavdopts threads=N" put in front where several cores are
 * there and nothing (argument or configuration) sets the decoder's options;
 * *argc follows. argv itself when nothing is added. */
static char **with_decoder_threads(int *argc, char *argv[]) {
    static char lavdopts_option[] = "-lavdopts";
    static char threads_buf[32];
    const int threads = decoder_threads();
    char **out;
    if (threads < 2 || args_name_lavdopts(*argc, argv) || configs_name_option("lavdopts"))
        return argv;
    out = malloc(sizeof(char *) * (size_t)(*argc + 3));
    if (out == NULL)
        return argv;
    snprintf(threads_buf, sizeof threads_buf, "threads=%d", threads);
    out[0] = argv[0];
    out[1] = lavdopts_option;
    out[2] = threads_buf;
    memcpy(out + 3, argv + 1, sizeof(char *) * (size_t)*argc); /* with the final NULL */
    *argc += 2;
    return out;
}

/* ------------------------------------------------------------------------ */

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
    char **threaded = with_decoder_threads(&argc, argv);
    char **shot = with_screenshot(argc, threaded);
    const int shot_argc = shot == threaded ? argc : argc + 2;
    char **args = with_video_out(shot_argc, shot);
    execv(player, args);
    const int error = errno;
    if (args != shot)
        free(args);
    if (shot != threaded)
        free(shot);
    if (threaded != argv)
        free(threaded);
    /* Velmora tells the two cases apart by the exit code. */
    if (error == ENOENT || error == ENOTDIR) {
        fprintf(stderr,
                "VideoPlayer.DLL: the player program %s is not installed; "
                "install the package mplayer.\n",
                player);
        return 127;
    }
    fprintf(stderr, "VideoPlayer.DLL: the player program %s cannot be run: %s.\n", player,
            strerror(error));
    return 126;
}
