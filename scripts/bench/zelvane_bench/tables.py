"""The Markdown tables of a results file: derive() turns the measured rounds into each
table's figures (stats.py does the arithmetic), render() lays them out, one table per suite
of kinds.py plus Wine's floors and the sizes."""

from . import stats
from . import kinds
from .kinds import FLOOR_KINDS, KINDS, SIZES, SUITES

MIB = 1048576


def _key(product, kind):
    return f"{product}:{kind}"


def suite_rows(suite, runs, words=None):
    """The rows of a suite that have runs in the file, in the suite's order; with the --only
    words of the run, only those they select (a row of two suites, such as the default
    install, is the other suite's only when that was selected too)."""
    tried = {(r["product"], r["kind"]) for r in runs}
    rows = list(suite.rows if words is None else kinds.suite_rows(suite, words))
    if suite.default_kinds and any(r in tried for r in rows):
        # Scale: the main payload's installs beside the larger products', of the kinds run.
        rows = [("main", k) for k in dict.fromkeys(k for _, k in suite.rows)] + rows
    return [r for r in rows if r in tried]


def derive(results):
    """{"floors": {rounds: {kind: ...}}, suite name: {"product:kind": figures}}."""
    runs = results["runs"]
    fig = stats.Figures(runs, [k.name for k in KINDS.values() if k.window])
    out = {"floors": {}}
    for product in dict.fromkeys(r["product"] for r in runs):
        for kind in FLOOR_KINDS:
            if (product, kind) in fig.tried:
                out["floors"].setdefault(product, {})[kind] = {
                    "runs": f"{len(fig.counted.get((product, kind), []))}/{fig.tried[(product, kind)]}",
                    "seconds": fig.median((product, kind), "seconds"),
                    "peak_pss_mib": _div(fig.median((product, kind), "peak_pss_kib"), 1024),
                    "in_wine_ms": fig.median((product, kind), "in_wine_ms")}
    for suite in SUITES:
        rows = suite_rows(suite, runs, results.get("options", {}).get("only"))
        if not rows:
            continue
        table = out[suite.name] = {}
        for product, kind in rows:
            key, base = (product, kind), (product, suite.base)
            row = {"runs": f"{len(fig.counted.get(key, []))}/{fig.tried[key]}",
                   "not_counted": fig.failures.get(key),
                   "floors_of": fig.floor_product(product),
                   "seconds": fig.median(key, "seconds")}
            if kind == "dialog":
                row.update(dialog_ms=fig.median(key, "dialog_ms"),
                           dialog_range=stats.bootstrap([fig.values(key, "dialog_ms")], lambda a: a),
                           window_ms=fig.median(key, "window_ms"))
            else:
                row.update(net_s=fig.net_seconds(key), net_range=fig.net_spread(key),
                           ratio=fig.ratio(key, base), ratio_range=fig.ratio_spread(key, base),
                           pss_over_floor_mib=fig.pss_over_floor_mib(key))
                if fig.values(key, "in_wine_ms"):
                    row.update(in_wine_s=fig.in_wine_seconds(key),
                               in_wine_ratio=fig.ratio(key, base, "in_wine_ms"),
                               in_wine_ratio_range=fig.ratio_spread(key, base, "in_wine_ms"))
            table[_key(product, kind)] = row
    return out


def _div(value, by):
    return None if value is None else value / by


def _f(value, digits=2):
    return "–" if value is None else f"{value:.{digits}f}"


def _range(r, digits=2):
    return "–" if r is None else f"{r[0]:.{digits}f}–{r[1]:.{digits}f}"


def _pss(value):
    return "–" if value is None else f"{value:+.1f} MiB"


def _table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines)


def _failures(table):
    notes = []
    for key, row in table.items():
        for verdict, n in (row.get("not_counted") or {}).items():
            notes.append(f"`{key}` {verdict} ×{n}")
    return f"\nNot counted: {', '.join(notes)}.\n" if notes else ""


def _label(key):
    return KINDS[key.split(":")[1]].label


def _timed(table, base_label):
    rows = [[_label(k), _f(r["net_s"]), _range(r["net_range"]), _f(r["ratio"]),
             _range(r["ratio_range"]), _pss(r["pss_over_floor_mib"]), r["runs"]]
            for k, r in table.items()]
    return _table(["", "net s", "90 % range", f"× {base_label}", "90 % range",
                   "peak PSS over floor", "runs"], rows)


def _floors(results, figures):
    rows = []
    for product, kinds in figures["floors"].items():
        c, w = kinds.get("wine", {}), kinds.get("wine-window", {})
        rows.append([f"{product}'s rounds", _f(c.get("seconds")), _f(c.get("peak_pss_mib"), 1),
                     _f(w.get("seconds")), _f(w.get("peak_pss_mib"), 1)])
    return _table(["", "`cmd /c exit 0` s", "MiB", "a window program s", "MiB"], rows)


def _installer(results, key):
    return results.get("installers", {}).get(key) or {}


def _real(results, table):
    lzma = _installer(results, "real:nsis-lzma").get("bytes")
    rows = []
    for key, r in table.items():
        inst = _installer(results, key)
        size = inst.get("bytes")
        label = _label(key)
        if key == "real:zelvane" and inst.get("options"):
            label = f"Zelvane `{inst['options']}`"
        rows.append([label, _f(_div(size, MIB), 1), _f(stats.ratio(size, lzma)),
                     _f(inst.get("build_seconds"), 1), _f(r["net_s"]), _f(r["ratio"]),
                     _range(r["ratio_range"]), _f(r.get("in_wine_s")), _f(r.get("in_wine_ratio")),
                     _range(r.get("in_wine_ratio_range")), _pss(r["pss_over_floor_mib"]), r["runs"]])
    return _table(["", "size MiB", "× NSIS LZMA", "build s", "net s", "× copy", "90 % range",
                   "in Wine s", "× copy", "90 % range", "peak PSS over floor", "runs"], rows)


def _small(results, table):
    rows = [[_label(k), _f(r.get("in_wine_s")), _f(r.get("in_wine_ratio")),
             _range(r.get("in_wine_ratio_range")), _f(r["net_s"]), r["runs"]]
            for k, r in table.items()]
    return _table(["", "in Wine s", "× copy", "90 % range", "net s", "runs"], rows)


def _dialog(results, table):
    products = results["products"]
    rows = [[products.get(k.split(":")[0], {}).get("label", k), _f(r["dialog_ms"], 0),
             _range(r["dialog_range"], 0), _f(r["window_ms"], 0), r["runs"]]
            for k, r in table.items()]
    return _table(["product", "to the Install button, ms", "90 % range", "to the first window, ms",
                   "runs"], rows)


def _scale(results, table):
    products = results["products"]
    rows = [[products.get(k.split(":")[0], {}).get("label", k), _label(k), _f(r["net_s"]),
             _f(r["ratio"]), _range(r["ratio_range"]), _pss(r["pss_over_floor_mib"]), r["runs"]]
            for k, r in table.items()]
    return _table(["product", "", "net s", "× copy", "90 % range", "peak PSS over floor", "runs"],
                  rows)


def _sizes(results):
    rows = [[s.label, _f(_div(results["sizes"][s.key], MIB)), f"{results['sizes'][s.key]:,}"]
            for s in SIZES if results["sizes"].get(s.key) is not None]
    for key, label in (("main:zelvane", "Zelvane"), ("main:nsis-zlib", "NSIS zlib"),
                       ("main:nsis", "NSIS uncompressed")):
        seconds = _installer(results, key).get("build_seconds")
        if seconds is not None:
            rows.append([f"build of the payload's installer: {label}, s", _f(seconds), ""])
    return _table(["", "MiB", "bytes"], rows)


RENDERERS = {
    "install": lambda res, t: _timed(t, "copy"),
    "uninstall": lambda res, t: _timed(t, "rmdir"),
    "journal": lambda res, t: _timed(t, "journal off"),
    "journal-store": lambda res, t: _timed(t, "journal off"),
    "undo": lambda res, t: _timed(t, "the install"),
    "dialog": _dialog,
    "real": _real,
    "small": _small,
    "scale": _scale,
}


def header(results):
    m = results["machine"]
    memory = f", {m['memory_mib'] / 1024:.1f} GiB" if m.get("memory_mib") else ""
    opts = results.get("options", {})
    load = stats.median([r.get("load") for r in results["runs"]])
    load = f", load average {load:.1f} at the runs' start (median)" if load is not None else ""
    return (f"`{results['command']}`, {results['date'].replace('T', ' ').rstrip('Z')} UTC, "
            f"commit `{results['commit']}`, {m.get('nproc')} cores ({m.get('cpu')}){memory}, "
            f"{m.get('wine')}{load}, Wine's menu builder "
            f"{'enabled' if opts.get('menu_builder') else 'disabled'}; "
            f"medians of {opts.get('rounds')} round(s), 90 % ranges by bootstrap over them.")


def render(results):
    figures = derive(results)
    products = results["products"]
    parts = [header(results)]
    if figures["floors"]:
        parts.append("Wine's fixed cost and floor (totals and peak PSS, subtracted from the runs of "
                     "their kind in the same rounds):\n\n" + _floors(results, figures))
    for suite in SUITES:
        table = figures.get(suite.name)
        if not table:
            continue
        first = next(iter(table)).split(":")[0]
        about = "" if suite.name in ("dialog", "scale") else f" ({products[first]['label']})"
        parts.append(f"{suite.title}{about}:\n\n{RENDERERS[suite.name](results, table)}"
                     f"{_failures(table)}".rstrip())
    if results.get("sizes"):
        parts.append("Sizes:\n\n" + _sizes(results))
    return "\n\n".join(parts) + "\n"
