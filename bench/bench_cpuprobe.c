/* SPDX-License-Identifier: GPL-2.0-or-later */
/*
 * Loaded with LD_PRELOAD into a program that has no hook of its own: on each
 * SIGUSR1 it appends one line to the file named by VELMORA_BENCH_PROBE:
 *
 *     <own CPU µs> <waited-for children's CPU µs> <CLOCK_MONOTONIC ns>
 *
 * CPU is user + system time from getrusage (it carries over an exec). The
 * program's entry, "velmora", runs the window program in its own place: there
 * the probe does nothing and stays in the environment, so that it comes back
 * with the window program's exec. Anywhere else it takes SIGUSR1 and removes
 * the variables from the environment, so the program's children run without
 * it (the launcher, started by the entry, loads it once and runs the player
 * without it). SigCgt in /proc/PID/status tells when the handler is in place.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

static char probe_file[4096];

static long long micros(const struct rusage *u) {
    return (long long)(u->ru_utime.tv_sec + u->ru_stime.tv_sec) * 1000000LL + u->ru_utime.tv_usec +
           u->ru_stime.tv_usec;
}

/* Appends the decimal digits of v: snprintf is not safe in a handler. */
static char *put_number(char *p, long long v) {
    char digits[24];
    int n = 0;
    if (v < 0)
        v = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

static void on_probe(int sig) {
    (void)sig;
    const int saved = errno;
    struct rusage self, children;
    struct timespec now;
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[96];
    char *p = put_number(line, micros(&self));
    *p++ = ' ';
    p = put_number(p, micros(&children));
    *p++ = ' ';
    p = put_number(p, (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    *p++ = '\n';
    const int fd = open(probe_file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t ignored = write(fd, line, (size_t)(p - line));
        (void)ignored;
        close(fd);
    }
    errno = saved;
}

__attribute__((constructor)) static void probe_init(void) {
    const char *file = getenv("VELMORA_BENCH_PROBE");
    if (file == NULL || file[0] == '\0' || strlen(file) >= sizeof probe_file)
        return;
    /* The entry passes its own argv[0] on: the executable tells them apart. */
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        const char *base = strrchr(exe, '/');
        if (strcmp(base ? base + 1 : exe, "velmora") == 0)
            return;
    }
    strcpy(probe_file, file);
    unsetenv("VELMORA_BENCH_PROBE");
    unsetenv("LD_PRELOAD");
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_probe;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, NULL);
}
