"""Tests of the benchmark's generated payload (scripts/bench/zelvane_bench/payload.py): the
same seed gives the same tree, to the byte, and the tree has the asked size and count."""

import os
import pathlib
import tempfile
import unittest

from zelvane_bench import payload


def tree_bytes(root):
    return {rel: pathlib.Path(root, rel).read_bytes() for rel, _ in payload.tree_files(root)}


class PayloadTest(unittest.TestCase):
    def test_layout_has_the_asked_count_and_total(self):
        for seed, files, total in ((1, 1, 0), (1, 1, 100), (3, 250, 1_000_003), (9, 1000, 5 << 20)):
            with self.subTest(seed=seed, files=files, total=total):
                entries, folders = payload.layout(seed, files, total)
                self.assertEqual(len(entries), files)
                self.assertEqual(sum(size for _, size, _ in entries), total)
                self.assertEqual(len({rel for rel, _, _ in entries}), files)
                for rel, _, _ in entries:
                    folder = os.path.dirname(rel)
                    self.assertTrue(folder == "" or folder in folders, rel)
                    self.assertLessEqual(rel.count("/"), payload.MAX_DEPTH)
                    self.assertTrue(rel.isascii())

    def test_every_hundredth_file_is_empty(self):
        entries, _ = payload.layout(2, 300, 1 << 20)
        for _, size, index in entries:
            with self.subTest(index=index):
                self.assertEqual(size == 0, index % 100 == 99)

    def test_rejects_an_empty_payload(self):
        for files, total in ((0, 10), (1, -1)):
            with self.subTest(files=files, total=total), self.assertRaises(ValueError):
                payload.layout(1, files, total)

    def test_same_seed_same_bytes_other_seed_other_bytes(self):
        with tempfile.TemporaryDirectory() as tmp:
            trees = {}
            for name, seed in (("a", 5), ("b", 5), ("c", 6)):
                payload.generate(seed, 40, 300_000, os.path.join(tmp, name), os.path.join(tmp, name + ".m"))
                trees[name] = tree_bytes(os.path.join(tmp, name))
            self.assertEqual(trees["a"], trees["b"])
            self.assertNotEqual(trees["a"], trees["c"])
            self.assertEqual(pathlib.Path(tmp, "a.m").read_bytes(), pathlib.Path(tmp, "b.m").read_bytes())

    def test_content_crosses_write_pieces_unbroken(self):
        # A file larger than one written piece holds the same bytes as one made whole.
        entries, _ = payload.layout(4, 1, payload.CHUNK * 2 + 77)
        with tempfile.TemporaryDirectory() as tmp:
            payload.generate(4, 1, payload.CHUNK * 2 + 77, tmp, os.path.join(tmp, "m"))
            rel, size, index = entries[0]
            whole = payload.blocks(4, index, 0, (size + 63) // 64)[:size]
            self.assertEqual(pathlib.Path(tmp, rel).read_bytes(), whole)

    def test_manifest_lists_the_tree_sorted_bytewise(self):
        with tempfile.TemporaryDirectory() as tmp:
            out, manifest = os.path.join(tmp, "p"), os.path.join(tmp, "m")
            payload.generate(7, 120, 200_000, out, manifest)
            listed = payload.read_manifest(manifest)
            self.assertEqual(listed, payload.tree_files(out))
            self.assertEqual([rel for rel, _ in listed],
                             sorted((rel for rel, _ in listed), key=lambda r: r.encode()))


if __name__ == "__main__":
    unittest.main()
