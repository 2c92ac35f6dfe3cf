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

    python3 bench/xmpschema_bench_peers.py build-bench/bench/xmpschema_bench
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5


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
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
