"""Runs one command of a benchmark run under Wine and measures it: the wall time from the
start until the prefix's wineserver has ended (wineserver -w), and the peak of the summed
PSS of every process that belongs to the run. Wine spreads one program over several
processes (wineserver, services.exe, winedevice, the program), so a process belongs to the
run when its environment holds WINEPREFIX=<the run's prefix>. On timeout the prefix's
wineserver is killed (wineserver -k), which ends that prefix's processes only."""

import os
import subprocess
import threading
import time
from dataclasses import dataclass


@dataclass
class Measurement:
    seconds: float
    exit: int
    timed_out: bool
    peak_pss_kib: int
    peak_procs: int
    samples: int
    names: list


def _read(path):
    try:
        with open(path, "rb") as fh:
            return fh.read()
    except OSError:
        return None


def _instance(pid):
    """pid and start time: a pid is judged once per process instance, as the environment a
    process starts with does not change, and Wine's children inherit it from fork on."""
    stat = _read(f"/proc/{pid}/stat")
    if stat is None:
        return None
    fields = stat[stat.rfind(b")") + 2:].split()
    return (pid, fields[19])


def _pids():
    return [int(p) for p in os.listdir("/proc") if p.isdigit()]


class _Child:
    """A started process whose end time is taken the moment it ends, not at the next sample."""

    def __init__(self, argv, env, output, woken):
        self.process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                        stdout=output, stderr=output)
        self.ended_at = None
        self.woken = woken
        threading.Thread(target=self._wait, daemon=True).start()

    def _wait(self):
        self.process.wait()
        self.ended_at = time.monotonic()
        self.woken.set()

    @property
    def exit(self):
        code = self.process.returncode
        return 128 - code if code < 0 else code


class _Sampler:
    def __init__(self, marker):
        self.marker = marker
        # Processes that exist before the run started cannot belong to its fresh prefix.
        self.verdict = {k: False for k in map(_instance, _pids()) if k}
        self.always = set()  # our own children, which may be sampled between fork and exec
        self.peak_pss = self.peak_procs = self.samples = 0
        self.names = set()

    def sample(self):
        total = procs = 0
        for pid in _pids():
            key = _instance(pid)
            if key is None:
                continue
            mine = self.verdict.get(key)
            if mine is None or pid in self.always:
                env = _read(f"/proc/{pid}/environ")
                if env is None:
                    continue
                mine = pid in self.always or self.marker in env.split(b"\0")
                if pid not in self.always:
                    self.verdict[key] = mine
            if not mine:
                continue
            rollup = _read(f"/proc/{pid}/smaps_rollup")
            pss = _pss_kib(rollup) if rollup else None
            if pss is None:
                continue
            total += pss
            procs += 1
            comm = _read(f"/proc/{pid}/comm")
            if comm:
                self.names.add(comm.decode(errors="replace").strip())
        self.samples += 1
        self.peak_pss = max(self.peak_pss, total)
        self.peak_procs = max(self.peak_procs, procs)


def _pss_kib(rollup):
    for line in rollup.splitlines():
        if line.startswith(b"Pss:"):
            return int(line.split()[1])
    return None


def measure(argv, prefix, env, wineserver, output, interval_s=0.1, timeout_s=900):
    """Runs argv with WINEPREFIX=prefix (its output to the open file output) and measures
    it until the prefix's wineserver has ended."""
    env = dict(env, WINEPREFIX=prefix)
    woken = threading.Event()
    sampler = _Sampler(f"WINEPREFIX={prefix}".encode())

    def spawn(args):
        child = _Child(args, env, output, woken)
        sampler.always.add(child.process.pid)
        return child

    start = time.monotonic()
    child = spawn(argv)
    waiter = None
    timed_out = False
    while True:
        sampler.sample()
        if waiter is None and child.ended_at is not None:
            waiter = spawn([wineserver, "-w"])
        if waiter is not None and waiter.ended_at is not None:
            end = waiter.ended_at
            break
        if not timed_out and time.monotonic() - start > timeout_s:
            timed_out = True
            subprocess.run([wineserver, "-k"], env=env, stdout=output, stderr=output)
            if child.ended_at is None:
                child.process.kill()
        woken.wait(interval_s)
        woken.clear()
    return Measurement(seconds=end - start, exit=child.exit if child.ended_at else -1,
                       timed_out=timed_out, peak_pss_kib=sampler.peak_pss,
                       peak_procs=sampler.peak_procs, samples=sampler.samples,
                       names=sorted(sampler.names))
