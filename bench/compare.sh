#!/usr/bin/env bash
# Compares varnelo-bench with jdupes and rdfind on one generated tree, side by side, warm cache.
#
#   bench/compare.sh [FILES [FOLDERS]]      (defaults: 100000 files in 1000 folders)
#
# SHAPE picks another tree (FILES then counts its files): "big" (FILES files of BIG_MB MB, 256
# by default, all of one size, in pairs: half true copies, half differing in the last byte),
# "shared-tail" (FILES files of 1 MB + 4 KB sharing their first MB, one in twenty a copy) or
# "same-head" (FILES files of 16 KB sharing their first SHARED bytes, 8192 by default; every
# tenth a near copy, every tenth from the fifth a true copy) or "tiny" (FILES files of 1 to
# 2,048 bytes, 50 to a folder, a third of them copies, no large files). COLD=1 drops the page cache before
# every timed run (as root). The timed runs alternate between the tools, RUNS rounds, and the
# median of each is reported (with the best). readfloor-bench gives the read floor: every
# candidate file read whole on 8 threads. BEFORE=path of another varnelo-bench adds it to the
# table ("varnelo before"). BATCH=0 skips the batch run, RDFIND=0 the rdfind runs. The read
# floor's time is its listing and its reads together (both printed too), the floor of a search.
#
# Environment: BUILD (build folder, default build-release, configured and built here when
# missing), REALISTIC (1: a tree of realistic paths, folders nested several levels and names of
# 10 to 40 characters; see maketree.py --realistic), TREE (where the tree goes; default
# /tmp/varnelo-bench-<FILES>, or /tmp/vb-real-<FILES> with REALISTIC), LARGE (number of large
# files, default 6) and LARGE_MB (their size, default 32), RUNS (timed runs per tool, the best
# is kept; default 3). Prints the time and peak memory of each tool, and the time of Varnelo's
# walk beside that of `find TREE -type f -printf '%s %T@\n'` (both measure every file).
# Checks that varnelo finds exactly jdupes' groups, prints a table and exits non-zero when the
# groups differ. Also times a whole batch run of the program itself ("varnelo /batch:", no
# display, a private home) on the same tree: Duplicates only, the newest of each group kept, no
# action; its time is shown beside varnelo-bench's, against the target of 1.1 times.
# Installs jdupes and rdfind (Debian packages) when missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
files="${1:-100000}"
folders="${2:-1000}"
build="${BUILD:-$root/build-release}"
realistic="${REALISTIC:-0}"
case "${SHAPE:-}" in
  big) tree="${TREE:-/tmp/vb-big-$files}"; shape=(--big "$files" --big-mb "${BIG_MB:-256}") ;;
  shared-tail) tree="${TREE:-/tmp/vb-tail-$files}"; shape=(--shared-tail "$files") ;;
  same-head) tree="${TREE:-/tmp/vb-head-$files}"
    shape=(--same-head "$files" --same-head-shared "${SHARED:-8192}" --same-head-copies) ;;
  tiny) tree="${TREE:-/tmp/vb-tiny-$files}"
    shape=(--files "$files" --folders "$(( (files + 49) / 50 ))" --min-bytes 1 --max-bytes 2048 --large 0) ;;
  "")
    if [ "$realistic" = 1 ]; then
      tree="${TREE:-/tmp/vb-real-$files}"
      shape=(--realistic)
    else
      tree="${TREE:-/tmp/varnelo-bench-$files}"
      shape=()
    fi ;;
  *) echo "unknown SHAPE: $SHAPE" >&2; exit 2 ;;
esac
runs="${RUNS:-3}"

# The build tools and the two baselines, installed from Debian when missing.
source "$root/scripts/common.sh"
varnelo_install_deps jdupes rdfind

if [ ! -x "$build/bin/varnelo-bench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNELO_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target varnelo-bench readfloor-bench varnelo >/dev/null

if [ ! -d "$tree" ]; then
  echo "Building the tree: $files files in $folders folders -> $tree" >&2
  if [ -n "${SHAPE:-}" ]; then
    python3 "$here/maketree.py" "$tree" "${shape[@]}"
  else
    python3 "$here/maketree.py" "$tree" --files "$files" --folders "$folders" \
      --large "${LARGE:-6}" --large-mb "${LARGE_MB:-32}" "${shape[@]}"
  fi
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

COLD="${COLD:-0}" BEFORE="${BEFORE:-}" BATCH="${BATCH:-1}" RDFIND="${RDFIND:-1}" \
python3 - "$build/bin/varnelo-bench" "$tree" "$work" "$runs" "$build/bin/varnelo" "$build/bin/readfloor-bench" <<'PY'
import os, re, statistics, subprocess, sys, time

bench, tree, work, runs, program, floor = sys.argv[1:4] + [int(sys.argv[4])] + sys.argv[5:7]
cold, before, batch = os.environ["COLD"] == "1", os.environ["BEFORE"], os.environ["BATCH"] == "1"
rdfind = os.environ["RDFIND"] == "1"
walks = []  # varnelo's walk phase, seconds, one per run
floor_parts = []  # the read floor's (list, read) seconds, one per run

# The batch run: a private home, no display.
home = os.path.join(work, "home")
os.makedirs(os.path.join(home, "run"), mode=0o700)
batch_env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
batch_env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                 XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home + "/run")
batch_file = os.path.join(work, "batch.ini")
with open(batch_file, "w") as f:
    f.write("[Id]\nFile Type=Varnelo Batch\nVersion=3.1\n"
            "[Search Options]\nZero Size=no\nDuplicates=yes\nSame File Name=no\nPortions=no\n"
            f"[Search Path]\nPath1={tree}/*.*;Yes;;;;Yes;No\n"
            "[Zovir Ozovuz - Duplicates]\nDate=older\n")

def drop_caches():
    subprocess.run(["sync"])
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def run_once(cmd, out, cwd, env=None):
    """Runs cmd once; returns (seconds, peak RSS in MB)."""
    if cold:
        drop_caches()
    err = os.path.join(work, "stderr")
    with open(out, "wb") as f, open(err, "wb") as e:
        t0 = time.perf_counter()
        p = subprocess.Popen(cmd, stdout=f, stderr=e, cwd=cwd, env=env)
        _, status, ru = os.wait4(p.pid, 0)
        secs = time.perf_counter() - t0
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit(f"{cmd[0]} failed: {open(err).read()}")
    text = open(err).read()
    if cmd[0] == bench:
        m = re.search(r"^phase walk\s+([0-9.]+) s", text, re.M)
        if m:
            walks.append(float(m.group(1)))
    if cmd[0] == floor:
        # The floor of a whole search: listing every file and reading the candidates.
        listed = float(re.search(r"list-seconds: ([0-9.]+)", text).group(1))
        read = float(re.search(r"read-seconds: ([0-9.]+)", text).group(1))
        floor_parts.append((listed, read))
        secs = listed + read
    return secs, ru.ru_maxrss / 1024.0


tools = {
    "varnelo-bench": ([bench, "--print", tree], os.path.join(work, "varnelo.txt")),
    "jdupes -r -q": (["jdupes", "-r", "-q", tree], os.path.join(work, "jdupes.txt")),
    "find -printf": (["find", tree, "-type", "f", "-printf", "%s %T@\n"],
                     os.path.join(work, "find.txt")),
    "read floor (8 threads)": ([floor, tree], os.path.join(work, "floor.txt")),
}
if rdfind:
    tools["rdfind -dryrun true"] = (["rdfind", "-dryrun", "true", tree], os.path.join(work, "rdfind.txt"))
if before:
    tools["varnelo before"] = ([before, "--print", tree], os.path.join(work, "before.txt"))
if not cold:
    # Warm the cache: one untimed run of each.
    for cmd, out in tools.values():
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work)
# Alternating rounds: every tool once per round.
samples = {name: [] for name in tools}
for _ in range(runs):
    for name, (cmd, out) in tools.items():
        samples[name].append(run_once(cmd, out, work))
results = {name: (statistics.median(s[0] for s in v), max(s[1] for s in v), min(s[0] for s in v))
           for name, v in samples.items()}
batch_log = ""
batch_cmd = [program, "/batch:" + batch_file]
if batch:
    subprocess.run(batch_cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work, env=batch_env)
    bs = [run_once(batch_cmd, os.path.join(work, "batch.txt"), work, batch_env) for _ in range(runs)]
    results["varnelo /batch:"] = (statistics.median(s[0] for s in bs), max(s[1] for s in bs), min(s[0] for s in bs))
    batch_log = open(os.path.join(work, "stderr")).read()
    if "Batch: end: exit code 0" not in batch_log:
        sys.exit("the batch run did not end with exit code 0:\n" + batch_log[-2000:])
batch_marked = re.search(r"marked (\d+) of (\d+) rows in list 1", batch_log)

def jdupes_groups(path):
    groups, cur = set(), []
    for line in open(path, encoding="utf-8", errors="surrogateescape"):
        line = line.rstrip("\n")
        if line:
            cur.append(line)
        elif cur:
            groups.add(frozenset(cur)); cur = []
    if cur:
        groups.add(frozenset(cur))
    return groups

def varnelo_groups(path):
    by = {}
    for line in open(path, encoding="utf-8", errors="surrogateescape"):
        lst, dup, size, full = line.rstrip("\n").split("\t", 3)
        if lst == "1" and dup:
            by.setdefault(dup, []).append(full)
    return {frozenset(v) for v in by.values()}

jd, vn = jdupes_groups(tools["jdupes -r -q"][1]), varnelo_groups(tools["varnelo-bench"][1])
nfiles = sum(len(g) for g in vn)
same = jd == vn
print(f"tree: {tree}" + (" (cold: page cache dropped before every run)" if cold else " (warm)"))
print(f"{'tool':<24}{'median s':>10}{'best s':>10}{'peak MB':>10}{'time vs jdupes':>16}{'memory vs jdupes':>18}")
base, base_mb, _ = results["jdupes -r -q"]
for name, (secs, mb, best) in results.items():
    print(f"{name:<24}{secs:>10.3f}{best:>10.3f}{mb:>10.1f}{secs / base:>15.2f}x{mb / base_mb:>17.2f}x")
peer = min(results["jdupes -r -q"][0], results["rdfind -dryrun true"][0] if rdfind else float("inf"))
print(f"varnelo against the best peer: {results['varnelo-bench'][0] / peer:.2f}x; "
      f"against the read floor: {results['varnelo-bench'][0] / results['read floor (8 threads)'][0]:.2f}x")
if floor_parts:
    print(f"read floor: list {statistics.median(p[0] for p in floor_parts):.3f} s + read "
          f"{statistics.median(p[1] for p in floor_parts):.3f} s (medians of {len(floor_parts)})")
find_secs = results["find -printf"][0]
if walks:
    print(f"walk: varnelo {statistics.median(walks):.3f} s (median of {len(walks)}), find -printf {find_secs:.3f} s, "
          f"ratio {statistics.median(walks) / find_secs:.2f}")
print(f"groups: varnelo {len(vn)}, jdupes {len(jd)}; files in groups: {nfiles}; "
      f"{'identical groups' if same else 'GROUPS DIFFER'}")
if before:
    bf = varnelo_groups(tools["varnelo before"][1])
    print(f"varnelo before: {len(bf)} groups, {'the same' if bf == vn else 'DIFFERENT'}")
if batch:
    batch_ratio = results["varnelo /batch:"][0] / results["varnelo-bench"][0]
    print(f"batch run: {results['varnelo /batch:'][0]:.3f} s, {batch_ratio:.2f} x varnelo-bench"
          + (f"; marked {batch_marked.group(1)} of {batch_marked.group(2)} duplicate rows" if batch_marked else ""))
    if batch_ratio > 1.1:
        print("batch run over the target of 1.1 x varnelo-bench")
if not same:
    print("only varnelo:", list(vn - jd)[:3])
    print("only jdupes:", list(jd - vn)[:3])
    sys.exit(1)
PY
