#!/usr/bin/env python3
"""Times the XMP schema benchmark against exiftool and exempi on the same packet.

The benchmark program writes its 1 MB packet (10,000 rdf:li items) when
XMPSCHEMA_BENCH_PACKET names a file; this script then runs, on that file:
  - our ParseValidateSerialize benchmark (read, map, validate and write in process),
  - exiftool -xmp:all -j (read and print every property) and exiftool -o - with one tag
    set (read, change, write the packet),
  - exempi -x (read and dump) and exempi -X -x (read and write the packet),
each a few times, and prints the median wall time and the peak resident memory.
Process start-up is measured separately (exiftool -ver, exempi on an empty packet).

The whole-process comparison: bench/xmpcheck (next to the benchmark program) reads the
packet and validates it against the PDF/A-2 schema sets, exempi -x reads and dumps it.
The two run alternately PAIR_RUNS times, so that both see the same load; the table gives
the median and the least wall time, the median CPU time (user and system) and the peak
resident memory, and the check's verdict.

    python3 bench/libxmp/xmpschema_bench_peers.py build-bench/bench/libxmp/xmpschema_bench
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5
PAIR_RUNS = 21


def measure(argv, env=None):
    """Median seconds and the largest peak RSS (MiB) of RUNS runs of argv."""
    times, peaks = [], []
    for _ in range(RUNS):
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        times.append(time.perf_counter() - start)
        peaks.append(usage.ru_maxrss / 1024.0)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("failed: %s" % " ".join(argv))
    return statistics.median(times), max(peaks)


def measure_pair(commands):
    """Per command (alternating runs): median and least wall ms, median CPU ms, peak RSS MiB."""
    samples = [([], [], []) for _ in commands]
    for _ in range(PAIR_RUNS):
        for argv, (walls, cpus, peaks) in zip(commands, samples):
            start = time.perf_counter()
            proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(proc.pid, 0)
            walls.append((time.perf_counter() - start) * 1000.0)
            cpus.append((usage.ru_utime + usage.ru_stime) * 1000.0)
            peaks.append(usage.ru_maxrss / 1024.0)
            if os.waitstatus_to_exitcode(status) != 0:
                sys.exit("failed: %s" % " ".join(argv))
    return [(statistics.median(w), min(w), statistics.median(c), max(p)) for w, c, p in samples]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    bench = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="xmpschema-bench-")
    try:
        packet = os.path.join(work, "packet.xmp")
        env = dict(os.environ, XMPSCHEMA_BENCH_PACKET=packet)
        subprocess.run([bench, "--benchmark_filter=NONE"], env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        print("packet: %d bytes" % os.path.getsize(packet))

        out = subprocess.run([bench, "--benchmark_min_time=0.5"], check=True, capture_output=True, text=True)
        print(out.stdout.strip())

        rows = [("ours, one ParseValidateSerialize run",
                 [bench, "--benchmark_filter=ParseValidateSerialize", "--benchmark_min_time=0"])]
        if shutil.which("exiftool"):
            rows += [("exiftool start-up (-ver)", ["exiftool", "-ver"]),
                     ("exiftool -xmp:all -j (read)", ["exiftool", "-xmp:all", "-j", packet]),
                     ("exiftool -o - (read, set one tag, write)",
                      ["exiftool", "-q", "-o", "-", "-XMP-pdf:Producer=peer", packet])]
        if shutil.which("exempi"):
            tiny = os.path.join(work, "tiny.xmp")
            with open(tiny, "w") as f:
                f.write('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
                        'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"/></x:xmpmeta>')
            rows += [("exempi start-up (-x, empty packet)", ["exempi", "-x", tiny]),
                     ("exempi -x (read and dump)", ["exempi", "-x", packet]),
                     ("exempi -X -x (read and write)", ["exempi", "-X", "-x", packet])]
        print("\n%-40s %12s %14s" % ("process", "median ms", "peak RSS MiB"))
        for name, argv in rows:
            seconds, peak = measure(argv)
            print("%-40s %12.1f %14.1f" % (name, seconds * 1000.0, peak))

        check = os.path.join(os.path.dirname(bench), "xmpcheck")
        if os.path.exists(check) and shutil.which("exempi"):
            verdict = subprocess.run([check, packet], capture_output=True, text=True)
            print("\nxmpcheck verdict: %s (exit %d)" % (verdict.stdout.strip().splitlines()[-1:] or ["none"],
                                                     verdict.returncode))
            pair = [("ours: xmpcheck (read, validate)", [check, packet]),
                    ("exempi -x (read and dump)", ["exempi", "-x", packet]),
                    ("ours: xmpcheck, empty packet", [check, tiny]),
                    ("exempi -x, empty packet", ["exempi", "-x", tiny])]
            results = measure_pair([argv for _, argv in pair])
            print("%-40s %10s %10s %10s %10s" % ("whole process, alternating", "med ms", "min ms", "cpu ms",
                                                  "RSS MiB"))
            for (name, _), (median, least, cpu, peak) in zip(pair, results):
                print("%-40s %10.1f %10.1f %10.1f %10.1f" % (name, median, least, cpu, peak))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
