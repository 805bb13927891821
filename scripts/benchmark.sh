#!/usr/bin/env bash
# Benchmark: how long a silent install by a Zelvane setup takes under Wine, and how much
# memory it needs, next to a plain copy of the same files and an NSIS installer of them.
#
# Usage: scripts/benchmark.sh [options]
#   --only LIST       what to run, comma-separated, from: wine, copy, nsis, zelvane
#                     (default: all four)
#                       wine     Wine's fixed start-and-stop cost: cmd /c exit 0
#                       copy     plain copy: cmd /c xcopy /e /i /q <payload> <destination>
#                       nsis     NSIS installer (makensis, Target amd64-unicode,
#                                SetCompress off) run with /S
#                       zelvane  setup.exe built by zelvane-build from a generated
#                                SetupScript.xml (one File element, tree mode), run with /S
#   --rounds N        rounds of alternating runs, one run of each kind per round (default 3)
#   --files N         payload files (default 2000)
#   --size-mb N       payload size in MiB (default 200)
#   --seed N          payload seed (default 1); the same seed gives the same payload
#   --scratch DIR     scratch folder outside the repository (default /var/tmp/zelvane-bench)
#   --setup-exe PATH  the setup.exe template (default build/x86_64/src/app/setup.exe)
#   --builder PATH    the installer builder (default zelvane-build.exe under build/x86_64)
#   --interval-ms N   memory sampling interval (default 100)
#   --timeout S       limit of one run in seconds; the run's wineserver is then killed
#                     (default 900)
#   --clean           delete the scratch folder at the end (payload, prefixes, installers)
#
# Every run starts from a fresh copy of one prepared Wine prefix (made once with
# zelvane_wine_init) and ends when that prefix's wineserver has ended (wineserver -w). The
# time of a run is its wall time up to that point; its memory is the peak, over samples taken
# every --interval-ms, of the summed PSS of all processes whose environment names the run's
# prefix (the program, wineserver, services.exe and the rest). The rounds alternate the kinds
# and rotate their order. Every install run must leave exactly the payload's files (paths and
# sizes) in C:\Program Files\BenchPayload and end with exit code 0; a run that does not is
# reported and left out of the figures. The table gives, per kind, the medians: total time,
# net time (minus the median of the wine runs), the ratio of the net time to the plain copy's,
# and the peak PSS. The figures of every run are also written to <scratch>/results-*.tsv.
#
# The payload, the prepared prefix and the built installers stay in the scratch folder and are
# reused by the next run when nothing they depend on has changed; per-run prefixes are
# deleted after each run. Disk: about 2 GB kept in the scratch folder, 3 GB during a run.
# Needs perl, makensis (scripts/setup.sh installs nsis) and, for zelvane, the x86_64 build
# (scripts/build.sh).
# Exit status: 0 when every run counted, 1 when some run did not, 2 on a usage or set-up error.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench="$root/scripts/bench"
# shellcheck source=scripts/wine-env.sh
source "$root/scripts/wine-env.sh"

kinds_all=(wine copy nsis zelvane)
only="wine,copy,nsis,zelvane"
rounds=3
files=2000
size_mb=200
seed=1
scratch=/var/tmp/zelvane-bench
setup_exe=${ZELVANE_SETUP_EXE:-}
builder=${ZELVANE_BUILDER:-}
interval_ms=100
timeout_s=900
clean=0

die() { printf 'benchmark: %s\n' "$*" >&2; exit 2; }
log() { printf '[bench] %s\n' "$*" >&2; }
usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"; }

while [ $# -gt 0 ]; do
  case $1 in
    --only) only=${2:?}; shift 2 ;;
    --rounds) rounds=${2:?}; shift 2 ;;
    --files) files=${2:?}; shift 2 ;;
    --size-mb) size_mb=${2:?}; shift 2 ;;
    --seed) seed=${2:?}; shift 2 ;;
    --scratch) scratch=${2:?}; shift 2 ;;
    --setup-exe) setup_exe=${2:?}; shift 2 ;;
    --builder) builder=${2:?}; shift 2 ;;
    --interval-ms) interval_ms=${2:?}; shift 2 ;;
    --timeout) timeout_s=${2:?}; shift 2 ;;
    --clean) clean=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; die "unknown option: $1" ;;
  esac
done

for n in "$rounds" "$files" "$size_mb" "$seed" "$interval_ms" "$timeout_s"; do
  [[ $n =~ ^[0-9]+$ ]] || die "not a whole number: $n"
done
if [ "$rounds" -lt 1 ] || [ "$files" -lt 1 ]; then die "--rounds and --files must be at least 1"; fi
declare -A selected=()
IFS=, read -r -a wanted <<<"$only"
for k in "${wanted[@]}"; do
  case $k in wine|copy|nsis|zelvane) selected[$k]=1 ;; *) die "unknown kind in --only: $k" ;; esac
done
kinds=()
for k in "${kinds_all[@]}"; do [ -n "${selected[$k]:-}" ] && kinds+=("$k"); done
[ ${#kinds[@]} -gt 0 ] || die "--only selects nothing"

mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
case "$scratch/" in "$root/"*) die "the scratch folder must lie outside the repository" ;; esac

command -v perl >/dev/null || die "perl is missing"
[ -z "${selected[nsis]:-}" ] || command -v makensis >/dev/null \
  || die "makensis is missing: run scripts/setup.sh (package nsis)"
if [ -n "${selected[zelvane]:-}" ]; then
  [ -n "$setup_exe" ] || setup_exe="$root/build/x86_64/src/app/setup.exe"
  if [ -z "$builder" ]; then
    builder="$root/build/x86_64/tools/zelvane-build.exe"
    [ -f "$builder" ] || builder=$(find "$root/build/x86_64" -name zelvane-build.exe -type f \
                                     2>/dev/null | head -n 1)
  fi
  [ -f "$setup_exe" ] || die "no setup.exe at ${setup_exe}: run scripts/build.sh or pass --setup-exe"
  if [ -z "$builder" ] || [ ! -f "$builder" ]; then
    die "no zelvane-build.exe under build/x86_64: run scripts/build.sh or pass --builder"
  fi
  setup_exe=$(readlink -f "$setup_exe")
  builder=$(readlink -f "$builder")
fi

# Windows view of a Linux path, through drive Z: (the root of the Linux file system).
winpath() { local p; p=$(readlink -f "$1"); printf 'Z:%s' "${p//\//\\}"; }

total_bytes=$((size_mb * 1024 * 1024))
product="$scratch/product"
payload="$product/PackageFiles/payload"
manifest="$scratch/payload.manifest"
template="$scratch/prefix-template"
run_prefix="$scratch/run-prefix"
dest_rel="drive_c/Program Files/BenchPayload"
dest_win='C:\Program Files\BenchPayload'

# The server folder Wine keeps under /tmp for a prefix (Debian's Wine records its parent in
# <prefix>/wineserver); removed with the per-run prefix so that runs leave nothing behind.
server_dir() {
  local prefix=$1 parent dev ino
  [ -f "$prefix/wineserver" ] || return 1
  parent=$(cat "$prefix/wineserver")
  dev=$(stat -c %d "$prefix") ino=$(stat -c %i "$prefix")
  printf '/tmp/%s/server-%x-%x' "$parent" "$dev" "$ino"
}

drop_run_prefix() {
  [ -d "$run_prefix" ] || return 0
  WINEPREFIX=$run_prefix "$WINESERVER" -k >/dev/null 2>&1 || true
  WINEPREFIX=$run_prefix "$WINESERVER" -w >/dev/null 2>&1 || true
  local sd
  if sd=$(server_dir "$run_prefix"); then rm -rf "$sd"; fi
  rm -rf "$run_prefix"
}
trap 'drop_run_prefix' EXIT
trap 'exit 130' INT TERM

# --- payload --------------------------------------------------------------------------
stamp="seed=$seed files=$files bytes=$total_bytes generator=$(md5sum <"$bench/make-payload.pl" | cut -c1-32)"
if [ ! -f "$scratch/payload.stamp" ] || [ "$(cat "$scratch/payload.stamp")" != "$stamp" ] \
   || [ ! -d "$payload" ]; then
  log "generating payload: $files files, $size_mb MiB, seed $seed"
  rm -rf "$payload" "$scratch/payload.stamp" "$manifest"
  perl "$bench/make-payload.pl" "$seed" "$files" "$total_bytes" "$payload" "$manifest"
  printf '%s\n' "$stamp" >"$scratch/payload.stamp"
fi
payload_files=$(wc -l <"$manifest")
payload_bytes=$(awk -F'\t' '{s += $2} END {printf "%d", s}' "$manifest")
expected=$(LC_ALL=C sort "$manifest")

# --- prepared prefix ------------------------------------------------------------------
( zelvane_wine_init "$template" && "$WINESERVER" -w )
export WINELOADER=$WINE64 WINESERVER WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset WINEPREFIX

# --- installers -----------------------------------------------------------------------
# An output is rebuilt when it is missing or older than anything it is made from.
stale() { local out=$1; shift; [ -f "$out" ] || return 0
          local dep; for dep in "$@"; do [ "$dep" -nt "$out" ] && return 0; done; return 1; }

nsis_exe="$scratch/nsis/bench-nsis.exe"
if [ -n "${selected[nsis]:-}" ]; then
  mkdir -p "$scratch/nsis"
  nsi="$scratch/nsis/bench.nsi"
  cat >"$nsi.new" <<NSI
; Installs the benchmark payload into Program Files, stored without compression.
Target amd64-unicode
SetCompress off
Name "BenchPayload"
OutFile "$nsis_exe"
RequestExecutionLevel admin
InstallDir "\$PROGRAMFILES64\\BenchPayload"
Section
  SetOutPath "\$INSTDIR"
  File /r "$payload/*"
SectionEnd
NSI
  if cmp -s "$nsi.new" "$nsi"; then rm "$nsi.new"; else mv "$nsi.new" "$nsi"; fi
  if stale "$nsis_exe" "$nsi" "$scratch/payload.stamp"; then
    log "building the NSIS installer"
    rm -f "$nsis_exe"
    makensis -V2 "$nsi" >"$scratch/nsis/makensis.log" 2>&1 \
      || { tail -20 "$scratch/nsis/makensis.log" >&2; die "makensis failed"; }
  fi
fi

zelvane_exe="$scratch/zelvane/bench-setup.exe"
if [ -n "${selected[zelvane]:-}" ]; then
  mkdir -p "$scratch/zelvane"
  script="$product/PackageFiles/SetupScript.xml"
  cmp -s "$bench/SetupScript.xml" "$script" || cp "$bench/SetupScript.xml" "$script"
  if stale "$zelvane_exe" "$script" "$scratch/payload.stamp" "$setup_exe" "$builder"; then
    log "building the Zelvane installer with $builder"
    rm -f "$zelvane_exe"
    tools_prefix="$scratch/prefix-tools"
    ( zelvane_wine_init "$tools_prefix" >/dev/null
      rc=0
      timeout "$timeout_s" "$WINE64" "$builder" "$(winpath "$product")" "$(winpath "$setup_exe")" \
        "$(winpath "$scratch/zelvane")\\bench-setup.exe" >"$scratch/zelvane/build.log" 2>&1 || rc=$?
      "$WINESERVER" -w
      exit $rc ) || { tail -20 "$scratch/zelvane/build.log" >&2; die "zelvane-build failed"; }
    [ -f "$zelvane_exe" ] || die "zelvane-build made no $zelvane_exe"
  fi
fi

# --- runs -----------------------------------------------------------------------------
command_for() {
  case $1 in
    wine) run_cmd=("$WINE64" cmd /c exit 0) ;;
    copy) run_cmd=("$WINE64" cmd /c xcopy /e /i /q "$(winpath "$payload")" "$dest_win") ;;
    nsis) run_cmd=("$WINE64" "$(winpath "$nsis_exe")" /S) ;;
    zelvane) run_cmd=("$WINE64" "$(winpath "$zelvane_exe")" /S) ;;
  esac
}

# Compares what arrived with the payload; prints "<files> <bytes> <verdict>".
verify() {
  local dest="$run_prefix/$dest_rel" got
  if [ ! -d "$dest" ]; then printf '0 0 nothing-installed\n'; return; fi
  got=$(cd "$dest" && find . -type f -printf '%P\t%s\n' | LC_ALL=C sort)
  local n b
  n=$(printf '%s' "$got" | grep -c . || true)
  b=$(printf '%s\n' "$got" | awk -F'\t' '{s += $2} END {printf "%d", s}')
  if [ "$n" -eq 0 ]; then printf '0 0 nothing-installed\n'
  elif [ "$got" = "$expected" ]; then printf '%s %s ok\n' "$n" "$b"
  elif [ "$n" -ne "$payload_files" ] || [ "$b" -ne "$payload_bytes" ]; then printf '%s %s incomplete\n' "$n" "$b"
  else printf '%s %s different-names-or-sizes\n' "$n" "$b"
  fi
}

results="$scratch/results-$(date +%Y%m%d-%H%M%S).tsv"
printf 'round\tkind\tload\tseconds\texit\ttimeout\tpeak_pss_kib\tpeak_procs\tfiles\tbytes\tverdict\n' >"$results"
: >"$scratch/runs.log"
declare -A times=() pss=() valid=() reasons=()
log "payload: $payload_files files, $payload_bytes bytes; $rounds round(s) of: ${kinds[*]}"

for ((r = 1; r <= rounds; r++)); do
  order=()
  for ((i = 0; i < ${#kinds[@]}; i++)); do order+=("${kinds[(i + r - 1) % ${#kinds[@]}]}"); done
  for kind in "${order[@]}"; do
    drop_run_prefix
    cp -a --reflink=auto "$template" "$run_prefix"
    sync   # the copy's writeback must not fall into the timed run
    read -r load _ </proc/loadavg   # other work on the machine explains outliers
    command_for "$kind"
    printf "== round %d %s: %s\n" "$r" "$kind" "${run_cmd[*]}" >>"$scratch/runs.log"
    line=$(LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 perl "$bench/measure.pl" "$run_prefix" "$WINESERVER" \
             "$interval_ms" "$timeout_s" -- "${run_cmd[@]}" 2>>"$scratch/runs.log" </dev/null)
    printf "%s\n" "$line" >>"$scratch/runs.log"
    declare -A m=()
    for kv in $line; do m[${kv%%=*}]=${kv#*=}; done
    if [ "$kind" = wine ]; then
      set -- - - ok
    else
      # shellcheck disable=SC2046
      set -- $(verify)
    fi
    got_files=$1 got_bytes=$2 verdict=$3
    [ "${m[timeout]:-1}" = 0 ] || verdict="timed-out"
    if [ "$verdict" = ok ] && [ "${m[exit]:--1}" != 0 ]; then
      # Wine hands on only the low byte of a Windows exit code.
      case ${m[exit]:-?} in
        66) verdict="exit-code-66(1602)" ;; 67) verdict="exit-code-67(1603)" ;;
        194) verdict="exit-code-194(3010)" ;; *) verdict="exit-code-${m[exit]:-?}" ;;
      esac
    fi
    leftover=$(find "$run_prefix/drive_c/users" -maxdepth 5 -name 'ZelvanePackage_*' 2>/dev/null | head -n 1)
    printf '%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$r" "$kind" "$load" "${m[elapsed]:-}" "${m[exit]:-}" \
      "${m[timeout]:-}" "${m[peak_pss_kib]:-}" "${m[peak_procs]:-}" "$got_files" "$got_bytes" \
      "$verdict" >>"$results"
    note=""
    [ -z "$leftover" ] || note="; extraction folder left behind"
    log "$(printf 'round %d/%d %-8s %8.2f s  exit %-4s peak PSS %7.1f MiB (%s processes)  %s files, %s bytes: %s%s (load %s)' \
      "$r" "$rounds" "$kind" "${m[elapsed]:-0}" "${m[exit]:-?}" \
      "$(awk -v k="${m[peak_pss_kib]:-0}" 'BEGIN {printf "%.1f", k / 1024}')" "${m[peak_procs]:-?}" \
      "$got_files" "$got_bytes" "$verdict" "$note" "$load")"
    if [ "$verdict" = ok ]; then
      times[$kind]+="${m[elapsed]} "
      pss[$kind]+="${m[peak_pss_kib]} "
      valid[$kind]=$(( ${valid[$kind]:-0} + 1 ))
    else
      reasons[$kind]+="$verdict "
    fi
    unset m
  done
done
drop_run_prefix

# --- table ----------------------------------------------------------------------------
median() { # numbers...
  [ $# -gt 0 ] || return 0
  printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {
    if (NR % 2) printf "%.3f", a[(NR + 1) / 2]; else printf "%.3f", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}
declare -A med_t=() med_p=()
for k in "${kinds[@]}"; do
  # shellcheck disable=SC2086
  med_t[$k]=$(median ${times[$k]:-})
  # shellcheck disable=SC2086
  med_p[$k]=$(median ${pss[$k]:-})
done
fixed=${med_t[wine]:-}
base_p=${med_p[wine]:-}
copy_net=""
[ -n "$fixed" ] && [ -n "${med_t[copy]:-}" ] && copy_net=$(awk -v a="${med_t[copy]}" -v b="$fixed" 'BEGIN {printf "%.3f", a - b}')

payload_mib=$(awk -v b="$payload_bytes" 'BEGIN {printf "%.1f", b / 1048576}')
echo
echo "Payload: $payload_files files, $payload_mib MiB ($payload_bytes bytes), seed $seed; $rounds round(s); medians of the valid runs"
[ -n "$fixed" ] && echo "Wine's fixed cost (cmd /c exit 0, until wineserver -w): $fixed s, peak PSS $(awk -v k="$base_p" 'BEGIN {printf "%.1f", k / 1024}') MiB"
echo
fmt='%-8s  %5s  %9s  %9s  %7s  %9s  %12s  %11s  %s\n'
# shellcheck disable=SC2059
printf "$fmt" kind valid "total s" "net s" "x copy" "net MiB/s" "peak PSS MiB" "over wine" "notes"
# shellcheck disable=SC2059
printf "$fmt" -------- ----- --------- --------- ------- --------- ------------ ----------- -----
failed=0
for k in "${kinds[@]}"; do
  t=${med_t[$k]:-} p=${med_p[$k]:-}
  net=- ratio=- rate=- mem=- over=-
  if [ -n "$t" ]; then
    mem=$(awk -v k="$p" 'BEGIN {printf "%.1f", k / 1024}')
    [ -n "$base_p" ] && [ "$k" != wine ] && over=$(awk -v a="$p" -v b="$base_p" 'BEGIN {printf "%+.1f", (a - b) / 1024}')
    if [ -n "$fixed" ]; then
      net=$(awk -v a="$t" -v b="$fixed" 'BEGIN {printf "%.3f", a - b}')
      if [ "$k" != wine ]; then
        rate=$(awk -v n="$net" -v m="$payload_mib" 'BEGIN {if (n > 0) printf "%.1f", m / n; else print "-"}')
        [ -n "$copy_net" ] && ratio=$(awk -v n="$net" -v c="$copy_net" 'BEGIN {if (c > 0) printf "%.2f", n / c; else print "-"}')
      fi
      net=$(awk -v n="$net" 'BEGIN {printf "%.2f", n}')
    fi
    t=$(awk -v a="$t" 'BEGIN {printf "%.2f", a}')
  else
    t=-
  fi
  notes=""
  if [ -n "${reasons[$k]:-}" ]; then
    failed=1
    # shellcheck disable=SC2086
    notes="not counted: $(printf '%s\n' ${reasons[$k]} | sort | uniq -c | awk '{printf "%s%s x%d", (NR > 1 ? ", " : ""), $2, $1}')"
  fi
  # shellcheck disable=SC2059
  printf "$fmt" "$k" "${valid[$k]:-0}/$rounds" "$t" "$net" "$ratio" "$rate" "$mem" "$over" "$notes"
done
echo
[ -n "$fixed" ] || echo "(net times need the wine runs: add wine to --only)"
echo "net s = total - Wine's fixed cost; x copy = net / net of the plain copy; peak PSS = summed over the run's processes"
if [ $clean = 1 ]; then echo "Every run:"; cat "$results"; else echo "Every run: $results"; fi

if [ $clean = 1 ]; then
  log "deleting $scratch"
  for p in "$template" "$scratch/prefix-tools"; do
    if sd=$(server_dir "$p"); then rm -rf "$sd"; rmdir "$(dirname "$sd")" 2>/dev/null || true; fi
  done
  rm -rf "$scratch"
fi
exit $failed
