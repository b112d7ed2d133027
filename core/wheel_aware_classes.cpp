#include "wheel_aware_classes.h"

// Each was seen scrolling by the wheel on its own under Wine, three lines or
// items per notch with nothing else running and six with the controller and
// the class's switch on (scripts/measure-controls); each is documented as
// handling WM_MOUSEWHEEL.
static const char* const kWheelAwareClasses[] = {
    "Edit",           // multi-line edit controls, notepad's text: user32 since NT 4.0
    "ListBox",        // list boxes: user32 since NT 4.0
    "ComboLBox",      // the list of a combo box, dropped or simple: the list box code
    "SysListView32",  // list views: comctl32 scrolls them by the wheel itself
    "SysTreeView32",  // tree views: comctl32 likewise
    "RichEdit20A",    // rich edit 2.0 and later (riched20.dll), ANSI class
    "RichEdit20W",    // the same, Unicode class
    "RICHEDIT50W",    // rich edit 4.1 and later (msftedit.dll)
};

ClassList WheelAwareClasses()
{
    ClassList list;
    list.names = kWheelAwareClasses;
    list.count = sizeof kWheelAwareClasses / sizeof kWheelAwareClasses[0];
    return list;
}
