#pragma once

#include <functional>

namespace dedizo {

// The desk's sound: a beep with every warning and with a scan that finds
// nothing, so a librarian looking at the books hears it. Config.ini
// "UI"/"DeskBeep" (default true) switches it off.
namespace DeskSound {

bool isEnabled();
void setEnabled(bool on);
// Beeps unless switched off.
void warn();
// Replaces what makes the sound (tests count the beeps); returns the previous player.
std::function<void()> setPlayer(std::function<void()> player);

} // namespace DeskSound

} // namespace dedizo
