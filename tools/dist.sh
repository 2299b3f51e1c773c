#!/bin/bash
# Builds picker and packs the release for users: nebro-color-picker-VERSION.zip with
# picker.exe, nbmsg.dll and README.txt, and nebro-color-picker-VERSION.msi, the per-user
# Windows Installer package of the same files (installer/picker.wxs, built with wixl), each
# with its SHA-256 checksum beside it in the form `sha256sum -c` reads. The same binaries
# always give the same zip and the same package: fixed file times, modes and order, no
# extra attributes, and the package's codes and summary times made from its inputs.
#   tools/dist.sh                              build into build/, pack into build/dist/
#   tools/dist.sh --no-build BIN_DIR OUT_DIR   pack the binaries already in BIN_DIR
# DIST_VERSION=X.Y packs the same binaries as another version (the tests' upgrade).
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

# The name, the maker and the version, as in the binaries' version resources.
define() { sed -n "s/^#define $1 \"\\(.*\\)\"$/\\1/p" "$root/nbmsg/version.h"; }
version=${DIST_VERSION:-$(define NB_VERSION_TEXT)}
product=$(define NB_PRODUCT_NAME)
maker=$(define NB_COMPANY_NAME)
[[ $version =~ ^[0-9]+(\.[0-9]+){1,3}$ ]] || { echo "no version (X.Y) in nbmsg/version.h or DIST_VERSION" >&2; exit 1; }
[ -n "$product" ] && [ -n "$maker" ] || { echo "no NB_PRODUCT_NAME or NB_COMPANY_NAME in nbmsg/version.h" >&2; exit 1; }
name=nebro-color-picker-$version
for file in picker.exe nbmsg.dll endpicker.dll; do
    [ -f "$bin/$file" ] || { echo "no $file in $bin" >&2; exit 1; }
done
for tool in wixl msibuild; do
    command -v $tool >/dev/null || { echo "no $tool: tools/setup.sh installs it" >&2; exit 1; }
done

# A name-based (version 5) UUID of NAME in the namespace of the UUID NAMESPACE.
uuid5() {  # uuid5 NAMESPACE NAME
    local hex variant
    hex=$({ printf "$(printf '%s' "${1//-/}" | sed 's/../\\x&/g')"; printf '%s' "$2"; } | sha1sum | cut -c1-32)
    variant=$(printf '%x' $(((0x${hex:16:1} & 3) | 8)))
    echo "${hex:0:8}-${hex:8:4}-5${hex:13:3}-$variant${hex:17:3}-${hex:20:12}" | tr a-f A-F
}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/files"
cp "$bin/picker.exe" "$bin/nbmsg.dll" "$bin/endpicker.dll" "$stage/files/"
# The read-me is for Windows users: CRLF line ends.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$root/tools/dist-readme.txt" >"$stage/files/README.txt"
chmod 644 "$stage/files/"*
# zip stores local time; with UTC for both steps the stored time is the same everywhere.
# ZIPOPT would add options of the caller's.
export TZ=UTC
unset ZIPOPT
touch -d '2024-01-01 00:00:00' "$stage/files/"*
(cd "$stage/files" && zip -q -X -9 "$stage/$name.zip" picker.exe nbmsg.dll README.txt)

# The package. The upgrade code is installer/picker.wxs's and never changes; the product
# code is the version's, so that each version is a major upgrade of the ones before; the
# package code stands for these very bytes, so it comes from everything that goes in.
# wixl takes the package code and the summary times from the clock: they are set again
# here. The cabinet inside keeps the files' times, fixed above.
wxs=$root/installer/picker.wxs
upgrade_code=$(sed -n 's/.*UpgradeCode="\([0-9A-F-]*\)".*/\1/p' "$wxs")
product_code=$(uuid5 "$upgrade_code" "product $version")
inputs=$(cd "$stage/files" && {
    printf '%s\n' "$version" "$product" "$maker"
    sha256sum "$wxs" picker.exe nbmsg.dll endpicker.dll README.txt | cut -c1-64
} | sha256sum | cut -c1-64)
package_code=$(uuid5 "$upgrade_code" "package $inputs")
size_kb=$(($(cat "$stage/files/picker.exe" "$stage/files/nbmsg.dll" "$stage/files/README.txt" | wc -c) / 1024 + 1))
# (wixl takes sources only by relative paths.)
(cd "$stage" && wixl -a x86 -D "Version=$version" -D "ProductCode=$product_code" \
    -D "ProductName=$product" -D "Manufacturer=$maker" -D BinDir=files -D FilesDir=files \
    -D "SizeKB=$size_kb" -o "$name.msi" "$wxs") || { echo "wixl failed" >&2; exit 1; }
printf 'PropertyId\tValue\r\ni2\tl255\r\n_SummaryInformation\tPropertyId\r\n9\t{%s}\r\n12\t%s\r\n13\t%s\r\n' \
    "$package_code" "2024/01/01 00:00:00" "2024/01/01 00:00:00" >"$stage/_SummaryInformation.idt"
msibuild "$stage/$name.msi" -i "$stage/_SummaryInformation.idt" || { echo "msibuild failed" >&2; exit 1; }
chmod 644 "$stage/$name.msi"

(cd "$stage" && sha256sum "$name.zip" >"$name.zip.sha256" && sha256sum "$name.msi" >"$name.msi.sha256")
mkdir -p "$out"
mv "$stage/$name.zip" "$stage/$name.zip.sha256" "$stage/$name.msi" "$stage/$name.msi.sha256" "$out/"
echo "$out/$name.zip"
echo "$out/$name.msi"
