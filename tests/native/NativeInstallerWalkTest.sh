#!/usr/bin/env bash
# The native builder's installer of the example, signed through its own --sign with
# osslsigncode (a test certificate made with OpenSSL), walked under Wine: clean -> install ->
# installed (files, uninstall entry, a verifying Uninstall.exe) -> uninstall -> clean.
# Usage: NativeInstallerWalkTest.sh <native zelvane-build> <setup.exe> <product folder> <work folder>
# (ZELVANE_WINEPREFIX names a prefix of this test's own).
set -euo pipefail
builder=$1 setup=$2 example=$3 work=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$setup" ] || { echo "SKIP: no Windows setup.exe at $setup (scripts/build.sh)"; exit 0; }
source "$here/../../scripts/wine-env.sh"
zelvane_wine_init "${ZELVANE_WINEPREFIX:?ZELVANE_WINEPREFIX must name the test prefix}"
export LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8
verified() { osslsigncode verify -CAfile "$work/cert.pem" "$1" 2>&1 | grep -q '^Signature verification: ok'; }
entry='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{F88E37A3-C86C-49C7-A99B-DB7E048762B1}'
has_entry() { "$WINE64" reg query "$entry" /reg:32 >/dev/null 2>&1; }

rm -rf "$work"
mkdir -p "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Zelvane Test Signing" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
installer="$work/MarvickNotesSetup.exe"
"$builder" --icon "$example/PackageFiles/ProgramFiles(x86)/Holbrenn/Marvick/Res/Marvick.ico" \
  --sign "osslsigncode sign -certs '$work/cert.pem' -key '$work/key.pem' -n 'Marvick Notes' -in {file} -out {file}.signed >/dev/null && mv {file}.signed {file}" \
  "$example" "$setup" "$installer" >/dev/null || fail "the native builder did not build the example"
verified "$installer" || fail "the installer signed through --sign does not verify"
[ ! -e "$installer.part" ] || fail "the part file was left"
echo "native builder's installer built and signed"

product="$WINEPREFIX/drive_c/Program Files (x86)/Holbrenn/Marvick"
[ ! -e "$product" ] || fail "the example is installed in the prefix already"
has_entry && fail "the uninstall entry is there before the install"
set +e
timeout 300 "$WINE64" "$installer" /S
code=$?
set -e
[ "$code" = 0 ] || fail "the installer ended with $code"
for f in License.txt Uninstall.exe Res/Marvick.ico; do
  [ -f "$product/$f" ] || fail "$f was not installed"
done
has_entry || fail "no uninstall entry after the install"
verified "$product/Uninstall.exe" || fail "the installed Uninstall.exe does not verify"
echo "installed: files, uninstall entry, a verifying Uninstall.exe"

timeout 300 "$WINE64" "$product/Uninstall.exe" /VERYSILENT || fail "the uninstaller failed"
# The uninstaller finishes from a temporary copy of itself.
"$WINESERVER" -w
[ ! -e "$product" ] || fail "the product folder is still there after the uninstall"
has_entry && fail "the uninstall entry is still there after the uninstall"
echo "uninstalled: product folder and uninstall entry gone"
