"""Every kind of benchmark run, declared once: what it runs under Wine, how its outcome is
checked, which installer it needs and which prefix it starts from (KINDS); which rounds it
runs in, on which product, under which --only word, in which table (SUITES); and the sizes
the sizes table lists (SIZES). A new kind of run is one Kind here and its name in a suite."""

from dataclasses import dataclass, field
from typing import Callable, Optional

DEST_WIN = r"C:\Program Files\BenchPayload"
DEST_REL = "drive_c/Program Files/BenchPayload"
# Where the setup keeps its undo journals (common application data).
UNDO_REL = "drive_c/ProgramData/Zelvane Undo"


@dataclass(frozen=True)
class Kind:
    name: str
    label: str
    # Window programs (the installers and uninstallers) are taken against the window floor:
    # under Wine their first window starts the desktop process, which Windows always has.
    window: bool
    # (bench, product) -> the Windows command line, program first, that wine64 runs.
    command: Callable
    # (bench, product, prefix folder, the run's output) -> (verdict, {figures of the check}).
    check: Callable
    # The installer the kind runs, ("nsis" | "zelvane", variant or None), built beforehand.
    installer: Optional[tuple] = None
    # Whose prefix each run starts from a fresh copy of: "template" (nothing installed) or
    # "installed-nsis" / "installed-zelvane" (the main product installed once by that).
    start: str = "template"
    # The exit code a run that checks out ends with (Wine hands on its low byte).
    exit: int = 0


def _installs(uninstaller):
    return lambda bench, product, prefix, output: bench.check_installed(product, prefix, uninstaller)


def _removed(bench, product, prefix, output):
    return bench.check_removed(prefix)


def _undone(bench, product, prefix, output):
    return bench.check_undone(prefix)


def _floor(bench, product, prefix, output):
    return "ok", {}


def _dialog(bench, product, prefix, output):
    return bench.check_dialog(prefix, output)


def _installer_run(kind_installer, *switches):
    return lambda bench, product: [bench.win_path(bench.installer_path(product, *kind_installer)),
                                   *switches]


def _kinds(*kinds):
    return {k.name: k for k in kinds}


KINDS = _kinds(
    Kind("wine", "wine (cmd /c exit 0)", False,
         lambda b, p: ["cmd", "/c", "exit", "0"], _floor),
    Kind("wine-window", "wine (a window, then exit)", True,
         lambda b, p: [b.win_path(b.tool("window-floor"))], _floor),
    Kind("copy", "plain copy (xcopy)", False,
         lambda b, p: ["cmd", "/c", "xcopy", "/e", "/i", "/q", b.win_path(b.payload_dir(p)), DEST_WIN],
         _installs(None)),
    Kind("nsis", "NSIS, uncompressed", True, _installer_run(("nsis", None), "/S"),
         _installs("uninst.exe"), installer=("nsis", None)),
    Kind("nsis-zlib", "NSIS zlib", True, _installer_run(("nsis", "zlib"), "/S"),
         _installs("uninst.exe"), installer=("nsis", "zlib")),
    Kind("nsis-lzma", "NSIS solid LZMA", True, _installer_run(("nsis", "lzma"), "/S"),
         _installs("uninst.exe"), installer=("nsis", "lzma")),
    Kind("zelvane", "Zelvane, default level", True, _installer_run(("zelvane", None), "/S"),
         _installs("Uninstall.exe"), installer=("zelvane", None)),
    Kind("zelvane-store", "Zelvane `--store`", True, _installer_run(("zelvane", "store"), "/S"),
         _installs("Uninstall.exe"), installer=("zelvane", "store")),
    # The same installers built with the undo journal off.
    Kind("zelvane-norollback", "Zelvane, default level, `Rollback` false", True,
         _installer_run(("zelvane", "norollback"), "/S"), _installs("Uninstall.exe"),
         installer=("zelvane", "norollback")),
    Kind("zelvane-store-norollback", "Zelvane `--store`, `Rollback` false", True,
         _installer_run(("zelvane", "store-norollback"), "/S"), _installs("Uninstall.exe"),
         installer=("zelvane", "store-norollback")),
    # The default installer with a last action that fails: every file is copied, then taken
    # back, and the setup ends with 1603.
    Kind("zelvane-fail", "Zelvane, failing at its last action, undone", True,
         _installer_run(("zelvane", "fail"), "/S"), _undone, installer=("zelvane", "fail"),
         exit=1603),
    Kind("rmdir", "`rmdir /s /q`", False,
         lambda b, p: ["cmd", "/c", "rmdir", "/s", "/q", DEST_WIN], _removed,
         start="installed-zelvane"),
    Kind("nsis-un", "NSIS `uninst.exe /S`", True,
         lambda b, p: [DEST_WIN + r"\uninst.exe", "/S"], _removed, start="installed-nsis"),
    Kind("zelvane-un", "Zelvane `Uninstall.exe /VERYSILENT`", True,
         lambda b, p: [DEST_WIN + r"\Uninstall.exe", "/VERYSILENT"], _removed,
         start="installed-zelvane"),
    # Started without switches; the probe waits for the enabled Install button, then clicks
    # Cancel. It is a console program and times from inside Wine, so no floor applies.
    Kind("dialog", "interactive start to the Install button", False,
         lambda b, p: [b.win_path(b.tool("dialog-probe")), str(b.timeout_s * 1000),
                       b.win_path(b.installer_path(p, "zelvane", None))],
         _dialog, installer=("zelvane", None)),
)
FLOOR_KINDS = ("wine", "wine-window")


@dataclass(frozen=True)
class Product:
    name: str
    # The runs on it are also timed from inside Wine (run-probe.c).
    probed: bool = False
    # A generated product's files and MiB: a number, or the name of the option that gives
    # it; None for the realistic product, which is Wine's own files.
    files: object = None
    mib: object = None


PRODUCTS = {p.name: p for p in (
    Product("main", files="files", mib="size_mb"),
    Product("small", probed=True, files=20, mib=1),
    Product("big", files="files", mib="scale_mb"),
    Product("many", files="scale_files", mib="size_mb"),
    Product("real", probed=True),
)}


@dataclass(frozen=True)
class Suite:
    """Runs that are shown in one table: rows of (product, kind), run in the rounds of
    `rounds` (a product's name). `only` is the --only word that selects the suite, or None
    when each row's kind is its own word. `floors`: its rounds run both floors themselves,
    whatever --only says, so that a drift of the machine's speed moves both alike."""
    name: str
    title: str
    rows: tuple
    base: Optional[str] = None
    only: Optional[str] = None
    floors: bool = False
    rounds: Optional[str] = None
    # Rows whose kind --only also selects, or those of these kinds when it selects none
    # (the scale suite, which runs the install kinds that are chosen).
    default_kinds: tuple = field(default=())


def _on(product, *kinds):
    return tuple((product, k) for k in kinds)


SUITES = (
    Suite("install", "Install of the random payload", _on("main", "copy", "nsis", "zelvane"),
          base="copy"),
    Suite("uninstall", "Uninstall of the installed product",
          _on("main", "rmdir", "nsis-un", "zelvane-un"), base="rmdir"),
    Suite("dialog", "Interactive start to the enabled Install button",
          (("small", "dialog"), ("main", "dialog")), only="dialog", rounds="main"),
    Suite("real", "The realistic product, compressed",
          _on("real", "copy", "nsis", "nsis-zlib", "nsis-lzma", "zelvane", "zelvane-store"),
          base="copy", only="real", floors=True),
    # Right after the realistic product's rounds, whose floors it takes.
    Suite("small", "The installers' own fixed cost, on a small product",
          _on("small", "copy", "nsis", "zelvane"), base="copy", only="real"),
    Suite("scale", "Scale",
          _on("big", "copy", "nsis", "zelvane") + _on("many", "copy", "nsis", "zelvane"),
          base="copy", only="scale", floors=True, default_kinds=("copy", "zelvane")),
    # The journal's cost and the undo's time want more rounds than the rest: a selection of
    # its own, with the floors of its rounds whatever else --only says.
    Suite("journal", "The undo journal's cost, default level",
          _on("main", "zelvane-norollback", "zelvane"), base="zelvane-norollback",
          only="rollback", floors=True),
    Suite("journal-store", "The undo journal's cost, `--store`",
          _on("main", "zelvane-store-norollback", "zelvane-store"),
          base="zelvane-store-norollback", only="rollback", floors=True),
    Suite("undo", "Undoing a run that failed at its last action",
          _on("main", "zelvane", "zelvane-fail"), base="zelvane", only="rollback", floors=True),
)
ROUND_ORDER = ("main", "real", "small", "big", "many")
WORDS = ("wine", "copy", "nsis", "zelvane", "rmdir", "nsis-un", "zelvane-un", "dialog",
         "sizes", "real", "scale", "rollback")
DEFAULT_WORDS = tuple(w for w in WORDS if w not in ("scale", "rollback"))


def suite_rows(suite, words):
    """The (product, kind) rows of a suite that the --only words select."""
    if suite.default_kinds:
        if suite.only not in words:
            return ()
        chosen = [k for _, k in suite.rows if k in words] or suite.default_kinds
        return tuple(r for r in suite.rows if r[1] in chosen)
    if suite.only is not None:
        return suite.rows if suite.only in words else ()
    return tuple(r for r in suite.rows if r[1] in words)


def plan(words):
    """The rounds to run, in order: [(product whose rounds they are, [(product, kind)])]."""
    groups = {name: [] for name in ROUND_ORDER}
    floors = {name: False for name in ROUND_ORDER}
    for suite in SUITES:
        rows = suite_rows(suite, words)
        for product, kind in rows:
            # A row of several suites (the default install, also the journal's) runs once.
            if (product, kind) not in groups[suite.rounds or product]:
                groups[suite.rounds or product].append((product, kind))
            if suite.floors:
                floors[suite.rounds or product] = True
    main_work = bool(groups["main"])
    floors["main"] = floors["main"] or "wine" in words
    others = any(groups[g] for g in ROUND_ORDER if g != "main")
    result = []
    for name in ROUND_ORDER:
        runs = ([(name, k) for k in FLOOR_KINDS] if floors[name] else []) + groups[name]
        # Main rounds of nothing but the floors, beside other products' rounds with their own
        # floors, would measure nothing that is used.
        if name == "main" and not main_work and others:
            continue
        if runs:
            result.append((name, runs))
    return result


@dataclass(frozen=True)
class Size:
    key: str
    label: str
    # (bench) -> the file whose size is meant, or None.
    path: Callable


SIZES = (
    Size("zelvane-main", "Zelvane installer of the payload",
         lambda b: b.installer_path("main", "zelvane", None)),
    Size("nsis-main", "NSIS installer of the payload (uncompressed)",
         lambda b: b.installer_path("main", "nsis", None)),
    Size("setup-x86_64", "setup.exe x86_64, as built", lambda b: b.setup_exe),
    Size("setup-x86_64-stripped", "setup.exe x86_64, stripped", lambda b: b.stripped("x86_64")),
    Size("setup-i686", "setup.exe i686 (the product build), as built", lambda b: b.setup_exe_i686),
    Size("setup-i686-stripped", "setup.exe i686 (the product build), stripped",
         lambda b: b.stripped("i686")),
    Size("nsis-stub-amd64", "NSIS stub amd64-unicode",
         lambda b: "/usr/share/nsis/Stubs/zlib-amd64-unicode"),
    Size("nsis-stub-x86", "NSIS stub x86-unicode",
         lambda b: "/usr/share/nsis/Stubs/zlib-x86-unicode"),
    Size("nsis-empty", "NSIS installer of an empty product (amd64-unicode)",
         lambda b: b.empty_nsis()),
)
