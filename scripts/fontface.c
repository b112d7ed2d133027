/* Which font Wine really draws for a face name. scripts/screenshots runs it
 * before taking pictures, because a face that Wine does not know is quietly
 * drawn in whatever font it finds first.
 *
 *   fontface.exe FACE[,CHARSET]...   one line per face, fields split by tabs:
 *   face=<name GDI reports>  family=<family>  full=<full name in the font
 *   file>  pitch=variable|fixed
 *
 * Built by scripts/screenshots with i686-w64-mingw32-gcc; texts in the
 * ANSI code page.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static void Report(HDC hdc, const char* pszFace, BYTE bCharSet)
{
    LOGFONTA lf;
    ZeroMemory(&lf, sizeof lf);
    lf.lfHeight = -MulDiv(9, GetDeviceCaps(hdc, LOGPIXELSY), 72);
    lf.lfCharSet = bCharSet;
    lstrcpynA(lf.lfFaceName, pszFace, LF_FACESIZE);
    HFONT hFont = CreateFontIndirectA(&lf);
    HGDIOBJ hOld = SelectObject(hdc, hFont);

    char szFace[LF_FACESIZE + 1] = "";
    GetTextFaceA(hdc, sizeof szFace, szFace);
    TEXTMETRICA tm;
    ZeroMemory(&tm, sizeof tm);
    GetTextMetricsA(hdc, &tm);
    /* The full name comes from the font file itself: it tells the file that
       a replacement name stands for. */
    static char buf[4096];
    OUTLINETEXTMETRICA* otm = (OUTLINETEXTMETRICA*)buf;
    const char* pszFamily = "-";
    const char* pszFull = "-";
    if (GetOutlineTextMetricsA(hdc, sizeof buf, otm) != 0) {
        pszFamily = buf + (UINT_PTR)otm->otmpFamilyName;
        pszFull = buf + (UINT_PTR)otm->otmpFullName;
    }
    /* TMPF_FIXED_PITCH set means variable pitch (the name is the wrong way
       round in the headers). */
    printf("face=%s\tfamily=%s\tfull=%s\tpitch=%s\n", szFace, pszFamily, pszFull,
           (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? "variable" : "fixed");

    SelectObject(hdc, hOld);
    DeleteObject(hFont);
}

int main(int argc, char** argv)
{
    HDC hdc = GetDC(NULL);
    for (int i = 1; i < argc; ++i) {
        /* FACE or FACE,CHARSET */
        char szArg[256];
        lstrcpynA(szArg, argv[i], sizeof szArg);
        BYTE bCharSet = DEFAULT_CHARSET;
        char* pComma = strrchr(szArg, ',');
        if (pComma != NULL) {
            *pComma = '\0';
            bCharSet = (BYTE)atoi(pComma + 1);
        }
        Report(hdc, szArg, bCharSet);
    }
    ReleaseDC(NULL, hdc);
    fflush(stdout);
    return 0;
}
