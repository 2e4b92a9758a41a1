// SPDX-License-Identifier: GPL-2.0-or-later
// A tiny program that plays one medium through TMPlayer, for the test that
// kills a Velmora process while it plays: no player may outlive it.
//
//   orphanprobe PLAYER_DIR
//
// Starts "VideoPlayer.DLL" from PLAYER_DIR (the fake player in the tests),
// prints "playing <child pid>" once the child has reported the start of
// playback, and then runs until it is killed. If the child ends first it
// says so and exits with 3.
#include "component/mplayer.h"

#include "platform/sysdirs.h"
#include "ui/errorreport.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
    QApplication App(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orphanprobe PLAYER_DIR\n");
        return 2;
    }
    platform::SetWindowsDirectory("/nonexistent");
    ui::SetExceptionHandler([](const std::string &Message) {
        std::fprintf(stderr, "orphanprobe: %s\n", Message.c_str());
    });

    TMPlayer Player;
    Player.SetMPlayerPath(argv[1]);
    Player.SetMediaAddr("/media/clip.avi");
    Player.SetOnStartPlay([](TMPlayer *P) {
        std::printf("playing %ld\n", static_cast<long>(P->ProcessId()));
        std::fflush(stdout);
    });
    Player.SetOnPlayEnd([](TMPlayer *) {
        std::fprintf(stderr, "orphanprobe: the player ended on its own\n");
        QCoreApplication::exit(3);
    });
    try {
        Player.SetActive(true);
    } catch (const EMPlayerExeption &E) {
        std::fprintf(stderr, "orphanprobe: %s\n", E.what());
        return 2;
    }
    return App.exec();
}
