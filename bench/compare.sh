#!/usr/bin/env bash
# Compares varnelo-bench with jdupes and rdfind on one generated tree, side by side, warm cache.
#
#   bench/compare.sh [FILES [FOLDERS]]      (defaults: 100000 files in 1000 folders)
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
if [ "$realistic" = 1 ]; then
  tree="${TREE:-/tmp/vb-real-$files}"
  shape=(--realistic)
else
  tree="${TREE:-/tmp/varnelo-bench-$files}"
  shape=()
fi
runs="${RUNS:-3}"

# The build tools and the two baselines, installed from Debian when missing.
source "$root/scripts/common.sh"
varnelo_install_deps jdupes rdfind

if [ ! -x "$build/bin/varnelo-bench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNELO_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target varnelo-bench varnelo >/dev/null

if [ ! -d "$tree" ]; then
  echo "Building the tree: $files files in $folders folders -> $tree" >&2
  python3 "$here/maketree.py" "$tree" --files "$files" --folders "$folders" \
    --large "${LARGE:-6}" --large-mb "${LARGE_MB:-32}" "${shape[@]}"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$build/bin/varnelo-bench" "$tree" "$work" "$runs" "$build/bin/varnelo" <<'PY'
import os, re, subprocess, sys, time

bench, tree, work, runs, program = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
walks = []  # varnelo's walk phase, seconds, one per run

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

def run(cmd, out, cwd, env=None):
    """Runs cmd; returns (seconds, peak RSS in MB): the best time and the largest peak of
    `runs` timed runs."""
    best, peak = None, 0.0
    for _ in range(runs):
        err = os.path.join(work, "stderr")
        with open(out, "wb") as f, open(err, "wb") as e:
            t0 = time.perf_counter()
            p = subprocess.Popen(cmd, stdout=f, stderr=e, cwd=cwd, env=env)
            _, status, ru = os.wait4(p.pid, 0)
            secs = time.perf_counter() - t0
        if os.waitstatus_to_exitcode(status) not in (0, 1):
            sys.exit(f"{cmd[0]} failed: {open(err).read()}")
        if cmd[0] == bench:
            m = re.search(r"^phase walk\s+([0-9.]+) s", open(err).read(), re.M)
            if m:
                walks.append(float(m.group(1)))
        best = secs if best is None else min(best, secs)
        peak = max(peak, ru.ru_maxrss / 1024.0)
    return best, peak

tools = {
    "varnelo-bench": ([bench, "--print", tree], os.path.join(work, "varnelo.txt")),
    "jdupes -r -q": (["jdupes", "-r", "-q", tree], os.path.join(work, "jdupes.txt")),
    "rdfind -dryrun true": (["rdfind", "-dryrun", "true", tree], os.path.join(work, "rdfind.txt")),
    "find -printf": (["find", tree, "-type", "f", "-printf", "%s %T@\n"],
                     os.path.join(work, "find.txt")),
}
# Warm the cache: one untimed run of each.
for cmd, out in tools.values():
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work)
results = {name: run(cmd, out, work) for name, (cmd, out) in tools.items()}
batch_cmd = [program, "/batch:" + batch_file]
subprocess.run(batch_cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work, env=batch_env)
results["varnelo /batch:"] = run(batch_cmd, os.path.join(work, "batch.txt"), work, batch_env)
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
print(f"tree: {tree}")
print(f"{'tool':<22}{'seconds':>10}{'peak MB':>10}{'time vs jdupes':>16}{'memory vs jdupes':>18}")
base, base_mb = results["jdupes -r -q"]
for name, (secs, mb) in results.items():
    print(f"{name:<22}{secs:>10.3f}{mb:>10.1f}{secs / base:>15.2f}x{mb / base_mb:>17.2f}x")
find_secs = results["find -printf"][0]
if walks:
    print(f"walk: varnelo {min(walks):.3f} s (best of {len(walks)}), find -printf {find_secs:.3f} s, "
          f"ratio {min(walks) / find_secs:.2f}")
print(f"groups: varnelo {len(vn)}, jdupes {len(jd)}; files in groups: {nfiles}; "
      f"{'identical groups' if same else 'GROUPS DIFFER'}")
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
