#!/bin/bash
# The deliverables' import and export tables and the shared section, read with objdump:
# plain export names, only Windows' own DLLs, the 12-byte shared .TAV section.
#   check_binaries.sh BIN_DIR
set -u
bin=$1
objdump=i686-w64-mingw32-objdump
# shellcheck disable=SC1091
. "$(dirname "$0")/checks.sh"
windows_dlls='^(KERNEL32|USER32|GDI32|SHELL32|ADVAPI32|msvcrt|nbmsg)\.dll$'

dll=$bin/nbmsg.dll
exe=$bin/picker.exe
dump_dll=$($objdump -p "$dll")
dump_exe=$($objdump -p "$exe")

exports=$(echo "$dump_dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\] [A-Za-z_]' | awk '{print $NF}' | sort | tr '\n' ' ')
check "nbmsg.dll exports exactly the three plain names" "SetRunApp clearMyHook setMyHook " "$exports"

section=$($objdump -h "$dll" | grep -A1 ' \.TAV ')
check ".TAV is 12 bytes" "0000000c" "$(echo "$section" | awk 'NR==1 {print $3}')"
flags=$(echo "$section" | sed -n 2p)
check ".TAV is shared" "yes" "$(echo "$flags" | grep -q SHARED && echo yes || echo no)"
check ".TAV is writable data" "yes" "$(echo "$flags" | grep -q DATA && ! echo "$flags" | grep -q READONLY && echo yes || echo no)"

for file in "$dll" "$exe"; do
    others=$($objdump -p "$file" | awk '/DLL Name:/ {print $3}' | grep -viE "$windows_dlls" | tr '\n' ' ')
    check "$(basename "$file") needs only Windows' own DLLs" "" "$others"
done

imports=$(echo "$dump_exe" | sed -n '/DLL Name: nbmsg.dll/,/^$/p' | awk 'NF==3 && $1 ~ /^[0-9a-fA-F]+$/ {print $3}' | sort | tr '\n' ' ')
check "picker.exe imports the three functions from nbmsg.dll by name" "SetRunApp clearMyHook setMyHook " "$imports"
check "picker.exe is a Windows GUI program" "00000002" "$(echo "$dump_exe" | awk '/^Subsystem/ {print $2}')"

finish_checks
