// The program's texts, from its string table in the language Windows picks.
#include "controller.h"

const char* LoadText(UINT idText, char* psz, int cch)
{
    // The program's own resources; the launcher's tests run it inside
    // another program, which has none and shows empty texts.
    if (LoadStringA(GetModuleHandleA(NULL), idText, psz, cch) <= 0 && cch > 0)
        psz[0] = '\0';
    return psz;
}
