"""The results file: when and where a benchmark ran (date, commit, machine, command line),
every measured round, the installers' sizes and build times, and the figures derived from
the rounds (stats.py). The tables are rendered from it alone."""

import datetime
import json
import os
import platform
import subprocess

FORMAT = 1


def _first_line(argv, cwd=None):
    try:
        out = subprocess.run(argv, capture_output=True, text=True, cwd=cwd, timeout=30)
        return out.stdout.strip().splitlines()[0] if out.returncode == 0 and out.stdout.strip() else None
    except (OSError, subprocess.TimeoutExpired):
        return None


def machine(wine64="wine64"):
    """What the figures depend on besides the code: cores, CPU, memory, kernel, Wine, NSIS."""
    cpu = memory_mib = None
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
        for line in open("/proc/meminfo"):
            if line.startswith("MemTotal:"):
                memory_mib = int(line.split()[1]) // 1024
    except OSError:
        pass
    return {"nproc": os.cpu_count(), "cpu": cpu, "memory_mib": memory_mib,
            "kernel": platform.release(), "wine": _first_line([wine64, "--version"]),
            "makensis": _first_line(["makensis", "-VERSION"]),
            "python": platform.python_version()}


def commit(root):
    """The short commit, marked '+changes' when tracked files differ from it."""
    head = _first_line(["git", "rev-parse", "--short", "HEAD"], cwd=root)
    if head and _first_line(["git", "status", "--porcelain", "--untracked-files=no"], cwd=root):
        head += "+changes"
    return head


def new(root, command, options, wine64="wine64"):
    return {"format": FORMAT,
            "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
            "commit": commit(root), "machine": machine(wine64), "command": command,
            "options": options, "products": {}, "runs": [], "installers": {}, "sizes": {},
            "figures": {}}


def save(results, path):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as fh:
        json.dump(results, fh, indent=1, sort_keys=False)
        fh.write("\n")
    os.replace(tmp, path)


def load(path):
    with open(path, encoding="utf-8") as fh:
        results = json.load(fh)
    if results.get("format") != FORMAT:
        raise ValueError(f"{path}: not a results file of format {FORMAT}")
    return results
