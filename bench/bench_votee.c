/* SPDX-License-Identifier: GPL-2.0-or-later */
/*
 * Stands between the launcher and MPlayer to time the video-output line
 * and the start of playing.
 *
 *   VELMORA_MPLAYER=bench_votee BENCH_VO_FILE=FILE [BENCH_REAL_PLAYER=PATH]
 *
 * Runs the real player (default /usr/bin/mplayer) with the same arguments,
 * its stdout and stderr into a pipe, and copies what arrives to its own
 * stdout at once. When the first line that begins with "VO:" has been
 * passed on, it writes that moment (CLOCK_MONOTONIC, nanoseconds) to FILE;
 * with BENCH_PLAYING_FILE, the moment the first "Starting playback..." line
 * has been passed on, there.
 * With BENCH_START_FILE it first writes the moment it was started there, the
 * same way, unless the file exists: the run's player writes it, a spare
 * player started later (which waits for its medium) leaves it. The player dies with this process;
 * its exit status is passed on.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Writes the moment (CLOCK_MONOTONIC, nanoseconds) to the file, if any. */
static void stamp(const char *file) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    FILE *f = file ? fopen(file, "w") : NULL;
    if (f) {
        fprintf(f, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
        fclose(f);
    }
}

int main(int argc, char *argv[]) {
    const char *real = getenv("BENCH_REAL_PLAYER");
    const char *vo_file = getenv("BENCH_VO_FILE");
    const char *playing_file = getenv("BENCH_PLAYING_FILE");
    int fds[2];
    (void)argc;
    if (real == NULL || real[0] == '\0')
        real = "/usr/bin/mplayer";
    if (getenv("BENCH_START_FILE") != NULL && access(getenv("BENCH_START_FILE"), F_OK) != 0)
        stamp(getenv("BENCH_START_FILE"));
    if (pipe(fds) != 0)
        return 127;
    pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        argv[0] = (char *)real;
        execv(real, argv);
        _exit(127);
    }
    close(fds[1]);
    signal(SIGPIPE, SIG_IGN);
    char buf[4096];
    /* The start of the current line, enough to tell the lines timed. */
    static const char vo[] = "VO:", playing[] = "Starting playback...";
    char head[sizeof playing];
    size_t line_pos = 0;
    int vo_seen = 0, playing_seen = playing_file == NULL;
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        ssize_t off = 0;
        while (off < n) {
            ssize_t w = write(1, buf + off, (size_t)(n - off));
            if (w <= 0)
                break;
            off += w;
        }
        for (ssize_t i = 0; i < n && !(vo_seen && playing_seen); ++i) {
            if (buf[i] == '\n') {
                /* the whole line has been passed on */
                if (!vo_seen && line_pos >= 3 && memcmp(head, vo, 3) == 0) {
                    stamp(vo_file);
                    vo_seen = 1;
                }
                if (!playing_seen && line_pos >= sizeof playing - 1 &&
                    memcmp(head, playing, sizeof playing - 1) == 0) {
                    stamp(playing_file);
                    playing_seen = 1;
                }
                line_pos = 0;
                continue;
            }
            if (line_pos < sizeof head)
                head[line_pos] = buf[i];
            ++line_pos;
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
