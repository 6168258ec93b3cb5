#!/usr/bin/env python3
"""Measures tamrik in a real pipeline against cat and sed.

    bench/pipeline.py [--tamrik build/release/tamrik] [--size-mib 256] [--runs 7]

Builds a log of real compiler output (gcc and g++ on small broken sources,
repeated up to the size asked for), then runs `cat LOG | X | cat >/dev/null`
for X = tamrik, cat and sed, alternating, and reports X's own CPU time
(user + system), wall time and peak resident set size, with tamrik's medians
as ratios to cat's and sed's. Last, the median time for a line written alone
to come out of tamrik.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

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
            cwd=workdir, capture_output=True)
        chunks.append(result.stderr)
    sample = b"".join(chunks)
    if not sample:
        sys.exit("the compilers printed no diagnostics")
    return sample


def make_log(path, size):
    with tempfile.TemporaryDirectory() as workdir:
        sample = compiler_output(workdir)
    repeats = size // len(sample) + 1
    block = sample * max(1, min(repeats, (1 << 20) // len(sample) + 1))
    with open(path, "wb") as f:
        written = 0
        while written < size:
            f.write(block)
            written += len(block)
    return written, sample.count(b"\n") * written // len(sample)


# Linux carries the peak RSS of a process across exec, so a child forked from
# this Python process reports Python's own size. GNU time forks the program
# from its own small image and reports the program's peak alone (%M); the
# CPU time comes from wait4, which counts time and the program together, and
# time's own share is negligible.
TIME = "/usr/bin/time"


def run_pipeline(log, argv, env=None):
    """cat LOG | argv | cat >/dev/null; returns (cpu s, wall s, peak KiB) of argv."""
    report = tempfile.NamedTemporaryFile("r", suffix=".time")
    argv = [TIME, "-f", "%M", "-o", report.name] + argv
    with report, open(os.devnull, "wb") as devnull:
        source = subprocess.Popen(["cat", log], stdout=subprocess.PIPE)
        start = time.perf_counter()
        middle = subprocess.Popen(argv, stdin=source.stdout, stdout=subprocess.PIPE, env=env)
        sink = subprocess.Popen(["cat"], stdin=middle.stdout, stdout=devnull)
        source.stdout.close()
        middle.stdout.close()
        _, status, usage = os.wait4(middle.pid, 0)
        wall = time.perf_counter() - start
        middle.returncode = os.waitstatus_to_exitcode(status)
        source.wait()
        sink.wait()
        peak = int(report.read().split()[-1])
    if middle.returncode != 0:
        sys.exit(f"{argv[0]} exited with {middle.returncode}")
    return usage.ru_utime + usage.ru_stime, wall, peak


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tamrik", default="build/release/tamrik")
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    if not os.access(TIME, os.X_OK):
        sys.exit(f"{TIME} is needed (Debian package time)")
    tamrik = os.path.abspath(args.tamrik)

    c_env = dict(os.environ, LC_ALL="C")
    tools = {
        "tamrik": ([tamrik], None),
        "cat": (["cat"], None),
        "sed": (["sed", r"s/:\([0-9][^:]*\):/(\1):/"], c_env),
    }

    with tempfile.TemporaryDirectory() as workdir:
        log = os.path.join(workdir, "compiler.log")
        size, lines = make_log(log, args.size_mib << 20)
        print(f"log: {size / (1 << 20):.0f} MiB, about {lines / 1e6:.1f} million lines of "
              f"gcc/g++ output; {args.runs} runs each, alternating")
        results = {name: [] for name in tools}
        for _ in range(args.runs):
            for name, (argv, env) in tools.items():
                results[name].append(run_pipeline(log, argv, env))

    medians = {name: [statistics.median(r[i] for r in runs) for i in range(3)]
               for name, runs in results.items()}
    print(f"{'':8} {'cpu s':>8} {'wall s':>8} {'peak MiB':>9}")
    for name, (cpu, wall, rss) in medians.items():
        print(f"{name:8} {cpu:8.3f} {wall:8.3f} {rss / 1024:9.1f}")
    cpu, wall, rss = medians["tamrik"]
    for other in ("cat", "sed"):
        o_cpu, o_wall, o_rss = medians[other]
        print(f"tamrik / {other}: cpu {cpu / o_cpu:.2f}x, wall {wall / o_wall:.2f}x, "
              f"peak RSS {rss / o_rss:.2f}x")
    latency = line_latency(tamrik)
    print(f"a line written alone comes out after {latency * 1e6:.0f} us (median)")


if __name__ == "__main__":
    main()
