// The texts the controller shows through ANSI calls. Each lives in the
// string table of Rolvik.rc, once in Japanese and once in English; Windows
// picks the language as it picks every resource (the thread's locale), and
// the program loads them by these ids. Below the ids, the Japanese forms as
// the Shift-JIS bytes that the platform returns on code page 932, each spelt
// out in the comment above it: the tests compare the string table with
// them, and the unit tests those spellings with the bytes.
#ifndef ROLVIK_CONTROLLER_TEXTS_H
#define ROLVIK_CONTROLLER_TEXTS_H

// String ids (plain numbers: the resource script includes this file).
#define IDS_APP_CAPTION 200
#define IDS_TRAY_TIP 201
#define IDS_LOAD_FAILED 202
#define IDS_MENU_ADJUST 203
#define IDS_MENU_SETTINGS 204
#define IDS_MENU_ABOUT 205
#define IDS_LAUNCH_FAILED 206
#define IDS_LAUNCH_SETTINGS_CAPTION 207
#define IDS_ADJUST_CAPTION 208
// A format: the failure's number follows in brackets.
#define IDS_WRITE_FAILED 209
#define IDS_FILTER_EXE_DESC 210
#define IDS_FILTER_ALL_DESC 211
#define IDS_BROWSE_TITLE 212
#define IDS_CLASS_EMPTY 213
#define IDS_CLASS_BACKSLASH 214
#define IDS_CLASS_TOO_LONG 215
#define IDS_FIRST IDS_APP_CAPTION
#define IDS_LAST IDS_CLASS_TOO_LONG

// "ロビク"
#define TEXT_APP_CAPTION "\x83\x8D\x83\x72\x83\x4E"

// "ロビク by Quarnel"
#define TEXT_TRAY_TIP "\x83\x8D\x83\x72\x83\x4E by Quarnel"

// "ライブラリのロードに失敗しました。"
#define TEXT_LOAD_FAILED                                                       \
    "\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8A\x82\xCC\x83\x8D\x81\x5B\x83\x68" \
    "\x82\xC9\x8E\xB8\x94\x73\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42"

// "調整(&T)"
#define TEXT_MENU_ADJUST "\x92\xB2\x90\xAE(&T)"

// "設定(&P)"
#define TEXT_MENU_SETTINGS "\x90\xDD\x92\xE8(&P)"

// "バージョン情報(&A)"
#define TEXT_MENU_ABOUT "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93\x8F\xEE\x95\xF1(&A)"

// --- texts of the dialogs' messages and the open-file request ---------------
// "起動に失敗しました。設定を確認してください。"
#define TEXT_LAUNCH_FAILED \
    "\x8B\x4E\x93\xAE\x82\xC9\x8E\xB8\x94\x73\x82\xB5\x82\xDC\x82\xB5" \
    "\x82\xBD\x81\x42\x90\xDD\x92\xE8\x82\xF0\x8A\x6D\x94\x46\x82\xB5" \
    "\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42"

// "起動モジュール設定"
#define TEXT_LAUNCH_SETTINGS_CAPTION \
    "\x8B\x4E\x93\xAE\x83\x82\x83\x57\x83\x85\x81\x5B\x83\x8B\x90\xDD" \
    "\x92\xE8"

// "動作調整"
#define TEXT_ADJUST_CAPTION "\x93\xAE\x8D\xEC\x92\xB2\x90\xAE"

// "情報を正常に書き込めませんでした。" followed by "(nn)"
#define TEXT_WRITE_FAILED \
    "\x8F\xEE\x95\xF1\x82\xF0\x90\xB3\x8F\xED\x82\xC9\x8F\x91\x82\xAB" \
    "\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD" \
    "\x81\x42"

// "実行可能ﾌｧｲﾙ(*.exe)"
#define TEXT_FILTER_EXE_DESC "\x8E\xC0\x8D\x73\x89\xC2\x94\x5C\xCC\xA7\xB2\xD9(*.exe)"

// "すべてのﾌｧｲﾙ(*.*)"
#define TEXT_FILTER_ALL_DESC "\x82\xB7\x82\xD7\x82\xC4\x82\xCC\xCC\xA7\xB2\xD9(*.*)"

// "実行ファイルを指定"
#define TEXT_BROWSE_TITLE \
    "\x8E\xC0\x8D\x73\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8E\x77" \
    "\x92\xE8"

// "クラス名が空のため、設定できません。調整したいウィンドウ上でホイールを回転させてください。"
#define TEXT_CLASS_EMPTY \
    "\x83\x4E\x83\x89\x83\x58\x96\xBC\x82\xAA\x8B\xF3\x82\xCC\x82\xBD" \
    "\x82\xDF\x81\x41\x90\xDD\x92\xE8\x82\xC5\x82\xAB\x82\xDC\x82\xB9" \
    "\x82\xF1\x81\x42\x92\xB2\x90\xAE\x82\xB5\x82\xBD\x82\xA2\x83\x45" \
    "\x83\x42\x83\x93\x83\x68\x83\x45\x8F\xE3\x82\xC5\x83\x7A\x83\x43" \
    "\x81\x5B\x83\x8B\x82\xF0\x89\xF1\x93\x5D\x82\xB3\x82\xB9\x82\xC4" \
    "\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42"

// "クラス名に「\」が含まれているため、設定できません。"
#define TEXT_CLASS_BACKSLASH \
    "\x83\x4E\x83\x89\x83\x58\x96\xBC\x82\xC9\x81\x75\x5C\x81\x76\x82\xAA" \
    "\x8A\xDC\x82\xDC\x82\xEA\x82\xC4\x82\xA2\x82\xE9\x82\xBD\x82\xDF" \
    "\x81\x41\x90\xDD\x92\xE8\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1" \
    "\x81\x42"

// "クラス名が長すぎるため、設定できません。"
#define TEXT_CLASS_TOO_LONG \
    "\x83\x4E\x83\x89\x83\x58\x96\xBC\x82\xAA\x92\xB7\x82\xB7\x82\xAC" \
    "\x82\xE9\x82\xBD\x82\xDF\x81\x41\x90\xDD\x92\xE8\x82\xC5\x82\xAB" \
    "\x82\xDC\x82\xB9\x82\xF1\x81\x42"

#endif
