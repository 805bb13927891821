"""The products the benchmark installs: the generated payload (nested folders of files of
pseudo-random, incompressible content, all of it following from a seed) and the realistic
product (Wine's own PE libraries and data files), each with its manifest, the list of
"relative/path<TAB>size" lines, sorted bytewise, that an install is checked against."""

import hashlib
import math
import os
import shutil
import struct

WORDS = ("bin lib res data assets plugins locale cache docs fonts images shaders modules "
         "scripts config themes sounds maps tools help").split()
EXTS = "dll dat bin png txt xml cfg pak json ttf".split()
MAX_DEPTH = 5
CHUNK = 65536


class _Stream:
    """32-bit numbers from a SHA-512 counter stream: the layout's one source of chance."""

    def __init__(self, seed):
        self.seed, self.counter, self.pool = seed, 0, b""

    def u32(self):
        if len(self.pool) < 4:
            self.pool = hashlib.sha512(struct.pack(">6sII", b"layout", self.seed,
                                                   self.counter)).digest()
            self.counter += 1
        value, self.pool = struct.unpack(">I", self.pool[:4])[0], self.pool[4:]
        return value

    def unit(self):
        return self.u32() / 4294967296

    def pick(self, items):
        return items[self.u32() % len(items)]


def layout(seed, file_count, total):
    """[(relative path, size, index)] and the folders, in generation order. Sizes are
    log-uniform (many small files, a few large ones) scaled to the exact total; every
    hundredth file is empty. Names are plain ASCII, some with spaces."""
    if file_count < 1 or total < 0:
        raise ValueError("a payload needs at least one file and a size of zero or more")
    rng = _Stream(seed)
    folders = [("", 0)]
    for k in range(1, file_count // 15 + 2):
        while True:
            parent, depth = folders[rng.u32() % len(folders)]
            if depth < MAX_DEPTH:
                break
        word = rng.pick(WORDS)
        if rng.u32() % 3 == 0:
            word = word[:1].upper() + word[1:]
        name = f"{word} {k}" if k % 7 == 0 else f"{word}-{k}"
        folders.append((f"{parent}/{name}" if parent else name, depth + 1))

    weights = [0.0 if i % 100 == 99 else math.exp(rng.unit() * math.log(8192))
               for i in range(file_count)]
    weight_sum = sum(weights)
    if weight_sum <= 0:
        raise ValueError("a payload needs a file that is not empty")
    sizes = [int(w * total / weight_sum) for w in weights]
    rest, i = total - sum(sizes), 0
    while rest > 0:
        if weights[i] > 0:
            sizes[i] += 1
            rest -= 1
        i = (i + 1) % file_count

    entries = []
    for i in range(file_count):
        folder = folders[rng.u32() % len(folders)][0]
        word = rng.pick(WORDS)
        name = f"{word}_{i:04d}.{rng.pick(EXTS)}"
        entries.append((f"{folder}/{name}" if folder else name, sizes[i], i))
    return entries, [f for f, _ in folders if f]


def blocks(seed, index, first, count):
    """Content of file number index: SHA-512 blocks of (seed, index, block number)."""
    return b"".join(hashlib.sha512(struct.pack(">4sIII", b"data", seed, index, b)).digest()
                    for b in range(first, first + count))


def generate(seed, file_count, total, out_dir, manifest_path):
    """Writes the payload tree into out_dir and its manifest."""
    entries, folders = layout(seed, file_count, total)
    os.makedirs(out_dir, exist_ok=True)
    for f in folders:
        os.makedirs(os.path.join(out_dir, f), exist_ok=True)
    for rel, size, index in entries:
        with open(os.path.join(out_dir, rel), "wb") as fh:
            # Written in pieces, so that a large file never sits in memory whole.
            for offset in range(0, size, CHUNK):
                n = min(CHUNK, size - offset)
                fh.write(blocks(seed, index, offset // 64, (n + 63) // 64)[:n])
    write_manifest([(rel, size) for rel, size, _ in entries], manifest_path)


def copy_real(pe_dir, data_dir, limit_bytes, out_dir, manifest_path):
    """The realistic product: the PE libraries in name order, each that still fits under the
    limit, into lib/; the data folder as it is into data/."""
    os.makedirs(os.path.join(out_dir, "lib"), exist_ok=True)
    total = 0
    for name in sorted(os.listdir(pe_dir)):
        path = os.path.join(pe_dir, name)
        if not os.path.isfile(path) or os.path.islink(path):
            continue
        size = os.path.getsize(path)
        if total + size > limit_bytes:
            continue
        shutil.copy2(path, os.path.join(out_dir, "lib", name))
        total += size
    shutil.copytree(data_dir, os.path.join(out_dir, "data"), symlinks=True)
    write_manifest(tree_files(out_dir), manifest_path)


def tree_files(root):
    """[(relative path, size)] of every regular file below root."""
    found = []
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                found.append((os.path.relpath(path, root), os.path.getsize(path)))
    return sorted(found, key=lambda e: e[0].encode())


def write_manifest(entries, path):
    with open(path, "w", encoding="utf-8") as fh:
        for rel, size in sorted(entries, key=lambda e: e[0].encode()):
            fh.write(f"{rel}\t{size}\n")


def read_manifest(path):
    with open(path, encoding="utf-8") as fh:
        return [(rel, int(size)) for rel, size in (line.rstrip("\n").split("\t") for line in fh)]
