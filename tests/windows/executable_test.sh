#!/usr/bin/env bash
# tintwell.exe is a 64-bit GUI program that needs nothing but Windows' own DLLs (an update replaces the
# executable alone), and carries its version record and manifest.
# Usage: executable_test.sh <tintwell.exe> <version>
set -euo pipefail
exe=$1 version=$2
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

kind=$(file -b "$exe")
[[ $kind == "PE32+ executable (GUI) x86-64"* ]] || fail "not a 64-bit GUI program: $kind"

# Windows' own DLLs (and the API sets that stand for them); anything else would have to ship beside the
# executable.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|imm32|winmm|version|setupapi|cfgmgr32|bcrypt|crypt32|secur32|ws2_32|mswsock|iphlpapi|msvcrt|ucrtbase|shlwapi|comdlg32|dwmapi|uxtheme|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[[ -n $imports ]] || fail "no import table read from $exe"
echo "imports: $(echo $imports)"
while read -r dll; do
  [[ -z $dll ]] && continue
  [[ ${dll,,} =~ $system_dlls ]] || fail "imports $dll, which is not part of Windows"
done <<<"$imports"

# The version record (UTF-16 strings) and the manifest's DPI awareness and code page.
strings -e l "$exe" | grep -qx "$version" || fail "no version record with $version"
grep -qa 'PerMonitorV2' "$exe" || fail "no per-monitor DPI awareness in the manifest"
grep -qa '<activeCodePage[^>]*>UTF-8<' "$exe" || fail "no UTF-8 code page in the manifest"

echo "size: $(stat -c %s "$exe") bytes"
exit $failed
