// Texts the controller shows through ANSI calls, as the Shift-JIS bytes the
// platform receives on code page 932. Each is spelt out in the comment above
// it; the unit tests convert those spellings and compare them byte for byte.
#ifndef ROLVIK_CONTROLLER_TEXTS_H
#define ROLVIK_CONTROLLER_TEXTS_H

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

#endif
