// SPDX-License-Identifier: GPL-2.0-or-later
// Why a run failed, in words for the user: the player's own lines that tell
// of it, and the message. Plain C++.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum TRunFailureKind : std::uint8_t {
    rfNone,
    rfNotStarted,    // ended before it reported the start of playback
    rfPlayerMissing, // the launcher found no player program behind it
    rfPlayerBroken,  // the launcher could not run the player program
    rfCrashed,       // the player crashed or was killed by a signal
    rfHung,          // the player stopped reading its input and was ended
    rfNothingShown   // the run ended without a frame or a move, after errors
};

// Exit codes of the launcher when the real player cannot be run.
constexpr int PlayerMissingExitCode = 127;
constexpr int PlayerBrokenExitCode = 126;

// What the user is told about a failed run.
struct TRunFailure {
    TRunFailureKind Kind = rfNone;
    // The run's media address, as the player was given it.
    std::string MediaAddr;
    // The player's lines that say what went wrong, oldest first.
    std::vector<std::string> Reasons;
    int Signal = 0; // the signal that ended the player, when known
};

// A line of the player that tells of an error (and is not start-up noise
// about devices the player merely probes). Looks only at the line's start.
bool IsReasonLine(const std::string &Line);
// The player says it crashed or was interrupted by a signal. Tags and names
// are printed raw, so anybody can make such a line: it is only a reason to
// check on the player, never proof.
bool IsPlayerFaultLine(const std::string &Line);
// The player could not decode the medium's data: the index of the file is
// missing or a frame could not be decoded.
bool IsDecoderErrorLine(const std::string &Line);
// What the checks above make of a line, from one look at its start: for a
// caller that asks them of every line the player prints.
struct TLineKinds {
    bool Reason = false;       // IsReasonLine
    bool DecoderError = false; // IsDecoderErrorLine
};
TLineKinds ClassifyLine(const std::string &Line);
// The medium of a media address as the user knows it: a network address
// whole, a file by its name.
std::string MediaDisplayName(const std::string &MediaAddr);
// The title of a network address (http://host/a/%C3%A9t%C3%A9.avi?x=1): its
// last path segment, without query and fragment, percent-decoded ("été.avi").
// Bytes that do not decode to clean UTF-8 text (control characters, broken
// sequences) leave the segment as it was written. False when MediaAddr (its
// last argument, quotes removed) is no network address.
bool NetworkMediaTitle(const std::string &MediaAddr, std::string &Title);
// The message for the user; empty for rfNone.
std::string DescribeRunFailure(const TRunFailure &Failure);
