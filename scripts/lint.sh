#!/usr/bin/env bash
# Style and static checks: clang-format (dry run) over every C/C++ file of the
# project, then clang-tidy with the repository's .clang-tidy over the project's
# translation units of the given build directory. Any finding fails the script.
# Usage: scripts/lint.sh <build dir> [--format-only | --tidy-only] [--since REV] [PATH...]
#   The build dir must hold compile_commands.json.
#   --format-only  skips clang-tidy; --tidy-only skips clang-format.
#   PATH...        clang-tidy only the translation units under these paths
#                  (directories or files); default: the whole tree.
#   --since REV    also clang-tidy every translation unit changed since the
#                  commit REV, and those next to a changed header (a header is
#                  checked through the units that include it).
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: scripts/lint.sh <build dir> [--format-only | --tidy-only] [--since REV] [PATH...]"
build_dir=${1:?$usage}
shift
format_only=0 tidy_only=0 since=""
paths=()
while (($#)); do
  case $1 in
    --format-only) format_only=1 ;;
    --tidy-only) tidy_only=1 ;;
    --since) since=${2:?$usage}; shift ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) paths+=("${1%/}") ;;
  esac
  shift
done
db="$build_dir/compile_commands.json"
if [[ ! -f "$db" ]]; then
  echo "lint: $db not found; configure the build first (cmake -S . -B $build_dir)" >&2
  exit 2
fi

pick() {  # first of the given programs that exists
  local p
  for p in "$@"; do
    if command -v "$p" >/dev/null 2>&1; then echo "$p"; return 0; fi
  done
  return 1
}
clang_format=$(pick clang-format-14 clang-format) || { echo "lint: clang-format not installed" >&2; exit 2; }
clang_tidy=$(pick clang-tidy-14 clang-tidy) || { echo "lint: clang-tidy not installed" >&2; exit 2; }
jobs=${FW_JOBS:-$(nproc)}
status=0

dirs=(common orvomake kvtutil kvtvideo include tools tests bench fuzz)
existing=()
for d in "${dirs[@]}"; do [[ -d $d ]] && existing+=("$d"); done

if [[ -n $since ]]; then
  if ! git rev-parse -q --verify "$since^{commit}" >/dev/null; then
    echo "lint: $since is not a commit of this history" >&2
    exit 2
  fi
  ((${#paths[@]})) || paths=(common)  # the tree's floor: always clean
  while IFS= read -r f; do
    case $f in
      *.cpp | *.cc | *.c) [[ -f $f ]] && paths+=("$f") ;;
      *.h | *.hpp | *.inl) for s in "${f%.*}".cpp "${f%.*}"_*.cpp; do [[ -f $s ]] && paths+=("$s"); done ;;
    esac
  done < <(git diff --name-only "$since" HEAD -- "${existing[@]}")
fi

format_log=$(mktemp)
tidy_log=$(mktemp)
tidy_db=$(mktemp -d)
trap 'rm -rf "$format_log" "$tidy_log" "$tidy_db"' EXIT

check_format() {
  echo "== clang-format"
  if find "${existing[@]}" -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0 |
      xargs -0 -r "$clang_format" --dry-run --Werror >"$format_log" 2>&1; then
    echo "clang-format: clean"
    return 0
  fi
  # One line per file that differs; `clang-format --dry-run <file>` shows where.
  local differing
  differing=$(grep -oE '^[^: ]+:[0-9]+:[0-9]+: (warning|error)' "$format_log" | cut -d: -f1 | sort -u || true)
  if [[ -n $differing ]]; then
    echo "$differing" >&2
    echo "clang-format: $(wc -l <<<"$differing") files differ from .clang-format" >&2
  else
    cat "$format_log" >&2
  fi
  return 1
}
((tidy_only)) || check_format || status=1

if ((format_only)); then exit "$status"; fi

echo "== clang-tidy"
# The project's own translation units: sources under the project directories,
# not files generated into the build directory.
root=$(pwd)
# With paths given, only the units under them (a path may name one file).
((${#paths[@]})) || paths=("${existing[@]}")
# clang-tidy analyses a file once for every compile command the database holds
# for it, and the tools' shared sources are built into every tool (28 times):
# the units are checked against a copy of the database with one command each.
mapfile -t units < <(python3 - "$db" "$root" "$tidy_db/compile_commands.json" "${paths[@]}" <<'PY'
import json, os, sys
db, root, out, paths = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
full = [os.path.normpath(os.path.join(root, p)) for p in paths]
seen = set()
once = []
for entry in json.load(open(db)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path in seen:
        continue
    seen.add(path)
    once.append(entry)
    if any(path == p or path.startswith(p + os.sep) for p in full):
        print(path)
json.dump(once, open(out, "w"))
PY
)
if [[ ${#units[@]} -eq 0 ]]; then
  echo "lint: no project translation units in $db" >&2
  exit 2
fi
echo "clang-tidy: ${#units[@]} translation units, $jobs jobs"

# .clang-tidy sets WarningsAsErrors, so any finding makes clang-tidy fail.
if runner=$(pick run-clang-tidy-14 run-clang-tidy); then
  unit_regex="^($(printf '%s\n' "${units[@]}" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|'))\$"
  tidy() { "$runner" -p "$tidy_db" -j "$jobs" -quiet -clang-tidy-binary "$(command -v "$clang_tidy")" "$unit_regex"; }
else
  tidy() { printf '%s\0' "${units[@]}" | xargs -0 -r -n 4 -P "$jobs" "$clang_tidy" -p "$tidy_db" --quiet; }
fi
# run-clang-tidy colours its output; strip the escapes so the log greps cleanly.
if tidy 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"$tidy_log"; [[ ${PIPESTATUS[0]} -eq 0 ]]; then
  echo "clang-tidy: clean"
else
  findings=$(grep -E ': (warning|error):' "$tidy_log" | sort -u || true)
  if [[ -n $findings ]]; then
    echo "$findings" >&2
    echo "clang-tidy: $(wc -l <<<"$findings") findings" >&2
  else
    cat "$tidy_log" >&2
  fi
  status=1
fi
exit $status
