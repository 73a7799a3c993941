#!/usr/bin/env bash
# The layers of docs/ARCHITECTURE.md, held: fails when a file includes a
# header from a layer above its own, when one library reaches into the other
# or a program into a library's internals, or when the modules' includes form
# a loop (also within one layer). Usage: check_layers.sh [source root]
#
# Layers, lowest first (a file may include its own layer and the ones below):
#   0  include/                      the public C interface
#   1  common/*                      code both libraries carry (runtime, cpu, format, plane, audio)
#   2  orvomake/core                 kvtutil/util
#   3  orvomake/{container,analysis,writer,rate}   kvtutil/{reader,audio,zembra}
#   4  orvomake/frame                kvtutil/{input,output}
#   5  orvomake/{session,mixer}
#   6  tools/*                       programs: the public headers, common/ and tools/common only,
#                                    and the YUV4MPEG2 reader kvtutil/input/y4m, whose sources the
#                                    programs compile in themselves (they read Y4M as it arrives),
#                                    and for zemb the Zembra compressor kvtutil/output/zembra, which
#                                    it compiles in with the writer under it; kvtsi's
#                                    kernel_families.cpp, which reports the kernel tables and is
#                                    linked from the internal objects like the tests, reads the
#                                    libraries' kernel-table headers
# Tests, benchmarks, fuzzers and the sample generators may include anything.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

files=$(find include common orvomake kvtutil tools -type f \
    \( -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name '*.inl' \) 2>/dev/null | sort)

# One line per file ("F path") and per quoted include ("I path name").
{
    for f in $files; do echo "F $f"; done
    for f in $files; do
        sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f" | sed "s|^|I $f |"
    done
} | awk '
function layer(p) {
    if (p ~ /^include\//) return 0
    if (p ~ /^common\//) return 1
    if (p ~ /^(orvomake\/core|kvtutil\/util)\//) return 2
    if (p ~ /^orvomake\/(container|analysis|writer|rate)\//) return 3
    if (p ~ /^kvtutil\/(reader|audio|zembra)\//) return 3
    if (p ~ /^(orvomake\/frame|kvtutil\/(input|output))\//) return 4
    if (p ~ /^orvomake\/(session|mixer)\//) return 5
    if (p ~ /^tools\//) return 6
    return -1
}
function module(p,    parts) {
    if (p ~ /^include\//) return "include"
    split(p, parts, "/")
    return parts[1] "/" parts[2]
}
function dir(p) { sub(/\/[^\/]*$/, "", p); return p }
# Where an include leads: the source root, the public headers, the file own
# directory, or tools/common for the programs.
function resolve(file, name) {
    if (name in exists) return name
    if (("include/" name) in exists) return "include/" name
    if ((dir(file) "/" name) in exists) return dir(file) "/" name
    if (file ~ /^tools\// && ("tools/common/" name) in exists) return "tools/common/" name
    return ""
}
function complain(text) { print "check_layers: " text > "/dev/stderr"; status = 1 }

$1 == "F" { exists[$2] = 1; if (layer($2) < 0) complain($2 " lies in no layer; add its module to tests/check_layers.sh and docs/ARCHITECTURE.md"); next }
$1 == "I" {
    file = $2; target = resolve(file, $3)
    if (target == "") next  # a header of the system or of a library outside the tree
    if (layer(target) > layer(file))
        complain(file " (layer " layer(file) ") includes " target " (layer " layer(target) "), a layer above it")
    if ((file ~ /^orvomake\// && target ~ /^kvtutil\//) || (file ~ /^kvtutil\// && target ~ /^orvomake\//))
        complain(file " includes " target " from the other library")
    if (file ~ /^tools\// && target ~ /^(orvomake|kvtutil)\// && target !~ /^kvtutil\/input\/y4m\// &&
        !(file ~ /^tools\/zemb\// && target ~ /^kvtutil\/output\/zembra\//) &&
        !(file == "tools/kvtsi/kernel_families.cpp" && target ~ /(_kernels|sad|yuv_row)\.h$/))
        complain(file " includes " target ", an internal of a library (programs use include/)")
    from = module(file); to = module(target)
    if (from != to && !((from, to) in edge)) { edge[from, to] = 1; out[from] = out[from] " " to; nodes[from] = 1; nodes[to] = 1; ++edges }
}

# Loops between modules: a module that reaches itself again through the
# includes of other modules.
function visit(n,    parts, k, i, j, line) {
    state[n] = 1
    stack[++depth] = n
    k = split(out[n], parts, " ")
    for (i = 1; i <= k; ++i) {
        if (state[parts[i]] == 1) {
            line = parts[i]
            for (j = depth; j >= 1 && stack[j] != parts[i]; --j) line = stack[j] " -> " line
            complain("include loop between modules: " parts[i] " -> " line)
        } else if (state[parts[i]] == 0) {
            visit(parts[i])
        }
    }
    --depth
    state[n] = 2
}
END {
    for (n in nodes) if (state[n] == 0) visit(n)
    if (status == 0) print "check_layers: " edges " module edges, all pointing down, no loops"
    exit status
}
'
