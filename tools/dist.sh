#!/bin/bash
# Builds picker and packs the release for users: nebro-color-picker-VERSION.zip with
# picker.exe, nbmsg.dll and README.txt, and its SHA-256 checksum beside it in the form
# `sha256sum -c` reads. The same binaries always give the same zip: fixed file times,
# modes and order, and no extra attributes.
#   tools/dist.sh                              build into build/, pack into build/dist/
#   tools/dist.sh --no-build BIN_DIR OUT_DIR   pack the binaries already in BIN_DIR
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
    echo "usage: $0 [--no-build BIN_DIR OUT_DIR]" >&2
    exit 2
}

if [ $# -eq 0 ]; then
    build=${BUILD_DIR:-$root/build}
    "$root/tools/build.sh"
    bin=$build/win32/bin
    out=$build/dist
elif [ $# -eq 3 ] && [ "$1" == "--no-build" ]; then
    bin=$2
    out=$3
else
    usage
fi

version=$(sed -n 's/^#define NB_VERSION_TEXT "\([0-9.]*\)"$/\1/p' "$root/nbmsg/version.h")
[ -n "$version" ] || { echo "no NB_VERSION_TEXT in nbmsg/version.h" >&2; exit 1; }
name=nebro-color-picker-$version
for file in picker.exe nbmsg.dll; do
    [ -f "$bin/$file" ] || { echo "no $file in $bin" >&2; exit 1; }
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/files"
cp "$bin/picker.exe" "$bin/nbmsg.dll" "$stage/files/"
# The read-me is for Windows users: CRLF line ends.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$root/tools/dist-readme.txt" >"$stage/files/README.txt"
chmod 644 "$stage/files/"*
# zip stores local time; with UTC for both steps the stored time is the same everywhere.
# ZIPOPT would add options of the caller's.
export TZ=UTC
unset ZIPOPT
touch -d '2024-01-01 00:00:00' "$stage/files/"*
(cd "$stage/files" && zip -q -X -9 "$stage/$name.zip" picker.exe nbmsg.dll README.txt)

(cd "$stage" && sha256sum "$name.zip" >"$name.zip.sha256")
mkdir -p "$out"
mv "$stage/$name.zip" "$stage/$name.zip.sha256" "$out/"
echo "$out/$name.zip"
