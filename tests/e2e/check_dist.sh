#!/bin/bash
# The release zip of tools/dist.sh, packed from the binaries already built: its checksum
# file verifies, it holds exactly picker.exe, nbmsg.dll and a CRLF README.txt, picker runs
# from where it is unpacked in a fresh Wine prefix of its own, and packing again later and
# elsewhere gives the same bytes.
#   check_dist.sh BIN_DIR
set -u
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(realpath -m "$bin/../../dist-check")
session=$work/session
# shellcheck disable=SC1091
. "$(dirname "$0")/checks.sh"
cleanup() {
    "$here/wine-session.sh" stop "$session" >/dev/null 2>&1
    rm -rf "$session/prefix"
}

rm -rf "$work"
mkdir -p "$work"
version=$(sed -n 's/^#define NB_VERSION_TEXT "\(.*\)"$/\1/p' "$root/nbmsg/version.h")
name=nebro-color-picker-$version
zip=$work/out/$name.zip

# ---- the package -----------------------------------------------------------------------
"$root/tools/dist.sh" --no-build "$bin" "$work/out" >"$work/dist.log" 2>&1
check "dist.sh --no-build succeeds" "0" "$?"
check "the zip is made" "yes" "$(yes_no test -s "$zip")"
check "the checksum file names the zip alone" "yes" \
    "$(yes_no grep -Eqx "[0-9a-f]{64}  $name\.zip" "$zip.sha256")"
check "sha256sum -c accepts it" "$name.zip: OK" "$(cd "$work/out" && sha256sum -c "$name.zip.sha256" 2>&1)"
check "the zip's entries" "picker.exe nbmsg.dll README.txt " "$(unzip -Z1 "$zip" 2>&1 | tr '\n' ' ')"

unpacked=$work/unpacked
unzip -q "$zip" -d "$unpacked"
for file in picker.exe nbmsg.dll; do
    check "$file in the zip is the built one" "yes" "$(yes_no cmp "$bin/$file" "$unpacked/$file")"
done
readme=$unpacked/README.txt
check "README.txt has lines" "yes" "$(yes_no test -s "$readme")"
check "every line of README.txt ends in CRLF" "0" "$(grep -cv $'\r$' "$readme")"
check "README.txt names the version" "yes" "$(yes_no grep -q "Version $version" "$readme")"
check "README.txt tells how to uninstall" "yes" \
    "$(yes_no grep -qF 'HKEY_CURRENT_USER\software\NEBRO' "$readme")"

# ---- picker runs from the unpacked zip ----------------------------------------------------
if ! "$here/wine-session.sh" start "$session" >/dev/null; then
    check "the Wine session starts" "0" "1"
    finish_checks
    exit 1
fi
trap cleanup EXIT
# shellcheck disable=SC1091
install_dir="$(. "$session/env.sh" && echo "$WINEPREFIX")/drive_c/Program Files/Nebro Color Picker"
mkdir -p "$install_dir"
unzip -q "$zip" -d "$install_dir"
"$here/run-test.sh" "$session" "$bin/distcheck.exe" \
    'C:\Program Files\Nebro Color Picker\picker.exe' | tr -d '\r' | sed 's/^/  /'
check "picker runs from C:\\Program Files\\Nebro Color Picker" "0" "${PIPESTATUS[0]}"

# ---- the same zip again -------------------------------------------------------------------
# Packed once more, seconds later (so that any time taken from the clock would differ),
# from copies with other file times, under another time zone and umask.
mkdir -p "$work/bin2"
cp "$bin/picker.exe" "$bin/nbmsg.dll" "$bin/endpicker.dll" "$work/bin2/"
touch -d '2001-02-03 04:05:06' "$work/bin2/"*
(umask 077 && TZ=Pacific/Auckland "$root/tools/dist.sh" --no-build "$work/bin2" "$work/out2") \
    >>"$work/dist.log" 2>&1
check "packing again gives the same zip" "yes" "$(yes_no cmp "$zip" "$work/out2/$name.zip")"

finish_checks
