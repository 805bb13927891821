"""The benchmark's machinery: the payloads, the installers and probes it builds (kept in the
scratch folder and rebuilt only when what they are made from changed), the prepared and the
installed Wine prefixes, the checks of a run's outcome, and the rounds themselves. Every run
starts from a fresh copy of a prepared prefix and is measured until that prefix's wineserver
has ended (measure.py)."""

import fnmatch
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

from . import measure, payload
from .kinds import DEST_REL, FLOOR_KINDS, KINDS, PRODUCTS, UNDO_REL

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH = os.path.dirname(HERE)
ROOT = os.path.dirname(os.path.dirname(BENCH))
WINE_PE_DIR = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
WINE_DATA_DIR = "/usr/share/wine"
# Wine hands on only the low byte of a Windows exit code.
EXIT_NAMES = {66: "exit-code-66(1602)", 67: "exit-code-67(1603)", 194: "exit-code-194(3010)"}
# The Windows programs the benchmark builds itself: source, gcc options, includes.
TOOLS = {
    "window-floor": ("window-floor.c", ["-mwindows"], []),
    "run-probe": ("run-probe.c", ["-mconsole"], ["probe.h"]),
    "dialog-probe": ("dialog-probe.c", ["-mconsole", "-I", os.path.join(ROOT, "src/app")],
                     ["probe.h", os.path.join(ROOT, "src/app/resource.h")]),
}


def exit_verdict(kind, verdict, code):
    """A run's verdict once its exit code is known: a run that checked out but did not end
    with its kind's code does not count."""
    if verdict == "ok" and code != kind.exit & 0xFF:
        return EXIT_NAMES.get(code, f"exit-code-{code}")
    return verdict


def builder_options(product, variant, real_level=None):
    """zelvane-build's options for a variant: store..., or --real-level's for the realistic
    product's default installer."""
    if variant and variant.startswith("store"):
        return ["--store"]
    if product == "real" and not variant and real_level is not None:
        return ["--level", str(real_level)]
    return []


def setup_script(text, variant):
    """The benchmark's setup script as a variant's installer is built from it: with the undo
    journal off (norollback), or with a last install action that fails (fail) on a source the
    installing machine lacks (a source in the package would be refused by the builder)."""
    if variant and variant.endswith("norollback"):
        text = _insert_before(text, "  </SetupInfo>", "    <Rollback>false</Rollback>\n")
    if variant == "fail":
        text = _insert_before(text, "  </Action>",
                              '    <File Src="C:\\nowhere\\missing.txt" '
                              'Dest="$(InstallDir)\\nowhere.txt"/>\n',
                              after='<Action name="Insall">')
    return text


def _insert_before(text, marker, insert, after=None):
    """insert before the first marker (after the one occurrence of after). A script that no
    longer has the place is an error, not an installer that measures something else."""
    start = 0
    if after is not None:
        if text.count(after) != 1:
            raise SetupError(f"scripts/bench/SetupScript.xml: no single '{after}' to edit")
        start = text.index(after)
    at = text.find(marker, start)
    if at < 0:
        raise SetupError(f"scripts/bench/SetupScript.xml: no '{marker.strip()}' to edit")
    return text[:at] + insert + text[at:]


class SetupError(Exception):
    """Something the benchmark needs is missing or could not be made."""


def log(text):
    print(f"[bench] {text}", file=sys.stderr, flush=True)


def stale(out, *deps):
    """An output is remade when it is missing or older than anything it is made from."""
    if not os.path.isfile(out):
        return True
    when = os.path.getmtime(out)
    return any(os.path.getmtime(d) > when for d in deps if d and os.path.exists(d))


def write_if_changed(path, text):
    """Writes only a changed text, so that the file's age says when it last changed."""
    try:
        with open(path, encoding="utf-8") as fh:
            if fh.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as fh:
        fh.write(text)


def wine_programs():
    """wine64 and wineserver, as the scripts that run Windows programs find them."""
    out = subprocess.run(["bash", "-c", 'source "$1"; printf "%s\\n%s\\n" "$WINE64" "$WINESERVER"',
                          "-", os.path.join(ROOT, "scripts/wine-env.sh")],
                         check=True, capture_output=True, text=True).stdout.split("\n")
    return out[0], out[1]


def wine_init(prefix):
    """Makes a prefix the way the tests' prefixes are made (scripts/wine-env.sh)."""
    subprocess.run(["bash", "-c", 'source "$1"; zelvane_wine_init "$2" >&2 && "$WINESERVER" -w',
                    "-", os.path.join(ROOT, "scripts/wine-env.sh"), prefix], check=True)


class Bench:
    def __init__(self, opts):
        self.opts = opts
        self.scratch = opts.scratch
        self.timeout_s = opts.timeout
        self.wine64, self.wineserver = wine_programs()
        self.template = os.path.join(self.scratch, "prefix-template")
        self.tools_prefix = os.path.join(self.scratch, "prefix-tools")
        self.run_prefix = os.path.join(self.scratch, "run-prefix")
        self.setup_exe = opts.setup_exe
        self.builder = opts.builder
        self.setup_exe_i686 = None
        self.products = {}       # name -> {"label", "files", "bytes"}
        self.snapshots = {}      # "installed-<tool>" -> whether the install worked
        overrides = "mscoree,mshtml=" + ("" if opts.menu_builder else ";winemenubuilder.exe=d")
        self.env = dict(os.environ, WINELOADER=self.wine64, WINESERVER=self.wineserver,
                        WINEDEBUG=os.environ.get("WINEDEBUG", "-all"),
                        WINEDLLOVERRIDES=os.environ.get("WINEDLLOVERRIDES", overrides))
        self.env.pop("WINEPREFIX", None)

    # --- paths -------------------------------------------------------------------------
    def product_dir(self, product):
        return os.path.join(self.scratch, f"set-{product}")

    def payload_dir(self, product):
        return os.path.join(self.product_dir(product), "product/PackageFiles/payload")

    def manifest(self, product):
        return os.path.join(self.product_dir(product), "payload.manifest")

    def installer_path(self, product, tool, variant):
        name = "bench-nsis.exe" if tool == "nsis" else "bench-setup.exe"
        folder = tool + (f"-{variant}" if variant else "")
        return os.path.join(self.product_dir(product), folder, name)

    def tool(self, name):
        return os.path.join(self.scratch, f"{name}.exe")

    @staticmethod
    def win_path(path):
        """The Windows view of a Linux path, through drive Z: (the file system's root)."""
        return "Z:" + os.path.realpath(path).replace("/", "\\")

    # --- products ----------------------------------------------------------------------
    def product_size(self, product):
        p = PRODUCTS[product]
        resolve = lambda v: getattr(self.opts, v) if isinstance(v, str) else v
        return resolve(p.files), resolve(p.mib)

    def label(self, product):
        if product == "real":
            return f"Wine's PE libraries up to {self.opts.real_mb} MiB and data files"
        files, mib = self.product_size(product)
        return f"{files:,} files, {mib:,} MiB"

    def make_payload(self, product):
        folder, out = self.product_dir(product), self.payload_dir(product)
        stamp_path = os.path.join(folder, "payload.stamp")
        if product == "real":
            listing = sorted((e.name, e.stat().st_size, int(e.stat().st_mtime))
                             for e in os.scandir(WINE_PE_DIR))
            stamp = f"real mb={self.opts.real_mb} {hashlib.md5(repr(listing).encode()).hexdigest()}"
        else:
            files, mib = self.product_size(product)
            generator = hashlib.md5(open(payload.__file__, "rb").read()).hexdigest()
            stamp = f"seed={self.opts.seed} files={files} bytes={mib << 20} generator={generator}"
        os.makedirs(folder, exist_ok=True)
        if not (os.path.isdir(out) and _read_text(stamp_path) == stamp + "\n"):
            log(f"making the payload '{product}': {self.label(product)}")
            for p in (out, stamp_path, self.manifest(product)):
                shutil.rmtree(p, ignore_errors=True) if os.path.isdir(p) else _remove(p)
            if product == "real":
                payload.copy_real(WINE_PE_DIR, WINE_DATA_DIR, self.opts.real_mb << 20, out,
                                  self.manifest(product))
            else:
                payload.generate(self.opts.seed, files, mib << 20, out, self.manifest(product))
            with open(stamp_path, "w") as fh:
                fh.write(stamp + "\n")
        entries = payload.read_manifest(self.manifest(product))
        files, size = len(entries), sum(s for _, s in entries)
        label = self.label(product)
        if product == "real":
            label += f": {files:,} files, {size / (1 << 20):.0f} MiB"
        self.products[product] = {"label": label, "files": files, "bytes": size}

    # --- installers --------------------------------------------------------------------
    def build_installer(self, product, tool, variant):
        (self.build_nsis if tool == "nsis" else self.build_zelvane)(product, variant)

    def build_nsis(self, product, variant):
        out = self.installer_path(product, "nsis", variant)
        folder = os.path.dirname(out)
        os.makedirs(folder, exist_ok=True)
        script = os.path.join(folder, "bench.nsi")
        write_if_changed(script, nsis_script(out, self.payload_dir(product), variant))
        self._timed_build(out, ["makensis", "-V2", script], folder,
                          [script, os.path.join(self.product_dir(product), "payload.stamp")])

    def empty_nsis(self):
        out = os.path.join(self.scratch, "sizes/nsis-empty.exe")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        script = os.path.join(self.scratch, "sizes/empty.nsi")
        write_if_changed(script, nsis_script(out, "", None))
        self._timed_build(out, ["makensis", "-V2", script], os.path.dirname(out), [script])
        return out

    def build_zelvane(self, product, variant):
        out = self.installer_path(product, "zelvane", variant)
        folder = os.path.dirname(out)
        os.makedirs(folder, exist_ok=True)
        options = builder_options(product, variant, self.opts.real_level)
        tree = os.path.dirname(os.path.dirname(self.payload_dir(product)))
        # The variants share the product folder and so its script: each build writes its own,
        # and the script's text, not its age, tells whether the installer is stale.
        script = os.path.join(tree, "PackageFiles/SetupScript.xml")
        with open(os.path.join(BENCH, "SetupScript.xml"), encoding="utf-8") as fh:
            text = setup_script(fh.read(), variant)
        made_from = " ".join(options) + "\n" + hashlib.md5(text.encode()).hexdigest() + "\n"
        deps = [os.path.join(self.product_dir(product), "payload.stamp"), self.setup_exe, self.builder]
        if stale(out, *deps) or _read_text(out + ".made-from") != made_from:
            _remove(out)
            write_if_changed(script, text)
            wine_init(self.tools_prefix)
            # The builder runs in a prefix whose server is already up, so that the time is
            # the build's own.
            env = dict(self.env, WINEPREFIX=self.tools_prefix)
            subprocess.run([self.wine64, "cmd", "/c", "exit", "0"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self._timed_build(out, [self.wine64, self.builder, *options, self.win_path(tree),
                                    self.win_path(self.setup_exe),
                                    self.win_path(folder) + "\\" + os.path.basename(out)],
                              folder, [], env=env)
            subprocess.run([self.wineserver, "-w"], env=env)
            with open(out + ".options", "w") as fh:
                fh.write(" ".join(options) + "\n")
            with open(out + ".made-from", "w") as fh:
                fh.write(made_from)

    def _timed_build(self, out, argv, folder, deps, env=None):
        """Runs a build when out is stale; its wall time is kept beside it (<out>.seconds)."""
        if not stale(out, *deps):
            return
        log(f"building {out}")
        _remove(out)
        build_log = os.path.join(folder, "build.log")
        start = time.monotonic()
        with open(build_log, "w") as fh:
            try:
                rc = subprocess.run(argv, stdout=fh, stderr=fh, env=env or self.env,
                                    timeout=self.timeout_s).returncode
            except subprocess.TimeoutExpired:
                rc = "timeout"
        seconds = time.monotonic() - start
        if rc != 0 or not os.path.isfile(out):
            sys.stderr.write("".join(open(build_log, errors="replace").readlines()[-20:]))
            raise SetupError(f"{os.path.basename(argv[1] if argv[0] == self.wine64 else argv[0])} "
                             f"failed ({rc}) making {out}")
        with open(out + ".seconds", "w") as fh:
            fh.write(f"{seconds:.2f}\n")

    def installer_facts(self, product, tool, variant):
        """Size and build time of a built installer, or None when it was not built."""
        path = self.installer_path(product, tool, variant)
        if not os.path.isfile(path):
            return None
        seconds = _read_text(path + ".seconds")
        return {"bytes": os.path.getsize(path),
                "build_seconds": float(seconds) if seconds else None,
                "options": (_read_text(path + ".options") or "").strip() or None}

    def build_tool(self, name):
        source, flags, deps = TOOLS[name]
        out = self.tool(name)
        deps = [os.path.join(BENCH, d) for d in [source] + deps]
        if stale(out, *deps):
            log(f"building {out}")
            subprocess.run(["x86_64-w64-mingw32-gcc", "-O2", "-municode", "-Wall", *flags,
                            "-o", out, os.path.join(BENCH, source)], check=True)

    def stripped(self, arch):
        exe = self.setup_exe if arch == "x86_64" else self.setup_exe_i686
        out = os.path.join(self.scratch, f"sizes/setup-{arch}-stripped.exe")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        _remove(out)
        strip = f"{arch}-w64-mingw32-strip"
        if exe and os.path.isfile(exe) and shutil.which(strip):
            subprocess.run([strip, "--strip-all", "-o", out, exe], stderr=subprocess.DEVNULL)
        return out if os.path.isfile(out) else None

    # --- prefixes ----------------------------------------------------------------------
    def server_dir(self, prefix):
        """The folder Wine keeps under /tmp for a prefix's server (Debian's Wine records its
        parent in <prefix>/wineserver)."""
        parent = _read_text(os.path.join(prefix, "wineserver"))
        if parent is None:
            return None
        st = os.stat(prefix)
        return f"/tmp/{parent.strip()}/server-{st.st_dev:x}-{st.st_ino:x}"

    def drop_prefix(self, prefix):
        if not os.path.isdir(prefix):
            return
        env = dict(self.env, WINEPREFIX=prefix)
        for arg in ("-k", "-w"):
            subprocess.run([self.wineserver, arg], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        server = self.server_dir(prefix)
        if server:
            shutil.rmtree(server, ignore_errors=True)
        shutil.rmtree(prefix, ignore_errors=True)

    def make_template(self):
        wine_init(self.template)

    def install_once(self, tool):
        """A prefix in which the main product was installed once by tool (unmeasured), that
        the uninstall runs start from; kept while the installer and the template stay."""
        snap = os.path.join(self.scratch, f"installed-{tool}")
        exe = self.installer_path("main", tool, None)
        st = os.stat(exe)
        stamp = f"{st.st_size} {int(st.st_mtime)} " \
                f"{int(os.path.getmtime(os.path.join(self.template, '.zelvane-ready')))}\n"
        if os.path.isdir(snap) and _read_text(snap + ".stamp") == stamp:
            self.snapshots[f"installed-{tool}"] = True
            return
        log(f"installing with {os.path.basename(exe)} once into {snap} (the uninstalls start there)")
        self.drop_prefix(snap)
        _remove(snap + ".stamp")
        subprocess.run(["cp", "-a", self.template, snap], check=True)
        env = dict(self.env, WINEPREFIX=snap)
        with open(os.path.join(self.scratch, "snapshot.log"), "a") as out:
            try:
                rc = subprocess.run([self.wine64, self.win_path(exe), "/S"], env=env,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                    timeout=self.timeout_s).returncode
            except subprocess.TimeoutExpired:
                subprocess.run([self.wineserver, "-k"], env=env)
                rc = "timeout"
        subprocess.run([self.wineserver, "-w"], env=env)
        server = self.server_dir(snap)
        if server:
            shutil.rmtree(server, ignore_errors=True)
        verdict, _ = self.check_installed("main", snap, "uninst.exe" if tool == "nsis" else "Uninstall.exe")
        if rc != 0:
            verdict += f",exit-{rc}"
        self.snapshots[f"installed-{tool}"] = verdict == "ok"
        if verdict == "ok":
            with open(snap + ".stamp", "w") as fh:
                fh.write(stamp)
        else:
            log(f"the install for the uninstall runs failed ({verdict}): those runs will not count")
            shutil.rmtree(snap, ignore_errors=True)

    # --- checks ------------------------------------------------------------------------
    def check_installed(self, product, prefix, uninstaller):
        """Exactly the product's files (paths and sizes) in the product folder, beside the
        named uninstaller, which is not compared."""
        dest = os.path.join(prefix, DEST_REL)
        if not os.path.isdir(dest):
            return "nothing-installed", {"files": 0, "bytes": 0}
        got = payload.tree_files(dest)
        found = any(rel == uninstaller for rel, _ in got) if uninstaller else True
        got = [e for e in got if e[0] != uninstaller]
        figures = {"files": len(got), "bytes": sum(s for _, s in got)}
        want = payload.read_manifest(self.manifest(product))
        if not got:
            return "nothing-installed", figures
        if got != want:
            if len(got) != len(want) or figures["bytes"] != sum(s for _, s in want):
                return "incomplete", figures
            return "different-names-or-sizes", figures
        return ("ok" if found else f"no-{uninstaller}"), figures

    def check_removed(self, prefix):
        dest = os.path.join(prefix, DEST_REL)
        if not os.path.exists(dest):
            return "ok", {"files": 0, "bytes": 0}
        left = payload.tree_files(dest)
        figures = {"files": len(left), "bytes": sum(s for _, s in left)}
        return ("files-left" if left else "empty-folder-left"), figures

    def check_undone(self, prefix):
        """A run that was taken back: no product folder, and no undo journal left."""
        verdict, figures = self.check_removed(prefix)
        journals = os.path.join(prefix, UNDO_REL)
        if verdict == "ok" and os.path.isdir(journals) and os.listdir(journals):
            verdict = "undo-journal-left"
        return verdict, figures

    def check_dialog(self, prefix, output):
        found = _probe_line(output, "window_ms")
        if not found:
            return "no-probe-output", {}
        verdict = found.get("verdict", "no-probe-output")
        # Cancel must leave nothing behind.
        if os.path.exists(os.path.join(prefix, DEST_REL)):
            verdict = "installed-something"
        as_ms = lambda v: float(v) if v is not None and float(v) >= 0 else None
        return verdict, {"dialog_ms": as_ms(found.get("dialog_ms")),
                         "window_ms": as_ms(found.get("window_ms"))}

    # --- runs --------------------------------------------------------------------------
    def command(self, product, kind):
        argv = kind.command(self, product)
        # The probed products' runs are also timed from inside Wine, the window programs
        # with the desktop already there.
        if PRODUCTS[product].probed and kind.name != "dialog":
            argv = [self.win_path(self.tool("run-probe"))] + (["--window"] if kind.window else []) + argv
        return [self.wine64] + argv

    def run_one(self, group, product, kind_name, round_no, rounds):
        kind = KINDS[kind_name]
        record = {"rounds": group, "product": product, "kind": kind_name, "round": round_no}
        self.drop_prefix(self.run_prefix)
        source = self.template if kind.start == "template" else os.path.join(self.scratch, kind.start)
        if kind.start != "template" and not self.snapshots.get(kind.start):
            record["verdict"] = "no-installed-product"
            self._report(record, rounds)
            return record
        subprocess.run(["cp", "-a", "--reflink=auto", source, self.run_prefix], check=True)
        os.sync()  # the copy's writeback must not fall into the timed run
        record["load"] = float(open("/proc/loadavg").read().split()[0])
        argv = self.command(product, kind)
        out_path = os.path.join(self.scratch, "run.out")
        with open(out_path, "wb") as out:
            m = measure.measure(argv, self.run_prefix, dict(self.env, LC_ALL="en_US.UTF-8",
                                                            LANG="en_US.UTF-8"),
                                self.wineserver, out, self.opts.interval_ms / 1000, self.timeout_s)
        # A Windows program ends its lines with CR LF.
        output = open(out_path, "rb").read().decode(errors="replace").replace("\r", "")
        with open(os.path.join(self.scratch, "runs.log"), "a") as fh:
            fh.write(f"== {product} round {round_no} {kind_name}: {' '.join(argv)}\n{output}"
                     f"{m}\n")
        verdict, figures = kind.check(self, product, self.run_prefix, output)
        record.update(seconds=round(m.seconds, 4), exit=m.exit, timed_out=m.timed_out,
                      peak_pss_kib=m.peak_pss_kib, peak_procs=m.peak_procs, samples=m.samples,
                      **figures)
        if PRODUCTS[product].probed and kind.name != "dialog":
            probe = _probe_line(output, "run_ms")
            record["in_wine_ms"] = float(probe["run_ms"]) if probe else None
            if not probe and verdict == "ok":
                verdict = "no-probe-output"
        if m.timed_out:
            verdict = "timed-out"
        verdict = exit_verdict(kind, verdict, m.exit)
        notes = [text for pattern, text in (("ZelvanePackage_*", "extraction folder left behind"),
                                            ("Uninstallation_*", "temporary uninstaller left behind"))
                 if _left_behind(os.path.join(self.run_prefix, "drive_c/users"), pattern)]
        record.update(verdict=verdict, note="; ".join(notes) or None)
        self._report(record, rounds)
        return record

    def _report(self, r, rounds):
        facts = []
        if r.get("dialog_ms") is not None:
            facts.append(f"Install button after {r['dialog_ms']:.0f} ms")
        elif r["kind"] not in FLOOR_KINDS and "files" in r:
            facts.append(f"{r['files']} files, {r['bytes']} bytes")
        if r.get("in_wine_ms") is not None:
            facts.append(f"{r['in_wine_ms']:.0f} ms in Wine")
        log(f"{r['product']:<5} round {r['round']}/{rounds} {r['kind']:<24} "
            f"{r.get('seconds', 0):7.2f} s  exit {r.get('exit', '-')!s:<4} peak PSS "
            f"{r.get('peak_pss_kib', 0) / 1024:6.1f} MiB ({r.get('peak_procs', '-')} processes)  "
            f"{', '.join(facts)}: {r['verdict']}{'; ' + r['note'] if r.get('note') else ''} "
            f"(load {r.get('load', '-')})")

    def run_rounds(self, group, runs, rounds, record):
        """Rounds of alternating runs, one of each per round, the order rotated each round."""
        log(f"rounds of '{group}': {rounds} of " + ", ".join(f"{p}:{k}" for p, k in runs))
        for r in range(1, rounds + 1):
            shift = (r - 1) % len(runs)
            for product, kind in runs[shift:] + runs[:shift]:
                record(self.run_one(group, product, kind, r, rounds))
        self.drop_prefix(self.run_prefix)


def nsis_script(out, payload_dir, variant):
    """An NSIS installer of the payload folder (none: an empty product) that also writes an
    uninstaller removing the product folder again."""
    compress = {None: "SetCompress off", "zlib": "SetCompressor zlib",
                "lzma": "SetCompressor /SOLID lzma"}[variant]
    files = f'  File /r "{payload_dir}/*"\n' if payload_dir else ""
    return (f"; Installs the benchmark payload into Program Files (compression: {variant or 'none'}),"
            f" and writes\n; an uninstaller that removes the product folder again.\n"
            f"Target amd64-unicode\n{compress}\nName \"BenchPayload\"\nOutFile \"{out}\"\n"
            f"RequestExecutionLevel admin\nInstallDir \"$PROGRAMFILES64\\BenchPayload\"\n"
            f"Section\n  SetOutPath \"$INSTDIR\"\n{files}  WriteUninstaller \"$INSTDIR\\uninst.exe\"\n"
            f"SectionEnd\nSection \"Uninstall\"\n  RMDir /r \"$INSTDIR\"\nSectionEnd\n")


def _probe_line(output, first_key):
    """The key=value pairs of the last line of a probe's output that holds first_key."""
    found = None
    for m in re.finditer(rf"{first_key}=.*", output):
        found = dict(kv.split("=", 1) for kv in m.group(0).split() if "=" in kv)
    return found


def _left_behind(root, pattern):
    for folder, dirs, _ in os.walk(root):
        if folder[len(root):].count(os.sep) >= 5:
            dirs[:] = []
        if any(fnmatch.fnmatch(d, pattern) for d in dirs):
            return True
    return False


def _read_text(path):
    try:
        with open(path, encoding="utf-8") as fh:
            return fh.read()
    except OSError:
        return None


def _remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass
