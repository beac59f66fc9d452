#pragma once

#include <functional>

namespace dedizo {

// The desk's sound: a beep with every warning and with a scan that finds
// nothing, so a librarian looking at the books hears it. Config.ini
// "UI"/"DeskBeep" (default true) switches it off. Windows that answer many
// kinds of scan (the stock-taking) give each kind a tone of its own.
namespace DeskSound {

// A tone: its pitch, the length of one beep and how many beeps.
struct Tone
{
    int hertz = 880;
    int milliseconds = 80;
    int beeps = 1;
    bool operator==(const Tone& o) const
    {
        return hertz == o.hertz && milliseconds == o.milliseconds && beeps == o.beeps;
    }
};

bool isEnabled();
void setEnabled(bool on);
// Beeps unless switched off.
void warn();
// Plays `tone` unless switched off (on the default audio output; a plain
// beep without one).
void play(const Tone& tone);
// Replaces what makes the sound (tests count the beeps); returns the previous player.
std::function<void()> setPlayer(std::function<void()> player);
std::function<void(const Tone&)> setTonePlayer(std::function<void(const Tone&)> player);

} // namespace DeskSound

} // namespace dedizo
