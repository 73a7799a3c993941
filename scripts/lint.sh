#!/usr/bin/env bash
# Style and static checks: clang-format (dry run) over every C/C++ file of the
# project, then clang-tidy with the repository's .clang-tidy over every project
# translation unit of the given build directory. Any finding fails the script.
# Usage: scripts/lint.sh <build dir> [--format-only]
#   (the build dir must hold compile_commands.json; --format-only skips clang-tidy)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:?usage: scripts/lint.sh <build dir> [--format-only]}
format_only=0
[[ "${2:-}" == --format-only ]] && format_only=1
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

echo "== clang-format"
format_log=$(mktemp)
tidy_log=$(mktemp)
trap 'rm -f "$format_log" "$tidy_log"' EXIT
if find "${existing[@]}" -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0 |
    xargs -0 -r "$clang_format" --dry-run --Werror >"$format_log" 2>&1; then
  echo "clang-format: clean"
else
  # One line per file that differs; `clang-format --dry-run <file>` shows where.
  differing=$(grep -oE '^[^: ]+:[0-9]+:[0-9]+: (warning|error)' "$format_log" | cut -d: -f1 | sort -u || true)
  if [[ -n $differing ]]; then
    echo "$differing" >&2
    echo "clang-format: $(wc -l <<<"$differing") files differ from .clang-format" >&2
  else
    cat "$format_log" >&2
  fi
  status=1
fi

if ((format_only)); then exit "$status"; fi

echo "== clang-tidy"
# The project's own translation units: sources under the project directories,
# not files generated into the build directory.
root=$(pwd)
mapfile -t units < <(python3 - "$db" "$root" "${existing[@]}" <<'PY'
import json, os, sys
db, root, dirs = sys.argv[1], sys.argv[2], sys.argv[3:]
prefixes = [os.path.join(root, d) + os.sep for d in dirs]
seen = set()
for entry in json.load(open(db)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if any(path.startswith(p) for p in prefixes) and path not in seen:
        seen.add(path)
        print(path)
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
  tidy() { "$runner" -p "$build_dir" -j "$jobs" -quiet -clang-tidy-binary "$(command -v "$clang_tidy")" "$unit_regex"; }
else
  tidy() { printf '%s\0' "${units[@]}" | xargs -0 -r -n 4 -P "$jobs" "$clang_tidy" -p "$build_dir" --quiet; }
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
