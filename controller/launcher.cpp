// The program launcher behind UM_LAUNCH and UM_ACTIVATELAUNCHED. Not built
// yet: a request starts nothing.
#include "controller.h"

void LaunchConfigured(HWND /*hwnd*/, WPARAM /*nModifier*/)
{
}

void ActivateLaunched(HWND /*hwnd*/, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
}
