"""What the launcher and dialog tests share: the controller Rolvik.exe as a
real resident program, launchtool.exe (reads and drives other processes'
windows), the log that launchee.exe writes, and the registry keys of the
settings under HKCU.

Texts that Windows shows or compares are Shift-JIS bytes; sj() makes them
from the Japanese written in the tests.
"""

import os
import shutil
import subprocess
import time
import unittest

import harness
from harness import BIN, MK_CONTROL, MK_SHIFT, WM_MBUTTONDOWN, E2ECase, ProbeError, wait_until  # noqa: F401

ROOT_KEY = r"SOFTWARE\Quarnel"
ROLVIK_KEY = ROOT_KEY + r"\Rolvik"
EXE_KEYS = {1: ROLVIK_KEY + r"\ExeName_S", 2: ROLVIK_KEY + r"\ExeName_C", 3: ROLVIK_KEY + r"\ExeName_SC"}
DOUBLECLICK_KEY = ROLVIK_KEY + r"\DoubleClick"
SCROLL_KEY = ROLVIK_KEY + r"\Class\Scroll"
PAN_KEY = ROLVIK_KEY + r"\Class\Pan"

WM_SETTEXT, WM_CLOSE, WM_COMMAND, WM_SYSCOMMAND = 0x000C, 0x0010, 0x0111, 0x0112
WM_KEYDOWN = 0x0100
SC_CLOSE = 0xF060
IDOK, IDCANCEL = 1, 2
UM_LAUNCH, UM_ACTIVATELAUNCHED, UM_ADJUSTLINK = 1026, 1027, 1114

IDD_LAUNCHSETTINGS, IDD_ADJUST = 107, 109
IDC_EXE_S, IDC_EXE_C, IDC_EXE_SC = 1005, 1006, 1007
IDC_BROWSE_S, IDC_BROWSE_C, IDC_BROWSE_SC = 1004, 1008, 1009
IDC_DOUBLECLICK = 1010
IDC_CLASSNAME, IDC_SCROLL, IDC_PAN, IDC_AUTOSCROLL = 1007, 1011, 1012, 1013

CONTROLLER_TITLE = b"Rolvik"

# Keys held for each UM_LAUNCH code, and the bits they set in the press.
MODIFIERS = {1: ("shift",), 2: ("ctrl",), 3: ("shift", "ctrl")}
MK_BITS = {1: MK_SHIFT, 2: MK_CONTROL, 3: MK_SHIFT | MK_CONTROL}


def sj(text):
    """Shift-JIS bytes of a text."""
    return text.encode("cp932")


class Texts:
    """The controller's texts in one language, as the bytes its ANSI calls
    show on that language's code page: dialog titles, message captions and
    messages. The English ones serve every language but Japanese."""

    def __init__(self, locale, codepage, word, folder, **texts):
        self.locale = locale
        self.codepage = codepage
        # Words of the language, not ASCII, for file names and arguments; the
        # Japanese one ends in the byte of a backslash.
        self.WORD, self.FOLDER = word, folder
        for k, v in texts.items():
            setattr(self, k, v.encode(codepage))

    def enc(self, text):
        """A text as a program on this code page writes it."""
        return text.encode(self.codepage)

    def write_failed(self, n):
        return self.WRITE_FAILED.replace(b"%d", str(n).encode())


JAPANESE = Texts(
    "ja_JP.UTF-8", "cp932", "表", "ツール",
    APP_CAPTION="ロビク",
    LAUNCH_FAILED="起動に失敗しました。設定を確認してください。",
    ABOUT_TITLE="バージョン情報",
    SETTINGS_TITLE="ホイールクリック動作設定",
    SETTINGS_CAPTION="起動モジュール設定",
    ADJUST_TITLE="「ロビク」動作調整",
    ADJUST_CAPTION="動作調整",
    BROWSE_TITLE="実行ファイルを指定",
    WRITE_FAILED="情報を正常に書き込めませんでした。(%d)",
    CLASS_EMPTY="クラス名が空のため、設定できません。調整したいウィンドウ上でホイールを回転させてください。",
    CLASS_BACKSLASH="クラス名に「\\」が含まれているため、設定できません。",
)

ENGLISH = Texts(
    "en_US.UTF-8", "cp1252", "Büro", "Tür",
    APP_CAPTION="Rolvik",
    LAUNCH_FAILED="The program could not be started. Please check the settings.",
    ABOUT_TITLE="About Rolvik",
    SETTINGS_TITLE="Wheel Click Settings",
    SETTINGS_CAPTION="Launch Settings",
    ADJUST_TITLE="Rolvik Adjustment",
    ADJUST_CAPTION="Adjustment",
    BROWSE_TITLE="Choose a Program",
    WRITE_FAILED="The settings could not be written. (%d)",
    CLASS_EMPTY="The class name is empty, so nothing can be set. Turn the wheel over the window you want to adjust.",
    CLASS_BACKSLASH="The class name contains a backslash (\\), so nothing can be set.",
)

LANGUAGES = {"ja": JAPANESE, "en": ENGLISH}

# The Japanese system's texts, as most cases use them.
LAUNCH_FAILED = JAPANESE.LAUNCH_FAILED
APP_CAPTION = JAPANESE.APP_CAPTION
SETTINGS_TITLE = JAPANESE.SETTINGS_TITLE
SETTINGS_CAPTION = JAPANESE.SETTINGS_CAPTION
ADJUST_TITLE = JAPANESE.ADJUST_TITLE
ADJUST_CAPTION = JAPANESE.ADJUST_CAPTION
BROWSE_TITLE = JAPANESE.BROWSE_TITLE
write_failed = JAPANESE.write_failed


class Tool:
    """launchtool.exe: one command line in, one answer line out."""

    def __init__(self, env):
        self.env = env
        self.prog = harness._Program(env, os.path.join(BIN, "launchtool.exe"), [], "launchtool")

    def cmd(self, *words, timeout=10.0):
        self.prog._write(" ".join(w if isinstance(w, str) else str(w) for w in words))
        return self.prog._read(timeout)

    def close(self):
        try:
            self.cmd("quit", timeout=5)
        except ProbeError:
            pass
        self.prog.kill()

    # windows
    def find(self, title, cls=None):
        if cls:
            return int(self.cmd("findclass", cls, title.hex() or "-"), 16)
        return int(self.cmd("find", title.hex()), 16)

    def pid(self, hwnd):
        p, t = self.cmd("pid", "%x" % hwnd).split()
        return int(p), int(t)

    def windows(self, pid):
        """Top-level windows of a process: dicts hwnd, tid, visible, enabled,
        cls, title (bytes)."""
        out = []
        for w in self.cmd("windows", pid).split()[1:]:
            hwnd, tid, vis, en, cls, title = w.split(":", 5)
            out.append(dict(hwnd=int(hwnd, 16), tid=int(tid), visible=vis == "1", enabled=en == "1",
                            cls=cls, title=bytes.fromhex(title)))
        return out

    def foreground(self):
        h, p, t = self.cmd("foreground").split()
        return int(h, 16), int(p), int(t)

    def exists(self, hwnd):
        return self.cmd("exists", "%x" % hwnd) == "1"

    def owner(self, hwnd):
        return int(self.cmd("owner", "%x" % hwnd), 16)

    def rect(self, hwnd, cid=-1):
        r = self.cmd("rect", "%x" % hwnd, cid).split()
        if r[0] != "ok":
            raise ProbeError("no rectangle for %x/%d" % (hwnd, cid))
        return tuple(int(v) for v in r[1:])

    def center(self, hwnd, cid=-1):
        l, t, r, b = self.rect(hwnd, cid)
        return (l + r) // 2, (t + b) // 2

    # controls
    def text(self, hwnd, cid=-1):
        r = self.cmd("gettext", "%x" % hwnd, cid).split()
        if r[0] != "ok":
            raise ProbeError("no text for %x/%d" % (hwnd, cid))
        return bytes.fromhex(r[1]) if len(r) > 1 else b""

    def set_text(self, hwnd, cid, data):
        r = self.cmd("settext", "%x" % hwnd, cid, data.hex())
        if not r.startswith("ok"):
            raise ProbeError("settext %x/%d: %s" % (hwnd, cid, r))

    def checked(self, hwnd, cid):
        return int(self.cmd("getcheck", "%x" % hwnd, cid))

    def set_check(self, hwnd, cid, state):
        self.cmd("setcheck", "%x" % hwnd, cid, int(state))

    def enabled(self, hwnd, cid):
        return self.cmd("enabled", "%x" % hwnd, cid) == "1"

    def command(self, hwnd, cid):
        """A click of a dialog button, posted as its WM_COMMAND."""
        self.cmd("command", "%x" % hwnd, cid)

    def post(self, hwnd, msg, wp=0, lp=0):
        return self.cmd("post", "%x" % hwnd, msg, wp, lp) == "ok"

    def send(self, hwnd, msg, wp=0, lp=0):
        """(answered in time, result, ms taken) with a 1000 ms bound."""
        ok, result, ms = self.cmd("send", "%x" % hwnd, msg, wp, lp, timeout=15).split()
        return ok == "ok", int(result), int(ms)

    def statics(self, hwnd):
        return [bytes.fromhex(w) if w != "" else b"" for w in self.cmd("statics", "%x" % hwnd).split()[1:]]

    def class_name(self, hwnd):
        r = self.cmd("classname", "%x" % hwnd).split()
        return bytes.fromhex(r[1]) if len(r) > 1 else b""

    # processes and registry
    def handles_on(self, pid, target):
        """Handles that process pid holds on process target or its threads."""
        words = self.cmd("handles", pid, target, timeout=30).split()
        if words[0] == "error":
            raise ProbeError("handle scan of %d: %s" % (pid, " ".join(words)))
        held = [w for w in words if w.startswith(("process:", "thread:"))]
        scanned = int([w for w in words if w.startswith("scanned=")][0][8:])
        return held, scanned

    def kill(self, pid):
        return self.cmd("kill", pid) == "ok"

    def alive(self, pid):
        return self.cmd("alive", pid) == "1"

    def reg_volatile(self, path):
        r = self.cmd("regvolatile", path)
        if not r.startswith("ok"):
            raise ProbeError("volatile key %s: %s" % (path, r))


class LauncheeLog:
    """The events launchee.exe writes, one dict per line: event, pid, and
    for start cmd/cwd (bytes), flags, show; for windows hwnd, tid, enabled."""

    def __init__(self, path):
        self.path = path

    def windows_path(self):
        return "Z:" + self.path.replace("/", "\\")

    def events(self):
        try:
            with open(self.path, "rb") as f:
                lines = f.read().decode("latin-1").splitlines()
        except FileNotFoundError:
            return []
        out = []
        for line in lines:
            words = line.split()
            if not words:
                continue
            ev = {"event": words[0]}
            for w in words[1:]:
                k, _, v = w.partition("=")
                if k in ("cmd", "cwd"):
                    ev[k] = bytes.fromhex(v)
                elif k == "hwnd":
                    ev[k] = int(v, 16)
                else:
                    ev[k] = int(v)
            out.append(ev)
        return out

    def starts(self):
        return [e for e in self.events() if e["event"] == "start"]

    def of(self, pid, event=None):
        return [e for e in self.events() if e.get("pid") == pid and (event is None or e["event"] == event)]

    def clear(self):
        try:
            os.remove(self.path)
        except FileNotFoundError:
            pass


class ControllerCase(E2ECase):
    """A case with the real controller running, a clean settings key, the
    launchee installed in the prefix and launchtool.exe at hand. LANGUAGE
    "en" runs every program of the case on an English system (LC_ALL
    en_US.UTF-8, code page 1252) instead of the Japanese one; self.texts are
    the controller's texts there."""

    CONTROLLER_START_LIMIT = 20.0
    LANGUAGE = "ja"

    def setUp(self):
        super().setUp()
        self.texts = LANGUAGES[self.LANGUAGE]
        self.use_locale(self.texts.locale)
        self.tool = Tool(self.env)
        self.addCleanup(self.tool.close)
        self.drive_c = os.path.join(self.env.prefix, "drive_c")
        self.workdir = os.path.join(self.env.root, "controller-cwd")
        os.makedirs(self.workdir, exist_ok=True)
        self.log = LauncheeLog(os.path.join(self.env.root, "launchee.log"))
        self.log.clear()
        self.clean_settings()
        self.addCleanup(self.clean_settings)
        self.addCleanup(self.end_launchees)
        self.controller_hwnd = 0
        self.controller_pid = 0

    def use_locale(self, locale):
        """Programs started from now on in this case run in that locale."""
        before = {k: self.env.env.get(k) for k in ("LC_ALL", "ROLVIK_LOCALE")}
        if before["LC_ALL"] == locale:
            return
        # scripts/wine-exec sets LC_ALL from ROLVIK_LOCALE.
        self.env.env.update(LC_ALL=locale, ROLVIK_LOCALE=locale)

        def restore():
            for k, v in before.items():
                if v is None:
                    self.env.env.pop(k, None)
                else:
                    self.env.env[k] = v
        self.addCleanup(restore)

    # --- settings ------------------------------------------------------
    def clean_settings(self):
        self.env.reg("delete", "HKCU\\" + ROOT_KEY, "/f")

    def reg_value(self, path):
        """(type, bytes) of the key's default value, or None."""
        probe = getattr(self, "_regprobe", None)
        if probe is None:
            probe = self._regprobe = self.start_probe()
        return probe.regget(path)

    def reg_set(self, path, text, kind="sz"):
        probe = getattr(self, "_regprobe", None)
        if probe is None:
            probe = self._regprobe = self.start_probe()
        if isinstance(text, str) and kind != "binary":
            text = self.texts.enc(text)
        probe.regset(path, "", text, kind=kind)

    def reg_key_exists(self, path):
        rc, _ = self.env.reg("query", "HKCU\\" + path)
        return rc == 0

    # --- the launchee ----------------------------------------------------
    def install_launchee(self, *relpaths):
        """Copies launchee.exe to C:\\<relpath> for each relpath."""
        src = os.path.join(BIN, "launchee.exe")
        for rel in relpaths:
            dst = os.path.join(self.drive_c, *rel.split("\\"))
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            if not os.path.exists(dst):
                shutil.copyfile(src, dst)

    def end_launchees(self):
        seen = set()
        for e in self.log.starts():
            if e["pid"] not in seen:
                seen.add(e["pid"])
                self.tool.kill(e["pid"])

    # --- the controller --------------------------------------------------
    def controller_exe(self):
        return os.path.join(BIN, "Rolvik.exe")

    def start_controller(self):
        env = dict(self.env.env, LAUNCHEE_LOG=self.log.windows_path())
        self.controller = self.start_program(self.controller_exe(), env=env, cwd=self.workdir)
        hwnd = wait_until(lambda: self.tool.find(CONTROLLER_TITLE), self.CONTROLLER_START_LIMIT)
        if not hwnd:
            self.fail("the controller window did not appear in %.0f s" % self.CONTROLLER_START_LIMIT)
        self.controller_hwnd = hwnd
        self.controller_pid = self.tool.pid(hwnd)[0]
        self.addCleanup(self.stop_controller)
        return hwnd

    def stop_controller(self):
        """Close, as the menu's Close does, so that the hooks are removed;
        killed by id only when it does not end."""
        if not self.controller_hwnd:
            return
        self.tool.post(self.controller_hwnd, WM_CLOSE)
        try:
            self.controller.wait(10)
        except subprocess.TimeoutExpired:
            self.env.kill(self.controller)
        self.controller_hwnd = 0

    def controller_answers(self):
        """UM_ADJUSTLINK 0 within the 1000 ms bound: (answered, low word, ms)."""
        ok, result, ms = self.tool.send(self.controller_hwnd, UM_ADJUSTLINK, 0, 0)
        return ok, result & 0xFFFF, ms

    def menu_command(self, cmd):
        """A choice in the command menu arrives as WM_COMMAND."""
        self.assertTrue(self.tool.post(self.controller_hwnd, WM_COMMAND, cmd, 0))

    def controller_windows(self, title=None, cls=None):
        return [w for w in self.tool.windows(self.controller_pid)
                if (title is None or w["title"] == title) and (cls is None or w["cls"] == cls)]

    def message_boxes(self, caption):
        return [w for w in self.controller_windows(caption, "#32770") if w["visible"]]

    def wait_box(self, caption, limit=5.0):
        boxes = wait_until(lambda: self.message_boxes(caption), limit)
        return boxes[0] if boxes else None

    def box_text(self, box):
        texts = [t for t in self.tool.statics(box["hwnd"]) if t]
        return texts[-1] if texts else b""

    def close_box(self, box):
        self.tool.command(box["hwnd"], IDOK)
        self.assertTrue(wait_until(lambda: not self.tool.exists(box["hwnd"]), 5.0),
                        "message box did not close")

    def open_dialog(self, cmd, title, limit=10.0):
        self.menu_command(cmd)
        dlg = wait_until(lambda: [w for w in self.controller_windows(title, "#32770") if w["visible"]], limit)
        self.assertTrue(dlg, "dialog %r did not open" % title.decode(self.texts.codepage))
        return dlg[0]["hwnd"]

    def close_if_open(self, dlg):
        """Ends a dialog a case left open, as its cancel button would."""
        if self.tool.exists(dlg):
            self.tool.command(dlg, IDCANCEL)
            wait_until(lambda: not self.tool.exists(dlg), 5.0)

    def key_to(self, hwnd, key):
        """A real key press for a window of ours. With no window manager the
        X keyboard focus follows the pointer, so the pointer goes onto the
        window first: near its bottom left corner, clear of its controls and
        of Wine's tray window at the screen's top left."""
        l, _, _, b = self.tool.rect(hwnd)
        self.x.mousemove(l + 8, b - 5)
        time.sleep(0.1)
        self.x.key(key)

    def click(self, hwnd, cid=-1):
        """A real click (X input) in the middle of a control."""
        x, y = self.tool.center(hwnd, cid)
        self.x.mousemove(x, y)
        time.sleep(0.1)
        self.x.click(1)

    # --- real input ------------------------------------------------------
    def middle_click(self, probe, win, code):
        """A real middle click with the code's modifier keys held, over a probe
        window, which is made the foreground window first so that it gets the
        keys. SKIPs when the click or the keys never arrived."""
        probe.foreground(win)
        x, y = probe.center(win)
        self.x.mousemove(x, y)
        probe.settle()
        probe.clear()
        keys = MODIFIERS[code]
        for k in keys:
            self.x.keydown(k)
        try:
            self.x.click(2)
        finally:
            for k in reversed(keys):
                self.x.keyup(k)
        got = probe.wait_for(lambda es: any(e.msg == WM_MBUTTONDOWN for e in es), 3.0)
        self.require_input(got, "middle click")
        down = [e for e in got if e.msg == WM_MBUTTONDOWN][0]
        self.require_input(down.wparam & (MK_SHIFT | MK_CONTROL) == MK_BITS[code],
                           "modifier keys %s (wParam 0x%x)" % ("+".join(keys), down.wparam))

    def wait_start(self, before, limit=10.0):
        """The first launchee start logged after `before` starts had been."""
        starts = wait_until(lambda: self.log.starts()[before:], limit)
        return starts[0] if starts else None
