#!/usr/bin/env bash
# Builds every example as a user of OXU would: installs the engine to a
# temporary prefix, configures each example out of tree against it, runs it
# headless and checks its picture, its keys and its end on Escape; then the
# same builds for 32-bit Windows with the installed toolchain file, checking
# the executables' kind and imports. A program that includes each installed
# header is built both ways too, under the warnings users turn on.
#
# Reuses build/ and build-win/ when they are configured for this tree, and
# otherwise configures build-pkg-hello/ and build-pkg-hello-win/ of its own
# (OXU_NATIVE_BUILD and OXU_WINDOWS_BUILD name other directories).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

# A build directory is reused if its cache belongs to this source tree and
# matches the wanted kind (cross or native).
configured() {
  local dir=$1 cross=$2 cache=$1/CMakeCache.txt
  [[ -f $cache ]] || return 1
  grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$cache" || return 1
  if ((cross)); then grep -q '^CMAKE_TOOLCHAIN_FILE:.*mingw-i686' "$cache"
  else ! grep -q '^CMAKE_TOOLCHAIN_FILE:' "$cache"; fi
}

native=${OXU_NATIVE_BUILD:-}
if [[ -z $native ]]; then
  native=build
  configured "$native" 0 || native=build-pkg-hello
fi
windows=${OXU_WINDOWS_BUILD:-}
if [[ -z $windows ]]; then
  windows=build-win
  configured "$windows" 1 || windows=build-pkg-hello-win
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The example itself must build cleanly too.
strict=(-DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror")

# A program that includes each header a program on OXU may name: the
# package must give every one of them, natively and for Windows.
mkdir -p "$tmp/headers-src"
cat >"$tmp/headers-src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(headers CXX)
find_package(OXU CONFIG REQUIRED)
add_library(headers OBJECT headers.cpp)
target_link_libraries(headers PRIVATE OXU::oxu)
CMAKE
cat >"$tmp/headers-src/headers.cpp" <<'CPP'
#include <oxu.h>
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>
#include <mmsystem.h>
CPP
# headers <name> <configure options...>: configures and builds it, with the
# warnings users turn on (the package's target brings the headers in as
# system headers, which hides theirs: see also the -I build below).
pedantic=(-DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror")
headers() {
  local name=$1
  shift
  cmake -S "$tmp/headers-src" -B "$tmp/$name" "$@" "${pedantic[@]}" >/dev/null \
    && cmake --build "$tmp/$name" >/dev/null \
    || { echo "$name: the installed headers do not all compile" >&2; exit 1; }
  echo "$name: the five installed headers compile"
}

# example <name> <build dir> <configure options...>: configures and builds
# examples/<name> into $tmp/<build dir>, as strictly as the examples must.
example() {
  local name=$1 dir=$2
  shift 2
  cmake -S "examples/$name" -B "$tmp/$dir" -DCMAKE_BUILD_TYPE=Release "$@" "${strict[@]}" >/dev/null
  cmake --build "$tmp/$dir" -j "$jobs" >/dev/null
}

echo "== hello, native, against an installed OXU (from $native)"
configured "$native" 0 || cmake -S . -B "$native" >/dev/null
cmake --build "$native" -j "$jobs" --target oxu_engine oxu_d3d9 oxu_raster oxu_win32 oxu_d3dx9 \
  oxu_entry >/dev/null
cmake --install "$native" --prefix "$tmp/native" >/dev/null
headers headers -DCMAKE_PREFIX_PATH="$tmp/native"
c++ -std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I"$tmp/native/include/oxu" \
  "$tmp/headers-src/headers.cpp" \
  || { echo "the installed headers warn when included with -I" >&2; exit 1; }
echo "headers: clean under -Wall -Wextra -Wpedantic, included with -I"
example hello hello -DCMAKE_PREFIX_PATH="$tmp/native"
HOST_HEADLESS=1 HOST_FRAMES=3 HOST_CAPTURE="$tmp/hello.png" "$tmp/hello/hello" 2>"$tmp/hello.log" \
  || { cat "$tmp/hello.log" >&2; echo "hello failed" >&2; exit 1; }
grep -q "Init done." "$tmp/hello.log" || { cat "$tmp/hello.log" >&2; echo "hello: no engine start-up" >&2; exit 1; }
[[ -f $tmp/hello.png ]] || { echo "hello wrote no capture" >&2; exit 1; }
kind=$(file -b "$tmp/hello.png")
[[ $kind == "PNG image data, 800 x 600,"* ]] || { echo "hello's capture: $kind" >&2; exit 1; }

# The quad, from the decoded capture. Still: the background at the corners,
# the quad in the middle, each corner's own vertex colour, and the texture's
# light and dark squares side by side. Turned (Right held): the quad has
# moved to the left.
check_picture() {
python3 - "$1" "$2" <<'PY'
import struct, sys, zlib

data = open(sys.argv[1], "rb").read()
pos, idat, width = 8, b"", 0
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG layout"
        bpp = 3 if colour == 2 else 4
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
raw, stride, rows, prev = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp)
for y in range(height):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line

def pixel(x, y):
    return tuple(rows[y][x * bpp:x * bpp + 3])

failures = []
def check(ok, what):
    if not ok: failures.append(what)

if sys.argv[2] == "gallery":
    sky = (0x40, 0x58, 0x78)
    for x, y in ((5, 5), (794, 5), (400, 20)):
        check(pixel(x, y) == sky, f"sky at ({x}, {y}) is {pixel(x, y)}")
    check(all(pixel(x, 590) != sky for x in range(0, 800, 10)), "the floor does not reach the bottom")
    bar = [(x, y) for y in range(100, 260, 2) for x in range(250, 550, 2)
           if pixel(x, y)[0] > 200 and pixel(x, y)[1] > 150 and pixel(x, y)[2] < 120]
    check(bar, "no yellow bar on the sign")
    colours = len({pixel(x, y) for y in range(0, 600, 3) for x in range(0, 800, 3)})
    check(colours > 200, f"only {colours} colours")
    for f in failures: print("gallery's capture:", f, file=sys.stderr)
    sys.exit(1 if failures else 0)
background = (0x20, 0x30, 0x40)
if sys.argv[2] == "turned":
    # Unturned, the middle row's quad spans columns 227 to 572. Frames slower
    # than 60 a second turn the camera further, at most 3 radians in all, so
    # the quad may have left the picture, never on the right.
    row = [x for x in range(800) if pixel(x, 300) != background]
    check(not row or row[-1] < 540, f"the quad did not move left: its row ends at {row[-1]}")
    for f in failures: print("hello's capture:", f, file=sys.stderr)
    sys.exit(1 if failures else 0)
for x, y in ((5, 5), (794, 5), (5, 594), (794, 594), (400, 60), (150, 300)):
    check(pixel(x, y) == background, f"background at ({x}, {y}) is {pixel(x, y)}")
covered = sum(1 for y in range(0, 600, 4) for x in range(0, 800, 4) if pixel(x, y) != background)
# The quad covers about 346 by 346 pixels of the 800 by 600.
check(6500 < covered < 8500, f"{covered} of 30000 sampled pixels are not background")
# Near each corner its vertex colour leads: red top left, green top right,
# blue bottom left (white bottom right).
r, g, b = pixel(248, 148)
check(r > 2 * g and r > 2 * b, f"top left is not red: {(r, g, b)}")
r, g, b = pixel(551, 148)
check(g > 2 * r and g > 2 * b, f"top right is not green: {(r, g, b)}")
r, g, b = pixel(248, 451)
check(b > 2 * r and b > 2 * g, f"bottom left is not blue: {(r, g, b)}")
# A light square beside a dark one, a square (8 texels) being 43 pixels.
light, dark = sum(pixel(248, 148)), sum(pixel(291, 148))
check(light > 1.5 * dark, f"no light and dark squares: {light} beside {dark}")
for f in failures: print("hello's capture:", f, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
}
check_picture "$tmp/hello.png" still
echo "hello: 800 x 600 capture with the quad"

# The arrow keys: Right held for 10 frames at 60 a second turns the camera
# right by about a quarter of a radian.
HOST_HEADLESS=1 HOST_FRAMES=10 HOST_REFRESH=60 HOST_KEYS=right:0-9 \
  HOST_CAPTURE="$tmp/turned.png" "$tmp/hello/hello" 2>"$tmp/turned.log" \
  || { cat "$tmp/turned.log" >&2; echo "hello failed with Right held" >&2; exit 1; }
check_picture "$tmp/turned.png" turned
echo "hello: Right turns the camera"

# frames <log>: the frames the run presented, from HOST_STATS's line.
frames() { sed -n 's/^host: \([0-9]*\) frames in .*/\1/p' "$1"; }
HOST_HEADLESS=1 HOST_FRAMES=50 HOST_STATS=1 HOST_KEYS=escape:2 "$tmp/hello/hello" 2>"$tmp/escape.log" \
  || { cat "$tmp/escape.log" >&2; echo "hello failed with Escape" >&2; exit 1; }
[[ $(frames "$tmp/escape.log") == 2 ]] \
  || { cat "$tmp/escape.log" >&2; echo "hello did not end on Escape" >&2; exit 1; }
echo "hello: Escape ends it"

echo "== gallery, native"
example gallery gallery -DCMAKE_PREFIX_PATH="$tmp/native"
HOST_HEADLESS=1 HOST_FRAMES=3 HOST_CAPTURE="$tmp/gallery.png" "$tmp/gallery/gallery" 2>"$tmp/gallery.log" \
  || { cat "$tmp/gallery.log" >&2; echo "gallery failed" >&2; exit 1; }
check_picture "$tmp/gallery.png" gallery
HOST_HEADLESS=1 HOST_FRAMES=3 HOST_KEYS=left:0-2 HOST_CAPTURE="$tmp/gallery-left.png" "$tmp/gallery/gallery" \
  2>"$tmp/gallery-left.log" || { cat "$tmp/gallery-left.log" >&2; echo "gallery failed with Left" >&2; exit 1; }
! cmp -s "$tmp/gallery.png" "$tmp/gallery-left.png" || { echo "gallery: Left did not turn the camera" >&2; exit 1; }
echo "gallery: the picture, and Left turns the camera"
# At 60 frames a second, a line after the first second; Escape at frame 65.
HOST_HEADLESS=1 HOST_REFRESH=60 HOST_FRAMES=200 HOST_STATS=1 HOST_KEYS=escape:65 "$tmp/gallery/gallery" \
  2>"$tmp/gallery-run.log" || { cat "$tmp/gallery-run.log" >&2; echo "gallery failed" >&2; exit 1; }
grep -q "^gallery: [0-9]* frames in 1\.[0-9][0-9] s$" "$tmp/gallery-run.log" \
  || { cat "$tmp/gallery-run.log" >&2; echo "gallery: no line after a second" >&2; exit 1; }
[[ $(frames "$tmp/gallery-run.log") == 65 ]] \
  || { cat "$tmp/gallery-run.log" >&2; echo "gallery did not end on Escape" >&2; exit 1; }
echo "gallery: a line a second, and Escape ends it"

echo "== the examples, 32-bit Windows, against an installed OXU (from $windows)"
configured "$windows" 1 || cmake -S . -B "$windows" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$windows" -j "$jobs" --target oxu_engine >/dev/null
cmake --install "$windows" --prefix "$tmp/windows" >/dev/null
windows_package=(-DCMAKE_TOOLCHAIN_FILE="$tmp/windows/share/oxu/mingw-i686.cmake" -DCMAKE_PREFIX_PATH="$tmp/windows")
for name in hello gallery; do
  example "$name" "$name-win" "${windows_package[@]}"
  cmake/check-windows-exe.sh "$tmp/$name-win/$name.exe"
done
# The toolchain file makes the package's prefix a find root: found even when
# packages are looked for under the roots only.
headers headers-win "${windows_package[@]}" -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
# The demo's stack size came with the package's link options.
headers=$(i686-w64-mingw32-objdump -p "$tmp/hello-win/hello.exe")
grep -q "^SizeOfStackReserve[[:space:]]*0*100000$" <<<"$headers" \
  || { echo "hello.exe: the stack size is not 1 MiB" >&2; exit 1; }
echo "hello.exe: a 1 MiB stack"
