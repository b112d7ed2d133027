#!/usr/bin/env python3
"""A private Wine environment for one test run.

A fresh win32 prefix in a temporary folder and its own Xvfb display; every
process it starts is remembered by id and ended at teardown, followed by
`wineserver -k` for that prefix only. The prefix is made once per run and
shared by all test layers; switching the Windows version is a registry write
that new processes see.

From Python:
    env = WineEnv.create()          # or WineEnv.attach(root)
    env.set_version("win95")
    p = env.spawn([exe, arg])       # Popen under scripts/wine-exec
    env.teardown()

From the shell (scripts/winenv is this file):
    eval "$(scripts/winenv up)"     # exports WINEPREFIX, DISPLAY, ROLVIK_WINENV
    eval "$(scripts/winenv up --win64)"   # a 64-bit prefix instead
    scripts/winenv version nt40
    scripts/winenv down
    scripts/winenv run -- ctest --test-dir build/win32   # up, CMD, down
    scripts/winenv run --win64 -- CMD
    scripts/winenv flavors               # "32 64", or "64" where no 32-bit code runs
    scripts/winenv flavor TOOL           # the one TOOL is to run (ROLVIK_FLAVOR)
"""

import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SCRIPTS = os.path.dirname(os.path.abspath(__file__))
WINE_EXEC = os.path.join(SCRIPTS, "wine-exec")

# Values of HKCU\Software\Wine "Version" and what GetVersionExA then reports
# (platform id, major): win95 1/4, nt351 2/3, nt40 2/4, win10 2/6 (no
# manifest), win31 0. "default" removes the value (Wine's own default).
VERSIONS = ("win31", "win95", "win98", "winme", "nt351", "nt40", "win2k",
            "winxp", "win2003", "vista", "win7", "win8", "win81", "win10")

STATE_FILE = "winenv.json"
BOOT_TIMEOUT = 180
KILL_TIMEOUT = 10


# Debian's wine64 package leaves its loader off PATH; a win64 prefix is made
# with it, after which /usr/bin/wine starts 32- and 64-bit programs alike
# where the machine runs 32-bit code, and only wine64 works where it does not.
WINE64_LOADER = "/usr/lib/wine/wine64"
ARCHES = ("win32", "win64")

# The smallest i386 Linux program: exit(0) through int 0x80. Whether the
# machine runs it is the question; a kernel version cannot tell (IA-32
# emulation can be switched off at boot).
_I386_EXIT0 = bytes.fromhex(
    "7f454c46010101000000000000000000" "02000300010000005480040834000000"
    "00000000000000003400200001000000" "00000000010000000000000000800408"
    "0080040860000000600000000500000000100000"
    "b801000000" "31db" "cd80" "9090")


_i386_answer = []
_i386_lock = threading.Lock()


def runs_i386():
    """True where this machine runs 32-bit x86 programs, found by running
    one, once per process. ROLVIK_NO_I386=1 answers False, to try the
    64-bit-only path on a machine that has both."""
    if os.environ.get("ROLVIK_NO_I386", "") not in ("", "0"):
        return False
    # Asked once: threads that each wrote and ran the program at once saw
    # "text file busy" (another thread's child held it open for writing)
    # and took the machine for one without 32-bit code.
    with _i386_lock:
        if not _i386_answer:
            _i386_answer.append(_try_i386())
        return _i386_answer[0]


def _try_i386():
    fd, path = tempfile.mkstemp(prefix="rolvik-i386-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(_I386_EXIT0)
        os.chmod(path, 0o700)
        try:
            return subprocess.run([path], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=20).returncode == 0
        except (OSError, subprocess.SubprocessError):
            return False
    finally:
        os.unlink(path)


def machine_flavors():
    """The flavors of the deliverables this machine can run under Wine:
    (32, 64), or (64,) where it runs no 32-bit code."""
    return (32, 64) if runs_i386() else (64,)


def choose_flavor(tool, log=None):
    """The flavor a script runs: ROLVIK_FLAVOR (32 or 64) when this machine
    runs it, otherwise the 32-bit one where it can, the 64-bit one where it
    cannot. Says which, as the script's first words."""
    log = log or (lambda m: print(m, file=sys.stderr, flush=True))
    runnable = machine_flavors()
    wanted = os.environ.get("ROLVIK_FLAVOR", "")
    if wanted and wanted not in ("32", "64"):
        raise SystemExit("%s: ROLVIK_FLAVOR must be 32 or 64" % tool)
    flavor = int(wanted) if wanted else runnable[0]
    if flavor not in runnable:
        raise SystemExit("%s: the %d-bit flavor cannot run here: this machine runs no 32-bit code" % (tool, flavor))
    log("%s: this machine runs the %s flavor%s; this run uses the %d-bit one%s" % (
        tool, " and ".join("%d-bit" % b for b in runnable), "s" if len(runnable) > 1 else "",
        flavor, " (ROLVIK_FLAVOR=%d for the other)" % (96 - flavor) if len(runnable) > 1 else ""))
    return flavor


def flavor_bin(root, flavor):
    """The build folder of a flavor's deliverables and programs."""
    return os.path.join(root, "build", "win%d" % flavor, "bin")


def _base_env(prefix, display, arch="win32", only64=False):
    env = dict(os.environ)
    if only64:
        # Debian's wine script takes the 32-bit loader whenever it is
        # installed; where it cannot run, every program, Wine's own
        # included, starts through the 64-bit one.
        env["ROLVIK_WINE_LOADER"] = WINE64_LOADER
        env["WINELOADER"] = WINE64_LOADER
    env.update({
        "WINEPREFIX": prefix,
        "WINEARCH": arch,
        "WINEDEBUG": "-all",
        # Code page 932; LANG alone loses to LANG=C.UTF-8 set elsewhere.
        "LC_ALL": "ja_JP.UTF-8",
        # No desktop menu entries in $HOME, no Mono/Gecko install prompts.
        "WINEDLLOVERRIDES": "winemenubuilder.exe=d;mscoree,mshtml=",
        "DISPLAY": display,
    })
    return env


class WineEnvError(RuntimeError):
    pass


class WineEnv:
    def __init__(self, root, display, xvfb_pid, owned, arch="win32", only64=False):
        self.root = root
        self.prefix = os.path.join(root, "prefix")
        self.display = display
        self.xvfb_pid = xvfb_pid
        self.owned = owned          # this object made it and tears it down
        self.arch = arch
        self.only64 = only64        # a win64 prefix where 32-bit code cannot run
        self.env = _base_env(self.prefix, display, arch, only64)
        self.env["ROLVIK_WINENV"] = root
        self._procs = []            # Popen objects started by this object

    # --- creation -------------------------------------------------------
    @classmethod
    def create(cls, screen="1024x768x24", log=None, arch="win32", dir=None):
        """arch "win64": a 64-bit prefix (wine64 beside wine32), in which
        32-bit and 64-bit programs run side by side where the machine runs
        32-bit code, and 64-bit ones only where it does not. dir: the folder
        to make it in; by default ROLVIK_WINENV_DIR (scripts/test gives each
        shard one, swept after it), else the temporary folder. Not TMPDIR:
        Wine finds its server through TMPDIR, so it must not change between
        the server and the programs of a prefix."""
        if arch not in ARCHES:
            raise WineEnvError("unknown prefix architecture %r" % arch)
        only64 = not runs_i386()
        if arch == "win32" and only64:
            raise WineEnvError("this machine runs no 32-bit code: no win32 prefix can be made here")
        root = tempfile.mkdtemp(prefix="rolvik-wine-", dir=dir or os.environ.get("ROLVIK_WINENV_DIR") or None)
        os.mkdir(os.path.join(root, "prefix"))
        env = None
        try:
            display, xpid = _start_xvfb(root, screen)
            env = cls(root, display, xpid, owned=True, arch=arch, only64=only64 and arch == "win64")
            _live.append(env)
            env._save()
            env._boot(log)
            return env
        except BaseException:
            if env is not None:
                env.teardown()
            else:
                shutil.rmtree(root, ignore_errors=True)
            raise

    @classmethod
    def attach(cls, root=None):
        """An environment made by another process (scripts/test, `up`)."""
        root = root or os.environ.get("ROLVIK_WINENV")
        if not root:
            raise WineEnvError("no ROLVIK_WINENV to attach to")
        with open(os.path.join(root, STATE_FILE)) as f:
            st = json.load(f)
        return cls(root, st["display"], st["xvfb_pid"], owned=False, arch=st.get("arch", "win32"),
                   only64=st.get("only64", False))

    @classmethod
    def from_environment_or_new(cls, arch="win32"):
        if os.environ.get("ROLVIK_WINENV"):
            return cls.attach()
        return cls.create(arch=arch)

    def _save(self):
        with open(os.path.join(self.root, STATE_FILE), "w") as f:
            json.dump({"display": self.display, "xvfb_pid": self.xvfb_pid,
                       "prefix": self.prefix, "arch": self.arch, "only64": self.only64}, f)

    def _boot(self, log):
        t0 = time.monotonic()
        # A persistent server keeps every later wine start fast; it is ended
        # with `wineserver -k` at teardown.
        subprocess.run(["wineserver", "-p"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=30)
        out = open(os.path.join(self.root, "wineboot.log"), "w")
        boot = [WINE64_LOADER, "wineboot", "-i"] if self.arch == "win64" else ["wineboot", "-i"]
        try:
            subprocess.run(boot, env=self.env, stdout=out,
                           stderr=subprocess.STDOUT, timeout=BOOT_TIMEOUT,
                           check=True, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            raise WineEnvError("wineboot -i did not finish in %d s" % BOOT_TIMEOUT)
        finally:
            out.close()
        if not os.path.isdir(os.path.join(self.prefix, "drive_c", "windows")):
            raise WineEnvError("wineboot made no prefix in " + self.prefix)
        if log:
            log("wine %s prefix %s on display %s ready in %.1f s"
                % (self.arch, self.prefix, self.display, time.monotonic() - t0))

    # --- running programs ----------------------------------------------
    def spawn(self, argv, **kw):
        """Start a Windows program (argv[0] a host path to the .exe) under
        wine; the process is ended by its id at teardown or kill()."""
        kw.setdefault("env", self.env)
        kw.setdefault("stdin", subprocess.DEVNULL)
        p = subprocess.Popen([WINE_EXEC] + list(argv), start_new_session=True, **kw)
        self._procs.append(p)
        return p

    def run(self, argv, timeout=60, **kw):
        """Run a Windows program to its end (bounded); returns CompletedProcess."""
        kw.setdefault("env", self.env)
        kw.setdefault("stdin", subprocess.DEVNULL)
        kw.setdefault("capture_output", True)
        p = subprocess.run([WINE_EXEC] + list(argv), timeout=timeout, **kw)
        return p

    def kill(self, p, grace=2.0):
        """End one process started by spawn(), by its id."""
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                p.wait(grace)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                try:
                    p.wait(KILL_TIMEOUT)
                except subprocess.TimeoutExpired:
                    pass
        for f in (p.stdin, p.stdout, p.stderr):
            if f:
                try:
                    f.close()
                except OSError:
                    pass
        if p in self._procs:
            self._procs.remove(p)

    def kill_all(self):
        for p in list(self._procs):
            self.kill(p)

    # --- registry and version -------------------------------------------
    def reg(self, *args, timeout=30):
        """`wine reg ARGS`; returns (exit code, output decoded from cp932)."""
        p = subprocess.run([WINE_EXEC, "reg"] + list(args), env=self.env,
                           capture_output=True, timeout=timeout,
                           stdin=subprocess.DEVNULL)
        return p.returncode, (p.stdout + p.stderr).decode("cp932", "replace")

    def set_version(self, name):
        if name == "default":
            self.reg("delete", r"HKCU\Software\Wine", "/v", "Version", "/f")
            return
        if name not in VERSIONS:
            raise WineEnvError("unknown Windows version %r" % name)
        rc, out = self.reg("add", r"HKCU\Software\Wine", "/v", "Version",
                           "/t", "REG_SZ", "/d", name, "/f")
        if rc != 0:
            raise WineEnvError("setting version %s failed: %s" % (name, out))

    def get_version(self):
        rc, out = self.reg("query", r"HKCU\Software\Wine", "/v", "Version")
        if rc != 0:
            return "default"
        for line in out.splitlines():
            parts = line.split()
            if len(parts) >= 3 and parts[0] == "Version":
                return parts[-1]
        return "default"

    # --- teardown -------------------------------------------------------
    def teardown(self):
        self.kill_all()
        if self in _live:
            _live.remove(self)
        if not self.owned:
            return
        try:
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=KILL_TIMEOUT,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env, timeout=KILL_TIMEOUT,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except (subprocess.TimeoutExpired, OSError):
            pass
        _kill_pid(self.xvfb_pid)
        _remove_server_dir(self.prefix, self.env)
        shutil.rmtree(self.root, ignore_errors=True)


def _remove_server_dir(prefix, env):
    """The ended server's folder, $TMPDIR/wine-XXXXXX/server-DEV-INODE of the
    prefix, which Wine leaves behind."""
    import glob
    try:
        st = os.stat(prefix)
    except OSError:
        return
    tmp = env.get("TMPDIR") or "/tmp"
    for d in glob.glob(os.path.join(tmp, "wine-*", "server-%x-%x" % (st.st_dev, st.st_ino))):
        shutil.rmtree(d, ignore_errors=True)
        try:
            os.rmdir(os.path.dirname(d))
        except OSError:
            pass


# Every environment this process made and has not torn down: a run cut short
# (Ctrl-C past a class's teardown) still ends them all.
_live = []


def teardown_all():
    """Tears down every environment this process made and still holds."""
    for env in list(reversed(_live)):
        env.teardown()


def sweep(folder):
    """Ends what is left of the environments made under folder by processes
    that did not tear them down (killed, timed out): the Wine server of each
    prefix and its Xvfb; then removes the folder."""
    for dirpath, dirnames, filenames in os.walk(folder):
        if STATE_FILE not in filenames:
            continue
        dirnames[:] = []
        try:
            with open(os.path.join(dirpath, STATE_FILE)) as f:
                st = json.load(f)
        except (OSError, ValueError):
            continue
        prefix = st.get("prefix") or os.path.join(dirpath, "prefix")
        env = _base_env(prefix, st.get("display", ""), st.get("arch", "win32"), st.get("only64", False))
        if os.path.isdir(os.path.join(prefix, "drive_c")):
            for args in (["-k"], ["-w"]):
                try:
                    subprocess.run(["wineserver"] + args, env=env, timeout=KILL_TIMEOUT,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
                except (subprocess.TimeoutExpired, OSError):
                    pass
        _remove_server_dir(prefix, env)
        pid = st.get("xvfb_pid")
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                is_xvfb = f.read().split(b"\0")[0].endswith(b"Xvfb")
        except (OSError, TypeError):
            is_xvfb = False
        if is_xvfb:   # not a later process that got the same id
            _kill_pid(pid)
    shutil.rmtree(folder, ignore_errors=True)


def _start_xvfb(root, screen):
    """Xvfb picks a free display itself (-displayfd) and reports it."""
    rfd, wfd = os.pipe()
    log = open(os.path.join(root, "xvfb.log"), "w")
    try:
        p = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", screen,
                              "-nolisten", "tcp", "-noreset"],
                             pass_fds=(wfd,), stdin=subprocess.DEVNULL, stdout=log,
                             stderr=log, start_new_session=True)
    finally:
        os.close(wfd)
        log.close()
    data = b""
    deadline = time.monotonic() + 20
    try:
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or p.poll() is not None:
                break
            r, _, _ = select.select([rfd], [], [], left)
            if not r:
                break
            chunk = os.read(rfd, 64)
            if not chunk:
                break
            data += chunk
    finally:
        os.close(rfd)
    if not data.strip().isdigit():
        _kill_pid(p.pid)
        raise WineEnvError("Xvfb did not start (see %s/xvfb.log)" % root)
    return ":" + data.strip().decode(), p.pid


def _kill_pid(pid):
    if not pid:
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        try:
            done, _ = os.waitpid(pid, os.WNOHANG)
            if done:
                return
        except ChildProcessError:
            # not our child (attached): poll for its disappearance
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                return
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def _exit_on_term(*_):
    raise SystemExit(143)


def _main(argv):
    import shlex
    signal.signal(signal.SIGTERM, _exit_on_term)
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__)
        return 0
    cmd, rest = argv[0], argv[1:]
    arch = "win32"
    if rest and rest[0] == "--win64":
        arch, rest = "win64", rest[1:]
    log = lambda m: print("winenv: " + m, file=sys.stderr)
    if cmd == "up":
        env = WineEnv.create(log=log, arch=arch)
        for k in ("WINEPREFIX", "WINEARCH", "WINEDEBUG", "LC_ALL", "WINEDLLOVERRIDES",
                  "DISPLAY", "ROLVIK_WINENV"):
            print("export %s=%s" % (k, shlex.quote(env.env[k])))
        return 0
    if cmd == "down":
        env = WineEnv.attach(rest[0] if rest else None)
        env.owned = True
        env.teardown()
        return 0
    if cmd == "flavors":
        print(" ".join(str(b) for b in machine_flavors()))
        return 0
    if cmd == "flavor":
        # The one a script is to use, said on stderr: "32" or "64".
        print(choose_flavor(rest[0] if rest else "winenv"))
        return 0
    if cmd == "version":
        env = WineEnv.attach()
        if rest:
            env.set_version(rest[0])
        else:
            print(env.get_version())
        return 0
    if cmd == "run":
        if rest and rest[0] == "--":
            rest = rest[1:]
        if not rest:
            log("run: no command")
            return 2
        env = WineEnv.create(log=log, arch=arch)
        try:
            return subprocess.call(rest, env=env.env)
        finally:
            env.teardown()
    log("unknown command %r (up, down, version, run)" % cmd)
    return 2


if __name__ == "__main__":
    sys.exit(_main(sys.argv[1:]))
