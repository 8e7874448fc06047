#!/usr/bin/env bash
# Checks the 32-bit Windows executable: a GUI program that imports only
# system DLLs, d3d9.dll and d3dx9_37.dll.
set -euo pipefail
exe=$1
kind=$(file -b "$exe")
case "$kind" in
  "PE32 executable (GUI) Intel 80386"*) ;;
  *) echo "$exe is not a 32-bit GUI executable: $kind" >&2; exit 1 ;;
esac
headers=$(i686-w64-mingw32-objdump -p "$exe")
grep -q "Subsystem.*(Windows GUI)" <<<"$headers" || { echo "$exe: subsystem is not GUI" >&2; exit 1; }
allowed="kernel32.dll user32.dll gdi32.dll winmm.dll msvcrt.dll d3d9.dll d3dx9_37.dll"
imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort)
for dll in $imports; do
  [[ " $allowed " == *" $dll "* ]] || { echo "$exe imports $dll, which Windows does not provide" >&2; exit 1; }
done
echo "$exe: $kind; imports $(tr '\n' ' ' <<<"$imports")"
