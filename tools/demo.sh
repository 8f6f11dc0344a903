#!/usr/bin/env bash
# Generates a sample game folder with two levels, merges them, lists the result and inspects it.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
demo="$root/demo"
rm -rf "$demo"
mkdir -p "$demo"
"$root/$build/make_sample_level" "$demo" parent_level 1 3
"$root/$build/make_sample_level" "$demo" child_level 2 2
cd "$demo"
echo "\$ terrastitch -parent parent_level -child child_level -x 21 -y 0 -z 0 -out merged -remove_fake"
status=0
"$root/$build/terrastitch" -parent parent_level -child child_level -x 21 -y 0 -z 0 -out merged -remove_fake || status=$?
echo "exit status: $status"
echo
echo "merged level (demo/levels/merged):"
ls -lR levels/merged
[ "$status" -eq 0 ] || exit "$status"
echo
echo "\$ terrastitch-inspect merged --map merged_map.svg --parent parent_level"
"$root/$build/terrastitch-inspect" merged --map merged_map.svg --parent parent_level || status=$?
echo "exit status: $status"
exit "$status"
