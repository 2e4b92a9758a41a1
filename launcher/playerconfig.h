/* SPDX-License-Identifier: GPL-2.0-or-later */
/*
 * MPlayer's own configuration files, as far as Velmora reads them: whether
 * they set an option, outside any profile. The system's file and the user's
 * (in MPLAYER_HOME, else ~/.mplayer) are read, as MPlayer reads them. The
 * launcher asks for "vo", the program for the options that choose where a
 * medium starts. C and C++.
 */
#ifndef VELMORA_PLAYERCONFIG_H
#define VELMORA_PLAYERCONFIG_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef VELMORA_MPLAYER_CONF
#define VELMORA_MPLAYER_CONF "/etc/mplayer/mplayer.conf"
#endif

/* Does a line of a configuration file set one of Names (a list ended by
 * NULL)? "name=value", "name = value" and "name value" all do. */
static inline int velmora_config_line_sets(const char *line, const char *const *names) {
    const char *p = line;
    while (*p == ' ' || *p == '\t')
        ++p;
    for (; *names != NULL; ++names) {
        const size_t n = strlen(*names);
        if (strncmp(p, *names, n) == 0 && (p[n] == '=' || p[n] == ' ' || p[n] == '\t' ||
                                           p[n] == '\n' || p[n] == '\r' || p[n] == '\0'))
            return 1;
    }
    return 0;
}

/* Does the configuration file at Path set one of Names outside any profile? */
static inline int velmora_config_file_sets(const char *path, const char *const *names) {
    FILE *f = fopen(path, "r");
    char line[1024];
    int found = 0;
    if (f == NULL)
        return 0;
    while (!found && fgets(line, sizeof line, f) != NULL) {
        const char *p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '[')
            break; /* profiles follow; they apply only when asked for */
        found = velmora_config_line_sets(p, names);
    }
    fclose(f);
    return found;
}

/* Do MPlayer's configuration files (the system's, the user's) set one of
 * Names? */
static inline int velmora_configs_set(const char *const *names) {
    const char *home = getenv("MPLAYER_HOME");
    char path[4096];
    if (velmora_config_file_sets(VELMORA_MPLAYER_CONF, names))
        return 1;
    if (home != NULL && home[0] != '\0') {
        snprintf(path, sizeof path, "%s/config", home);
    } else {
        home = getenv("HOME");
        if (home == NULL || home[0] == '\0')
            return 0;
        snprintf(path, sizeof path, "%s/.mplayer/config", home);
    }
    return velmora_config_file_sets(path, names);
}

#endif
