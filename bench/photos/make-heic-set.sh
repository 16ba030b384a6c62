#!/usr/bin/env bash
# make-heic-set.sh - the phone-HEIC benchmark set, made from the real iPhone photo kept in tests/data alone, in
# seconds: $TESSALY_BENCH/heic (default build/bench-photos/heic)
#   one/iphone.heic            the photo as the phone wrote it (4032 x 3024 grid of 512 x 512 HEVC tiles,
#                              Display P3, a 320 x 240 thumbnail inside)
#   eight/in1..in8.heic        the same eight times, for the 8-photo layout
#   bare/IMG_0001..0060.heic   the same without its thumbnail: the iref box's 'thmb' reference renamed 'xthm', a
#                              type no reader knows, so every reader has to decode the whole photo for a list
#                              thumbnail (the coded pixels and every other byte stay as they are)
# Usage: bash bench/photos/make-heic-set.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_photo=$here/../../tests/data/heic-iphone7.heic
out=${TESSALY_BENCH:-$(cd "$here/../.." && pwd)/build/bench-photos}/heic
mkdir -p "$out/one" "$out/eight" "$out/bare"
cp "$source_photo" "$out/one/iphone.heic"
for i in 1 2 3 4 5 6 7 8; do
    cp "$source_photo" "$out/eight/in$i.heic"
done
python3 - "$source_photo" "$out/bare" <<'PY'
import sys
photo, folder = sys.argv[1], sys.argv[2]
data = bytearray(open(photo, "rb").read())
# The iref box lies in meta; its 'thmb' child is the only one of that type in the file.
at = data.find(b"iref")
thmb = data.find(b"thmb", at)
if at < 0 or thmb < 0 or data.find(b"thmb", thmb + 4) >= 0:
    sys.exit("make-heic-set.sh: the photo's thumbnail reference is not where it was expected")
data[thmb:thmb + 4] = b"xthm"
for i in range(1, 61):
    open(f"{folder}/IMG_{i:04d}.heic", "wb").write(data)
PY
echo "made $out"
