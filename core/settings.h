// The settings a decision reads at its moment: the class switches, the
// lines per notch and the double click. Every default value goes through
// the library's QueryRegVakue, the one reader of both deliverables.
#ifndef ROLVIK_CORE_SETTINGS_H
#define ROLVIK_CORE_SETTINGS_H

#include <windows.h>

#include "settings_rules.h"

// The class switch of the named class (kind SWITCH_SCROLL or SWITCH_PAN),
// read from the registry now.
int IsClassSwitchOn(int kind, const char* className);
// The same switch as stored, with "none stored" told apart from "on".
ClassSwitch ReadClassSwitch(int kind, const char* className);

// Lines (or, for the horizontal wheel, characters) per notch, read now.
int ReadWheelUnits(LONG platform, bool horizontal);

// The "DoubleClick" switch, read now.
bool IsDoubleClickOn(void);

#endif
