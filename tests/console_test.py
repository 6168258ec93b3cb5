#!/usr/bin/env python3
"""A person at a Windows console: tamrik.exe reads Wine's console window,
under a virtual X server, while the keys are typed into it.

    console_test.py WINE WINESERVER TAMRIK_EXE SCREEN_EXE PREFIX

WINE and WINESERVER are Wine's loader and server, TAMRIK_EXE the executable
under test, SCREEN_EXE the console's screen reader (console_screen.cpp),
PREFIX the Wine prefix of this test alone (made when missing).

Each run is a batch file in a console window of Wine's console host
(`wine wineconsole.exe cmd /c run.bat`), which starts the screen reader in
the background, then `tamrik.exe > out.txt`, and then writes tamrik's exit
status to status.txt. Standard input stays the console itself, the branch
under test: the keys typed into the window reach the program only through it.
Standard output goes to the file, which this script watches. xdotool presses
each key in the window through the X server's XTEST extension, as a keyboard
would, once: the next only when the screen shows the key's echo, and a key
that shows twice or not at all fails the test, never pressed again. The X
server repeats no key (-r): under load, xdotool's release of a key can come
after the repeat's delay, which would type the key again.

  typed lines   `con.src:1: typed` and Enter comes out converted, with CR LF,
                while the program still runs and before the next key; so
                does a second line; CTRL+Z then Enter ends the run, status 0,
                and adds nothing
  CTRL+Z inside a line
                `abc:1: x`, CTRL+Z, `tail:2: y`, Enter: Wine's console hands
                the whole line to the C runtime (the bytes before the 0x1A,
                the 0x1A, the rest, CR LF), and the C runtime returns what
                stands before the 0x1A and ends the input there for good, on
                a console as from a file or pipe. So the run ends, status 0,
                with `abc(1): x` and the LF that a last line without one
                gets: CR LF out; nothing behind the CTRL+Z is written

Every wait is for an event (a window shown, an echo on the screen, bytes in a
file, a process's end) that takes milliseconds, given a minute or more, and
a wait for a process's work ends at once should the process end first:
a shared or loaded machine makes the test slower, never wrong. Xvfb takes the
first free display number (-displayfd), so that the test clashes with no
other X server, another build's run of it included; the prefix belongs to
the build tree, in which ctest runs the test once at a time.

The prefix is this test's own, with a Wine server of its own, not the one
that the other Wine tests share: a Wine session's windows go to the X display
that the session's desktop process took when it started, and the shared
session's tests start it without one, so a console window there would appear
on no display. Every process that the test starts ends with it, on failure
too: the prefix's Wine processes with `wineserver -k`, and Xvfb by its id.

Xvfb (xvfb) or xdotool missing skips the test (exit 77); with
TAMRIK_REQUIRE_ALL=1 in the environment (the ci presets) it fails instead.
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Waits, each for something that takes well under a second on an idle
# machine: generous, so that a loaded 2-core machine is slow, not failing.
STARTUP_SECONDS = 300  # the X server, the prefix's start, a console window
ARRIVAL_SECONDS = 60  # a key's echo; a typed line's output after its Enter; a run's end
POLL_SECONDS = 0.05  # between two looks at a file or the window list
# ctest ends a test past its TIMEOUT with SIGKILL, after which nothing cleans
# up: so all the waits together end within this budget, and each of the
# cleanup's calls (7: two before the runs and after each, one for Xvfb)
# within its own limit, 900 s + 7 * 60 s within the TIMEOUT of 1500 s that
# tests/CMakeLists.txt gives the test.
BUDGET_SECONDS = 900
CLEANUP_SECONDS = 60
deadline = time.monotonic() + BUDGET_SECONDS

# The batch file of a run: the title names the window, so that a run finds its
# own; `>` first, so that the status is not read as a handle number.
# The screen reader ends once status.txt is there, so that the console closes.
RUN_BAT = (b"@title %s\r\n@start /b console_screen.exe screen.txt status.txt\r\n"
           b"@tamrik.exe > out.txt\r\n@> status.txt echo %%errorlevel%%\r\n")


class Failure(Exception):
    """The test has failed; the message says what was expected and seen."""


def need(tool):
    """The tool's path; skips (or, required, fails) the test without it."""
    path = shutil.which(tool)
    if path:
        return path
    if os.environ.get("TAMRIK_REQUIRE_ALL", "0") == "1":
        print(f"FAIL: TAMRIK_REQUIRE_ALL: the console test must run, but {tool} "
              "was not found (scripts/install-deps test)")
        sys.exit(1)
    print(f"skipped: the console test needs {tool} (scripts/install-deps test)")
    sys.exit(77)


def within_budget(seconds):
    """`seconds`, or what is left of the budget where that is less."""
    left = deadline - time.monotonic()
    if left <= 0:
        raise Failure(f"the test's budget of {BUDGET_SECONDS} s is used up")
    return min(seconds, left)


def wait_for(condition, seconds, what, alive=lambda: True):
    """Waits until condition() is true; fails saying what did not happen,
    at once where alive() says that it no longer can."""
    limit = within_budget(seconds)
    end = time.monotonic() + limit
    while not condition():
        if not alive():
            if condition():
                return
            raise Failure(f"{what}: the process that was to do it has ended")
        if time.monotonic() > end:
            raise Failure(f"{what}: not within {limit:.0f} s")
        time.sleep(POLL_SECONDS)


def run_quietly(args, env, seconds):
    """Runs a command to its end; its exit status, None past `seconds`."""
    try:
        return subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=seconds, check=False).returncode
    except subprocess.TimeoutExpired:
        return None


def read_bytes(path):
    """The file's bytes, empty while it does not exist."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


class Display:
    """A virtual X server on a display number of its own."""

    def __init__(self, xvfb):
        self.ready, told = os.pipe()
        # -displayfd: Xvfb takes the first free display and writes its number
        # to the descriptor once it accepts clients. -r: no key repeats.
        self.server = subprocess.Popen(
            [xvfb, "-displayfd", str(told), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset", "-r"], pass_fds=(told,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(told)

    def name(self):
        """The display's name, once the server takes clients."""
        number = b""
        end = time.monotonic() + within_budget(STARTUP_SECONDS)
        while not number.endswith(b"\n"):
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.ready], [], [], left)[0]:
                raise Failure(f"Xvfb gave no display within {STARTUP_SECONDS} s")
            piece = os.read(self.ready, 16)
            if not piece:
                raise Failure("Xvfb ended without giving a display")
            number += piece
        return ":" + number.decode().strip()

    def close(self):
        os.close(self.ready)
        self.server.terminate()
        try:
            self.server.wait(CLEANUP_SECONDS)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()


class Wine:
    """The test's prefix and its Wine server, on the display."""

    def __init__(self, wine, wineserver, prefix, display):
        self.wine, self.wineserver, self.prefix = wine, wineserver, prefix
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", DISPLAY=display,
                        # The .NET and HTML engines, which a console needs
                        # neither of, are not looked for (an installer's
                        # dialog would wait for a person); nor are menu
                        # entries made in the user's desktop.
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    def start(self):
        os.makedirs(self.prefix, exist_ok=True)
        self.run(self.wineserver, "-p")
        # Fills the prefix at the first start, and starts the session's
        # desktop process here, on this display.
        self.run(self.wine, "wineboot.exe", "-i")

    def run(self, *args):
        status = run_quietly(args, self.env, within_budget(STARTUP_SECONDS))
        if status != 0:
            raise Failure(f"{' '.join(args)}: {'no end' if status is None else f'exit {status}'}")

    def stop(self):
        """Ends every process of the prefix, and then waits for its server to end."""
        if run_quietly([self.wineserver, "-k"], self.env, CLEANUP_SECONDS) is not None:
            run_quietly([self.wineserver, "-w"], self.env, CLEANUP_SECONDS)


# The keysym of each character typed that is not its own name.
KEYSYMS = {" ": "space", ".": "period", ":": "colon"}
# What Wine's console shows for a CTRL+Z in the line being typed.
CTRL_Z_ECHO = "^Z"


class ConsoleRun:
    """tamrik.exe in a console window of its own, its output in a file."""

    def __init__(self, wine, xdotool, exe, screen_exe, work, title):
        self.xdotool, self.env, self.title = xdotool, wine.env, title
        self.dir = os.path.join(work, title)
        os.mkdir(self.dir)
        shutil.copy(exe, os.path.join(self.dir, "tamrik.exe"))
        shutil.copy(screen_exe, os.path.join(self.dir, "console_screen.exe"))
        with open(os.path.join(self.dir, "run.bat"), "wb") as f:
            f.write(RUN_BAT % title.encode())
        self.out = os.path.join(self.dir, "out.txt")
        self.status = os.path.join(self.dir, "status.txt")
        self.screen_file = os.path.join(self.dir, "screen.txt")
        with open(os.path.join(self.dir, "wine.log"), "wb") as log:
            # Relative names in the batch file: the console's programs start
            # in this directory, whatever its path holds.
            self.host = subprocess.Popen([wine.wine, "wineconsole.exe", "cmd", "/c", "run.bat"],
                                         cwd=self.dir, env=self.env, stdin=subprocess.DEVNULL,
                                         stdout=log, stderr=subprocess.STDOUT)
        self.window = None
        # What the window has been given: each key's echo, a line end for
        # each Enter.
        self.echoed = ""

    def host_alive(self):
        return self.host.poll() is None

    def show(self):
        """Waits for the run's window and its screen reader, and gives it the keyboard."""
        try:
            wait_for(self.find_window, STARTUP_SECONDS, f"the console window {self.title!r}",
                     self.host_alive)
        except Failure as failure:
            raise Failure(f"{failure}; the windows shown: {self.shown_windows()!r}") from None
        self.expect_screen("the screen reader's first look, an empty console")
        self.xdo("windowfocus", "--sync", self.window)

    def xdotool_run(self, *args):
        """xdotool's run on the display, its output captured."""
        try:
            return subprocess.run([self.xdotool, *args], env=self.env, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=within_budget(ARRIVAL_SECONDS),
                                  check=False)
        except subprocess.TimeoutExpired:
            raise Failure(f"xdotool {' '.join(args)}: no end") from None

    def xdo(self, *args):
        """Runs xdotool on the display; fails where it fails."""
        done = self.xdotool_run(*args)
        if done.returncode != 0:
            raise Failure(f"xdotool {' '.join(args)}: {done.stderr.decode(errors='replace')}")

    def find_window(self):
        """Whether the run's window is shown yet; keeps its id."""
        # xdotool search exits 1 while nothing matches.
        found = self.xdotool_run("search", "--onlyvisible", "--name", f"^{self.title}$")
        found = found.stdout.split()
        if found:
            self.window = found[0].decode()
        return bool(found)

    def shown_windows(self):
        """The names of the windows shown on the display, for a failure's message."""
        found = self.xdotool_run("search", "--onlyvisible", "--name", "").stdout.split()
        return [self.xdotool_run("getwindowname", window.decode()).stdout.decode(
            errors="replace").strip() for window in found]

    def screen(self):
        """What the window shows, as the screen reader last wrote it; None before."""
        text = read_bytes(self.screen_file)
        return text.decode("ascii", errors="replace") if text else None

    def expected_screen(self):
        """What the window must show once all that it was given is echoed: the
        cursor's row and column, then the rows, as the screen reader writes them."""
        rows = self.echoed.split("\n")
        return f"{len(rows) - 1} {len(rows[-1])}\n" + "".join(row.rstrip(" ") + "\n"
                                                             for row in rows)

    def expect_screen(self, what):
        """Waits until the screen shows all that the window was given; fails at
        once where it shows what the window was not given (a key twice)."""
        expected = self.expected_screen()

        def shown(screen):
            return screen.split("\n", 1)[1].rstrip("\n")

        def echoed():
            # The console writes a key's echo and then moves the cursor: a
            # look between the two sees the text, the cursor still before it.
            now = self.screen()
            if now is not None and not shown(expected).startswith(shown(now)):
                raise Failure(f"{what}: the screen shows what the window was not given")
            return now == expected

        try:
            wait_for(echoed, ARRIVAL_SECONDS, what, self.host_alive)
        except Failure as failure:
            raise Failure(f"{failure}; the screen shows {self.screen()!r}, "
                          f"expected {expected!r}") from None

    def press(self, key, echo):
        """Presses the key once; the screen must then show its echo, once."""
        self.xdo("key", key)
        self.echoed += echo
        self.expect_screen(f"the echo of {key}")

    def type(self, text):
        """Types the text into the window, key by key."""
        for char in text:
            self.press(KEYSYMS.get(char, char), char)

    def enter(self):
        """Presses Enter: the line goes to the program, the cursor to the next row."""
        self.press("Return", "\n")

    def ctrl_z(self):
        """Presses CTRL+Z; the screen must show its echo."""
        self.press("ctrl+z", CTRL_Z_ECHO)

    def last_key(self, key):
        """Presses the key that ends the run: its end, not the screen, shows it."""
        self.xdo("key", key)

    def output(self):
        """What tamrik has written so far."""
        return read_bytes(self.out)

    def running(self):
        """Whether tamrik has not exited yet: the batch file writes its status after."""
        return not os.path.exists(self.status)

    def expect_output(self, expected, what):
        """Waits until as many bytes as expected are out; they must be those."""
        try:
            wait_for(lambda: len(self.output()) >= len(expected), ARRIVAL_SECONDS, what,
                     self.running)
        except Failure as failure:
            raise Failure(f"{failure}; out so far {self.output()!r}, expected {expected!r}")
        if self.output() != expected:
            raise Failure(f"{what}: out {self.output()!r}, expected {expected!r}")

    def expect_running(self, what):
        """Fails if tamrik has exited."""
        if not self.running():
            raise Failure(f"{what}: tamrik has exited, status {read_bytes(self.status)!r}")

    def expect_exit(self, what):
        """Waits for the run's end; tamrik must have exited 0, the console closed."""
        wait_for(lambda: read_bytes(self.status).endswith(b"\n"), ARRIVAL_SECONDS, what,
                 self.host_alive)
        status = read_bytes(self.status).strip()
        if status != b"0":
            raise Failure(f"{what}: tamrik exited {status.decode(errors='replace')}, not 0")
        try:
            self.host.wait(within_budget(ARRIVAL_SECONDS))
        except subprocess.TimeoutExpired:
            raise Failure(f"{what}: the console stayed open after tamrik had exited") from None

    def close(self):
        """Ends the console host where it is still there (a failed run)."""
        if self.host.poll() is None:
            self.host.kill()
            self.host.wait()


def typed_lines(run):
    """Each line out on its Enter, the run going on; CTRL+Z then Enter ends it."""
    first = b"con.src(1): typed\r\n"
    run.type("con.src:1: typed")
    run.enter()
    run.expect_output(first, "the first line typed, out on its Enter")
    run.expect_running("after the first line")
    second = first + b"con.src(2):5: and more\r\n"
    run.type("con.src:2:5: and more")
    run.enter()
    run.expect_output(second, "the second line typed, out on its Enter")
    run.expect_running("after the second line")
    run.ctrl_z()
    run.last_key("Return")
    run.expect_exit("CTRL+Z then Enter ends the run")
    run.expect_output(second, "nothing added at the end")


def ctrl_z_inside_a_line(run):
    """The input ends at the CTRL+Z; the line before it is written, with a line end."""
    run.type("abc:1: x")
    run.ctrl_z()
    run.type("tail:2: y")
    run.last_key("Return")
    run.expect_exit("CTRL+Z inside a line ends the run on its Enter")
    run.expect_output(b"abc(1): x\r\n", "what stands before the CTRL+Z, and a line end")


RUNS = [("tamrik-typed-lines", typed_lines), ("tamrik-ctrl-z-inside-a-line", ctrl_z_inside_a_line)]


def main():
    wine_path, wineserver, exe, screen_exe, prefix = sys.argv[1:6]
    xvfb, xdotool = need("Xvfb"), need("xdotool")
    # Stopped by a signal (a person's kill, a newer ctest's TIMEOUT_SIGNAL_NAME),
    # it cleans up as on a failure; CTRL+C does so as KeyboardInterrupt.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda *_: sys.exit(1))
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        display = Display(xvfb)
        try:
            wine = Wine(wine_path, wineserver, os.path.abspath(prefix), display.name())
            # A test that was killed may have left the prefix's processes behind.
            wine.stop()
            # A Wine session for each run: a failed run's processes end with it.
            for title, check in RUNS:
                run = None
                try:
                    wine.start()
                    run = ConsoleRun(wine, xdotool, exe, screen_exe, work, title)
                    run.show()
                    check(run)
                    print(f"ok: {title}")
                except Failure as failure:
                    failed += 1
                    print(f"FAIL: {title}: {failure}")
                    if run:
                        log = read_bytes(os.path.join(run.dir, "wine.log"))
                        print(f"--- Wine's output: {log.decode(errors='replace')}")
                finally:
                    if run:
                        run.close()
                    wine.stop()
        except Failure as failure:
            failed += 1
            print(f"FAIL: {failure}")
        finally:
            display.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
