// SPDX-License-Identifier: GPL-2.0-or-later
// The X server's own screen saver, as a test sees it: on a connection of its
// own to DISPLAY (Xlib stays out of the Qt sources: its macros clash).
#pragma once

class TXScreenSaver {
public:
    TXScreenSaver();
    // The server's settings come back to their defaults, the saver off.
    ~TXScreenSaver();
    TXScreenSaver(const TXScreenSaver &) = delete;
    TXScreenSaver &operator=(const TXScreenSaver &) = delete;
    bool Connected() const { return FDisplay != nullptr; }
    // The saver comes after Seconds without input; the count starts now.
    void SetTimeout(int Seconds);
    // Whether the saver is on now.
    bool On() const;

private:
    void *FDisplay = nullptr;
};
