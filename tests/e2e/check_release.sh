#!/bin/bash
# The release resources, read under Wine in a session of its own: the version resource of
# picker.exe and nbmsg.dll, and picker.exe's embedded manifest, which must be well-formed
# XML with the identity, supported Windows versions, per-monitor DPI awareness and
# execution level, and which the loader must accept and read the same way.
#   check_release.sh BIN_DIR
set -u
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
session=$(realpath -m "$bin/../../release-session")
# shellcheck disable=SC1091
. "$(dirname "$0")/checks.sh"
cleanup() {
    "$here/wine-session.sh" stop "$session" >/dev/null 2>&1
    rm -rf "$session/prefix"
}
# verinfo VAR ARGS...: runs verinfo.exe ARGS under Wine; VAR gets its output without CRs.
verinfo() {
    local var=$1 out rc
    shift
    out=$("$here/run-test.sh" "$session" "$bin/verinfo.exe" "$@")
    rc=$?
    check "verinfo $* succeeds" "0" "$rc"
    [ $rc -eq 0 ] || printf '%s\n' "$out"
    printf -v "$var" '%s' "$(printf '%s' "$out" | tr -d '\r')"
}
field() {  # field OUTPUT NAME: the value of NAME=value
    printf '%s\n' "$1" | sed -n "s/^$2=//p"
}

# The version the sources declare, as "1.0" and as "1.0.0.0".
version_h=$root/nbmsg/version.h
text=$(sed -n 's/^#define NB_VERSION_TEXT "\(.*\)"$/\1/p' "$version_h")
binary=$(sed -n 's/^#define NB_VERSION_BINARY \(.*\)$/\1/p' "$version_h" | tr -d ' ' | tr ',' '.')

if ! "$here/wine-session.sh" start "$session" >/dev/null; then
    check "the Wine session starts" "0" "1"
    finish_checks
    exit 1
fi
trap cleanup EXIT

# ---- version resources -------------------------------------------------------------------
check_version() {  # check_version FILE VERINFO_OUTPUT FILETYPE
    local file=$1 info=$2
    check "$file ProductName" "Nebro Color Picker" "$(field "$info" ProductName)"
    check "$file ProductVersion" "$text" "$(field "$info" ProductVersion)"
    check "$file FileVersion" "$text" "$(field "$info" FileVersion)"
    check "$file FILEVERSION" "$binary" "$(field "$info" FILEVERSION)"
    check "$file PRODUCTVERSION" "$binary" "$(field "$info" PRODUCTVERSION)"
    check "$file FILETYPE" "$3" "$(field "$info" FILETYPE)"
    check "$file CompanyName" "NEBRO" "$(field "$info" CompanyName)"
    check "$file LegalCopyright" "Copyright (C) NEBRO" "$(field "$info" LegalCopyright)"
    check "$file OriginalFilename" "$file" "$(field "$info" OriginalFilename)"
    check "$file has a FileDescription" "yes" \
        "$([ -n "$(field "$info" FileDescription)" ] && echo yes || echo no)"
    check "$file strings are U.S. English, Unicode" "040904b0" "$(field "$info" Translation)"
}
version_exe="" version_dll="" context=""  # set by verinfo
verinfo version_exe version picker.exe
verinfo version_dll version nbmsg.dll
check_version picker.exe "$version_exe" 1  # VFT_APP
check_version nbmsg.dll "$version_dll" 2   # VFT_DLL
check "the two binaries describe themselves differently" "yes" \
    "$([ "$(field "$version_exe" FileDescription)" != "$(field "$version_dll" FileDescription)" ] && echo yes || echo no)"

# ---- the manifest as stored ---------------------------------------------------------------
manifest=$session/picker.manifest
rm -f "$manifest"
# A new prefix maps drive Z: to the Linux root.
windows_path="Z:${manifest//\//\\}"
verinfo saved manifest picker.exe "$windows_path"
check "picker.exe's RT_MANIFEST 1 is extracted" "yes" "$([ -s "$manifest" ] && echo yes || echo no)"
lint=$(xmllint --noout "$manifest" 2>&1)
check "the manifest is well-formed XML" "" "$lint"
xp() {  # xp XPATH: the string value in the manifest
    xmllint --xpath "string($1)" "$manifest" 2>/dev/null
}
el() {  # el NAMESPACE NAME: an XPath step for an element in a namespace
    echo "*[local-name()='$2' and namespace-uri()='$1']"
}
asm=urn:schemas-microsoft-com:asm.v1
asm3=urn:schemas-microsoft-com:asm.v3
compat=urn:schemas-microsoft-com:compatibility.v1
ws2005=http://schemas.microsoft.com/SMI/2005/WindowsSettings
ws2016=http://schemas.microsoft.com/SMI/2016/WindowsSettings
root_el=/$(el $asm assembly)
identity=$root_el/$(el $asm assemblyIdentity)
check "manifestVersion" "1.0" "$(xp "$root_el/@manifestVersion")"
check "assemblyIdentity name" "NEBRO.NebroColorPicker" "$(xp "$identity/@name")"
check "assemblyIdentity version matches FILEVERSION" "$binary" "$(xp "$identity/@version")"
check "assemblyIdentity processorArchitecture" "x86" "$(xp "$identity/@processorArchitecture")"
check "assemblyIdentity type" "win32" "$(xp "$identity/@type")"

windows_ids="{1f676c76-80e1-4239-95bb-83d0f6d0da78} {35138b9a-5d96-4fbd-8e2d-a2440225f93a} {4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38} {8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a} {e2011457-1546-43c5-a5fe-008deee3d3f0} "
os_path="$root_el/$(el $compat compatibility)/$(el $compat application)/$(el $compat supportedOS)/@Id"
stored_ids=$(xmllint --xpath "$os_path" "$manifest" 2>/dev/null | grep -o '{[^}]*}' | tr 'A-F' 'a-f' | sort | tr '\n' ' ')
check "supportedOS: Vista, 7, 8, 8.1, 10/11" "$windows_ids" "$stored_ids"

settings="$root_el/$(el $asm3 application)/$(el $asm3 windowsSettings)"
check "dpiAware (2005 settings)" "true/pm" "$(xp "$settings/$(el $ws2005 dpiAware)")"
check "dpiAwareness (2016 settings)" "PerMonitorV2, PerMonitor" "$(xp "$settings/$(el $ws2016 dpiAwareness)")"
level="$root_el/$(el $asm3 trustInfo)/$(el $asm3 security)/$(el $asm3 requestedPrivileges)/$(el $asm3 requestedExecutionLevel)"
check "requestedExecutionLevel level" "asInvoker" "$(xp "$level/@level")"
check "requestedExecutionLevel uiAccess" "false" "$(xp "$level/@uiAccess")"

# ---- the manifest as the loader reads it ----------------------------------------------------
verinfo context context picker.exe
check "the loader's dpiAware" "true/pm" "$(field "$context" dpiAware)"
check "the loader's dpiAwareness" "PerMonitorV2, PerMonitor" "$(field "$context" dpiAwareness)"
check "the loader's supported Windows versions" "$windows_ids" \
    "$(field "$context" supportedOS | sort | tr '\n' ' ')"

finish_checks
