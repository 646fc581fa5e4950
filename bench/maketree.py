#!/usr/bin/env python3
"""Builds a test tree for the duplicate-search benchmark.

    maketree.py OUT --files N --folders F [--large L] [--large-mb M] [--seed S]

Writes N small files (100 to 4195 bytes, so that many unrelated files share a size and must be
read) spread over F folders in two levels, about a third of them copies of earlier files (in
other folders, under other names or the same name); then L large files of about M MB in pairs
that are equal except for their last byte, plus one pair of true copies. The tree is the same for
the same arguments. OUT must not exist yet or be empty.
"""
import argparse
import os
import random
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--files", type=int, default=100000)
    ap.add_argument("--folders", type=int, default=1000)
    ap.add_argument("--large", type=int, default=6)
    ap.add_argument("--large-mb", type=int, default=32)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()

    if os.path.exists(a.out) and os.listdir(a.out):
        sys.exit(f"{a.out} exists and is not empty")
    rnd = random.Random(a.seed)
    top = max(1, int(a.folders ** 0.5))
    folders = []
    for i in range(a.folders):
        d = os.path.join(a.out, f"t{i % top:03d}", f"d{i:05d}")
        os.makedirs(d, exist_ok=True)
        folders.append(d)

    originals = []  # contents that later files may copy
    for i in range(a.files):
        folder = folders[i % a.folders] if i < a.folders else folders[rnd.randrange(a.folders)]
        if originals and rnd.random() < 0.33:
            content = originals[rnd.randrange(len(originals))]
        else:
            content = rnd.randbytes(100 + rnd.randrange(4096))
            if len(originals) < 20000:
                originals.append(content)
            elif rnd.random() < 0.05:
                originals[rnd.randrange(len(originals))] = content
        with open(os.path.join(folder, f"f{i:07d}.dat"), "wb") as f:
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
