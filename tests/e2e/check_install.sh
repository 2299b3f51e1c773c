#!/bin/bash
# The Windows Installer package of tools/dist.sh, made from the binaries already built: its
# checksum file verifies; its tables, read from Linux with msiinfo, make a per-user package
# of the version in nbmsg/version.h whose upgrade code a higher version shares; packing
# again later and elsewhere gives the same bytes; and in a fresh Wine prefix of its own,
# installcheck.exe installs, upgrades over a running picker and uninstalls it with
# msiexec, and tries the bad inputs (a package cut short, a folder that cannot be
# written, the same version again, a lower version).
#   check_install.sh BIN_DIR
set -u
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(realpath -m "$bin/../../install-check")
session=$work/session
# shellcheck disable=SC1091
. "$(dirname "$0")/checks.sh"
unwritable=$work/unwritable
cleanup() {
    "$here/wine-session.sh" stop "$session" >/dev/null 2>&1
    rm -rf "$session/prefix"
    [ -d "$unwritable" ] && chattr -i "$unwritable" 2>/dev/null
}
trap cleanup EXIT

[ -d "$unwritable" ] && chattr -i "$unwritable" 2>/dev/null
rm -rf "$work"
mkdir -p "$work"
define() { sed -n "s/^#define $1 \"\\(.*\\)\"$/\\1/p" "$root/nbmsg/version.h"; }
version=$(define NB_VERSION_TEXT)
# A higher version of the same binaries, for the upgrade.
newer=$((${version%%.*} + 1)).0
msi=$work/out/nebro-color-picker-$version.msi
newer_msi=$work/out/nebro-color-picker-$newer.msi
export TZ=UTC

# ---- the packages ------------------------------------------------------------------------
"$root/tools/dist.sh" --no-build "$bin" "$work/out" >"$work/dist.log" 2>&1
check "dist.sh --no-build succeeds" "0" "$?"
check "dist.sh names the package" "yes" "$(yes_no grep -qx "$msi" "$work/dist.log")"
DIST_VERSION=$newer "$root/tools/dist.sh" --no-build "$bin" "$work/out" >>"$work/dist.log" 2>&1
check "dist.sh packs the same binaries as version $newer" "0" "$?"
check "the checksum file names the package alone" "yes" \
    "$(yes_no grep -Eqx "[0-9a-f]{64}  ${msi##*/}" "$msi.sha256")"
check "sha256sum -c accepts it" "${msi##*/}: OK" "$(cd "$work/out" && sha256sum -c "${msi##*/}.sha256" 2>&1)"

# ---- its tables --------------------------------------------------------------------------
property() {  # property PACKAGE NAME
    msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v n="$2" '$1 == n { print $2 }'
}
summary() {  # summary PACKAGE FIELD: a line of msiinfo suminfo, after "FIELD: "
    msiinfo suminfo "$1" | sed -n "s/^$2: //p"
}
check "ProductVersion" "$version" "$(property "$msi" ProductVersion)"
check "the higher version's ProductVersion" "$newer" "$(property "$newer_msi" ProductVersion)"
check "ProductName" "$(define NB_PRODUCT_NAME)" "$(property "$msi" ProductName)"
check "Manufacturer" "$(define NB_COMPANY_NAME)" "$(property "$msi" Manufacturer)"
upgrade_code=$(property "$msi" UpgradeCode)
check "the UpgradeCode is set" "yes" "$(yes_no grep -Eqx '\{[0-9A-F-]{36}\}' <<<"$upgrade_code")"
check "the UpgradeCode is the same in both versions" "$upgrade_code" "$(property "$newer_msi" UpgradeCode)"
check "the ProductCode differs between the versions" "no" \
    "$(yes_no test "$(property "$msi" ProductCode)" == "$(property "$newer_msi" ProductCode)")"
check "the package codes differ between the versions" "no" \
    "$(yes_no test "$(summary "$msi" 'Revision number (UUID)')" == "$(summary "$newer_msi" 'Revision number (UUID)')")"
# Per user: no ALLUSERS, no elevation asked for (word count bit 8), compressed (bit 2).
check "no ALLUSERS (a per-user package)" "" "$(property "$msi" ALLUSERS)"
check "the word count: compressed, no elevation" "10" "$(summary "$msi" Source | sed "s/ .*//")"
check "its template: 32-bit" "Intel;1033" "$(summary "$msi" Template)"
check "the folder is under the user's LocalAppDataFolder\\Programs" \
    "INSTALLDIR UserProgramsFolder Nebro Color Picker|UserProgramsFolder LocalAppDataFolder Programs" \
    "$(msiinfo export "$msi" Directory | tr -d '\r' | awk -F'\t' '$1 == "INSTALLDIR" || $1 == "UserProgramsFolder" { print $1 " " $2 " " $3 }' | sort | paste -sd'|')"
check "every registry value is under HKCU (root 1)" "1" \
    "$(msiinfo export "$msi" Registry | tr -d '\r' | tail -n +4 | cut -f2 | sort -u | paste -sd' ')"
check "the Run value is the feature StartAtSignIn's alone" "StartAtSignIn RunAtSignIn" \
    "$(msiinfo export "$msi" FeatureComponents | tr -d '\r' | awk -F'\t' '$2 == "RunAtSignIn" { print $1 " " $2 }')"
check "a downgrade is refused by a launch condition" "yes" \
    "$(yes_no grep -q '^NOT WIX_DOWNGRADE_DETECTED' <(msiinfo export "$msi" LaunchCondition))"
# The custom actions' DLL: its two entries by plain name, and Windows' own DLLs alone.
objdump=i686-w64-mingw32-objdump
check "endpicker.dll exports its two custom actions" "CheckFolder EndPicker " \
    "$($objdump -p "$bin/endpicker.dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\] [A-Za-z_]' | awk '{print $NF}' | sort | tr '\n' ' ')"
check "endpicker.dll needs only Windows' own DLLs" "" \
    "$($objdump -p "$bin/endpicker.dll" | awk '/DLL Name:/ {print $3}' | grep -viE '^(KERNEL32|USER32|msi|msvcrt)\.dll$' | tr '\n' ' ')"
# (msiinfo writes the table's streams into files beside it.)
check "the package holds endpicker.dll in its Binary table" "EndPicker" \
    "$(cd "$work" && msiinfo export "$msi" Binary | tr -d '\r' | tail -n +4 | cut -f1)"
extracted=$work/extracted
mkdir -p "$extracted"
(cd "$extracted" && msiextract "$msi" >/dev/null 2>&1)
installed=$(find "$extracted" -type f -name picker.exe -printf '%h')
for file in picker.exe nbmsg.dll; do
    check "$file in the package is the built one" "yes" "$(yes_no cmp "$bin/$file" "$installed/$file")"
done
check "README.txt in the package names the version" "yes" \
    "$(yes_no grep -q "Version $version" "$installed/README.txt")"

# ---- the same package again --------------------------------------------------------------
# Packed once more, seconds later (so that any time taken from the clock would differ),
# from copies with other file times, under another time zone and umask.
mkdir -p "$work/bin2"
cp "$bin/picker.exe" "$bin/nbmsg.dll" "$bin/endpicker.dll" "$work/bin2/"
touch -d '2001-02-03 04:05:06' "$work/bin2/"*
sleep 1
(umask 077 && TZ=Pacific/Auckland "$root/tools/dist.sh" --no-build "$work/bin2" "$work/out2") \
    >>"$work/dist.log" 2>&1
check "packing again gives the same package" "yes" "$(yes_no cmp "$msi" "$work/out2/${msi##*/}")"

# ---- installed, upgraded and uninstalled under Wine -----------------------------------------
packages=$work/packages
mkdir -p "$packages"
cp "$msi" "$newer_msi" "$packages/"
size=$(stat -c %s "$msi")
head -c $((size / 2)) "$msi" >"$packages/cut-half.msi"
head -c $((size - 512)) "$msi" >"$packages/cut-sector.msi"
# A folder nobody can write: its write bits off, and immutable for root, who needs no bits.
mkdir -p "$unwritable"
chmod 555 "$unwritable"
if [ "$(id -u)" -eq 0 ]; then
    chattr +i "$unwritable" 2>/dev/null
    attributes=$(lsattr -d "$unwritable" 2>/dev/null | cut -d' ' -f1)
    check "the folder for the unwritable case is made immutable (chattr +i)" "yes" \
        "$([[ $attributes == *i* ]] && echo yes || echo no)"
fi

if ! "$here/wine-session.sh" start "$session" >/dev/null; then
    check "the Wine session starts" "0" "1"
    finish_checks
    exit 1
fi
# Wine's menu builder would copy the Start menu shortcut into this machine's own menus.
echo 'export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"' >>"$session/env.sh"
win() { echo "Z:${1//\//\\}"; }
"$here/run-test.sh" "$session" "$bin/installcheck.exe" "$(win "$packages")\\" "$version" "$newer" \
    "$upgrade_code" "$(win "$unwritable")\\" | tr -d '\r' | sed 's/^/  /'
check "installcheck.exe: install, upgrade, uninstall and bad input" "0" "${PIPESTATUS[0]}"

finish_checks
