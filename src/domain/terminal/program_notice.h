#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vt {

// A desktop notification a program in a terminal asks for: a long build that is done, an agent's
// CLI waiting for an answer. Plain text, never markup.
struct ProgramNotice {
    QString title; // empty: the program gave none
    QString body;
    bool operator==(const ProgramNotice &) const = default;
};

// The notice of an OSC 9 ("ESC ] 9 ; text ST") or OSC 777 ("ESC ] 777 ; notify ; title ; body
// ST") sequence, `payload` being what follows the command's ";". None for another command, for the
// other uses of OSC 9 (numbered subcommands such as "4;1;50", a progress report that
// `programProgress` reads), another OSC 777 kind and a notice without text. Control and format characters are dropped (a remote program
// could otherwise steer how the text shows); the title is cut at `maxNoticeTitle` characters, the
// body at `maxNoticeBody`.
std::optional<ProgramNotice> programNotice(int command, QByteArrayView payload);

// The most of a payload kept; the rest of a longer one is not read.
inline constexpr qsizetype maxNoticePayload = 2048;
inline constexpr qsizetype maxNoticeTitle = 120;
inline constexpr qsizetype maxNoticeBody = 400;

} // namespace vt
