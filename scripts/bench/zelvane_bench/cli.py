"""The benchmark's command line: `run` (the default) measures and writes a results file,
`render` turns a results file into the Markdown tables, optionally into a document between
its results markers. scripts/benchmark.sh is the entry point."""

import argparse
import os
import shlex
import shutil
import sys
import time

from . import harness, results as results_file, tables
from .kinds import DEFAULT_WORDS, KINDS, PRODUCTS, SIZES, WORDS, plan

ONLY_HELP = """what --only selects (comma-separated; default: all but scale and rollback):
  wine        Wine's fixed start-and-stop cost and memory floor: cmd /c exit 0 for the console
              programs (xcopy, rmdir) and a program that opens one window and ends
              (window-floor.c) for the installers and uninstallers, which are window
              programs: under Wine their first window starts the desktop process, which
              Windows always has running; the realistic and the scale products' rounds run
              both floors whatever the selection
  copy        install by plain copy: cmd /c xcopy /e /i /q <payload> <product folder>
  nsis        NSIS installer (Target amd64-unicode, SetCompress off, with uninst.exe), /S
  zelvane     setup.exe built by zelvane-build from scripts/bench/SetupScript.xml (the
              payload tree in one File element, the setup itself as Uninstall.exe), /S
  rmdir       uninstall by cmd /c rmdir /s /q <product folder>
  nsis-un     uninstall by NSIS's installed uninst.exe /S (RMDir /r $INSTDIR)
  zelvane-un  uninstall by the installed Uninstall.exe /VERYSILENT (DelDir of the folder)
  dialog      start the setup without switches until its dialog shows an enabled Install
              button, then click Cancel; for the payload and a 1 MiB product (dialog-probe.c)
  sizes       installer sizes beside NSIS's, setup.exe stripped, NSIS's stubs and an NSIS
              installer of an empty product
  real        a realistic product, compressed: Wine's PE libraries (by name up to --real-mb
              MiB) and data files; installers by zelvane-build at its default level and with
              --store, by NSIS with zlib, /SOLID lzma and uncompressed: size, build time and
              install beside a plain copy, also timed inside Wine (run-probe.c); and the
              installers' own fixed cost on the 1 MiB product
  scale       installs of --scale-mb MiB in --files files and of --scale-files files in
              --size-mb MiB, by the install kinds selected (copy and zelvane if none)
  rollback    the undo journal's cost: the payload's installers, at the default level and
              with --store, built with <Rollback>false</Rollback> beside the same with the
              journal; and the undo: the default installer with a last File action whose
              source is missing (exit code 1603, the product folder and the journal gone)
              beside the install; not in the default selection

Every run starts from a fresh copy of a prepared Wine prefix and ends when that prefix's
wineserver has ended; it counts only when its outcome checks out (all files arrived, the
product folder is gone, the dialog appeared and closed). Method and current figures:
docs/benchmark.md. Exit status: 0 when every run counted, 1 when some did not, 2 on a usage
or set-up error."""


def _whole(text):
    value = int(text)
    if value < 0:
        raise argparse.ArgumentTypeError(f"not a whole number: {text}")
    return value


def run_parser():
    p = argparse.ArgumentParser(
        prog="scripts/benchmark.sh", formatter_class=argparse.RawDescriptionHelpFormatter,
        description="A Zelvane setup under Wine beside a plain copy and NSIS installers of the "
                    "same files; `scripts/benchmark.sh render FILE [--into DOC]` renders a "
                    "results file's tables.", epilog=ONLY_HELP)
    a = p.add_argument
    a("--only", default=",".join(DEFAULT_WORDS), help="what to run (below)")
    a("--scale", action="store_true", help="add scale to the selection")
    a("--rounds", type=_whole, default=3, help="rounds of alternating runs (default 3)")
    a("--scale-rounds", type=_whole, help="rounds of the scale runs (default: --rounds)")
    a("--files", type=_whole, default=2000, help="payload files (default 2000)")
    a("--size-mb", type=_whole, default=200, help="payload size in MiB (default 200)")
    a("--scale-mb", type=_whole, default=1024, help="the large scale product's MiB (default 1024)")
    a("--scale-files", type=_whole, default=20000,
      help="files of the many-file scale product (default 20000)")
    a("--real-mb", type=_whole, default=150,
      help="MiB of the realistic product's libraries (default 150)")
    a("--real-level", type=_whole, help="build the realistic product's Zelvane installer with "
      "--level N (default: the builder's default level)")
    a("--seed", type=_whole, default=1, help="payload seed (default 1): same seed, same payload")
    a("--scratch", default="/var/tmp/zelvane-bench",
      help="scratch folder outside the repository (default /var/tmp/zelvane-bench)")
    a("--setup-exe", default=os.environ.get("ZELVANE_SETUP_EXE"),
      help="the setup.exe template (default build/x86_64/src/app/setup.exe)")
    a("--builder", default=os.environ.get("ZELVANE_BUILDER"),
      help="the installer builder (default zelvane-build.exe under build/x86_64)")
    a("--interval-ms", type=_whole, default=100, help="memory sampling interval (default 100)")
    a("--timeout", type=_whole, default=900,
      help="limit of one run in seconds; the run's wineserver is then killed (default 900)")
    a("--menu-builder", action="store_true",
      help="let Wine's menu builder run, as in a default prefix (by default it is disabled, "
           "as in the tests' prefix: Windows has nothing like it, and a run would count it)")
    a("--results", help="the results file to write (default <scratch>/results-<time>.json)")
    a("--clean", action="store_true", help="delete the scratch folder at the end")
    return p


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    try:
        if argv[:1] == ["render"]:
            return render_command(argv[1:])
        return run_command(argv)
    except harness.SetupError as e:
        print(f"benchmark: {e}", file=sys.stderr)
        return 2


def render_command(argv):
    p = argparse.ArgumentParser(prog="scripts/benchmark.sh render",
                                description="the Markdown tables of a results file")
    p.add_argument("results")
    p.add_argument("--into", help="a Markdown file whose part between the lines "
                   "'<!-- results -->' and '<!-- /results -->' the tables replace")
    opts = p.parse_args(argv)
    text = tables.render(results_file.load(opts.results))
    if opts.into:
        replace_between_markers(opts.into, text)
    else:
        sys.stdout.write(text)
    return 0


BEGIN, END = "<!-- results -->", "<!-- /results -->"


def replace_between_markers(path, text):
    doc = open(path, encoding="utf-8").read()
    if BEGIN not in doc or END not in doc:
        raise harness.SetupError(f"{path} has no {BEGIN} ... {END} lines")
    head, rest = doc.split(BEGIN, 1)
    tail = rest.split(END, 1)[1]
    with open(path, "w", encoding="utf-8") as fh:
        fh.write(f"{head}{BEGIN}\n{text}{END}{tail}")


def _die(text):
    raise harness.SetupError(text)


def run_command(argv):
    opts = run_parser().parse_args(argv)
    opts.scale_rounds = opts.scale_rounds if opts.scale_rounds is not None else opts.rounds
    if min(opts.rounds, opts.scale_rounds, opts.files, opts.scale_files) < 1:
        _die("--rounds, --scale-rounds, --files and --scale-files must be at least 1")
    words = [w for w in opts.only.split(",") if w] + (["scale"] if opts.scale else [])
    for w in words:
        if w not in WORDS:
            _die(f"unknown kind in --only: {w}")
    rounds = plan(words)
    if not rounds and "sizes" not in words:
        _die("--only selects nothing")

    # What has to be made: payloads, installers (product, tool, variant), Windows tools.
    runs = [run for _, group in rounds for run in group]
    installers = {(p, *KINDS[k].installer) for p, k in runs if KINDS[k].installer}
    installers |= {("main", KINDS[k].start.split("-")[1], None) for _, k in runs
                   if KINDS[k].start != "template"}
    if "sizes" in words:
        installers |= {("main", "zelvane", None), ("main", "nsis", None)}
    products = {p for p, _ in runs} | {p for p, _, _ in installers}
    if "real" in words and "main" in products:
        # The random payload's NSIS zlib build, for the build times beside the realistic one's.
        installers.add(("main", "nsis", "zlib"))
    tools = (["window-floor"] if runs else []) + \
        (["run-probe"] if any(PRODUCTS[p].probed for p, _ in runs) else []) + \
        (["dialog-probe"] if any(k == "dialog" for _, k in runs) else [])

    os.makedirs(opts.scratch, exist_ok=True)
    opts.scratch = os.path.realpath(opts.scratch)
    if (opts.scratch + "/").startswith(harness.ROOT + "/"):
        _die("the scratch folder must lie outside the repository")
    if "real" in products and not os.path.isdir(harness.WINE_PE_DIR):
        _die(f"no {harness.WINE_PE_DIR}: the realistic product takes Wine's PE libraries from there")
    if any(t == "nsis" for _, t, _ in installers) and not shutil.which("makensis"):
        _die("makensis is missing: run scripts/setup.sh (package nsis)")
    if tools and not shutil.which("x86_64-w64-mingw32-gcc"):
        _die("x86_64-w64-mingw32-gcc is missing: run scripts/setup.sh")
    build = os.path.join(harness.ROOT, "build")
    opts.setup_exe = opts.setup_exe or os.path.join(build, "x86_64/src/app/setup.exe")
    if not opts.builder:
        opts.builder = os.path.join(build, "x86_64/tools/zelvane-build.exe")
        for folder, _, files in os.walk(os.path.join(build, "x86_64")):
            if not os.path.isfile(opts.builder) and "zelvane-build.exe" in files:
                opts.builder = os.path.join(folder, "zelvane-build.exe")
    if any(t == "zelvane" for _, t, _ in installers):
        if not os.path.isfile(opts.setup_exe):
            _die(f"no setup.exe at {opts.setup_exe}: run scripts/build.sh or pass --setup-exe")
        if not os.path.isfile(opts.builder):
            _die("no zelvane-build.exe under build/x86_64: run scripts/build.sh or pass --builder")
    opts.setup_exe, opts.builder = os.path.realpath(opts.setup_exe), os.path.realpath(opts.builder)

    bench = harness.Bench(opts)
    i686 = opts.setup_exe.replace("/x86_64/", "/i686/")
    bench.setup_exe_i686 = i686 if i686 != opts.setup_exe else os.path.join(build, "i686/src/app/setup.exe")
    path = opts.results or os.path.join(opts.scratch, time.strftime("results-%Y%m%d-%H%M%S.json"))
    options = {k: v for k, v in vars(opts).items() if k not in ("setup_exe", "builder", "scratch", "results")}
    results = results_file.new(harness.ROOT, "scripts/benchmark.sh " + shlex.join(argv), options,
                               bench.wine64)
    results["options"]["only"] = words

    try:
        for p in sorted(products, key=list(PRODUCTS).index):
            bench.make_payload(p)
        results["products"] = bench.products
        bench.make_template()
        for inst in sorted(installers, key=lambda i: (list(PRODUCTS).index(i[0]), i[1], i[2] or "")):
            bench.build_installer(*inst)
        for t in tools:
            bench.build_tool(t)
        for tool in ("zelvane", "nsis"):
            if any(KINDS[k].start == f"installed-{tool}" for _, k in runs):
                bench.install_once(tool)

        def record(run):
            results["runs"].append(run)
            results_file.save(results, path)

        for group, group_runs in rounds:
            bench.run_rounds(group, group_runs, opts.scale_rounds if group in ("big", "many")
                             else opts.rounds, record)
    finally:
        bench.drop_prefix(bench.run_prefix)

    for p, t, v in installers:
        facts = bench.installer_facts(p, t, v)
        if facts:
            results["installers"][f"{p}:{t}{'-' + v if v else ''}"] = facts
    if "sizes" in words:
        for s in SIZES:
            file = s.path(bench)
            results["sizes"][s.key] = os.path.getsize(file) if file and os.path.isfile(file) else None
    results["figures"] = tables.derive(results)
    results_file.save(results, path)
    sys.stdout.write("\n" + tables.render(results))
    failed = any(r["verdict"] != "ok" for r in results["runs"])

    if opts.clean:
        if path.startswith(opts.scratch + "/"):
            sys.stdout.write("\nThe results file (deleted with the scratch folder):\n")
            sys.stdout.write(open(path).read())
        harness.log(f"deleting {opts.scratch}")
        for prefix in (bench.template, bench.tools_prefix):
            server = bench.server_dir(prefix) if os.path.isdir(prefix) else None
            if server:
                shutil.rmtree(server, ignore_errors=True)
        shutil.rmtree(opts.scratch, ignore_errors=True)
    else:
        print(f"\nResults file: {path}")
    return 1 if failed else 0
