"""Tests of the benchmark's installer variants and of the failing run's check
(scripts/bench/zelvane_bench/harness.py)."""

import os
import shutil
import tempfile
import unittest
import xml.etree.ElementTree as ET

from zelvane_bench import harness, kinds

SCRIPT = os.path.join(harness.BENCH, "SetupScript.xml")


def variant(name):
    with open(SCRIPT, encoding="utf-8") as fh:
        return ET.fromstring(harness.setup_script(fh.read(), name))


def actions(action_list):
    return [(a.tag, a.attrib) for a in action_list]


def install_list(config):
    return next(a for a in config.iter("Action") if a.get("name") == "Insall")


class VariantTest(unittest.TestCase):
    def test_norollback_turns_the_journal_off(self):
        for name in ("norollback", "store-norollback"):
            with self.subTest(variant=name):
                config = variant(name)
                self.assertEqual(config.find("SetupInfo/Rollback").text, "false")
                self.assertEqual(len(install_list(config)), 2)
        for name in (None, "store", "fail"):
            with self.subTest(variant=name):
                self.assertIsNone(variant(name).find("SetupInfo/Rollback"))

    def test_fail_adds_a_last_install_action_with_a_missing_source(self):
        plain, failing = install_list(variant(None)), install_list(variant("fail"))
        self.assertEqual(actions(failing[:-1]), actions(plain))
        last = failing[-1]
        self.assertEqual((last.tag, last.get("Src")), ("File", r"C:\nowhere\missing.txt"))
        # The other lists are left as they were.
        for name in ("Install Finish", "Uninstall", "Uninstall Finish"):
            lists = [[actions(a) for a in config.iter("Action") if a.get("name") == name]
                     for config in (variant(None), variant("fail"))]
            self.assertEqual(lists[0], lists[1], name)

    def test_builder_options(self):
        self.assertEqual(harness.builder_options("main", "store-norollback"), ["--store"])
        self.assertEqual(harness.builder_options("main", "store"), ["--store"])
        for name in (None, "norollback", "fail"):
            self.assertEqual(harness.builder_options("main", name), [])

    def test_a_script_without_the_place_is_refused(self):
        with self.assertRaises(harness.SetupError):
            harness.setup_script("<Config><SetupInfo/></Config>", "norollback")
        with self.assertRaises(harness.SetupError):
            harness.setup_script("<Config></Config>", "fail")


class FailedRunTest(unittest.TestCase):
    def setUp(self):
        self.bench = object.__new__(harness.Bench)
        self.kind = kinds.KINDS["zelvane-fail"]
        self.prefix = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.prefix)

    def verdict(self, code):
        verdict, _ = self.kind.check(self.bench, "main", self.prefix, "")
        return harness.exit_verdict(self.kind, verdict, code)

    def test_undone_run_with_1603_counts(self):
        os.makedirs(os.path.join(self.prefix, kinds.UNDO_REL))
        # Wine hands on the low byte of 1603.
        self.assertEqual(self.verdict(67), "ok")

    def test_refused(self):
        self.assertEqual(self.verdict(0), "exit-code-0")
        self.assertEqual(self.verdict(1), "exit-code-1")
        dest = os.path.join(self.prefix, kinds.DEST_REL)
        os.makedirs(dest)
        self.assertEqual(self.verdict(67), "empty-folder-left")
        open(os.path.join(dest, "a.bin"), "wb").close()
        self.assertEqual(self.verdict(67), "files-left")
        os.remove(os.path.join(dest, "a.bin"))
        os.rmdir(dest)
        journals = os.path.join(self.prefix, kinds.UNDO_REL)
        os.makedirs(journals)
        open(os.path.join(journals, "x.journal"), "wb").close()
        self.assertEqual(self.verdict(67), "undo-journal-left")

    def test_installs_still_want_0(self):
        self.assertEqual(harness.exit_verdict(kinds.KINDS["zelvane-norollback"], "ok", 0), "ok")
        self.assertEqual(harness.exit_verdict(kinds.KINDS["zelvane-norollback"], "ok", 67),
                         "exit-code-67(1603)")


if __name__ == "__main__":
    unittest.main()
