// SPDX-License-Identifier: GPL-2.0-or-later
// The pictures of frames that the player saves (Save picture): the folder
// of a run where the player puts them (made by the launcher, see
// launcher/picturedir.h), what in it is taken, and the move into the
// person's Pictures folder under a name from the medium and the time.
// Plain C++ with POSIX.
#pragma once

#include <string>
#include <vector>

// The picture folder of the run whose player has process id Pid.
std::string PictureDirOf(long Pid);
// The pictures the player saved in Dir, by full path, sorted: regular files
// (no links) of this user's named shotNNNN.png, in a folder of this user's
// alone; none otherwise.
std::vector<std::string> PicturesIn(const std::string &Dir);
// Removes the pictures left in the run's folder, and the folder.
void RemovePictureDir(long Pid);
// The name of a saved picture: the medium's name without its extension
// (a network address by its title), a blank and the time as H-MM-SS, ".png"
// ("holiday 0-01-05.png"). Characters a file name cannot hold become "_".
std::string SavedPictureName(const std::string &MediaAddr, double Seconds);
// Moves the picture From into Folder as Name, or as "name (2).png" and so
// on where that is taken (nothing is overwritten), across file systems too.
// The path it got in Placed; false with the reason in Error.
bool MovePicture(const std::string &From, const std::string &Folder, const std::string &Name,
                 std::string &Placed, std::string &Error);
