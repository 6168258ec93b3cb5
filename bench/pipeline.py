#!/usr/bin/env python3
"""Measures tamrik in real pipes and on files, as ratios to cat, wc -l (and sed) taken in the same run.

    bench/pipeline.py [--tamrik build/release/tamrik] [--runs 11] [--only NAME,...]
                      [--exe build/release/windows/tamrik.exe] [--markdown]

Every figure is taken alternating tamrik with the command it is compared to,
and every ratio is the median of the ratios pair by pair, so that it holds
while a shared machine's speed drifts. CPU time is the program's own user +
system time from wait4, in microseconds, with nothing else in the process.

  startup   empty input, CPU of tamrik against cat
  file      `X <FILE >/dev/null` over 256 MiB of the real log, of empty lines,
            of short colon-free lines (carets and gutters) and of lines that
            all carry a location (50 bytes each), X = tamrik
            and `wc -l`, which reads every byte and counts its LFs with vector
            instructions: the floor for anything that looks at every byte
  log       `cat LOG | X | cat >/dev/null` over 256 MiB of real gcc and g++
            diagnostics, X = tamrik, cat and sed, as a user runs it (the
            scheduler places the processes): CPU, wall and peak memory; then
            tamrik and cat again with the three processes of the pipe each on a
            processor of its own (the last three that this process may use)
  shapes    the unpinned pipe over 256 MiB of empty lines, of short colon-free
            lines, of long lines (2 KiB, a location at the start), of lines
            that all carry a location and of the real log: CPU against cat
  long      one 512 MiB line with its location at the start, one without a
            colon, one whose colons are never followed by a digit, one whose
            location is held open across 64 MiB and then 200 MiB of lines
            (through the pipe and from a file), and one whose location stays
            open past the bound on what tamrik holds (256 MiB), so that it
            passes through unchanged; each followed by a normal line:
            tamrik's peak memory, and its output checked byte for byte
  wine      where Wine and MinGW-w64 are installed: tamrik.exe against a
            text-mode _read/_write copy loop built with the same compiler,
            64 MiB of the log from a file to /dev/null and through a pipe,
            wall time; a location held open across 128 MiB against the same
            bytes without a colon, wall time and the Wine process's peak
            memory; 20 MB behind a CTRL+Z met with one byte of room in the
            input buffer, against with all of it, wall time

tamrik's user time (its own work, without the system calls) is printed beside
its CPU time. Peak memory is GNU time's %M for the program alone (time forks it from its own
small image; a child forked from Python would carry Python's size across exec).
Needs python3 and GNU time (Debian package time).

With --markdown, the figures go to standard output as one Markdown table
(figure, tamrik, against), headed by the machine and the date, for the docs
to show as printed; the prose then goes to standard error as the run goes.
"""

import argparse
import datetime
import hashlib
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TIME = "/usr/bin/time"
MIB = 1 << 20

BROKEN_C = r"""
#include <stdio.h>
struct point { int x, y; };
static int area(struct point p) { return p.x * p.z; }
int main(int argc, char **argv) {
    int unused;
    printf("%d\n", area((struct point){1, 2}), argc);
    return missing + argv;
}
"""

BROKEN_CPP = r"""
#include <string>
#include <vector>
template <class T> T twice(T v) { return v + v; }
int main() {
    std::vector<int> v{1, 2, 3};
    std::string s = twice(v);
    for (auto& x : v) x.push_back(1);
    return undefined_name;
}
"""


def compiler_output(workdir):
    chunks = []
    for name, text, compiler in (("broken.c", BROKEN_C, "gcc"), ("broken.cpp", BROKEN_CPP, "g++")):
        path = os.path.join(workdir, name)
        with open(path, "w") as f:
            f.write(text)
        result = subprocess.run(
            [compiler, "-fsyntax-only", "-Wall", "-Wextra", "-fdiagnostics-color=never", path],
            cwd=workdir, capture_output=True, env=dict(os.environ, LC_ALL="C"))
        chunks.append(result.stderr)
    sample = b"".join(chunks)
    if not sample:
        sys.exit("the compilers printed no diagnostics")
    return sample


def write_repeated(path, sample, size):
    """Writes `sample` over and over to `path`, at least `size` bytes."""
    block = sample * max(1, MIB // len(sample))
    written = 0
    with open(path, "wb") as f:
        while written < size:
            f.write(block)
            written += len(block)
    return written


def pair_ratio(a, b):
    return statistics.median(x / y for x, y in zip(a, b) if y > 0)


# --- What a run prints -------------------------------------------------------

class Report:
    """The prose of a run, printed as it goes, and the rows of the table that
    --markdown prints at the end: (figure, tamrik, against)."""

    def __init__(self, markdown):
        self.prose = sys.stderr if markdown else sys.stdout
        self.rows = []

    def say(self, text):
        print(text, file=self.prose, flush=True)

    def row(self, figure, tamrik, against):
        self.rows.append((figure, tamrik, against))

    def markdown(self, runs):
        date = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
        print(f"Measured on {processor_name()} ({platform.machine()}), {os.cpu_count()} "
              f"processors, {platform.system()} {platform.release()}, {date}; {runs} runs of "
              "each. Every ratio is the median of the ratios of runs taken pair by pair, "
              "alternating, in this one run; CPU is the program's own user + system time from "
              "wait4, and tamrik's user time (its own work, without the system calls) is given "
              "beside it; peak memory is GNU time's maximum resident set.")
        print()
        print("| figure | tamrik | against |")
        print("|---|---|---|")
        for cells in self.rows:
            # A | inside a cell (a pipe written out) would end the cell.
            print("| " + " | ".join(cell.replace("|", "\\|") for cell in cells) + " |")


def processor_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.machine()


# --- Running one program in a pipe ------------------------------------------

# The three processes of a pipe, each on a processor of its own, where there
# are three, for the pinned figures: on a shared machine the scheduler's moves
# change a pipe's CPU time by half from one run to the next.
CPUS = sorted(os.sched_getaffinity(0))


def pinned(pin, index):
    if pin and len(CPUS) >= 3:
        cpu = CPUS[-1 - index]
        return lambda: os.sched_setaffinity(0, {cpu})
    return None


class Run:
    """One run of a program: its CPU (user + system) and user time in us from
    wait4, and the wall time in s."""

    def __init__(self, usage, wall):
        self.cpu = (usage.ru_utime + usage.ru_stime) * 1e6
        self.user = usage.ru_utime * 1e6
        self.wall = wall


def wait_for(process, argv, start):
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{argv[0]} exited with {process.returncode}")
    return Run(usage, wall)


def run_pipe(argv, source, env=None, pin=False):
    """Runs argv with standard input from the file `source`, through a pipe
    fed by cat, and its output into `cat >/dev/null`: the Run of argv alone."""
    with open(os.devnull, "wb") as devnull:
        feeder = subprocess.Popen(["cat", source], stdout=subprocess.PIPE,
                                  preexec_fn=pinned(pin, 0))
        start = time.perf_counter()
        middle = subprocess.Popen(argv, stdin=feeder.stdout, stdout=subprocess.PIPE, env=env,
                                  preexec_fn=pinned(pin, 1))
        drain = subprocess.Popen(["cat"], stdin=middle.stdout, stdout=devnull,
                                 preexec_fn=pinned(pin, 2))
        feeder.stdout.close()
        middle.stdout.close()
        run = wait_for(middle, argv, start)
        feeder.wait()
        drain.wait()
    return run


def run_file(argv, source, env=None):
    """Runs argv with standard input the file `source` and its output to
    /dev/null: its Run."""
    with open(source, "rb") as stdin, open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdin=stdin, stdout=devnull, env=env)
        return wait_for(process, argv, start)


def alternate(runs, commands):
    """Runs each of `commands` (name: callable giving a Run) in turn, `runs`
    times over: a list of Runs for each name."""
    results = {name: [] for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            results[name].append(command())
    return results


def median(runs, field):
    return statistics.median(getattr(run, field) for run in runs)


def ratio(a, b, field="cpu"):
    return pair_ratio([getattr(run, field) for run in a], [getattr(run, field) for run in b])


def run_rss(argv, source, env=None, output=None, from_file=False):
    """Peak resident set of argv in KiB, under GNU time, with standard input
    fed by cat through a pipe, or the file `source` itself with from_file;
    its output goes to the callable `output` chunk by chunk when given, else
    to /dev/null."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as peak, open(source, "rb") as file:
        feeder = None if from_file else subprocess.Popen(["cat", source], stdout=subprocess.PIPE)
        middle = subprocess.Popen([TIME, "-f", "%M", "-o", peak.name] + argv,
                                  stdin=file if from_file else feeder.stdout,
                                  stdout=subprocess.PIPE, env=env)
        if feeder:
            feeder.stdout.close()
        while True:
            chunk = middle.stdout.read(MIB)
            if not chunk:
                break
            if output:
                output(chunk)
        middle.wait()
        if feeder:
            feeder.wait()
        if middle.returncode != 0:
            sys.exit(f"{argv[0]} exited with {middle.returncode}")
        return int(peak.read().split()[-1])


def run_empty(argv):
    """CPU us of argv on empty input with its output to /dev/null."""
    with open(os.devnull, "rb") as empty, open(os.devnull, "wb") as devnull:
        process = subprocess.Popen(argv, stdin=empty, stdout=devnull)
        _, _, usage = os.wait4(process.pid, 0)
        process.returncode = 0
    return (usage.ru_utime + usage.ru_stime) * 1e6


def line_latency(tamrik, count=300):
    process = subprocess.Popen([tamrik], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    line = b"main.c:12:5: error: 'x' undeclared\n"
    expected = len(line) + 1
    samples = []
    for _ in range(count):
        start = time.perf_counter()
        process.stdin.write(line)
        got = b""
        while len(got) < expected:
            got += process.stdout.read(expected - len(got))
        samples.append(time.perf_counter() - start)
    process.stdin.close()
    process.wait()
    return statistics.median(samples)


# --- The figures -------------------------------------------------------------
#
# Each figure says its prose as it goes and adds its rows to the table.

def startup(args, _work, report):
    runs = max(args.runs * 20, 100)
    tamrik, cat = [], []
    for _ in range(runs):
        tamrik.append(run_empty([args.tamrik]))
        cat.append(run_empty(["cat"]))
    ratio_ = pair_ratio(tamrik, cat)
    report.say(f"startup: empty input, {runs} runs each, alternating")
    report.say(f"  CPU us, median: tamrik {statistics.median(tamrik):.0f}, "
               f"cat {statistics.median(cat):.0f}; tamrik / cat {ratio_:.2f}x")
    report.row(f"start-up, empty input, CPU ({runs} runs)", f"{statistics.median(tamrik):.0f} us",
               f"{ratio_:.2f}x `cat` ({statistics.median(cat):.0f} us)")


def size_of(path):
    return f"{os.path.getsize(path) / MIB:.0f} MiB"


# What each input of 256 MiB holds, for the table.
INPUTS = {
    "log": "real gcc/g++ diagnostics",
    "empty": "empty lines",
    "short": "short colon-free lines (gutters and carets)",
    "located": "lines that all carry a location (50 bytes each)",
    "long": "long lines (2 KiB each, a location at the start)",
}

# The bytes repeated to make each input but the log.
LINES = {
    "empty": b"\n",
    "short": b"      |\n      |            ^~~~\n",
    "located": b"src/parse/lexer.c:1234:17: warning: unused 'tok'\n",
    "long": b"src/parse/lexer.c:77: note: " + b"x" * (2048 - 28) + b"\n",
}


def cpu_and_user(runs):
    return f"{median(runs, 'cpu') / 1e6:.3f} s (user {median(runs, 'user') / 1e6:.3f} s)"


def log_figures(args, work, report):
    log = work["log"]
    c_env = dict(os.environ, LC_ALL="C")
    tools = {
        "tamrik": ([args.tamrik], None),
        "cat": (["cat"], None),
        # The rule as a user would write it for sed: a yardstick of speed, its output not checked.
        "sed": (["sed", r"s/:\([0-9][^:]*\):/(\1):/"], c_env),
    }
    runs = alternate(args.runs, {name: (lambda a=argv, e=env: run_pipe(a, log, e))
                                 for name, (argv, env) in tools.items()})
    rss = {name: [] for name in tools}
    for _ in range(max(3, args.runs // 3)):
        for name, (argv, env) in tools.items():
            rss[name].append(run_rss(argv, log, env))
    report.say(f"log: {size_of(log)} of gcc/g++ diagnostics, "
               f"`cat LOG | X | cat`, {args.runs} runs each, alternating")
    report.say(f"  {'':8} {'cpu s':>8} {'user s':>8} {'wall s':>8} {'peak MiB':>9}")
    for name in tools:
        report.say(f"  {name:8} {median(runs[name], 'cpu') / 1e6:8.3f} "
                   f"{median(runs[name], 'user') / 1e6:8.3f} {median(runs[name], 'wall'):8.3f} "
                   f"{statistics.median(rss[name]) / 1024:9.1f}")
    for other in ("cat", "sed"):
        report.say(f"  tamrik / {other}: cpu {ratio(runs['tamrik'], runs[other]):.2f}x, "
                   f"wall {ratio(runs['tamrik'], runs[other], 'wall'):.2f}x, "
                   f"peak memory {pair_ratio(rss['tamrik'], rss[other]):.2f}x")
    report.row(f"{size_of(log)} of the log, `cat LOG | X | cat`, CPU", cpu_and_user(runs["tamrik"]),
               f"{ratio(runs['tamrik'], runs['cat']):.2f}x `cat`, "
               f"{ratio(runs['tamrik'], runs['sed']):.2f}x `sed`")
    pinned_runs = alternate(args.runs, {
        "tamrik": lambda: run_pipe([args.tamrik], log, pin=True),
        "cat": lambda: run_pipe(["cat"], log, pin=True)})
    pinned_ratio = ratio(pinned_runs["tamrik"], pinned_runs["cat"])
    report.say(f"  pinned, each process of the pipe on a processor of its own: cpu s tamrik "
               f"{median(pinned_runs['tamrik'], 'cpu') / 1e6:.3f} (user "
               f"{median(pinned_runs['tamrik'], 'user') / 1e6:.3f}), cat "
               f"{median(pinned_runs['cat'], 'cpu') / 1e6:.3f}; tamrik / cat {pinned_ratio:.2f}x")
    if len(CPUS) >= 3:
        report.row("the same, each process on a processor of its own, CPU",
                   cpu_and_user(pinned_runs["tamrik"]), f"{pinned_ratio:.2f}x `cat`")
    report.row("the same pipe, wall time", f"{median(runs['tamrik'], 'wall'):.3f} s",
               f"{ratio(runs['tamrik'], runs['cat'], 'wall'):.2f}x `cat`, "
               f"{ratio(runs['tamrik'], runs['sed'], 'wall'):.2f}x `sed`")
    report.row("the same, peak memory", f"{statistics.median(rss['tamrik']) / 1024:.1f} MiB",
               f"{pair_ratio(rss['tamrik'], rss['cat']):.2f}x `cat` "
               f"({statistics.median(rss['cat']) / 1024:.1f} MiB)")
    latency = line_latency(args.tamrik) * 1e6
    report.say(f"  a line written alone comes out after {latency:.0f} us (median)")
    report.row("a line written alone, until its converted line is out (median)",
               f"{latency:.0f} us", "")


def file_input(args, work, report):
    report.say(f"file: 256 MiB from a file to /dev/null, CPU against wc -l, {args.runs} runs "
               "each, alternating")
    for name in ("log", "empty", "short", "located"):
        runs = alternate(args.runs, {
            "tamrik": lambda: run_file([args.tamrik], work[name]),
            "wc": lambda: run_file(["wc", "-l"], work[name])})
        report.say(f"  {name:6} CPU s tamrik {median(runs['tamrik'], 'cpu') / 1e6:.3f} (user "
                   f"{median(runs['tamrik'], 'user') / 1e6:.3f}), wc -l "
                   f"{median(runs['wc'], 'cpu') / 1e6:.3f}; tamrik / wc -l "
                   f"{ratio(runs['tamrik'], runs['wc']):.2f}x")
        report.row(f"{size_of(work[name])} of {INPUTS[name]}, from a file to `/dev/null`, CPU",
                   cpu_and_user(runs["tamrik"]),
                   f"{ratio(runs['tamrik'], runs['wc']):.2f}x `wc -l` "
                   f"({median(runs['wc'], 'cpu') / 1e6:.3f} s)")


def shapes(args, work, report):
    report.say(f"shapes: 256 MiB through the pipe, unpinned, {args.runs} runs each, alternating")
    for name in ("empty", "short", "long", "located", "log"):
        runs = alternate(args.runs, {"tamrik": lambda: run_pipe([args.tamrik], work[name]),
                                     "cat": lambda: run_pipe(["cat"], work[name])})
        report.say(f"  {name:6} CPU s tamrik {median(runs['tamrik'], 'cpu') / 1e6:.3f} (user "
                   f"{median(runs['tamrik'], 'user') / 1e6:.3f}), cat "
                   f"{median(runs['cat'], 'cpu') / 1e6:.3f}; tamrik / cat "
                   f"{ratio(runs['tamrik'], runs['cat']):.2f}x")
        report.row(f"{size_of(work[name])} of {INPUTS[name]}, `cat FILE | X | cat`, CPU",
                   cpu_and_user(runs["tamrik"]), f"{ratio(runs['tamrik'], runs['cat']):.2f}x `cat`")


LONG = 512 * MIB
# The most of a location that tamrik holds: one open longer passes through
# unchanged, with the rest of its line.
HELD_BOUND = 256 * MIB


class Shape:
    """One long line and what follows it: `head`, then `fill` repeated to
    `size` bytes, then `tail`, then `after` repeated to `after_size` bytes; and
    what tamrik must make of each part."""

    def __init__(self, name, size, parts, outputs, from_file=False, after=b"", after_out=b"",
                 after_size=0):
        self.name, self.size, self.from_file = name, size, from_file
        self.head, self.fill, self.tail = parts
        self.head_out, self.tail_out = outputs
        self.after, self.after_out, self.after_size = after, after_out, after_size

    def pieces(self, converted):
        """The input, or with `converted` what tamrik must write of it, a MiB or
        so at a time."""
        yield self.head_out if converted else self.head
        yield from repeated(self.fill, self.fill, self.size)
        yield self.tail_out if converted else self.tail
        yield from repeated(self.after, self.after_out if converted else self.after,
                            self.after_size)


def repeated(given, text, size):
    """One `text` (`given` itself, or what tamrik makes of it) for each copy of
    `given` that fills about `size` bytes, a MiB or so of input at a time."""
    if not given:
        return
    per_block = max(1, MIB // len(given))
    block = text * per_block
    for _ in range(size // (per_block * len(given))):
        yield block


def long_lines(args, work, report):
    next_line = b"\nnext.src:2: n\n"
    next_out = b"\nnext.src(2): n\n"
    # A location held open across the line: converted within the bound; past
    # it, the location and the rest of its line pass unchanged, and the next
    # line is converted as ever.
    held = ((b"big.src:1", b"7", b": m" + next_line), (b"big.src(1", b"): m" + next_out))
    held_past_bound = ((b"big.src:1", b"7", b": m" + next_line), (b"big.src:1", b": m" + next_out))
    # Behind a held location, lines enough to fill any buffer that a read
    # might have grown into.
    lines = {"after": b"next.src:2: n\n", "after_out": b"next.src(2): n\n",
             "after_size": 200 * MIB}
    shapes_ = [
        Shape(f"one {LONG // MIB} MiB line, its location at the start", LONG,
              (b"big.src:1: ", b"x", next_line), (b"big.src(1): ", next_out)),
        Shape(f"one {LONG // MIB} MiB line without a colon", LONG, (b"", b"x", next_line),
              (b"", next_out)),
        Shape(f"one {LONG // MIB} MiB line whose colons never stand before a digit", LONG,
              (b"", b"a: b:", next_line), (b"", next_out)),
        Shape("a location held open across 64 MiB, then 200 MiB of lines, through the pipe",
              64 * MIB, *held, **lines),
        Shape("the same from a file", 64 * MIB, *held, from_file=True, **lines),
        Shape(f"a location open across {LONG // MIB} MiB, past the {HELD_BOUND // MIB} MiB bound "
              "(it passes unchanged)", LONG, *held_past_bound),
    ]
    report.say("long: long lines, each followed by a normal one; tamrik's peak memory against "
               "cat's")
    for shape in shapes_:
        path = os.path.join(work["dir"], "long.txt")
        with open(path, "wb") as f:
            for piece in shape.pieces(converted=False):
                f.write(piece)
        digest = hashlib.sha256()
        peak = run_rss([args.tamrik], path, output=digest.update, from_file=shape.from_file)
        want = hashlib.sha256()
        for piece in shape.pieces(converted=True):
            want.update(piece)
        cat_peak = run_rss(["cat"], path, from_file=shape.from_file)
        exact = "output exact" if digest.digest() == want.digest() else "OUTPUT DIFFERS"
        report.say(f"  {shape.name}: peak {peak / 1024:.1f} MiB (cat {cat_peak / 1024:.1f} MiB), "
                   f"{exact}")
        report.row(f"{shape.name}, peak memory", f"{peak / 1024:.1f} MiB",
                   f"`cat` {cat_peak / 1024:.1f} MiB; {exact}")
        os.unlink(path)


COPY_LOOP = r"""
#include <io.h>
int main(void) {
    static char buffer[65536];
    int got;
    while ((got = _read(0, buffer, sizeof buffer)) > 0) {
        int done = 0;
        while (done < got) {
            int put = _write(1, buffer + done, (unsigned)(got - done));
            if (put < 0) return 0;
            done += put;
        }
    }
    return 0;
}
"""


def wine(args, work, report):
    wine_cmd = shutil.which("wine64") or shutil.which("wine")
    cc = shutil.which("x86_64-w64-mingw32-gcc-posix") or shutil.which("x86_64-w64-mingw32-gcc")
    if not (wine_cmd and cc and os.path.exists(args.exe)):
        report.say("wine: skipped (needs wine64, MinGW-w64 and a built tamrik.exe)")
        return
    source = os.path.join(work["dir"], "copy.c")
    copy_exe = os.path.join(work["dir"], "copy.exe")
    with open(source, "w") as f:
        f.write(COPY_LOOP)
    subprocess.run([cc, "-O2", "-s", "-o", copy_exe, source], check=True)
    env = dict(os.environ, WINEDEBUG="-all", WINEPREFIX=os.path.join(work["dir"], "wine"))
    subprocess.run([wine_cmd, "wineboot.exe", "-i"], env=env, capture_output=True)
    server = shutil.which("wineserver")
    persistent = subprocess.Popen([server, "-p"], env=env) if server else None
    log64 = os.path.join(work["dir"], "log64.txt")
    with open(work["log"], "rb") as src, open(log64, "wb") as dst:
        dst.write(src.read(64 * MIB))
    exe = [wine_cmd, os.path.abspath(args.exe)]
    report.say(f"wine: 64 MiB of the log, {args.runs} runs each, alternating; wall s")
    for how, run in (("from a file", run_file), ("through a pipe", run_pipe)):
        runs = alternate(args.runs, {"tamrik": lambda: run(exe, log64, env),
                                     "copy": lambda: run([wine_cmd, copy_exe], log64, env)})
        copy_ratio = ratio(runs["tamrik"], runs["copy"], "wall")
        report.say(f"  {how:14} tamrik.exe {median(runs['tamrik'], 'wall'):.3f}, copy loop "
                   f"{median(runs['copy'], 'wall'):.3f}; tamrik.exe / copy loop {copy_ratio:.2f}x")
        report.row(f"tamrik.exe under Wine, 64 MiB of the log {how}, wall",
                   f"{median(runs['tamrik'], 'wall'):.2f} s",
                   f"{copy_ratio:.2f}x a text-mode `_read`/`_write` copy loop")
    wine_held(args, work, report, exe, env)
    wine_drain(args, work, report, exe, env)
    if persistent:
        subprocess.run([server, "-k"], env=env)
        persistent.wait()


# The open location held under Wine: long enough that a held location costing
# more than its bytes (a block copied as it grows, or moved onto itself at
# every read) shows plainly, and within the bound.
WINE_HELD = 128 * MIB


def write_file(path, *parts):
    with open(path, "wb") as f:
        for part in parts:
            f.write(part)


def wine_held(args, work, report, exe, env):
    held = os.path.join(work["dir"], "held.txt")
    plain = os.path.join(work["dir"], "plain.txt")
    write_file(held, b"f:1", b"x" * WINE_HELD, b":2: t\n")
    write_file(plain, b"f 1", b"x" * WINE_HELD, b" 2 t\n")
    report.say(f"wine: a location held open across {WINE_HELD // MIB} MiB from a file, against "
               f"the same bytes without a colon; {args.runs} runs each, alternating; wall s")
    runs = alternate(args.runs, {"held": lambda: run_file(exe, held, env),
                                 "plain": lambda: run_file(exe, plain, env)})
    held_ratio = ratio(runs["held"], runs["plain"], "wall")
    held_peak = run_rss(exe, held, env, from_file=True)
    plain_peak = run_rss(exe, plain, env, from_file=True)
    report.say(f"  held {median(runs['held'], 'wall'):.3f}, without a colon "
               f"{median(runs['plain'], 'wall'):.3f}: {held_ratio:.2f}x; peak "
               f"{held_peak / 1024:.1f} MiB against {plain_peak / 1024:.1f} MiB")
    report.row(f"tamrik.exe under Wine, a location held open across {WINE_HELD // MIB} MiB "
               "from a file, wall", f"{median(runs['held'], 'wall'):.2f} s",
               f"{held_ratio:.2f}x the same bytes without a colon")
    report.row("the same, peak memory of the Wine process", f"{held_peak / 1024:.1f} MiB",
               f"{plain_peak / 1024:.1f} MiB without a colon")
    os.unlink(held)
    os.unlink(plain)


# What follows a CTRL+Z byte, which ends the text, for the drain to read.
WINE_DRAIN = 20 * MIB


def wine_drain(args, work, report, exe, env):
    # An open location of 65,535 bytes fills all but one byte of the 64 KiB
    # input buffer when the CTRL+Z comes.
    full = os.path.join(work["dir"], "drain-full.txt")
    empty = os.path.join(work["dir"], "drain-empty.txt")
    write_file(full, b":1", b"x" * (65535 - 2), b"\x1a", b"y" * WINE_DRAIN)
    write_file(empty, b"\x1a", b"y" * WINE_DRAIN)
    report.say(f"wine: {WINE_DRAIN // MIB} MB behind a CTRL+Z, drained through a pipe with one "
               f"byte of room left, against with all the room; {args.runs} runs each; wall s")
    runs = alternate(args.runs, {"full": lambda: run_pipe(exe, full, env),
                                 "empty": lambda: run_pipe(exe, empty, env)})
    drain_ratio = ratio(runs["full"], runs["empty"], "wall")
    report.say(f"  one byte of room {median(runs['full'], 'wall'):.3f}, all the room "
               f"{median(runs['empty'], 'wall'):.3f}: {drain_ratio:.2f}x")
    report.row(f"tamrik.exe under Wine, {WINE_DRAIN // MIB} MB behind a CTRL+Z met with one byte "
               "of room, through a pipe, wall", f"{median(runs['full'], 'wall'):.2f} s",
               f"{drain_ratio:.2f}x with all the room")
    os.unlink(full)
    os.unlink(empty)


FIGURES = {"startup": startup, "file": file_input, "log": log_figures, "shapes": shapes,
           "long": long_lines, "wine": wine}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tamrik", default="build/release/tamrik")
    parser.add_argument("--exe", default="build/release/windows/tamrik.exe")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--only", default=",".join(FIGURES))
    parser.add_argument("--markdown", action="store_true",
                        help="print the figures as one Markdown table (the prose to stderr)")
    args = parser.parse_args()
    if not os.access(TIME, os.X_OK):
        sys.exit(f"{TIME} is needed (Debian package time)")
    args.tamrik = os.path.abspath(args.tamrik)
    wanted = args.only.split(",")
    for name in wanted:
        if name not in FIGURES:
            sys.exit(f"unknown figure {name}; the figures are {', '.join(FIGURES)}")

    report = Report(args.markdown)
    with tempfile.TemporaryDirectory() as workdir:
        work = {"dir": workdir}
        sample = compiler_output(workdir)
        work["log"] = os.path.join(workdir, "log.txt")
        write_repeated(work["log"], sample, 256 * MIB)
        if "shapes" in wanted or "file" in wanted:
            for name, lines in LINES.items():
                work[name] = os.path.join(workdir, f"{name}.txt")
                write_repeated(work[name], lines, 256 * MIB)
        for name in wanted:
            FIGURES[name](args, work, report)
    if args.markdown:
        report.markdown(args.runs)


if __name__ == "__main__":
    main()
