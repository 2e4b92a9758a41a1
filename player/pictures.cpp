// SPDX-License-Identifier: GPL-2.0-or-later
#include "player/pictures.h"

#include "launcher/picturedir.h"
#include "player/failure.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The shortest match is the 12 characters of "shot0001.png"; "shot12345.png" passes too,
// "shot001.png" does not. The length check comes first, so Name + N - 4 stays inside the name.
bool IsShotName(const char *Name) {
    // shot0001.png: the filter's prefix, four digits or more, ".png".
    const std::size_t N = std::strlen(Name);
    if (N < 12 || std::strncmp(Name, "shot", 4) != 0 || std::strcmp(Name + N - 4, ".png") != 0)
        return false;
    for (std::size_t I = 4; I < N - 4; ++I)
        if (Name[I] < '0' || Name[I] > '9')
            return false;
    return true;
}

// A dot at the very start belongs to the name: ".clip" stays whole, while "a.b.avi" becomes "a.b".
std::string StripExtension(const std::string &Name) {
    const std::size_t Dot = Name.find_last_of('.');
    return Dot == std::string::npos || Dot == 0 ? Name : Name.substr(0, Dot);
}

// Copies From to a new file To (never one that exists); false with errno.
bool CopyNew(const std::string &From, const std::string &To) {
    const int In = ::open(From.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (In < 0)
        return false;
    // O_EXCL fails with EEXIST on a taken name; MovePicture reads that errno and goes on to the
    // next number.
    const int Out = ::open(To.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (Out < 0) {
        // close may change errno, so the reason open gave is kept across it.
        const int E = errno;
        ::close(In);
        errno = E;
        return false;
    }
    char Buf[65536];
    bool Ok = true;
    for (;;) {
        const ssize_t R = ::read(In, Buf, sizeof Buf);
        if (R == 0)
            break;
        if (R < 0) {
            if (errno == EINTR)
                continue;
            Ok = false;
            break;
        }
        // write may take fewer bytes than asked: with R = 65536 and W = 4096, the next round
        // continues at Buf + 4096 with 61440 left.
        for (ssize_t Done = 0; Done < R;) {
            const ssize_t W = ::write(Out, Buf + Done, static_cast<std::size_t>(R - Done));
            if (W < 0 && errno == EINTR)
                continue;
            if (W <= 0) {
                Ok = false;
                break;
            }
            Done += W;
        }
        if (!Ok)
            break;
    }
    const int E = errno;
    ::close(In);
    if (::close(Out) != 0)
        Ok = false;
    if (!Ok) {
        ::unlink(To.c_str());
        errno = E;
    }
    return Ok;
}

} // namespace

std::string PictureDirOf(long Pid) {
    char Buf[4096];
    // An empty result means no folder; PicturesIn and RemovePictureDir then do nothing.
    return velmora_picture_dir(Buf, sizeof Buf, Pid) ? std::string(Buf) : std::string();
}

std::vector<std::string> PicturesIn(const std::string &Dir) {
    std::vector<std::string> Found;
    if (Dir.empty() || !velmora_picture_dir_ours(Dir.c_str()))
        return Found;
    DIR *D = ::opendir(Dir.c_str());
    if (D == nullptr)
        return Found;
    while (const dirent *E = ::readdir(D)) {
        if (!IsShotName(E->d_name))
            continue;
        const std::string Path = Dir + "/" + E->d_name;
        struct stat St;
        // lstat looks at the entry itself, so a symbolic link fails S_ISREG whatever it points to.
        if (::lstat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode) && St.st_uid == ::getuid())
            Found.push_back(Path);
    }
    ::closedir(D);
    // readdir promises no order. Among numbers with equally many digits, text order is number
    // order.
    std::sort(Found.begin(), Found.end());
    return Found;
}

void RemovePictureDir(long Pid) {
    const std::string Dir = PictureDirOf(Pid);
    for (const std::string &Path : PicturesIn(Dir))
        ::unlink(Path.c_str());
    // The folder is checked again because an empty list does not tell a refused folder from an
    // empty one. rmdir fails on a folder that still holds anything, so other files keep it in
    // place.
    if (!Dir.empty() && velmora_picture_dir_ours(Dir.c_str()))
        ::rmdir(Dir.c_str());
}

std::string SavedPictureName(const std::string &MediaAddr, double Seconds) {
    std::string Title;
    if (!NetworkMediaTitle(MediaAddr, Title))
        Title = MediaDisplayName(MediaAddr);
    const std::size_t Slash = Title.find_last_of('/');
    if (Slash != std::string::npos)
        Title = Title.substr(Slash + 1);
    Title = StripExtension(Title);
    // Without the cast, UTF-8 bytes would be negative where char is signed and would all turn into
    // "_".
    for (char &C : Title)
        if (C == '/' || static_cast<unsigned char>(C) < 32 || C == 127)
            C = '_';
    if (Title.empty() || Title == "." || Title == "..")
        Title = "picture";
    // A name of a sensible length; a cut keeps UTF-8 sequences whole.
    if (Title.size() > 180) {
        std::size_t Cut = 180;
        // Title[Cut] is the first byte dropped. If a two-byte character sits at 179 and 180, byte
        // 180 is a continuation byte, so Cut steps back to 179 and the whole character goes.
        while (Cut > 0 && (static_cast<unsigned char>(Title[Cut]) & 0xC0) == 0x80)
            --Cut;
        Title.resize(Cut);
    }
    // Fractions are dropped, and negative times and NaN count as 0. 3725.8 becomes 3725, shown as
    // 1-02-05.
    const long long S = Seconds > 0 ? static_cast<long long>(Seconds) : 0;
    char Time[48];
    std::snprintf(Time, sizeof Time, " %lld-%02lld-%02lld.png", S / 3600, S / 60 % 60, S % 60);
    return Title + Time;
}

bool MovePicture(const std::string &From, const std::string &Folder, const std::string &Name,
                 std::string &Placed, std::string &Error) {
    const std::string Stem = StripExtension(Name);
    // N = 1 tries Name itself, then " (2)" up to " (999)" follow the stem. link refuses an
    // existing target, where rename would replace it.
    for (int N = 1; N < 1000; ++N) {
        const std::string To =
            Folder + "/" + (N == 1 ? Name : Stem + " (" + std::to_string(N) + ").png");
        // A new file of that name, or the next name: nothing is overwritten.
        if (::link(From.c_str(), To.c_str()) == 0) {
            ::unlink(From.c_str());
            Placed = To;
            return true;
        }
        if (errno == EEXIST)
            continue;
        // These errors mean a hard link cannot be made here, though a copy still may. Others, such
        // as a missing folder, would meet every further name too, so they end the search.
        if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP &&
            errno != EOPNOTSUPP) {
            Error = std::strerror(errno);
            return false;
        }
        // Another file system: a copy, made as a new file.
        if (CopyNew(From, To)) {
            ::unlink(From.c_str());
            Placed = To;
            return true;
        }
        if (errno == EEXIST)
            continue;
        Error = std::strerror(errno);
        return false;
    }
    Error = "every name for it is taken";
    return false;
}
