#!/usr/bin/env bash
# The example's installer signed with osslsigncode and a test certificate made with OpenSSL:
# the signature verifies on the installer and on the installed Uninstall.exe (the setup's
# copy of itself), the signed installer installs and uninstalls under Wine, and a signed
# installer used as the template gives the unsigned installer again, with a warning.
# Usage: SignedInstallerTest.sh <zelvane-build.exe> <setup.exe> <product folder> <work folder>
# (ZELVANE_WINEPREFIX names the prefix, as for every test).
set -euo pipefail
builder=$1 setup=$2 example=$3 work=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/wine-env.sh"
zelvane_wine_init "${ZELVANE_WINEPREFIX:?ZELVANE_WINEPREFIX must name the test prefix}"
export LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8
fail() { echo "FAIL: $*" >&2; exit 1; }
verified() { osslsigncode verify -CAfile "$work/cert.pem" "$1" 2>&1 | grep -q '^Signature verification: ok'; }

rm -rf "$work"
mkdir -p "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Zelvane Test Signing" -addext "extendedKeyUsage=codeSigning" 2>/dev/null

timeout 300 "$WINE64" "$builder" "Z:$example" "Z:$setup" "Z:$work/Unsigned.exe" >/dev/null ||
  fail "the builder did not build the example"
verified "$work/Unsigned.exe" && fail "an unsigned installer verifies"
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Marvick Notes" \
  -in "$work/Unsigned.exe" -out "$work/MarvickNotesSetup.exe" >/dev/null
verified "$work/MarvickNotesSetup.exe" || fail "the signed installer does not verify"
echo "signed installer verifies"

timeout 300 "$WINE64" "$builder" "Z:$example" "Z:$work/MarvickNotesSetup.exe" "Z:$work/Again.exe" \
  >/dev/null 2>"$work/again.err" || fail "a signed template was refused: $(cat "$work/again.err")"
grep -q "signature is removed" "$work/again.err" || fail "no warning for the signed template"
cmp -s "$work/Again.exe" "$work/Unsigned.exe" || fail "the signed template gave other bytes"
echo "a signed template gives the unsigned installer, with a warning"

product="$WINEPREFIX/drive_c/Program Files (x86)/Holbrenn/Marvick"
[ ! -e "$product" ] || fail "the example is installed in the prefix already"
set +e
timeout 300 "$WINE64" "$work/MarvickNotesSetup.exe" /S
code=$?
set -e
[ "$code" = 0 ] || fail "the signed installer ended with $code"
[ -f "$product/Uninstall.exe" ] || fail "no Uninstall.exe installed"
verified "$product/Uninstall.exe" || fail "the installed Uninstall.exe does not verify"
cmp -s "$product/Uninstall.exe" "$work/MarvickNotesSetup.exe" || fail "Uninstall.exe is not the installer"
echo "signed installer installs; Uninstall.exe verifies"

timeout 300 "$WINE64" "$product/Uninstall.exe" /VERYSILENT || fail "the uninstaller failed"
# The uninstaller finishes from a temporary copy of itself.
for _ in $(seq 1 240); do
  [ -e "$product" ] || break
  sleep 0.5
done
[ ! -e "$product" ] || fail "the product folder is still there after the uninstall"
echo "signed installer uninstalls"
