// Pure rules of the settings store: key texts and how value texts count.
#ifndef ROLVIK_SHARED_SETTINGS_RULES_H
#define ROLVIK_SHARED_SETTINGS_RULES_H

#include <cstddef>

enum { SWITCH_SCROLL = 0, SWITCH_PAN = 1 };

// Writes "SOFTWARE\Quarnel\Rolvik\Class\Scroll\<class>" (kind 0) or "...\Pan\<class>"
// (kind 1) into buf, cut at the end of buf and always terminated.
// Returns the length written. A NULL class counts as empty.
size_t FormatClassKey(int kind, const char* className, char* buf, size_t size);

// A class switch is off exactly when the text is "FALSE" (six bytes with the
// terminator compared, case-sensitive).
bool IsSwitchOffText(const char* text);

// A class switch as stored: none (no value, or an empty one), off
// ("FALSE"), or on (any other text, "TRUE" as the dialog writes it).
enum ClassSwitch { CLASS_SWITCH_NONE, CLASS_SWITCH_ON, CLASS_SWITCH_OFF };
ClassSwitch ClassifySwitchText(const char* text);

// The double-click setting is on exactly when the text is "TRUE".
bool IsDoubleClickOnText(const char* text);

// Byte-wise, case-sensitive "begins with": the first strlen(literal) bytes equal.
bool TextBeginsWith(const char* text, const char* literal);
// The last strlen(literal) bytes of text equal literal; a shorter text never does.
bool TextEndsWith(const char* text, const char* literal);
// Whole-text equality, byte-wise and case-sensitive.
bool TextEquals(const char* a, const char* b);

// Length of a text within at most max bytes (never reads past max).
size_t BoundedLength(const char* text, size_t max);

#endif
