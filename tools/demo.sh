#!/usr/bin/env bash
# Generates a sample game folder with two levels, merges them, lists the result and inspects it.
# Usage: tools/demo.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/$build"
demo="$root/demo"
rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"

# The generator's own lines matter only when it fails.
generate() {
	"$bin/make_sample_level" "$demo" "$@" >>generator.log 2>&1 || { cat generator.log; exit 1; }
}
generate parent_level 1 3
generate child_level 2 2
echo "two sample levels made in demo/levels: parent_level and child_level"
echo

echo "\$ cd demo"
echo "\$ terrastitch -parent parent_level -child child_level -x 21 -y 0 -z 0 -out merged -remove_fake -quiet"
status=0
"$bin/terrastitch" -parent parent_level -child child_level -x 21 -y 0 -z 0 -out merged -remove_fake -quiet || status=$?
echo "exit status: $status"
[ "$status" -eq 0 ] || exit "$status"
echo

# A short listing: the level files by name, the resources by kind.
merged=levels/merged
count() { find "$@" -type f | wc -l; }
echo "the merged level, demo/$merged ($(du -sh "$merged" | cut -f1), $(count "$merged") files):"
echo "  level files: $(cd "$merged" && ls -d level* build.lights 2>/dev/null | grep -v "\.dds$" | xargs)"
echo "  lightmaps: $(count "$merged" -maxdepth 1 -name 'lmap#*'), LOD and detail textures: $(count "$merged" -maxdepth 1 \( -name 'level_lods*' -o -name 'build_details*' \))"
echo "  terrain/: $(count "$merged/terrain") textures, meshes/: $(count "$merged/meshes") breakable meshes"
echo

echo "\$ terrastitch-inspect merged --map merged_map.svg --parent parent_level"
# The loader's progress lines go to standard error; shown only when the inspector cannot read a file.
"$bin/terrastitch-inspect" merged --map merged_map.svg --parent parent_level 2>inspect.log || status=$?
if [ "$status" -eq 2 ]; then cat inspect.log; fi
echo "exit status: $status"
echo

echo "\$ terrastitch-inspect view merged --parent parent_level -o merged_view.html"
view_status=0
"$bin/terrastitch-inspect" view merged --parent parent_level -o merged_view.html 2>view.log || view_status=$?
echo "exit status: $view_status"
if [ "$view_status" -eq 2 ]; then cat view.log; exit 2; fi
echo
echo "the AI map of the merged level: demo/merged_map.svg (the parent's nodes blue, the child's orange,"
echo "the stitch links between them red); open it in a web browser, for example"
echo "  xdg-open demo/merged_map.svg"
echo "the whole join to pan and zoom, collision from above, seam and objects: demo/merged_view.html"
exit "$status"
