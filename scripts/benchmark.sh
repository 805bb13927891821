#!/usr/bin/env bash
# Benchmark: a Zelvane setup under Wine next to a plain copy and an NSIS installer of the same
# files. In one run: the silent install, the uninstall of the installed product, the time from
# an interactive start to the dialog's Install button, the sizes of the installers and of the
# bare setup.exe, and (with --scale) installs of a larger and of a many-file product.
#
# Usage: scripts/benchmark.sh [options]
#   --only LIST       what to run, comma-separated (default: all but scale):
#                       wine        Wine's fixed start-and-stop cost and memory floor:
#                                   cmd /c exit 0 for console programs (xcopy, rmdir) and
#                                   a window program that opens one window and ends
#                                   (scripts/bench/window-floor.c) for the installers and
#                                   uninstallers, which are window programs: under Wine their
#                                   first window starts the desktop process, which Windows
#                                   always has running; the realistic and the scale
#                                   products' rounds run both floors whatever the selection
#                       copy        install by plain copy:
#                                   cmd /c xcopy /e /i /q <payload> <product folder>
#                       nsis        NSIS installer (makensis, Target amd64-unicode,
#                                   SetCompress off; it also writes uninst.exe), run with /S
#                       zelvane     setup.exe built by zelvane-build from
#                                   scripts/bench/SetupScript.xml (the payload tree in one File
#                                   element, and the setup itself as Uninstall.exe), run with /S
#                       rmdir       uninstall by cmd /c rmdir /s /q <product folder>
#                       nsis-un     uninstall by NSIS's installed uninst.exe /S
#                                   (Section Uninstall: RMDir /r $INSTDIR)
#                       zelvane-un  uninstall by the installed Uninstall.exe /VERYSILENT
#                                   (action list Uninstall: DelDir of the product folder)
#                       dialog      start the setup without switches and wait until its dialog
#                                   shows an enabled Install button, then click Cancel; for the
#                                   payload and for a 1 MiB product (scripts/bench/dialog-probe.c)
#                       sizes       installer sizes beside NSIS's, setup.exe stripped beside
#                                   NSIS's stub and an NSIS installer of an empty product
#                       real        a realistic product, compressed: Wine's own PE libraries
#                                   (x86_64-windows, by name up to --real-mb MiB) and its data
#                                   files (/usr/share/wine); installers built by zelvane-build
#                                   at its default level and with --store, and by NSIS with
#                                   zlib, with /SOLID lzma and uncompressed; for each the
#                                   installer's size, the build time and the install (/S) next
#                                   to wine and copy runs of that product; and, for the
#                                   installers' own fixed cost, copy, NSIS and Zelvane
#                                   installs of the dialog's 1 MiB product; these runs are
#                                   also timed from inside Wine (scripts/bench/run-probe.c)
#                       scale       installs of two more products: --scale-mb MiB in --files
#                                   files, and --scale-files files in --size-mb MiB, by the
#                                   install kinds selected (wine, copy, zelvane if none)
#   --scale           add scale to the default selection (or to --only's)
#   --rounds N        rounds of alternating runs, one run of each kind per round (default 3)
#   --scale-rounds N  rounds of the scale runs (default: --rounds)
#   --files N         payload files (default 2000)
#   --size-mb N       payload size in MiB (default 200)
#   --scale-mb N      size of the large scale product in MiB (default 1024)
#   --scale-files N   files of the many-file scale product (default 20000)
#   --real-mb N       size of the realistic product's libraries in MiB (default 150)
#   --real-level N    build the realistic product's compressed Zelvane installer with
#                     --level N (default: the builder's default level)
#   --seed N          payload seed (default 1); the same seed gives the same payload
#   --scratch DIR     scratch folder outside the repository (default /var/tmp/zelvane-bench)
#   --setup-exe PATH  the setup.exe template (default build/x86_64/src/app/setup.exe)
#   --builder PATH    the installer builder (default zelvane-build.exe under build/x86_64)
#   --interval-ms N   memory sampling interval (default 100)
#   --timeout S       limit of one run in seconds; the run's wineserver is then killed
#                     (default 900)
#   --menu-builder    let Wine's menu builder (winemenubuilder.exe) run, as in a default Wine
#                     prefix; by default it is disabled, as in the tests' prefix: it writes
#                     the host's desktop menus, Windows has nothing like it, and Wine starts it
#                     as a child of any program that creates a shortcut or sends the shell's
#                     file-association notification, so a run would count its time
#   --clean           delete the scratch folder at the end (payloads, prefixes, installers)
#   -h, --help        this text
#
# Every run starts from a fresh copy of a prepared Wine prefix (made once with
# zelvane_wine_init) and ends when that prefix's wineserver has ended (wineserver -w), so a
# program that starts others (an uninstaller that relaunches itself from the temporary folder,
# its self-deleting cmd) is timed until the last of them has ended. The time of a run is its
# wall time up to that point; its memory is the peak, over samples taken every --interval-ms,
# of the summed PSS of all processes whose environment names the run's prefix (the program,
# wineserver, services.exe and the rest). Net times subtract the median of the wine runs of
# the program's kind (console or window); "over floor" subtracts their peak PSS. The rounds alternate the kinds and rotate their order.
#
# A run counts only when it did what it should: an install must leave exactly the payload's
# files (paths and sizes) in C:\Program Files\BenchPayload, plus the installer's uninstaller
# (Uninstall.exe, uninst.exe), and exit with 0; an uninstall starts from a prefix in which the
# product was installed once beforehand (zelvane's install for rmdir and zelvane-un, NSIS's
# for nsis-un), must exit with 0 and leave no product folder; a dialog run must see the
# Install button and the setup end after Cancel. The tables give medians of the counted runs;
# the figures of every run are also written to <scratch>/results-*.tsv.
#
# Payloads, prepared and installed prefixes and the built installers stay in the scratch
# folder and are reused by the next run when nothing they depend on has changed; per-run
# prefixes are deleted after each run. Disk: about 5 GB for the default run; --scale adds
# about 6 GB. Needs perl, makensis and x86_64-w64-mingw32-gcc (scripts/setup.sh) and the
# x86_64 build (scripts/build.sh).
# Exit status: 0 when every run counted, 1 when some run did not, 2 on a usage or set-up error.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench="$root/scripts/bench"
# shellcheck source=scripts/wine-env.sh
source "$root/scripts/wine-env.sh"

kinds_all=(wine copy nsis zelvane rmdir nsis-un zelvane-un dialog sizes real scale)
only=""
add_scale=0
rounds=3
scale_rounds=""
files=2000
size_mb=200
scale_mb=1024
scale_files=20000
real_mb=150
real_level=""
seed=1
scratch=/var/tmp/zelvane-bench
setup_exe=${ZELVANE_SETUP_EXE:-}
builder=${ZELVANE_BUILDER:-}
interval_ms=100
timeout_s=900
clean=0
menu_builder=0
# The small product of the dialog comparison.
small_files=20
small_mb=1

die() { printf 'benchmark: %s\n' "$*" >&2; exit 2; }
log() { printf '[bench] %s\n' "$*" >&2; }
usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"; }

while [ $# -gt 0 ]; do
  case $1 in
    --only) only=${2:?}; shift 2 ;;
    --scale) add_scale=1; shift ;;
    --rounds) rounds=${2:?}; shift 2 ;;
    --scale-rounds) scale_rounds=${2:?}; shift 2 ;;
    --files) files=${2:?}; shift 2 ;;
    --size-mb) size_mb=${2:?}; shift 2 ;;
    --scale-mb) scale_mb=${2:?}; shift 2 ;;
    --scale-files) scale_files=${2:?}; shift 2 ;;
    --real-mb) real_mb=${2:?}; shift 2 ;;
    --real-level) real_level=${2:?}; shift 2 ;;
    --seed) seed=${2:?}; shift 2 ;;
    --scratch) scratch=${2:?}; shift 2 ;;
    --setup-exe) setup_exe=${2:?}; shift 2 ;;
    --builder) builder=${2:?}; shift 2 ;;
    --interval-ms) interval_ms=${2:?}; shift 2 ;;
    --timeout) timeout_s=${2:?}; shift 2 ;;
    --clean) clean=1; shift ;;
    --menu-builder) menu_builder=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; die "unknown option: $1" ;;
  esac
done

[ -n "$scale_rounds" ] || scale_rounds=$rounds
for n in "$rounds" "$scale_rounds" "$files" "$size_mb" "$scale_mb" "$scale_files" "$real_mb" "$seed" \
         "$interval_ms" "$timeout_s"; do
  [[ $n =~ ^[0-9]+$ ]] || die "not a whole number: $n"
done
if [ "$rounds" -lt 1 ] || [ "$scale_rounds" -lt 1 ] || [ "$files" -lt 1 ] || [ "$scale_files" -lt 1 ]; then
  die "--rounds, --scale-rounds, --files and --scale-files must be at least 1"
fi
[ -n "$only" ] || only="wine,copy,nsis,zelvane,rmdir,nsis-un,zelvane-un,dialog,sizes,real"
[ $add_scale = 0 ] || only+=",scale"
declare -A selected=()
IFS=, read -r -a wanted <<<"$only"
for k in "${wanted[@]}"; do
  case " ${kinds_all[*]} " in *" $k "*) selected[$k]=1 ;; *) die "unknown kind in --only: $k" ;; esac
done
sel() { [ -n "${selected[$1]:-}" ]; }

# The kinds of the alternating rounds on the main payload; dialog runs twice, once per product.
main_kinds=()
for k in wine copy nsis zelvane rmdir nsis-un zelvane-un; do
  sel "$k" || continue
  main_kinds+=("$k")
  [ "$k" != wine ] || main_kinds+=(wine-window)
done
sel dialog && main_kinds+=(dialog dialog-small)
scale_kinds=()
if sel scale; then
  for k in wine copy nsis zelvane; do sel "$k" && scale_kinds+=("$k"); done
  [ ${#scale_kinds[@]} -gt 0 ] || scale_kinds=(wine copy zelvane)
  # The scale rounds run both floors themselves (see below).
  scale_rest=()
  for k in "${scale_kinds[@]}"; do [ "$k" = wine ] || scale_rest+=("$k"); done
  scale_kinds=(wine wine-window "${scale_rest[@]}")
fi
real_kinds=()
sel real && real_kinds=(copy nsis nsis-zlib nsis-lzma zelvane zelvane-store)
# The fixed cost subtracted from a run is measured in the same rounds, minutes apart at most:
# the realistic and the scale products' rounds run both floors beside their installs, as the
# main rounds do with wine selected. A fixed cost from a quarter of an hour earlier would move
# every net time by however much the machine's speed has drifted since, and the ratios with it.
# So the main rounds are left out when they would run nothing but the floors for the others.
main_work=0
for k in "${main_kinds[@]}"; do case $k in wine|wine-window) ;; *) main_work=1 ;; esac; done
if [ $main_work = 0 ] && { [ ${#real_kinds[@]} -gt 0 ] || [ ${#scale_kinds[@]} -gt 0 ]; }; then
  main_kinds=()
fi
[ ${#main_kinds[@]} -gt 0 ] || [ ${#scale_kinds[@]} -gt 0 ] || [ ${#real_kinds[@]} -gt 0 ] \
  || sel sizes || die "--only selects nothing"

# What has to be built for which product ("set"): main is the payload, small the dialog's
# 1 MiB product, big and many the scale products.
declare -A need_payload=() need_nsis=() need_zelvane=() need_variants=()
need() { # payload|nsis|zelvane set
  need_payload[$2]=1
  case $1 in nsis) need_nsis[$2]=1 ;; zelvane) need_zelvane[$2]=1 ;; esac
}
for k in copy rmdir; do sel "$k" && need payload main; done
for k in nsis nsis-un sizes; do sel "$k" && need nsis main; done
for k in zelvane zelvane-un rmdir dialog sizes; do sel "$k" && need zelvane main; done
sel dialog && need zelvane small
# With the realistic product, the installers' own fixed cost: their install of the 1 MiB one.
if sel real; then need nsis real; need zelvane real; need_variants[real]=1; need nsis small; need zelvane small; fi
for s in big many; do
  for k in "${scale_kinds[@]}"; do
    case $k in copy) need payload "$s" ;; nsis) need nsis "$s" ;; zelvane) need zelvane "$s" ;; esac
  done
done

mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
case "$scratch/" in "$root/"*) die "the scratch folder must lie outside the repository" ;; esac

command -v perl >/dev/null || die "perl is missing"
wine_pe_dir=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
wine_data_dir=/usr/share/wine
if sel real; then
  [ -d "$wine_pe_dir" ] || die "no $wine_pe_dir: the realistic product takes Wine's PE libraries from there"
fi
if [ ${#need_nsis[@]} -gt 0 ]; then
  command -v makensis >/dev/null || die "makensis is missing: run scripts/setup.sh (package nsis)"
fi
if sel dialog; then
  command -v x86_64-w64-mingw32-gcc >/dev/null \
    || die "x86_64-w64-mingw32-gcc is missing: run scripts/setup.sh"
fi
if [ ${#need_zelvane[@]} -gt 0 ]; then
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
mib() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }

template="$scratch/prefix-template"
run_prefix="$scratch/run-prefix"
dest_rel="drive_c/Program Files/BenchPayload"
dest_win='C:\Program Files\BenchPayload'

declare -A set_files=([main]=$files [small]=$small_files [big]=$files [many]=$scale_files [real]=-)
declare -A set_mb=([main]=$size_mb [small]=$small_mb [big]=$scale_mb [many]=$size_mb [real]=$real_mb)
set_dir() { printf '%s/set-%s' "$scratch" "$1"; }
payload_of() { printf '%s/product/PackageFiles/payload' "$(set_dir "$1")"; }
# Variants: "" (NSIS uncompressed; Zelvane at the builder's default), zlib and lzma (NSIS
# SetCompressor zlib, /SOLID lzma), store (zelvane-build --store).
nsis_exe_of() { printf '%s/nsis%s/bench-nsis.exe' "$(set_dir "$1")" "${2:+-$2}"; }
zelvane_exe_of() { printf '%s/zelvane%s/bench-setup.exe' "$(set_dir "$1")" "${2:+-$2}"; }
variant_of() { case $1 in *-zlib) echo zlib ;; *-lzma) echo lzma ;; *-store) echo store ;; esac; }
set_label() {
  if [ "$1" = real ]; then printf "Wine's PE libraries up to %s MiB and data files" "$real_mb"
  else printf '%s files, %s MiB' "${set_files[$1]}" "${set_mb[$1]}"; fi
}

# The server folder Wine keeps under /tmp for a prefix (Debian's Wine records its parent in
# <prefix>/wineserver); removed with the per-run prefix so that runs leave nothing behind.
server_dir() {
  local prefix=$1 parent dev ino
  [ -f "$prefix/wineserver" ] || return 1
  parent=$(cat "$prefix/wineserver")
  dev=$(stat -c %d "$prefix") ino=$(stat -c %i "$prefix")
  printf '/tmp/%s/server-%x-%x' "$parent" "$dev" "$ino"
}

drop_prefix() {
  local prefix=$1 sd
  [ -d "$prefix" ] || return 0
  WINEPREFIX=$prefix "$WINESERVER" -k >/dev/null 2>&1 || true
  WINEPREFIX=$prefix "$WINESERVER" -w >/dev/null 2>&1 || true
  if sd=$(server_dir "$prefix"); then rm -rf "$sd"; fi
  rm -rf "$prefix"
}
drop_run_prefix() { drop_prefix "$run_prefix"; }
trap 'drop_run_prefix' EXIT
trap 'exit 130' INT TERM

# --- payloads -------------------------------------------------------------------------
generator=$(md5sum <"$bench/make-payload.pl" | cut -c1-32)
declare -A payload_files=() payload_bytes=()
make_payload() { # set
  local set=$1 dir payload stamp
  dir=$(set_dir "$set") payload=$(payload_of "$set")
  local bytes=$(( ${set_mb[$set]} * 1024 * 1024 ))
  stamp="seed=$seed files=${set_files[$set]} bytes=$bytes generator=$generator"
  mkdir -p "$dir"
  if [ ! -f "$dir/payload.stamp" ] || [ "$(cat "$dir/payload.stamp")" != "$stamp" ] \
     || [ ! -d "$payload" ]; then
    log "generating payload '$set': $(set_label "$set"), seed $seed"
    rm -rf "$payload" "$dir/payload.stamp" "$dir/payload.manifest"
    perl "$bench/make-payload.pl" "$seed" "${set_files[$set]}" "$bytes" "$payload" "$dir/payload.manifest"
    printf '%s\n' "$stamp" >"$dir/payload.stamp"
  fi
  payload_files[$set]=$(wc -l <"$dir/payload.manifest")
  payload_bytes[$set]=$(awk -F'\t' '{s += $2} END {printf "%d", s}' "$dir/payload.manifest")
}
# The realistic product: real program files and text, copied as they are.
make_real_payload() {
  local dir payload stamp
  dir=$(set_dir real) payload=$(payload_of real)
  stamp="real mb=$real_mb $(ls -l --time-style=+%s "$wine_pe_dir" | md5sum | cut -c1-32)"
  mkdir -p "$dir"
  if [ ! -f "$dir/payload.stamp" ] || [ "$(cat "$dir/payload.stamp")" != "$stamp" ] \
     || [ ! -d "$payload" ]; then
    log "copying the realistic payload: $(set_label real)"
    rm -rf "$payload" "$dir/payload.stamp" "$dir/payload.manifest"
    mkdir -p "$payload/lib"
    local limit=$(( real_mb * 1024 * 1024 )) total=0 f size
    while IFS= read -r f; do
      size=$(stat -c %s "$f")
      [ $(( total + size )) -le "$limit" ] || continue
      cp "$f" "$payload/lib/"
      total=$(( total + size ))
    done < <(find "$wine_pe_dir" -maxdepth 1 -type f | LC_ALL=C sort)
    cp -r "$wine_data_dir" "$payload/data"
    (cd "$payload" && find . -type f -printf '%P\t%s\n') | LC_ALL=C sort >"$dir/payload.manifest"
    printf '%s\n' "$stamp" >"$dir/payload.stamp"
  fi
  payload_files[real]=$(wc -l <"$dir/payload.manifest")
  payload_bytes[real]=$(awk -F'\t' '{s += $2} END {printf "%d", s}' "$dir/payload.manifest")
}
for s in main small big many; do [ -z "${need_payload[$s]:-}" ] || make_payload "$s"; done
[ -z "${need_payload[real]:-}" ] || make_real_payload

# --- prepared prefix ------------------------------------------------------------------
( zelvane_wine_init "$template" && "$WINESERVER" -w )
export WINELOADER=$WINE64 WINESERVER WINEDEBUG=${WINEDEBUG:--all}
if [ $menu_builder = 1 ]; then
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
else
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
fi
unset WINEPREFIX

# --- installers -----------------------------------------------------------------------
# An output is rebuilt when it is missing or older than anything it is made from.
stale() { local out=$1; shift; [ -f "$out" ] || return 0
          local dep; for dep in "$@"; do [ "$dep" -nt "$out" ] && return 0; done; return 1; }

# Writes the NSIS script only when its text changed, so that its age says when it did.
nsis_script() { # script output payload-folder (empty: a product without files) [zlib|lzma]
  local nsi=$1 out=$2 payload=$3 files_line="" compress="SetCompress off"
  [ -z "$payload" ] || files_line="  File /r \"$payload/*\""
  case ${4:-} in
    zlib) compress="SetCompressor zlib" ;;
    lzma) compress="SetCompressor /SOLID lzma" ;;
  esac
  cat >"$nsi.new" <<NSI
; Installs the benchmark payload into Program Files (compression: ${4:-none}), and writes
; an uninstaller that removes the product folder again.
Target amd64-unicode
$compress
Name "BenchPayload"
OutFile "$out"
RequestExecutionLevel admin
InstallDir "\$PROGRAMFILES64\\BenchPayload"
Section
  SetOutPath "\$INSTDIR"
$files_line
  WriteUninstaller "\$INSTDIR\\uninst.exe"
SectionEnd
Section "Uninstall"
  RMDir /r "\$INSTDIR"
SectionEnd
NSI
  if cmp -s "$nsi.new" "$nsi"; then rm "$nsi.new"; else mv "$nsi.new" "$nsi"; fi
}

# Each build's wall time is kept beside its output (<output>.seconds).
run_makensis() { # folder script output [dependencies...]
  local folder=$1 nsi=$2 out=$3; shift 3
  if stale "$out" "$nsi" "$@"; then
    log "building $out"
    rm -f "$out"
    local t0 t1
    t0=$(date +%s.%N)
    makensis -V2 "$nsi" >"$folder/makensis.log" 2>&1 \
      || { tail -20 "$folder/makensis.log" >&2; die "makensis failed"; }
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.2f\n", b - a}' >"$out.seconds"
  fi
}

build_nsis() { # set [zlib|lzma]
  local set=$1 variant=${2:-} out folder
  out=$(nsis_exe_of "$set" "$variant") folder=$(dirname "$(nsis_exe_of "$set" "$variant")")
  mkdir -p "$folder"
  nsis_script "$folder/bench.nsi" "$out" "$(payload_of "$set")" "$variant"
  run_makensis "$folder" "$folder/bench.nsi" "$out" "$(set_dir "$set")/payload.stamp"
}

tools_prefix="$scratch/prefix-tools"
build_zelvane() { # set [store]
  local set=$1 variant=${2:-} product out folder script options=()
  [ "$variant" != store ] || options=(--store)
  [ "$set" != real ] || [ -n "$variant" ] || [ -z "$real_level" ] || options=(--level "$real_level")
  product=$(dirname "$(dirname "$(payload_of "$set")")")
  out=$(zelvane_exe_of "$set" "$variant") folder=$(dirname "$(zelvane_exe_of "$set" "$variant")")
  script="$product/PackageFiles/SetupScript.xml"
  mkdir -p "$folder"
  cmp -s "$bench/SetupScript.xml" "$script" || cp "$bench/SetupScript.xml" "$script"
  if stale "$out" "$script" "$(set_dir "$set")/payload.stamp" "$setup_exe" "$builder" ||
     [ "$(cat "$out.options" 2>/dev/null)" != "${options[*]:-}" ]; then
    log "building $out with $builder"
    rm -f "$out"
    local t0 t1
    # The builder runs under Wine here: a prefix whose server is already up, so that the
    # time is the build's own.
    ( zelvane_wine_init "$tools_prefix" >/dev/null; "$WINE64" cmd /c exit 0 >/dev/null 2>&1 )
    t0=$(date +%s.%N)
    ( zelvane_wine_init "$tools_prefix" >/dev/null
      rc=0
      timeout "$timeout_s" "$WINE64" "$builder" "${options[@]}" "$(winpath "$product")" \
        "$(winpath "$setup_exe")" "$(winpath "$folder")\\$(basename "$out")" \
        >"$folder/build.log" 2>&1 || rc=$?
      exit $rc ) || { tail -20 "$folder/build.log" >&2; die "zelvane-build failed"; }
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.2f\n", b - a}' >"$out.seconds"
    ( zelvane_wine_init "$tools_prefix" >/dev/null; "$WINESERVER" -w )
    [ -f "$out" ] || die "zelvane-build made no $out"
    printf '%s\n' "${options[*]:-}" >"$out.options"
  fi
}

for s in main small big many real; do
  [ -z "${need_nsis[$s]:-}" ] || build_nsis "$s"
  [ -z "${need_zelvane[$s]:-}" ] || build_zelvane "$s"
  # The random payload's NSIS zlib build, for the build times beside the realistic product's.
  if [ "$s" = main ] && sel real && [ -n "${need_payload[main]:-}" ]; then build_nsis main zlib; fi
  if [ -n "${need_variants[$s]:-}" ]; then
    build_nsis "$s" zlib
    build_nsis "$s" lzma
    build_zelvane "$s" store
  fi
done

window_floor_exe="$scratch/window-floor.exe"
if stale "$window_floor_exe" "$bench/window-floor.c"; then
  log "building $window_floor_exe"
  x86_64-w64-mingw32-gcc -O2 -municode -mwindows -Wall -o "$window_floor_exe" \
    "$bench/window-floor.c" || die "cannot build the window floor program"
fi

run_probe_exe="$scratch/run-probe.exe"
if sel real && stale "$run_probe_exe" "$bench/run-probe.c" "$bench/probe.h"; then
  log "building $run_probe_exe"
  x86_64-w64-mingw32-gcc -O2 -municode -mconsole -Wall -o "$run_probe_exe" \
    "$bench/run-probe.c" || die "cannot build the run probe"
fi

probe_exe="$scratch/dialog-probe.exe"
if sel dialog && stale "$probe_exe" "$bench/dialog-probe.c" "$bench/probe.h" \
    "$root/src/app/resource.h"; then
  log "building $probe_exe"
  x86_64-w64-mingw32-gcc -O2 -municode -mconsole -Wall -I "$root/src/app" -o "$probe_exe" \
    "$bench/dialog-probe.c" || die "cannot build the dialog probe"
fi

# --- checks ---------------------------------------------------------------------------
# Compares what arrived with the set's payload; the named uninstaller must be there too and
# is not compared. Prints "<files> <bytes> <verdict>".
verify_install() { # prefix set [uninstaller file name]
  local prefix=$1 set=$2 extra=${3:-} dest="$1/$dest_rel" got="$scratch/got.tsv"
  if [ ! -d "$dest" ]; then printf '0 0 nothing-installed\n'; return; fi
  (cd "$dest" && find . -type f -printf '%P\t%s\n') | LC_ALL=C sort >"$got.all"
  local found=1
  if [ -n "$extra" ]; then
    found=$(awk -F'\t' -v x="$extra" '$1 == x {f = 1} END {print f + 0}' "$got.all")
    awk -F'\t' -v x="$extra" '$1 != x' "$got.all" >"$got"
  else
    mv "$got.all" "$got"
  fi
  rm -f "$got.all"
  local n b
  n=$(wc -l <"$got")
  b=$(awk -F'\t' '{s += $2} END {printf "%d", s}' "$got")
  if [ "$n" -eq 0 ]; then printf '0 0 nothing-installed\n'
  elif ! LC_ALL=C sort "$(set_dir "$set")/payload.manifest" | cmp -s - "$got"; then
    if [ "$n" -ne "${payload_files[$set]}" ] || [ "$b" -ne "${payload_bytes[$set]}" ]; then
      printf '%s %s incomplete\n' "$n" "$b"
    else
      printf '%s %s different-names-or-sizes\n' "$n" "$b"
    fi
  elif [ "$found" != 1 ]; then printf '%s %s no-%s\n' "$n" "$b" "$extra"
  else printf '%s %s ok\n' "$n" "$b"
  fi
  rm -f "$got"
}

# After an uninstall: prints "<files left> <bytes left> <verdict>".
verify_removed() { # prefix
  local dest="$1/$dest_rel" n b
  if [ ! -e "$dest" ]; then printf '0 0 ok\n'; return; fi
  n=$(find "$dest" -type f | wc -l)
  b=$(find "$dest" -type f -printf '%s\n' | awk '{s += $1} END {printf "%d", s}')
  if [ "$n" -eq 0 ]; then printf '0 0 empty-folder-left\n'; else printf '%s %s files-left\n' "$n" "$b"; fi
}

# --- installed prefixes ---------------------------------------------------------------
# The uninstall runs start from a copy of a prefix in which the product was installed once
# (unmeasured). Kept while the installer and the prepared prefix stay the same.
declare -A snapshot_ok=()
installed_snapshot() { # nsis|zelvane
  local kind=$1 snap="$scratch/installed-$1" exe extra stamp
  if [ "$kind" = nsis ]; then exe=$(nsis_exe_of main) extra=uninst.exe
  else exe=$(zelvane_exe_of main) extra=Uninstall.exe; fi
  stamp="$(stat -c '%s %Y' "$exe") $(stat -c %Y "$template/.zelvane-ready")"
  if [ -f "$snap.stamp" ] && [ "$(cat "$snap.stamp")" = "$stamp" ] && [ -d "$snap" ]; then
    snapshot_ok[$kind]=1; return 0
  fi
  log "installing with $(basename "$exe") once into $snap (the uninstalls start from there)"
  drop_prefix "$snap"
  rm -f "$snap.stamp"
  cp -a "$template" "$snap"
  local rc=0
  WINEPREFIX=$snap timeout "$timeout_s" "$WINE64" "$(winpath "$exe")" /S \
    >>"$scratch/snapshot.log" 2>&1 </dev/null || rc=$?
  [ "$rc" != 124 ] || WINEPREFIX=$snap "$WINESERVER" -k || true
  WINEPREFIX=$snap "$WINESERVER" -w
  local sd verdict _n _b
  if sd=$(server_dir "$snap"); then rm -rf "$sd"; fi
  read -r _n _b verdict < <(verify_install "$snap" main "$extra")
  [ "$rc" = 0 ] || verdict="$verdict,exit-$rc"
  if [ "$verdict" = ok ]; then
    printf '%s\n' "$stamp" >"$snap.stamp"
    snapshot_ok[$kind]=1
  else
    log "the install for the uninstall runs failed ($verdict): those runs will not count"
    rm -rf "$snap"
  fi
}
if sel zelvane-un || sel rmdir; then installed_snapshot zelvane; fi
if sel nsis-un; then installed_snapshot nsis; fi

# --- runs -----------------------------------------------------------------------------
run_source=""
command_for() { # set kind
  local set=$1 kind=$2
  run_source=$template
  case $kind in
    wine) run_cmd=("$WINE64" cmd /c exit 0) ;;
    wine-window) run_cmd=("$WINE64" "$(winpath "$window_floor_exe")") ;;
    copy) run_cmd=("$WINE64" cmd /c xcopy /e /i /q "$(winpath "$(payload_of "$set")")" "$dest_win") ;;
    nsis|nsis-zlib|nsis-lzma)
      run_cmd=("$WINE64" "$(winpath "$(nsis_exe_of "$set" "$(variant_of "$kind")")")" /S) ;;
    zelvane|zelvane-store)
      run_cmd=("$WINE64" "$(winpath "$(zelvane_exe_of "$set" "$(variant_of "$kind")")")" /S) ;;
    rmdir) run_source="$scratch/installed-zelvane"
           run_cmd=("$WINE64" cmd /c rmdir /s /q "$dest_win") ;;
    nsis-un) run_source="$scratch/installed-nsis"
             run_cmd=("$WINE64" "$dest_win\\uninst.exe" /S) ;;
    zelvane-un) run_source="$scratch/installed-zelvane"
                run_cmd=("$WINE64" "$dest_win\\Uninstall.exe" /VERYSILENT) ;;
    dialog) run_cmd=("$WINE64" "$(winpath "$probe_exe")" $((timeout_s * 1000)) \
                     "$(winpath "$(zelvane_exe_of main)")") ;;
    dialog-small) run_cmd=("$WINE64" "$(winpath "$probe_exe")" $((timeout_s * 1000)) \
                           "$(winpath "$(zelvane_exe_of small)")") ;;
  esac
  # The realistic and the small product's runs are also timed from inside Wine (run-probe.c),
  # the window programs with the desktop already there.
  case $set in real|small)
    case $kind in
      wine|copy) run_cmd=("$WINE64" "$(winpath "$run_probe_exe")" "${run_cmd[@]:1}") ;;
      wine-window|nsis*|zelvane*)
        run_cmd=("$WINE64" "$(winpath "$run_probe_exe")" --window "${run_cmd[@]:1}") ;;
    esac ;;
  esac
}

results="$scratch/results-$(date +%Y%m%d-%H%M%S).tsv"
printf 'set\tround\tkind\tload\tseconds\texit\ttimeout\tpeak_pss_kib\tpeak_procs\tfiles\tbytes\tdialog_ms\twindow_ms\tverdict\trun_ms\n' >"$results"
: >"$scratch/runs.log"
# Keyed "<set>:<kind>"; a set without wine runs of its own takes those of the one before it
# (floor_set).
declare -A times=() pss=() dlg=() win=() inwine=() valid=() tried=() reasons=()

run_one() { # set kind round rounds
  local set=$1 kind=$2 r=$3 nr=$4 key="$1:$2" load
  tried[$key]=$(( ${tried[$key]:-0} + 1 ))
  drop_run_prefix
  command_for "$set" "$kind"
  local verdict="" got_files=- got_bytes=- note="" dialog_ms="" window_ms="" run_ms=""
  declare -A m=()
  case $kind in
    rmdir|zelvane-un) [ -n "${snapshot_ok[zelvane]:-}" ] || verdict="no-installed-product" ;;
    nsis-un) [ -n "${snapshot_ok[nsis]:-}" ] || verdict="no-installed-product" ;;
  esac
  if [ -z "$verdict" ]; then
    cp -a --reflink=auto "$run_source" "$run_prefix"
    sync   # the copy's writeback must not fall into the timed run
    read -r load _ </proc/loadavg   # other work on the machine explains outliers
    printf "== %s round %d %s: %s\n" "$set" "$r" "$kind" "${run_cmd[*]}" >>"$scratch/runs.log"
    local line
    line=$(LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 perl "$bench/measure.pl" "$run_prefix" "$WINESERVER" \
             "$interval_ms" "$timeout_s" -- "${run_cmd[@]}" 2>"$scratch/run.err" </dev/null)
    cat "$scratch/run.err" >>"$scratch/runs.log"
    printf "%s\n" "$line" >>"$scratch/runs.log"
    local kv probed=0
    for kv in $line; do m[${kv%%=*}]=${kv#*=}; done
    if [ "${run_cmd[1]:-}" = "$(winpath "$run_probe_exe")" ]; then
      probed=1
      # A Windows program ends its lines with CR LF.
      run_ms=$(tr -d '\r' <"$scratch/run.err" | grep -a -o 'run_ms=[0-9.]*' | tail -n 1 | cut -d= -f2 || true)
    fi
    case $kind in
      wine|wine-window) verdict=ok ;;
      copy) read -r got_files got_bytes verdict < <(verify_install "$run_prefix" "$set") ;;
      nsis|nsis-zlib|nsis-lzma)
        read -r got_files got_bytes verdict < <(verify_install "$run_prefix" "$set" uninst.exe) ;;
      zelvane|zelvane-store) read -r got_files got_bytes verdict < <(verify_install "$run_prefix" "$set" Uninstall.exe) ;;
      rmdir|nsis-un|zelvane-un) read -r got_files got_bytes verdict < <(verify_removed "$run_prefix") ;;
      dialog|dialog-small)
        local probe
        # A Windows program ends its lines with CR LF.
        probe=$(tr -d '\r' <"$scratch/run.err" | grep -a -o 'window_ms=.*' | tail -n 1 || true)
        for kv in $probe; do m[probe_${kv%%=*}]=${kv#*=}; done
        dialog_ms=${m[probe_dialog_ms]:-} window_ms=${m[probe_window_ms]:-}
        verdict=${m[probe_verdict]:-no-probe-output}
        # Cancel must leave nothing behind.
        [ ! -e "$run_prefix/$dest_rel" ] || verdict="installed-something"
        ;;
    esac
    [ $probed = 0 ] || [ -n "$run_ms" ] || [ "$verdict" != ok ] || verdict="no-probe-output"
    [ "${m[timeout]:-1}" = 0 ] || verdict="timed-out"
    if [ "$verdict" = ok ] && [ "${m[exit]:--1}" != 0 ]; then
      # Wine hands on only the low byte of a Windows exit code.
      case ${m[exit]:-?} in
        66) verdict="exit-code-66(1602)" ;; 67) verdict="exit-code-67(1603)" ;;
        194) verdict="exit-code-194(3010)" ;; *) verdict="exit-code-${m[exit]:-?}" ;;
      esac
    fi
    [ -z "$(find "$run_prefix/drive_c/users" -maxdepth 5 -name 'ZelvanePackage_*' 2>/dev/null | head -n 1)" ] \
      || note+="; extraction folder left behind"
    [ -z "$(find "$run_prefix/drive_c/users" -maxdepth 5 -name 'Uninstallation_*' 2>/dev/null | head -n 1)" ] \
      || note+="; temporary uninstaller left behind"
  else
    load=-
  fi
  printf '%s\t%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$set" "$r" "$kind" "$load" \
    "${m[elapsed]:-}" "${m[exit]:-}" "${m[timeout]:-}" "${m[peak_pss_kib]:-}" "${m[peak_procs]:-}" \
    "$got_files" "$got_bytes" "$dialog_ms" "$window_ms" "$verdict" "$run_ms" >>"$results"
  local extra_text=""
  case $kind in
    dialog*) extra_text="Install button after ${dialog_ms:--} ms" ;;
    rmdir|*-un) extra_text="$got_files files left" ;;
    wine|wine-window) ;;
    *) extra_text="$got_files files, $got_bytes bytes" ;;
  esac
  [ -z "$run_ms" ] || extra_text="${extra_text:+$extra_text, }$run_ms ms in Wine"
  log "$(printf '%-4s round %d/%d %-12s %8.2f s  exit %-4s peak PSS %7.1f MiB (%s processes)  %s: %s%s (load %s)' \
    "$set" "$r" "$nr" "$kind" "${m[elapsed]:-0}" "${m[exit]:-?}" \
    "$(awk -v k="${m[peak_pss_kib]:-0}" 'BEGIN {printf "%.1f", k / 1024}')" "${m[peak_procs]:-?}" \
    "$extra_text" "$verdict" "$note" "$load")"
  if [ "$verdict" = ok ]; then
    times[$key]+="${m[elapsed]} "
    pss[$key]+="${m[peak_pss_kib]} "
    dlg[$key]+="${dialog_ms:+$dialog_ms }"
    win[$key]+="${window_ms:+$window_ms }"
    inwine[$key]+="${run_ms:+$run_ms }"
    valid[$key]=$(( ${valid[$key]:-0} + 1 ))
  else
    reasons[$key]+="$verdict "
  fi
}

run_rounds() { # set rounds kinds...
  local set=$1 nr=$2 r i; shift 2
  local kinds=("$@") order
  [ ${#kinds[@]} -gt 0 ] || return 0
  log "payload '$set': ${payload_files[$set]:-?} files, ${payload_bytes[$set]:-?} bytes; $nr round(s) of: ${kinds[*]}"
  for ((r = 1; r <= nr; r++)); do
    order=()
    for ((i = 0; i < ${#kinds[@]}; i++)); do order+=("${kinds[(i + r - 1) % ${#kinds[@]}]}"); done
    for kind in "${order[@]}"; do run_one "$set" "$kind" "$r" "$nr"; done
  done
}

run_rounds main "$rounds" "${main_kinds[@]}"
if [ ${#real_kinds[@]} -gt 0 ]; then
  run_rounds real "$rounds" wine wine-window "${real_kinds[@]}"
  # The small product's rounds follow at once and take the realistic product's floors.
  run_rounds small "$rounds" copy nsis zelvane
fi
if [ ${#scale_kinds[@]} -gt 0 ]; then
  run_rounds big "$scale_rounds" "${scale_kinds[@]}"
  run_rounds many "$scale_rounds" "${scale_kinds[@]}"
fi
drop_run_prefix

# --- tables ---------------------------------------------------------------------------
median() { # numbers...
  [ $# -gt 0 ] || return 0
  printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {
    if (NR % 2) printf "%.3f", a[(NR + 1) / 2]; else printf "%.3f", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'
}
med() { # array-name key
  local -n arr=$1
  # shellcheck disable=SC2086
  median ${arr[$2]:-}
}
# The set whose wine runs give a set's fixed cost and floor: its own, else the one run just
# before it (the small product follows the realistic one), else the main payload's.
floor_set() { # set
  local s
  for s in "$1" real main; do
    if [ -n "${valid[$s:wine]:-}" ] && [ -n "${valid[$s:wine-window]:-}" ]; then
      printf '%s' "$s"
      return
    fi
  done
  printf '%s' "$1"
}
failed=0
for k in "${!reasons[@]}"; do failed=1; done

# The installers and uninstallers are window programs; xcopy, rmdir and cmd are console ones.
is_window_kind() { case $1 in nsis*|zelvane*|wine-window) return 0 ;; *) return 1 ;; esac; }
floor_kind() { if is_window_kind "$1"; then printf wine-window; else printf wine; fi; }
fixed_of() { med times "$(floor_set "$2"):$(floor_kind "$1")"; }  # kind set
floor_of() { med pss "$(floor_set "$2"):$(floor_kind "$1")"; }    # kind set
net_of() { # seconds kind set
  local f; f=$(fixed_of "$2" "$3")
  if [ -n "$1" ] && [ -n "$f" ]; then awk -v a="$1" -v b="$f" 'BEGIN {printf "%.3f", a - b}'; fi
}
# The time inside Wine (run-probe.c) net of that of the floor of the kind, in seconds; empty
# for runs not timed that way.
in_wine_net() { # key kind set
  local t f
  t=$(med inwine "$1")
  f=$(med inwine "$(floor_set "$3"):$(floor_kind "$2")")
  if [ -n "$t" ] && [ -n "$f" ]; then awk -v a="$t" -v b="$f" 'BEGIN {printf "%.3f", (a - b) / 1000}'; fi
}
fmt2() { if [ -n "$1" ]; then awk -v a="$1" 'BEGIN {printf "%.2f", a}'; else printf -- '-'; fi; }
ratio() { if [ -n "$1" ] && [ -n "$2" ]; then awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; else printf -- '-'; fi; }
pss_mib() { if [ -n "$1" ]; then awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; else printf -- '-'; fi; }
over_floor() { # kib kind set
  local f; f=$(floor_of "$2" "$3")
  if [ -n "$1" ] && [ -n "$f" ]; then awk -v a="$1" -v b="$f" 'BEGIN {printf "%+.1f", (a - b) / 1024}'; else printf -- '-'; fi
}
valid_of() { printf '%s/%s' "${valid[$1]:-0}" "${tried[$1]:-0}"; }
notes_of() {
  [ -n "${reasons[$1]:-}" ] || return 0
  # shellcheck disable=SC2086
  printf 'not counted: %s' "$(printf '%s\n' ${reasons[$1]} | sort | uniq -c | awk '{printf "%s%s x%d", (NR > 1 ? ", " : ""), $2, $1}')"
}
label_of() {
  case $1 in
    wine) echo "wine (cmd /c exit 0)" ;; wine-window) echo "wine (a window, then exit)" ;;
    copy) echo "plain copy (xcopy)" ;;
    nsis) echo "NSIS /S" ;; zelvane) echo "Zelvane /S" ;;
    nsis-zlib) echo "NSIS zlib /S" ;; nsis-lzma) echo "NSIS solid LZMA /S" ;;
    zelvane-store) echo "Zelvane --store /S" ;;
    rmdir) echo "rmdir /s /q" ;; nsis-un) echo "NSIS uninst.exe /S" ;;
    zelvane-un) echo "Zelvane Uninstall.exe /VERYSILENT" ;;
  esac
}

# One table of timed kinds on one set; ratios against the net time of the given base kind.
time_table() { # set base-kind kinds...
  local set=$1 base=$2 k; shift 2
  local base_net base_in
  base_net=$(net_of "$(med times "$set:$base")" "$base" "$set")
  base_in=$(in_wine_net "$set:$base" "$base" "$set")
  local fmt='%-34s  %5s  %8s  %8s  %7s  %9s  %12s  %10s  %10s  %7s  %s\n'
  # shellcheck disable=SC2059
  printf "$fmt" kind valid "total s" "net s" "x $base" "net MiB/s" "peak PSS MiB" "over floor" \
    "in Wine s" "x $base" notes
  # shellcheck disable=SC2059
  printf "$fmt" ---------------------------------- ----- -------- -------- ------- --------- ------------ ---------- \
    ---------- ------- -----
  for k in "$@"; do
    local key="$set:$k" t net rate="-" r="-" over floor_row=0 in_net in_r="-"
    case $k in wine|wine-window) key="$(floor_set "$set"):$k" floor_row=1 ;; esac
    [ -n "${tried[$key]:-}" ] || continue
    t=$(med times "$key")
    net=$(net_of "$t" "$k" "$set")
    in_net=$(in_wine_net "$key" "$k" "$set")
    if [ $floor_row = 0 ] && [ -n "$in_net" ]; then in_r=$(ratio "$in_net" "$base_in"); fi
    if [ $floor_row = 0 ] && [ -n "$net" ]; then
      r=$(ratio "$net" "$base_net")
      case $k in copy|nsis|nsis-zlib|nsis-lzma|zelvane|zelvane-store)
        rate=$(awk -v n="$net" -v b="${payload_bytes[$set]}" 'BEGIN {if (n > 0) printf "%.1f", b / 1048576 / n; else print "-"}') ;;
      esac
    fi
    over=$(over_floor "$(med pss "$key")" "$k" "$set")
    if [ $floor_row = 1 ]; then
      over="(floor)"
      [ "${key%%:*}" = "$set" ] || over="(${key%%:*}'s)"
    fi
    # shellcheck disable=SC2059
    printf "$fmt" "$(label_of "$k")" "$(valid_of "$key")" "$(fmt2 "$t")" "$(fmt2 "$net")" "$r" "$rate" \
      "$(pss_mib "$(med pss "$key")")" "$over" "$(fmt2 "$in_net")" "$in_r" "$(notes_of "$key")"
  done
}

echo
echo "Medians of the counted runs; valid = counted/tried. net = total - Wine's fixed cost for the program's"
echo "kind; over floor = peak PSS (summed over the run's processes) minus that of the same floor run: cmd /c"
echo "exit 0 for the console programs (xcopy, rmdir), a program that opens a window and ends for the window"
echo "programs (the installers and uninstallers), whose first window starts Wine's desktop process."
echo "in Wine s (the realistic and the small product): the time from the program's start to its end,"
echo "taken inside Wine by run-probe.c after Wine (and for the window programs the desktop) has started,"
echo "net of the same for the floor of the program's kind; x = against the copy's, also so taken."
if [ -n "$(med times "$(floor_set main):wine")" ]; then
  echo "Wine's fixed cost and floor are each table's wine rows (cmd /c exit 0 until wineserver -w, and"
  echo "the window program), run in the same rounds as the table's installs unless the row says whose."
else
  echo "(no wine runs: net times and the floor need wine in --only)"
fi
if [ $menu_builder = 1 ]; then
  echo "Wine's menu builder: enabled (--menu-builder)"
else
  echo "Wine's menu builder: disabled, as in the tests' prefix (--menu-builder enables it)"
fi

install_kinds=()
for k in wine copy nsis zelvane; do
  sel "$k" || continue
  install_kinds+=("$k")
  [ "$k" != wine ] || install_kinds+=(wine-window)
done
# Only with an install beside the floors (the payload is made for those alone).
if sel copy || sel nsis || sel zelvane; then
  echo
  echo "Install: $(set_label main) (${payload_bytes[main]:-?} bytes), $rounds round(s)"
  time_table main copy "${install_kinds[@]}"
fi

if sel rmdir || sel nsis-un || sel zelvane-un; then
  un=()
  if sel wine; then un=(wine wine-window); fi
  for k in rmdir nsis-un zelvane-un; do sel "$k" && un+=("$k"); done
  echo
  echo "Uninstall of the installed product (zelvane's install: the payload and Uninstall.exe;"
  echo "NSIS's: the payload and uninst.exe), until the product folder is gone and every process has ended"
  time_table main rmdir "${un[@]}"
fi

if sel dialog; then
  echo
  echo "Interactive start until the dialog's Install button is visible and enabled (counted inside"
  echo "Wine from CreateProcess, so without Wine's own start); total s and PSS are of the whole run"
  fmt='%-30s  %5s  %12s  %14s  %8s  %12s  %10s  %s\n'
  # shellcheck disable=SC2059
  printf "$fmt" product valid "to Install ms" "to window ms" "total s" "peak PSS MiB" "over floor" notes
  # shellcheck disable=SC2059
  printf "$fmt" ------------------------------ ----- ------------ -------------- -------- ------------ ---------- -----
  for s in small main; do
    k=dialog; [ "$s" = main ] || k=dialog-small
    key="main:$k"
    d=$(med dlg "$key") w=$(med win "$key")
    # shellcheck disable=SC2059
    printf "$fmt" "$(set_label "$s")" "$(valid_of "$key")" "$( [ -n "$d" ] && printf '%.0f' "$d" || echo -)" \
      "$( [ -n "$w" ] && printf '%.0f' "$w" || echo -)" "$(fmt2 "$(med times "$key")")" \
      "$(pss_mib "$(med pss "$key")")" "$(over_floor "$(med pss "$key")" wine-window main)" "$(notes_of "$key")"
  done
  d_big=$(med dlg main:dialog) d_small=$(med dlg main:dialog-small)
  if [ -n "$d_big" ] && [ -n "$d_small" ]; then
    echo "the $(set_label main) product's dialog is ready $(awk -v a="$d_big" -v b="$d_small" 'BEGIN {printf "%.0f", a - b}') ms later than the 1 MiB product's"
  fi
fi

if sel sizes; then
  mkdir -p "$scratch/sizes"
  size_row() { # label file
    local bytes
    if [ -f "$2" ]; then bytes=$(stat -c %s "$2"); else bytes=""; fi
    if [ -n "$bytes" ]; then
      printf '%-52s  %12s  %9s\n' "$1" "$bytes" "$(awk -v b="$bytes" 'BEGIN {printf "%.2f", b / 1048576}')"
    else
      printf '%-52s  %12s  %9s\n' "$1" - -
    fi
  }
  stripped="$scratch/sizes/setup-x86_64-stripped.exe"
  x86_64-w64-mingw32-strip --strip-all -o "$stripped" "$setup_exe" 2>/dev/null || rm -f "$stripped"
  # The product's own build, beside the x86_64 one the benchmark runs.
  product_setup_32=${setup_exe/\/x86_64\//\/i686\/}
  [ "$product_setup_32" != "$setup_exe" ] || product_setup_32="$root/build/i686/src/app/setup.exe"
  stripped32="$scratch/sizes/setup-i686-stripped.exe"
  rm -f "$stripped32"
  if [ -f "$product_setup_32" ] && command -v i686-w64-mingw32-strip >/dev/null; then
    i686-w64-mingw32-strip --strip-all -o "$stripped32" "$product_setup_32" 2>/dev/null || rm -f "$stripped32"
  fi
  empty_nsis="$scratch/sizes/nsis-empty.exe"
  nsis_script "$scratch/sizes/empty.nsi" "$empty_nsis" ""
  run_makensis "$scratch/sizes" "$scratch/sizes/empty.nsi" "$empty_nsis"
  echo
  echo "Sizes"
  printf '%-52s  %12s  %9s\n' item bytes MiB
  printf '%-52s  %12s  %9s\n' ---------------------------------------------------- ------------ ---------
  printf '%-52s  %12s  %9s\n' "payload ($(set_label main))" "${payload_bytes[main]}" "$(mib "${payload_bytes[main]}")"
  size_row "Zelvane installer of the payload" "$(zelvane_exe_of main)"
  size_row "NSIS installer of the payload (uncompressed)" "$(nsis_exe_of main)"
  size_row "setup.exe x86_64, as built" "$setup_exe"
  size_row "setup.exe x86_64, stripped" "$stripped"
  size_row "setup.exe i686 (the product build), as built" "$product_setup_32"
  size_row "setup.exe i686 (the product build), stripped" "$stripped32"
  size_row "NSIS stub amd64-unicode (Stubs/zlib-amd64-unicode)" /usr/share/nsis/Stubs/zlib-amd64-unicode
  size_row "NSIS stub x86-unicode (Stubs/zlib-x86-unicode)" /usr/share/nsis/Stubs/zlib-x86-unicode
  size_row "NSIS installer of an empty product (amd64-unicode)" "$empty_nsis"
fi

if [ ${#real_kinds[@]} -gt 0 ]; then
  echo
  echo "Realistic product, compressed: $(set_label real): ${payload_files[real]} files, ${payload_bytes[real]} bytes; $rounds round(s)${real_level:+; Zelvane at --level $real_level}"
  time_table real copy wine wine-window "${real_kinds[@]}"
  echo
  echo "Installers of the realistic product; build time as measured when it was built (Zelvane's"
  echo "builder runs under Wine), size against NSIS solid LZMA's"
  lzma_bytes=$(stat -c %s "$(nsis_exe_of real lzma)" 2>/dev/null || echo "")
  fmt='%-34s  %12s  %9s  %10s  %8s\n'
  # shellcheck disable=SC2059
  printf "$fmt" installer bytes MiB "x LZMA" "build s"
  # shellcheck disable=SC2059
  printf "$fmt" ---------------------------------- ------------ --------- ---------- --------
  for k in nsis nsis-zlib nsis-lzma zelvane zelvane-store; do
    case $k in
      nsis*) f=$(nsis_exe_of real "$(variant_of "$k")") ;;
      *) f=$(zelvane_exe_of real "$(variant_of "$k")") ;;
    esac
    b=$(stat -c %s "$f" 2>/dev/null || echo "")
    # shellcheck disable=SC2059
    printf "$fmt" "$(label_of "$k" | sed 's| /S||')" "${b:--}" "$( [ -n "$b" ] && mib "$b" || echo -)" \
      "$(ratio "$b" "$lzma_bytes")" "$(cat "$f.seconds" 2>/dev/null || echo -)"
  done
  echo "build time of the random payload ($(set_label main)): Zelvane $(cat "$(zelvane_exe_of main).seconds" 2>/dev/null || echo -) s, NSIS zlib $(cat "$(nsis_exe_of main zlib).seconds" 2>/dev/null || echo -) s, NSIS uncompressed $(cat "$(nsis_exe_of main).seconds" 2>/dev/null || echo -) s"
  echo
  echo "The installers' own fixed cost: the same kinds on a small product, $(set_label small)"
  time_table small copy wine wine-window copy nsis zelvane
fi

if [ ${#scale_kinds[@]} -gt 0 ]; then
  for s in main big many; do
    [ "$s" != main ] || [ ${#main_kinds[@]} -gt 0 ] || continue
    echo
    nr=$scale_rounds; [ "$s" != main ] || nr=$rounds
    echo "Scale, install: $(set_label "$s") (${payload_bytes[$s]:-?} bytes), $nr round(s)"
    ks=(wine wine-window)
    for k in copy nsis zelvane; do
      case " ${scale_kinds[*]} " in *" $k "*) ks+=("$k") ;; esac
    done
    time_table "$s" copy "${ks[@]}"
  done
elif ! sel scale; then
  echo
  echo "(scale run not done: add --scale for $(set_label big) and $(set_label many))"
fi

echo
if [ $clean = 1 ]; then echo "Every run:"; cat "$results"; else echo "Every run: $results"; fi

if [ $clean = 1 ]; then
  log "deleting $scratch"
  for p in "$template" "$tools_prefix"; do
    if sd=$(server_dir "$p"); then rm -rf "$sd"; rmdir "$(dirname "$sd")" 2>/dev/null || true; fi
  done
  rm -rf "$scratch"
fi
exit $failed
