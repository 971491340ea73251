#!/usr/bin/env bash
# bench_sessionstart of an older commit and of this tree, one after the
# other on the same generated files. The older commit is cloned into a
# temporary directory, given this tree's benchmark source and built there
# (through ccache when it is installed); the clone and the files are removed
# afterwards.
#
#   bench/compare_sessionstart.sh <commit> [bench_sessionstart arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:?usage: $0 <commit> [bench_sessionstart arguments...]}
shift
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/abxshelf-sessionstart.XXXXXX")
trap 'rm -rf "$work"' EXIT

git clone --quiet "$root" "$work/older"
git -C "$work/older" checkout --quiet "$commit"
if ! grep -q bench_sessionstart "$work/older/bench/CMakeLists.txt"; then
    cp "$root/bench/bench_sessionstart.cpp" "$work/older/bench/"
    cat >>"$work/older/bench/CMakeLists.txt" <<'CMAKE'
add_executable(bench_sessionstart bench_sessionstart.cpp)
target_link_libraries(bench_sessionstart PRIVATE abxshelf_core abxshelf_testsupport)
CMAKE
fi
for tree in "$work/older" "$root"; do
    cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
    cmake --build "$tree/build" -j "$(nproc)" --target bench_sessionstart >/dev/null
done

mkdir "$work/files"
echo "== $commit ($(git -C "$work/older" log -1 --format=%h))"
"$work/older/build/bench/bench_sessionstart" --dir "$work/files" "$@"
echo "== this tree ($(git -C "$root" log -1 --format=%h))"
"$root/build/bench/bench_sessionstart" --dir "$work/files" "$@"
