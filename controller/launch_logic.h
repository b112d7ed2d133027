// Pure parts of the program launcher and of the launch settings and class
// adjustment dialogs. No <windows.h>: built natively for the unit tests and
// linked into Rolvik.exe, whose glue gathers the inputs and carries out the
// plans made here.
#ifndef ROLVIK_CONTROLLER_LAUNCH_LOGIC_H
#define ROLVIK_CONTROLLER_LAUNCH_LOGIC_H

#include <cstddef>
#include <cstdint>

#include "protocol.h"

// Tells whether a byte begins a double-byte character of the ANSI code page
// (IsDBCSLeadByte in the program). NULL stands for a single-byte code page.
typedef bool (*LeadByteTest)(unsigned char b);

// --- launcher ------------------------------------------------------------
// The key holding the command line for a UM_LAUNCH modifier code (1 Shift,
// 2 Ctrl, 3 Shift+Ctrl); NULL for every other code.
const char* GetLaunchKey(intptr_t nCode);

// The working directory of a launch command: the part before the first blank
// outside double quotes, without its quote characters, cut at the last
// backslash (counted in the command, quotes included). Only a real backslash
// separates: the second byte of a double-byte character may have the same
// value and is passed over. Writes the directory (possibly empty) into dir;
// one that does not fit comes back empty, since a shortened path would name
// another directory. Returns its length.
size_t SplitLaunchCommand(const char* command, char* dir, size_t size, LeadByteTest isLead);

// A launch holds the controller: the wait for the started program to become
// ready and the attempts to find its window share this bound. Between two
// attempts it pauses this long, answering requests sent to it meanwhile.
enum { LAUNCH_WAIT_MS = 5000, LAUNCH_SLICE_MS = 50 };

// Milliseconds left of the bound that began at start, now read from the same
// wrapping millisecond counter.
uint32_t LaunchTimeLeft(uint32_t start, uint32_t now);

// Upper bound on top-level windows looked at in one search, in case the
// window list changes under the walk and never reaches its end.
enum { LAUNCH_MAX_WINDOWS = 65536 };

// --- launch settings dialog -----------------------------------------------
// One setting of the dialog: its key, the control showing it, and the number
// ending the message of a failed store.
struct LaunchSetting {
    const char* pszKey;
    int32_t idControl;
    int32_t nFailure;
};
enum { LAUNCH_SETTING_COUNT = 4 };

// The four settings in the order in which they are loaded and stored:
// ExeName_S, ExeName_C, ExeName_SC, DoubleClick.
const LaunchSetting* LaunchSettings();

// One store of the OK command: text and the length passed to the platform
// (without terminator).
struct LaunchStore {
    const char* pszKey;
    const char* pszText;
    uint32_t cbText;
    int32_t nFailure;
};

// The four stores of the OK command, in order; the dialog stops at the first
// one that fails. NULL texts count as empty.
void PlanLaunchSettings(const char* pszExeS, const char* pszExeC, const char* pszExeSC, bool fDoubleClick,
                        LaunchStore* plan);

// The field that a browse command fills (1004 -> 1005, 1008 -> 1006,
// 1009 -> 1007); 0 for any other command.
int32_t BrowseFieldFor(int32_t idCommand);

// The open-file dialog's filter: two pairs of description and pattern (the
// descriptions given, in the user's language; the patterns "*.EXE" and
// "*.*"), each string ended by a zero byte, one more zero byte ending the
// list, zeros up to the end. Returns the bytes used including the final
// zero, or 0 when the buffer is too small (then it is all zeros).
enum { BROWSE_FILTER_SIZE = 128, BROWSE_FILE_SIZE = 512 };
size_t BuildBrowseFilter(const char* exeDesc, const char* allDesc, char* buf, size_t size);

// What the open-file dialog starts from: a quoted program path is handed
// over without its quotes (they are no part of a file name); any other text
// as it is.
size_t BrowseInitialName(const char* fieldText, char* out, size_t size);

// A chosen path with a blank goes into the field in double quotes, or the
// command line would name another program ("C:\Program.exe") and another
// working directory. Returns the length written, 0 when it does not fit
// (out then holds an empty text).
size_t QuoteBrowsedPath(const char* path, char* out, size_t size);

// --- class adjustment dialog ----------------------------------------------
// An empty name would name the Scroll or Pan key itself, a backslash a deeper
// key, and a name too long for the key buffer would be cut to another class's
// name: each of them could change or remove other classes' switches.
enum ClassNameCheck { CLASSNAME_OK, CLASSNAME_EMPTY, CLASSNAME_BACKSLASH, CLASSNAME_TOO_LONG };
ClassNameCheck CheckClassName(const char* name, LeadByteTest isLead);

// The string id of the message telling why a name changes no key; 0 for a
// good one.
uint32_t ClassNameRefusalString(ClassNameCheck check);

enum SwitchOpKind { SWITCHOP_DELETE, SWITCHOP_STORE_FALSE };

// One registry operation of the apply command: a checked box deletes the
// class's key (on), a cleared box stores "FALSE" (off).
struct SwitchOp {
    SwitchOpKind kind;
    int32_t nFailure;  // 21 Scroll, 22 Pan; shown only when a store fails
    char szKey[TEXT_LIMIT];
};

// The text stored to switch a class off, and the length passed with it
// (the five letters and the terminator).
#define SWITCH_OFF_TEXT "FALSE"
enum { SWITCH_OFF_LENGTH = 6 };

// Plans the operation for one switch (SWITCH_SCROLL or SWITCH_PAN) of the
// class named in the field. For a refused name op is left alone.
ClassNameCheck PlanClassSwitch(int kind, const char* className, bool fChecked, LeadByteTest isLead, SwitchOp* op);

#endif
