#!/usr/bin/env python3
"""Runs the test layers after scripts/test has set up and built.

    scripts/test [native] [win32] [e2e] [exports]   (default: all, in this order)
        [-k SUBSTRING]   (e2e: only cases whose id contains it; repeatable)
        [--flavor 32|64] (only that flavor of the deliverables, all its cases)

The Windows layers (win32, e2e, exports) run once per flavor this machine
can run: where it runs 32-bit code, the 32-bit flavor in a 32-bit prefix
with every case, then the 64-bit flavor in a 64-bit prefix with its main
paths (E2E_64_MAIN); where it runs 64-bit code only, the 64-bit flavor with
every case. One Wine prefix and X display serve the layers of a flavor and
are torn down after them. Ends with one line per layer and a total line;
exit code 1 when a layer failed.
"""

import os
import re
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

SCRIPTS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(SCRIPTS)
sys.path.insert(0, SCRIPTS)

from winenv import WineEnv, machine_flavors  # noqa: E402

LAYERS = ("native", "win32", "e2e", "exports")
WINDOWS_LAYERS = ("win32", "e2e", "exports")
# The 64-bit flavor's e2e cases where the 32-bit flavor has run them all:
# its main paths (the wheel, the pan, the middle button, the controller and
# its serving of the other bitness).
E2E_64_MAIN = ("test_wheel.", "test_wheel_watch.", "test_pan.", "test_middle.", "test_controller.",
               "test_win64.", "test_first_settings.", "test_launch.")
CTEST_TIMEOUT = 300          # one test
LAYER_TIMEOUT = 40 * 60      # one layer

# RolvikD.dll is loaded into every process: these exports and only system
# DLLs.
EXPORTS = {"GetMsgProc": 2, "CallWndProc": 3, "QueryRegVakue": 4, "QueryVersion": 5}
ALLOWED_IMPORTS = {"kernel32.dll", "user32.dll", "advapi32.dll", "msvcrt.dll"}


class Outcome:
    def __init__(self, name):
        self.name, self.passed, self.failed, self.skipped = name, 0, 0, 0
        self.seconds = 0.0
        self.note = ""
        self.broken = False   # the layer itself could not run or ended badly
        self.skips = []       # "case: reason" of every skipped case

    @property
    def ok(self):
        return not self.broken and self.failed == 0

    def line(self):
        word = "ok" if self.ok else "FAILED"
        note = (" - " + self.note) if self.note else ""
        return "%-8s %4d passed, %d failed, %d skipped  %7.1f s  %s%s" % (
            self.name + ":", self.passed, self.failed, self.skipped, self.seconds, word, note)


def say(msg):
    print(msg, flush=True)


def run_ctest(out, build_dir, env=None, jobs=1):
    if not os.path.exists(os.path.join(ROOT, build_dir, "CTestTestfile.cmake")):
        out.broken, out.note = True, "not built"
        return
    with tempfile.TemporaryDirectory(prefix="rolvik-ctest-") as tmp:
        junit = os.path.join(tmp, "junit.xml")
        cmd = ["ctest", "--test-dir", os.path.join(ROOT, build_dir), "--output-on-failure",
               "--timeout", str(CTEST_TIMEOUT), "-j", str(jobs), "--output-junit", junit,
               "--no-tests=error"]
        try:
            rc = subprocess.call(cmd, env=env, stdin=subprocess.DEVNULL, timeout=LAYER_TIMEOUT)
        except subprocess.TimeoutExpired:
            out.broken, out.note = True, "timed out"
            return
        if not os.path.exists(junit):
            out.broken, out.note = True, "ctest wrote no results (exit %d)" % rc
            return
        for case in ET.parse(junit).getroot().iter("testcase"):
            status = case.get("status", "")
            if status == "run":
                out.passed += 1
            elif status in ("notrun", "disabled") or case.find("skipped") is not None:
                out.skipped += 1
                why = case.find("skipped")
                reason = (why.get("message") or why.text or "").strip() if why is not None else status
                out.skips.append("%s: %s" % (case.get("name", "?"), reason or "skipped"))
            else:
                out.failed += 1
        if rc != 0 and out.failed == 0:
            out.broken, out.note = True, "ctest exit %d" % rc
        if out.passed + out.failed + out.skipped == 0:
            out.broken, out.note = True, "no tests"


def run_e2e(out, env, patterns):
    cmd = [sys.executable, os.path.join(ROOT, "tests", "e2e", "run.py")]
    for k in patterns:
        cmd += ["-k", k]
    try:
        p = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
    except OSError as e:
        out.broken, out.note = True, str(e)
        return
    last = None
    deadline = time.monotonic() + LAYER_TIMEOUT
    for raw in p.stdout:
        line = raw.decode("utf-8", "replace").rstrip("\n")
        print(line, flush=True)
        skip = re.match(r"SKIP +(\S+) \([\d.]+ s\)(?:: (.*))?$", line)
        if skip:
            out.skips.append("%s: %s" % (skip.group(1), skip.group(2) or "skipped"))
        m = re.match(r"e2e: (\d+) passed, (\d+) failed, (\d+) skipped$", line)
        if m:
            last = m
        if time.monotonic() > deadline:
            p.kill()
            out.note = "timed out"
            break
    rc = p.wait()
    if not last:
        out.broken, out.note = True, out.note or "runner ended without a summary (exit %d)" % rc
        return
    out.passed, out.failed, out.skipped = (int(last.group(i)) for i in (1, 2, 3))
    if rc != 0 and out.failed == 0:
        out.broken, out.note = True, "runner exit %d" % rc


def check_exports(out, flavor):
    dll = os.path.join(ROOT, "build", "win%d" % flavor, "bin", "RolvikD.dll")
    if not os.path.exists(dll):
        out.broken, out.note = True, "RolvikD.dll not built"
        return
    objdump = "i686-w64-mingw32-objdump" if flavor == 32 else "x86_64-w64-mingw32-objdump"
    text = subprocess.run([objdump, "-p", dll], capture_output=True, text=True,
                          timeout=60, check=True).stdout
    base_m = re.search(r"Export Address Table -- Ordinal Base (\d+)", text)
    base = int(base_m.group(1)) if base_m else None
    ordinals = set(int(o) for o in re.findall(r"^\s*\[\s*\d+\] \+base\[\s*(\d+)\]", text, re.M))
    names = {}
    in_names = False
    for line in text.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            in_names = True
            continue
        if in_names:
            m = re.match(r"\s*\[\s*(\d+)\] (\S+)$", line)
            if not m:
                break
            names[m.group(2)] = base + int(m.group(1)) if base is not None else None
    imports = set(n.lower() for n in re.findall(r"^\s*DLL Name: (\S+)", text, re.M))

    def check(ok, what, detail):
        if ok:
            out.passed += 1
            say("PASS  exports %d-bit: %s" % (flavor, what))
        else:
            out.failed += 1
            say("FAIL  exports %d-bit: %s: %s" % (flavor, what, detail))

    check(names == EXPORTS, "names and ordinals are exactly %s" % EXPORTS, "found %s" % names)
    check(ordinals == set(EXPORTS.values()), "ordinals 2 to 5 only, no ordinal 1",
          "ordinals %s" % sorted(ordinals))
    check(imports <= ALLOWED_IMPORTS, "imports only system DLLs %s" % sorted(ALLOWED_IMPORTS),
          "imports %s" % sorted(imports))


def main(argv):
    layers, patterns, only = [], [], None
    it = iter(argv)
    for a in it:
        if a == "-k":
            patterns.append(next(it, ""))
        elif a == "--flavor":
            only = next(it, "")
            if only not in ("32", "64"):
                say("test: --flavor takes 32 or 64")
                return 2
            only = int(only)
        elif a in LAYERS:
            layers.append(a)
        elif a in ("-h", "--help"):
            print(__doc__)
            return 0
        else:
            say("test: unknown layer %r (%s)" % (a, ", ".join(LAYERS)))
            return 2
    layers = [l for l in LAYERS if l in layers] or list(LAYERS)

    runnable = machine_flavors()
    say("test: this machine runs the %s flavor%s" % (
        " and ".join("%d-bit" % b for b in runnable), "s" if len(runnable) > 1 else ""))
    if only is not None and only not in runnable:
        say("test: the %d-bit flavor cannot run here (no 32-bit code runs on this machine)" % only)
        return 2
    flavors = [only] if only is not None else list(runnable)
    # All the cases of the first flavor; the 64-bit one's main paths after
    # the 32-bit one.
    full = {f: (f == flavors[0]) for f in flavors}

    trees = set()
    for layer in layers:
        if layer == "native":
            trees.add("native")
        else:
            for f in flavors:
                trees.add("win%d" % f)
                if layer == "e2e":
                    # The release package holds both flavors; some cases run
                    # beside a probe of the other bitness.
                    trees.add("win%d" % (96 - f))
    built = {}
    for tree in sorted(trees):
        say("== build %s" % tree)
        built[tree] = subprocess.call([os.path.join(SCRIPTS, "build"), tree], stdin=subprocess.DEVNULL) == 0

    results = []
    plan = [("native", None)] if "native" in layers else []
    for f in flavors:
        plan += [(l, f) for l in WINDOWS_LAYERS if l in layers]
    envs = {}
    try:
        for layer, flavor in plan:
            name = layer if flavor in (None, 32) else layer + "-64"
            out = Outcome(name)
            results.append(out)
            t0 = time.monotonic()
            say("== %s" % (layer if flavor is None else "%s, %d-bit flavor" % (layer, flavor)))
            needs = ["native"] if flavor is None else ["win%d" % flavor]
            if not all(built.get(t, False) for t in needs):
                out.broken, out.note = True, "build failed"
            elif layer == "native":
                run_ctest(out, os.path.join("build", "native"), jobs=os.cpu_count() or 2)
            elif layer == "exports":
                check_exports(out, flavor)
            else:
                env = envs.get(flavor)
                if env is None:
                    for other in list(envs):
                        envs.pop(other).teardown()
                    t_env = time.monotonic()
                    env = envs[flavor] = WineEnv.create(log=say, arch="win%d" % flavor)
                    out.note = "prefix %.1f s" % (time.monotonic() - t_env)
                run_env = dict(env.env, ROLVIK_FLAVOR=str(flavor))
                if layer == "win32":
                    # One case at a time: cases share the prefix's registry
                    # and global hooks.
                    run_ctest(out, os.path.join("build", "win%d" % flavor), env=run_env, jobs=1)
                else:
                    keep = patterns
                    if not full[flavor] and not patterns:
                        keep = list(E2E_64_MAIN)
                        out.note = (out.note + "; " if out.note else "") + "main paths"
                    run_e2e(out, run_env, keep)
            out.seconds = time.monotonic() - t0
    finally:
        for env in envs.values():
            env.teardown()

    skips = [(o.name, s) for o in results for s in o.skips]
    if skips:
        say("")
        say("== skipped, with the reason")
        for name, s in skips:
            say("%-10s %s" % (name + ":", s))
    say("")
    say("== summary")
    for out in results:
        say(out.line())
    total = [sum(getattr(o, f) for o in results) for f in ("passed", "failed", "skipped")]
    total[1] += sum(1 for o in results if o.broken and o.failed == 0)  # a layer that could not run
    say("total: %d passed, %d failed, %d skipped" % tuple(total))
    return 0 if all(o.ok for o in results) else 1


if __name__ == "__main__":
    import signal
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(main(sys.argv[1:]))
