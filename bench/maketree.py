#!/usr/bin/env python3
"""Builds a test tree for the duplicate-search benchmark.

    maketree.py OUT --files N --folders F [--large L] [--large-mb M] [--seed S] [--realistic]
                [--min-bytes A --max-bytes B]

Writes N small files (100 to 4195 bytes, or --min-bytes to --max-bytes, so that many unrelated
files share a size and must be read) spread over F folders in two levels, about a third of them copies of earlier files (in
other folders, under other names or the same name); then L large files of about M MB in pairs
that are equal except for their last byte, plus one pair of true copies. The tree is the same for
the same arguments. OUT must not exist yet or be empty.

With --same-head N the tree holds only N files of one size (--same-head-size bytes, 16 KB by
default) in folders of 100, all beginning with the same --same-head-shared bytes (400 by default:
a fixed-header format) and random after them; every tenth file is a near copy of an earlier one
(a few bytes changed after the shared beginning), so that a fuzzy comparison finds groups, and
with --same-head-copies every tenth file from the fifth on is an exact copy of an earlier one.

With --big N the tree holds only N files of --big-mb MB (256 by default), all of one size, in
pairs: half the pairs are true copies, the other half differ in their last byte.

With --shared-tail N the tree holds only N files of --shared-mb MB (1 by default) plus 4 KiB,
all sharing their first --shared-mb MB and random after it; one in twenty is a copy of an
earlier file (each of a different one).

With --realistic the paths look like a user's: the folders are nested two to seven levels deep
under each other, and folder and file names are 10 to 40 characters long (words, digits,
spaces, dashes and an extension), as in a home folder; the contents are made the same way.
"""
import argparse
import os
import random
import sys


WORDS = ("report", "photo", "invoice", "backup", "draft", "final", "notes", "scan", "summer",
         "holiday", "project", "budget", "letter", "music", "track", "video", "meeting", "old",
         "new", "copy", "version", "client", "archive", "export", "family", "school", "work",
         "misc", "data", "image", "document", "review", "plan", "thesis", "recipe", "travel")
EXTS = (".jpg", ".pdf", ".txt", ".docx", ".mp3", ".png", ".xlsx", ".dat", ".odt", ".csv")


class Names:
    """Names of 10 to 40 characters, unique within each folder."""

    def __init__(self, rnd):
        self.rnd = rnd
        self.used = {}

    def text(self, length):
        rnd, parts = self.rnd, []
        while len(" ".join(parts)) < length:
            w = rnd.choice(WORDS)
            parts.append(w.capitalize() if rnd.random() < 0.3 else w)
            if rnd.random() < 0.4:
                parts.append(str(rnd.randrange(1, 100000)))
        sep = rnd.choice((" ", "-", "_"))
        name = sep.join(parts)[:length].rstrip(" -_.")
        return name + "x" * (length - len(name))

    def unique(self, folder, make):
        used = self.used.setdefault(folder, set())
        while True:
            name = make()
            if name.lower() not in used:
                used.add(name.lower())
                return name

    def file(self, folder):
        def make():
            ext = self.rnd.choice(EXTS)
            base = self.text(self.rnd.randrange(10, 41) - len(ext))
            return base + ext
        return self.unique(folder, make)

    def folder(self, parent):
        return self.unique(parent, lambda: self.text(self.rnd.randrange(10, 41)))


def plain_folders(a):
    top = max(1, int(a.folders ** 0.5))
    folders = []
    for i in range(a.folders):
        d = os.path.join(a.out, f"t{i % top:03d}", f"d{i:05d}")
        os.makedirs(d, exist_ok=True)
        folders.append(d)
    return folders


def make_folders(a, rnd):
    """F folders nested two to seven levels deep: each one goes under a random earlier folder
    that is not yet at the deepest level."""
    names = Names(rnd)
    folders, depth = [], []
    tops = max(2, int(a.folders ** 0.5) // 4)
    for i in range(a.folders):
        if i < tops:
            parent, level = a.out, 1
        else:
            while True:
                k = rnd.randrange(len(folders))
                if depth[k] < 7:
                    break
            parent, level = folders[k], depth[k] + 1
        d = os.path.join(parent, names.folder(parent))
        os.makedirs(d, exist_ok=True)
        folders.append(d)
        depth.append(level)
    return folders


def same_head(a, rnd):
    shared = a.same_head_shared
    header = rnd.randbytes(shared)
    earlier = []
    for i in range(a.same_head):
        folder = os.path.join(a.out, f"h{i // 100:05d}")
        os.makedirs(folder, exist_ok=True)
        if earlier and i % 10 == 9:
            body = bytearray(earlier[rnd.randrange(len(earlier))])
            for _ in range(4):
                body[shared + rnd.randrange(len(body) - shared)] = rnd.randrange(256)
            body = bytes(body)
        elif earlier and a.same_head_copies and i % 10 == 4:
            body = earlier[(i // 10) % len(earlier)]
        else:
            body = header + rnd.randbytes(a.same_head_size - shared)
            if len(earlier) < 1000:
                earlier.append(body)
        with open(os.path.join(folder, f"s{i:07d}.dat"), "wb") as f:
            f.write(body)


def big_pairs(a, rnd):
    """--big N: N files of one large size in pairs; every other pair differs in its last byte."""
    size = a.big_mb * 1024 * 1024
    base = b"".join(rnd.randbytes(1 << 24) for _ in range(size >> 24)) + rnd.randbytes(size & ((1 << 24) - 1))
    os.makedirs(os.path.join(a.out, "big"), exist_ok=True)
    for p in range(a.big // 2):
        cut = rnd.randrange(1, size)
        body = base[cut:] + base[:cut]  # a different content for each pair, everywhere
        for k in range(2):
            with open(os.path.join(a.out, "big", f"pair{p:03d}-{k}.bin"), "wb") as f:
                f.write(body[:-1])
                f.write(body[-1:] if (p % 2 == 0 or k == 0) else bytes([body[-1] ^ 1]))


def shared_tail(a, rnd):
    """--shared-tail N: N files sharing a large beginning, differing in their last 4 KiB."""
    shared = rnd.randbytes(a.shared_mb * 1024 * 1024)
    tails = []
    for i in range(a.shared_tail):
        folder = os.path.join(a.out, f"s{i // 100:05d}")
        os.makedirs(folder, exist_ok=True)
        if i % 20 == 19:
            tail = tails[i // 20]  # a copy of a different earlier file each time
        else:
            tail = rnd.randbytes(4096)
            tails.append(tail)
        with open(os.path.join(folder, f"t{i:07d}.dat"), "wb") as f:
            f.write(shared)
            f.write(tail)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--files", type=int, default=100000)
    ap.add_argument("--folders", type=int, default=1000)
    ap.add_argument("--large", type=int, default=6)
    ap.add_argument("--large-mb", type=int, default=32)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--min-bytes", type=int, default=100)
    ap.add_argument("--max-bytes", type=int, default=4195)
    ap.add_argument("--realistic", action="store_true")
    ap.add_argument("--same-head", type=int, default=0)
    ap.add_argument("--same-head-size", type=int, default=16384)
    ap.add_argument("--same-head-shared", type=int, default=400)
    ap.add_argument("--same-head-copies", action="store_true")
    ap.add_argument("--big", type=int, default=0)
    ap.add_argument("--big-mb", type=int, default=256)
    ap.add_argument("--shared-tail", type=int, default=0)
    ap.add_argument("--shared-mb", type=int, default=1)
    a = ap.parse_args()

    if os.path.exists(a.out) and os.listdir(a.out):
        sys.exit(f"{a.out} exists and is not empty")
    rnd = random.Random(a.seed)
    if a.same_head:
        same_head(a, rnd)
        return
    if a.big:
        big_pairs(a, rnd)
        return
    if a.shared_tail:
        shared_tail(a, rnd)
        return
    folders = make_folders(a, rnd) if a.realistic else plain_folders(a)
    names = Names(rnd) if a.realistic else None

    originals = []  # contents that later files may copy
    for i in range(a.files):
        folder = folders[i % a.folders] if i < a.folders else folders[rnd.randrange(a.folders)]
        if originals and rnd.random() < 0.33:
            content = originals[rnd.randrange(len(originals))]
        else:
            content = rnd.randbytes(a.min_bytes + rnd.randrange(a.max_bytes - a.min_bytes + 1))
            if len(originals) < 20000:
                originals.append(content)
            elif rnd.random() < 0.05:
                originals[rnd.randrange(len(originals))] = content
        name = names.file(folder) if names else f"f{i:07d}.dat"
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)

    big = os.path.join(a.out, "large")
    os.makedirs(big, exist_ok=True)
    size = a.large_mb * 1024 * 1024
    for p in range(a.large // 2):
        body = rnd.randbytes(size - 1)
        for k, last in enumerate((b"A", b"B")):
            with open(os.path.join(big, f"pair{p}-{k}.bin"), "wb") as f:
                f.write(body)
                f.write(last)
    if a.large:
        body = rnd.randbytes(size // 2)
        for k in range(2):
            with open(os.path.join(big, f"copy-{k}.bin"), "wb") as f:
                f.write(body)


if __name__ == "__main__":
    main()
