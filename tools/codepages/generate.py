#!/usr/bin/env python3
"""Writes the code-page tables the POSIX backend converts with, from what Windows' own
conversion functions do (MultiByteToWideChar and WideCharToMultiByte with flags 0).

The reference is tools/codepages/CodePageDump.exe run on Windows or under Wine (this script
builds it with mingw-w64 and runs it under Wine when --dumps names no folder of ready dumps).
Each page becomes platform/posix/codepages/CodePageNNN.inc: a C++ raw string literal holding
the page's tables in the text form that platform/posix/LegacyCodePage.cpp reads (and
CodePageList.inc lists them all):

  page NNN
  default BYTES UNIT        WideCharToMultiByte's default byte(s), MultiByteToWideChar's
  single RUN...             the unit each byte gives alone (256 values)
  lead LL RUN...            per lead byte: the unit each second byte gives with it (256 values;
                            FFFF: the lead byte counts alone and the second byte is read again)
  encode UNIT=CODE ...      every UTF-16 unit whose bytes are not the first byte sequence that
                            decodes to it (best-fit and default cases); CODE is a byte, or a lead
                            and trail byte as one 16-bit value. A run "UNIT+N=CODE" maps N units
                            to N consecutive codes.
  end

A RUN is "XXXX" (one value), "XXXX+N" (N rising values from XXXX) or "XXXX*N" (XXXX N times).
The build reads only the .inc files: neither it nor the library needs Wine.

Usage: tools/codepages/generate.py [--dumps DIR] [PAGE...]
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile

# Every single- and double-byte code page that Windows' functions serve under Wine: the ANSI
# and OEM pages, EBCDIC, Mac, KOI8, ISO-8859 and the Korean and Japanese extras.
PAGES = [37, 437, 500, 708, 720, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 864, 865, 866,
         869, 874, 875, 932, 936, 949, 950, 1026, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257,
         1258, 1361, 10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10010, 10017,
         10021, 10029, 10079, 10081, 10082, 20127, 20866, 20932, 20949, 21866, 28591, 28592, 28593,
         28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605]
ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT_DIR = ROOT / "platform" / "posix" / "codepages"
PAIR_SPLIT = 0xFFFF  # marker: the lead byte alone, the second byte read again


def build_and_dump(pages, out_dir):
    exe = out_dir / "CodePageDump.exe"
    subprocess.run(["x86_64-w64-mingw32-g++", "-O2", "-static", "-I", str(ROOT), "-o", str(exe),
                    str(ROOT / "tools" / "codepages" / "CodePageDump.cpp")], check=True)
    env = dict(os.environ, WINEDEBUG="-all")
    subprocess.run(["wine", str(exe), str(out_dir)] + [str(page) for page in pages], check=True,
                   env=env, stdin=subprocess.DEVNULL)


def parse_dump(path):
    info = None
    single = {}
    pairs = {}
    encode = {}
    for line in path.read_text().splitlines():
        kind, rest = line.split(" ", 1)
        if kind == "info":
            info = rest.split()
            continue
        key, value = rest.split(": ")
        if "!count" in value:
            sys.exit(f"{path}: a sizing call disagrees with its conversion: {line}")
        values = [] if value == "-" else [int(v, 16) for v in value.split()]
        keys = [int(k, 16) for k in key.split()]
        if kind == "b":
            if len(values) != 1:
                sys.exit(f"{path}: a byte gives {len(values)} units: {line}")
            single[keys[0]] = values[0]
        elif kind == "p":
            pairs[tuple(keys)] = values
        elif kind == "w":
            encode[keys[0]] = values
    return info, single, pairs, encode


def runs(values):
    """The run tokens of a list of 16-bit values."""
    tokens = []
    i = 0
    while i < len(values):
        j = i + 1
        while j < len(values) and values[j] == values[i]:
            j += 1
        if j - i > 2:
            tokens.append(f"{values[i]:04X}*{j - i}")
            i = j
            continue
        j = i + 1
        while j < len(values) and values[j] == values[j - 1] + 1:
            j += 1
        if j - i > 2:
            tokens.append(f"{values[i]:04X}+{j - i}")
        else:
            j = i + 1
            tokens.append(f"{values[i]:04X}")
        i = j
    return tokens


def wrap(head, tokens, width=98):
    lines = []
    line = head
    for token in tokens:
        if len(line) + 1 + len(token) > width:
            lines.append(line)
            line = " "
        line += " " + token
    lines.append(line)
    return lines


def code_of(byte_values):
    if len(byte_values) == 1:
        return byte_values[0]
    if len(byte_values) == 2:
        return byte_values[0] << 8 | byte_values[1]
    sys.exit(f"a unit gives {len(byte_values)} bytes")


def tables(page, info, single, pairs, encode):
    default_bytes = [int(b, 16) for b in info[0].split()] if " " in info[0] else [int(info[0], 16)]
    unicode_default = int(info[1], 16)
    leads = sorted({lead for lead, _ in pairs})
    lines = [f"page {page}",
             f"default {code_of(default_bytes):02X} {unicode_default:04X}"]
    lines += wrap("single", runs([single[b] for b in range(256)]))
    natural = {}  # the first byte sequence that decodes to each unit
    for b in range(256):
        if b not in leads:
            natural.setdefault(single[b], b)
    for lead in leads:
        row = []
        for trail in range(256):
            units = pairs[(lead, trail)]
            if len(units) == 1:
                row.append(units[0])
                natural.setdefault(units[0], lead << 8 | trail)
            elif units == [single[lead], single[trail]]:
                row.append(PAIR_SPLIT)
            else:
                sys.exit(f"{page}: pair {lead:02X} {trail:02X} gives {units}")
        lines += wrap(f"lead {lead:02X}", runs(row))
    default_code = code_of(default_bytes)
    exceptions = []
    for unit in range(0x10000):
        code = code_of(encode[unit])
        if natural.get(unit, default_code) != code:
            exceptions.append((unit, code))
    tokens = []
    i = 0
    while i < len(exceptions):
        j = i + 1
        while (j < len(exceptions) and exceptions[j][0] == exceptions[j - 1][0] + 1 and
               exceptions[j][1] == exceptions[j - 1][1] + 1):
            j += 1
        unit, code = exceptions[i]
        tokens.append(f"{unit:04X}+{j - i}={code:X}" if j - i > 1 else f"{unit:04X}={code:X}")
        i = j
    lines += wrap("encode", tokens)
    lines.append("end")
    return lines


def write_inc(page, lines):
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    body = "\n".join(lines)
    text = (f"// Code page {page} as Windows converts it, generated by tools/codepages/generate.py"
            f" from\n// Windows' own conversion functions; do not edit.\nR\"CODEPAGE(\n{body}\n"
            ")CODEPAGE\"\n")
    (OUT_DIR / f"CodePage{page}.inc").write_text(text)


def write_list(pages):
    lines = ["// The tables of platform/posix/codepages/, generated by tools/codepages/generate.py; do"
             " not edit."]
    for page in sorted(pages):
        lines += [f"{{{page},", f"#include \"platform/posix/codepages/CodePage{page}.inc\"", "},"]
    (OUT_DIR / "CodePageList.inc").write_text("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dumps", help="folder holding cpNNN.txt dumps already made")
    parser.add_argument("pages", nargs="*", type=int, default=PAGES)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        dump_dir = pathlib.Path(args.dumps) if args.dumps else pathlib.Path(scratch)
        if not args.dumps:
            build_and_dump(args.pages, dump_dir)
        for page in args.pages:
            info, single, pairs, encode = parse_dump(dump_dir / f"cp{page}.txt")
            write_inc(page, tables(page, info, single, pairs, encode))
            print(f"code page {page}: {(OUT_DIR / f'CodePage{page}.inc').stat().st_size} bytes")
        write_list(sorted(int(p.stem[len("CodePage"):]) for p in OUT_DIR.glob("CodePage[0-9]*.inc")))


if __name__ == "__main__":
    main()
