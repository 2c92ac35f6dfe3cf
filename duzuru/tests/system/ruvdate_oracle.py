#!/usr/bin/env python3
"""Reference values for ruvdate_test.cpp, printed one per line.

F epoch offset_min ms iso_ms spaced pdf compact rfc1123...
    a fixed-offset date formatted by datetime and email.utils
L zone epoch gmtoff year month day hour minute second weekday(0 Sunday)
    the local breakdown by time.localtime under TZ=zone
D zone epoch year month day hour minute second +hhmm rfc5322...
    the local breakdown by date(1) under TZ=zone (date -u for UTC)
"""
import datetime
import email.utils
import os
import random
import subprocess
import time

ZONES = ["UTC", "Europe/Zurich", "America/New_York", "Asia/Kolkata", "Asia/Kathmandu", "Australia/Lord_Howe"]

# Daylight-saving changes (and a second either side), leap days, both ends of
# the 32-bit range and beyond it, and a date before 1970.
FIXED = [
    0, 951782400, 951868799, 1709164800, 1709251199, 1679792399, 1679792400, 1698541199, 1698541200,
    1678604399, 1678604400, 1699164000, 1699163999, 2147483647, 2147483648, 2208988800, -14182940,
    1703428200, 68256000, 4102444800,
]


def offsets():
    return [0, 60, -60, 330, 345, -300, -240, 120, 630, 840, -720, 525, -570]


def fixed_offset_lines(rng):
    for i in range(60):
        epoch = rng.randrange(-2_000_000_000, 4_000_000_000)
        off = offsets()[i % len(offsets())]
        ms = [0, 5, 50, 120, 500, 999, 7][i % 7]
        tz = datetime.timezone(datetime.timedelta(minutes=off))
        dt = datetime.datetime.fromtimestamp(epoch, tz).replace(microsecond=ms * 1000)
        iso_ms = dt.isoformat(timespec="milliseconds")
        spaced = dt.isoformat(sep=" ", timespec="milliseconds")
        sign = "-" if off < 0 else "+"
        hh, mm = divmod(abs(off), 60)
        if off == 0:
            pdf_zone = compact_zone = "Z"
        else:
            pdf_zone = f"{sign}{hh:02d}'{mm:02d}"
            compact_zone = f"{sign}{hh:02d}{mm:02d}"
        digits = f"{dt.year:04d}{dt.month:02d}{dt.day:02d}{dt.hour:02d}{dt.minute:02d}{dt.second:02d}"
        pdf = "D:" + digits + pdf_zone
        compact = digits + (f".{ms:03d}".rstrip("0") if ms else "") + compact_zone
        rfc = email.utils.format_datetime(dt.replace(microsecond=0), usegmt=(off == 0))
        print(f"F {epoch} {off} {ms} {iso_ms} {spaced.replace(' ', '_')} {pdf} {compact} {rfc}")


def local_lines(rng):
    epochs = FIXED + [rng.randrange(-1_000_000_000, 4_000_000_000) for _ in range(15)]
    for zone in ZONES:
        os.environ["TZ"] = zone
        time.tzset()
        for epoch in epochs:
            t = time.localtime(epoch)
            weekday = (t.tm_wday + 1) % 7
            print(f"L {zone} {epoch} {t.tm_gmtoff} {t.tm_year} {t.tm_mon} {t.tm_mday} {t.tm_hour} {t.tm_min} "
                  f"{t.tm_sec} {weekday}")
        for epoch in FIXED[:10]:
            args = ["date", "-d", f"@{epoch}", "+%Y %m %d %H %M %S %z"]
            rfc_args = ["date", "-R", "-d", f"@{epoch}"]
            if zone == "UTC":
                args.insert(1, "-u")
                rfc_args.insert(1, "-u")
            env = dict(os.environ, TZ=zone, LC_ALL="C")
            fields = subprocess.run(args, env=env, capture_output=True, text=True, check=True).stdout.strip()
            rfc = subprocess.run(rfc_args, env=env, capture_output=True, text=True, check=True).stdout.strip()
            print(f"D {zone} {epoch} {fields} {rfc}")


def main():
    rng = random.Random(20231224)
    fixed_offset_lines(rng)
    local_lines(rng)


if __name__ == "__main__":
    main()
