#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian 12 machine: the MinGW-w64 cross
# compilers, 64-bit Wine, 32-bit Wine run through QEMU (for the product as a WoW64 process),
# Xvfb and fonts for screenshots, the glibc locales the tests switch between, and TinyXML-2,
# zlib, libpng, libzstd and GoogleTest cross-built for both Windows targets, and xxHash's
# header (used inline); for the native build of the installer builder and the package
# reader's fuzzing the host compilers, GoogleTest, TinyXML-2, libpng, zlib, libzstd and
# xxHash; OpenSSL and osslsigncode for signing installers; Python 3 for the benchmark harness
# (and for reading the machine's package sources below).
# Idempotent: a second run finds everything in place and returns within seconds.
set -euo pipefail

DEPS_ROOT=${ZELVANE_DEPS:-/opt/zelvane-deps}
TINYXML2_VERSION=9.0.0+dfsg-3.1
ZLIB_VERSION=1:1.2.13.dfsg-1
LIBPNG_VERSION=1.6.39-2+deb12u5
ZSTD_VERSION=1.5.4+dfsg2-5
XXHASH_VERSION=0.8.1-1
TRIPLES=(i686-w64-mingw32 x86_64-w64-mingw32)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

log() { printf '[setup] %s\n' "$*"; }

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

PACKAGES=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
  cmake ninja-build make dpkg-dev
  wine64 libwine
  xvfb imagemagick fonts-wine fonts-wqy-microhei
  locales googletest nsis ccache
  clang libclang-rt-14-dev libzstd-dev zlib1g-dev libxxhash-dev
  g++ libgtest-dev openssl osslsigncode libtinyxml2-dev libpng-dev
  python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Locales: Wine takes the system language and ANSI code page from LC_ALL.
need_locale=0
for l in zh_CN.utf8 zh_TW.utf8 en_US.utf8; do
  locale -a 2>/dev/null | grep -qx "$l" || need_locale=1
done
if [ $need_locale = 1 ]; then
  log "generating locales"
  as_root sed -i 's/^# *\(zh_CN.UTF-8\|zh_TW.UTF-8\|en_US.UTF-8\)/\1/' /etc/locale.gen
  as_root locale-gen >/dev/null
fi

# The address of the machine's own Debian mirror for a suite, read from its configured
# sources (deb822 stanzas or one-line entries), so that nothing here names a host.
debian_mirror_for() { # suite
  local suite=$1
  python3 - "$suite" <<'PY'
import glob, re, sys
suite = sys.argv[1]
for path in sorted(glob.glob('/etc/apt/sources.list.d/*.sources')):
    for stanza in re.split(r'\n\s*\n', open(path).read()):
        fields = {}
        for line in stanza.splitlines():
            m = re.match(r'([A-Za-z-]+):\s*(.*)', line)
            if m: fields[m.group(1).lower()] = m.group(2).split()
        if 'deb' in fields.get('types', []) and suite in fields.get('suites', []) \
                and fields.get('uris') and fields.get('enabled', ['yes'])[0] != 'no':
            print(fields['uris'][0]); sys.exit(0)
for path in ['/etc/apt/sources.list'] + sorted(glob.glob('/etc/apt/sources.list.d/*.list')):
    try: lines = open(path).read().splitlines()
    except OSError: continue
    for line in lines:
        parts = re.sub(r'\[[^]]*\]', '', line.split('#')[0]).split()
        if len(parts) >= 3 and parts[0] == 'deb' and parts[2] == suite:
            print(parts[1]); sys.exit(0)
sys.exit(1)
PY
}

# 32-bit Windows programs, the product as users run it, run as WoW64 processes in a 64-bit
# prefix: 32-bit Wine (the same 8.0 as wine64) started through QEMU's user-mode emulator, as
# the kernel here does not execute 32-bit programs itself. bookworm's own QEMU takes about a
# minute per process start; the backports suite's about a second.
QEMU_MIN_VERSION=1:8
BINFMT=/proc/sys/fs/binfmt_misc
BINFMT_I386=':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F'

installed_version() { dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null | sed -n 's/^install ok installed //p' || true; }

setup_wow64() {
  local update=0 qemu_changed=0
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    log "adding the i386 architecture"
    as_root dpkg --add-architecture i386
    update=1
  fi
  local qemu
  qemu=$(installed_version qemu-user-static)
  if [ -z "$qemu" ] || ! dpkg --compare-versions "$qemu" ge "$QEMU_MIN_VERSION"; then
    if ! grep -qs '^Suites: bookworm-backports' /etc/apt/sources.list.d/zelvane-backports.sources; then
      local mirror
      mirror=$(debian_mirror_for bookworm) || { log "no configured Debian source for bookworm"; exit 1; }
      log "enabling the backports suite (taken only when asked for by name)"
      as_root tee /etc/apt/sources.list.d/zelvane-backports.sources >/dev/null <<SRC
Types: deb
URIs: $mirror
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
      update=1
    fi
  fi
  [ $update = 1 ] && as_root apt-get update -qq
  if [ -z "$(installed_version wine32:i386)" ]; then
    log "installing wine32:i386"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends wine32:i386 >/dev/null
  fi
  if [ -z "$qemu" ] || ! dpkg --compare-versions "$qemu" ge "$QEMU_MIN_VERSION"; then
    log "installing qemu-user-static from bookworm-backports"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      -t bookworm-backports qemu-user-static >/dev/null
    qemu_changed=1
  fi
  # binfmt_misc and its entries live only until the next restart of the machine.
  if [ ! -e "$BINFMT/register" ]; then
    log "mounting binfmt_misc"
    as_root mount -t binfmt_misc binfmt_misc "$BINFMT"
  fi
  local entry="$BINFMT/qemu-i386"
  # The F flag opens the emulator once, at registration: a new emulator needs a new entry.
  if [ -e "$entry" ] && { [ $qemu_changed = 1 ] || ! grep -qx 'enabled' "$entry" \
       || ! grep -qx 'interpreter /usr/bin/qemu-i386-static' "$entry" \
       || ! grep -q '^flags: .*F' "$entry"; }; then
    echo -1 | as_root tee "$entry" >/dev/null
  fi
  if [ ! -e "$entry" ]; then
    log "registering qemu-i386-static for 32-bit programs"
    printf '%s' "$BINFMT_I386" | as_root tee "$BINFMT/register" >/dev/null
  fi
}
setup_wow64

# Sources of the main suite only; the security suite serves no sources here.
fetch_source() { # package version dir
  local pkg=$1 ver=$2 dest=$3
  [ -f "$dest/.fetched" ] && return 0
  if ! grep -rqs '^Types: deb-src' /etc/apt/sources.list.d/zelvane-src.sources; then
    local mirror
    mirror=$(debian_mirror_for bookworm) || { log "no configured Debian source for bookworm"; exit 1; }
    log "enabling deb-src for the main suite"
    as_root tee /etc/apt/sources.list.d/zelvane-src.sources >/dev/null <<SRC
Types: deb-src
URIs: $mirror
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    as_root apt-get update -qq
  fi
  log "fetching source $pkg $ver"
  rm -rf "$dest.tmp" && mkdir -p "$dest.tmp"
  (cd "$dest.tmp" && apt-get source -qq --download-only "$pkg=$ver" >/dev/null 2>&1 \
      && dpkg-source -x --no-check ./*.dsc src >/dev/null)
  rm -rf "$dest" && mv "$dest.tmp/src" "$dest" && rm -rf "$dest.tmp"
  touch "$dest/.fetched"
}

as_root mkdir -p "$DEPS_ROOT/src"
as_root chown "$(id -u):$(id -g)" "$DEPS_ROOT" "$DEPS_ROOT/src"
fetch_source tinyxml2 "$TINYXML2_VERSION" "$DEPS_ROOT/src/tinyxml2"
fetch_source zlib "$ZLIB_VERSION" "$DEPS_ROOT/src/zlib"
fetch_source libpng1.6 "$LIBPNG_VERSION" "$DEPS_ROOT/src/libpng"
fetch_source libzstd "$ZSTD_VERSION" "$DEPS_ROOT/src/zstd"
fetch_source xxhash "$XXHASH_VERSION" "$DEPS_ROOT/src/xxhash"

cmake_dep() { # name triple srcdir extra-args...
  local name=$1 triple=$2 src=$3; shift 3
  local prefix="$DEPS_ROOT/$triple" stamp="$DEPS_ROOT/$triple/.stamp-$name"
  [ -f "$stamp" ] && return 0
  log "cross-building $name for $triple"
  local bdir="$DEPS_ROOT/build/$triple/$name"
  rm -rf "$bdir" && mkdir -p "$(dirname "$bdir")"
  cmake -S "$src" -B "$bdir" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$HERE/cmake/$triple.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$bdir.log" 2>&1 || { cat "$bdir.log"; exit 1; }
  cmake --build "$bdir" >>"$bdir.log" 2>&1 || { tail -50 "$bdir.log"; exit 1; }
  cmake --install "$bdir" >>"$bdir.log" 2>&1 || { tail -50 "$bdir.log"; exit 1; }
  touch "$stamp"
}

# Compiled for the setup's size: every function and datum in its own section, so that the
# linker keeps only what the setup calls (libpng's writer and zlib's deflate go). For the
# 32-bit product the C libraries go without DWARF unwind tables too: no C++ exception passes
# through them, and libpng's longjmp unwinds there by the SEH chain, not by the tables. (The
# 64-bit system's longjmp unwinds by the PE's own tables, which that option would drop.)
# Zstandard keeps its speed: -O3 for the 64-bit builder's compression; for the 32-bit setup,
# which only decompresses, -O2, which decompresses as fast and is 13 KB smaller. TinyXML-2 is
# C++ and keeps its tables.
small_c_flags() { # triple
  local flags="-Os -DNDEBUG -ffunction-sections -fdata-sections"
  [ "$1" != i686-w64-mingw32 ] || flags+=" -fno-asynchronous-unwind-tables -fno-unwind-tables"
  printf '%s' "$flags"
}
fast_c_flags() { # triple
  if [ "$1" = i686-w64-mingw32 ]; then small_c_flags "$1" | sed 's/-Os/-O2/'
  else small_c_flags "$1" | sed 's/-Os/-O3/'; fi
}
SMALL_CXX_FLAGS="-Os -DNDEBUG -ffunction-sections -fdata-sections"
# libpng's console warnings and TinyXML-2's number conversions and error texts use the C
# runtime's own printf and scanf (msvcrt's) instead of MinGW's C99 ones, whose formatter and
# parser, floating point included, would otherwise stay in every installer (some 70 KB with
# the setup's own code, which formats its numbers itself): the setup calls none of them, but
# TinyXML-2 is C++ and keeps all its code. In C the definition is enough; C++'s library
# headers switch MinGW's back on, so there stdio.h is read first, with the definition.
MSVCRT_STDIO="-D__USE_MINGW_ANSI_STDIO=0"

# zlib's own build insists on a DLL and a resource script that Debian's source leaves out;
# only the static library is wanted, so it is compiled directly.
zlib_static() { # triple
  local t=$1 prefix="$DEPS_ROOT/$1" stamp="$DEPS_ROOT/$1/.stamp-zlib-sections"
  [ -f "$stamp" ] && return 0
  log "cross-building zlib for $t"
  local bdir="$DEPS_ROOT/build/$t/zlib" src="$DEPS_ROOT/src/zlib"
  rm -rf "$bdir" && mkdir -p "$bdir" "$prefix/lib" "$prefix/include"
  cp "$src/zconf.h.in" "$bdir/zconf.h"
  local objs=()
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    # shellcheck disable=SC2086
    "$t-gcc-posix" $(small_c_flags "$t") -I"$bdir" -c "$src/$c.c" -o "$bdir/$c.o"
    objs+=("$bdir/$c.o")
  done
  "$t-ar" rcs "$prefix/lib/libzlibstatic.a" "${objs[@]}"
  cp "$src/zlib.h" "$bdir/zconf.h" "$prefix/include/"
  touch "$stamp"
}

for t in "${TRIPLES[@]}"; do
  cmake_dep tinyxml2-msvcrt-stdio "$t" "$DEPS_ROOT/src/tinyxml2" -DBUILD_SHARED_LIBS=OFF \
    -Dtinyxml2_BUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS_RELEASE="$SMALL_CXX_FLAGS $MSVCRT_STDIO -include stdio.h"
  zlib_static "$t"
  cmake_dep libpng-msvcrt-stdio "$t" "$DEPS_ROOT/src/libpng" \
    -DCMAKE_C_FLAGS_RELEASE="$(small_c_flags "$t") $MSVCRT_STDIO" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$DEPS_ROOT/$t/lib/libzlibstatic.a" \
    -DZLIB_INCLUDE_DIR="$DEPS_ROOT/$t/include" -DSKIP_INSTALL_EXECUTABLES=ON
  # Static only, without the legacy formats, which no package of ours holds; with the
  # library's own workers, which compress one block on several cores at the release levels.
  cmake_dep zstd-mt-sections-o2 "$t" "$DEPS_ROOT/src/zstd/build/cmake" \
    -DCMAKE_C_FLAGS_RELEASE="$(fast_c_flags "$t")" -DZSTD_BUILD_SHARED=OFF \
    -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF \
    -DZSTD_MULTITHREAD_SUPPORT=ON -DZSTD_LEGACY_SUPPORT=OFF
  cmake_dep googletest "$t" /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  # xxHash is compiled into the code that uses it (XXH_INLINE_ALL): its header is all it takes.
  if [ ! -f "$DEPS_ROOT/$t/.stamp-xxhash" ]; then
    mkdir -p "$DEPS_ROOT/$t/include"
    cp "$DEPS_ROOT/src/xxhash/xxhash.h" "$DEPS_ROOT/$t/include/"
    touch "$DEPS_ROOT/$t/.stamp-xxhash"
  fi
done

log "ready: dependencies in $DEPS_ROOT"
