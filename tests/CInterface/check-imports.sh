#!/usr/bin/env bash
# Checks that a host built with the header-only C++ classes takes nothing from the library but
# the C interface: on Windows every name it imports from Base.dll is unmangled (no "_Z"), on
# Linux it leaves no C++ name of the library undefined.
# Usage: check-imports.sh windows|linux PROGRAM
set -euo pipefail
kind=$1
program=$2
if [ "$kind" = windows ]; then
  imports=$(x86_64-w64-mingw32-objdump -p "$program" |
    awk '/DLL Name:/ {dll = $3; next} NF == 0 {dll = ""}
      dll == "Base.dll" && $1 ~ /^[0-9a-f]+$/ && NF >= 3 {print $3}')
else
  imports=$(nm -u "$program" | awk '{print $2}' |
    grep -E '^(base_|_ZN4Base|_ZN9CVpConfig|_ZN10TILO_|_ZN4tilo|_ZN9singleton)' || true)
fi
[ -n "$imports" ] || { echo "imports: $program takes nothing from the library"; exit 1; }
mangled=$(echo "$imports" | grep -v '^base_' || true)
if [ -n "$mangled" ]; then
  echo "imports: $program takes C++ names from the library:"
  echo "$mangled"
  exit 1
fi
echo "imports: $program takes only the C interface ($(echo "$imports" | wc -l) names)"
