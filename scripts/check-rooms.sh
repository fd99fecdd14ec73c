#!/usr/bin/env bash
# Keeps the rooms of src/ honest: no file includes a header of a room above
# its own. The rooms, from the bottom:
#   platform, mpeg                   beneath everything
#   audio, video, subtitles          the analyzers and the packetizers
#   disc                             the disc model the stages after it read
#   video/VideoMuxer                 the multiplexer
#   fileset                          the information files and the split
#   image                            the disc image
#   controller                       the build and the C interface
# check (the verifier) stands beside them: it reads through platform and
# mpeg, and through the formats it shares with the writers (kShared below);
# only the controller includes it.
#
# Usage: scripts/check-rooms.sh [SRC]   (SRC defaults to the tree's src/)
#        scripts/check-rooms.sh --self-test
# Prints each include that reaches up, as FILE:LINE; exit status 1 then.
set -uo pipefail

# The format headers the verifier shares with the stages that write them.
kShared=(fileset/IfoTables.h fileset/NavigationCommands.h video/PackFormats.h image/ImageSector.h image/IsoFields.h
         image/UdfFields.h image/UdfDescriptors.h)

# The level of a file's room by its path under src/; "beside" for the verifier,
# nothing for a file of no room.
level_of() {
  case $1 in
    platform/*) echo 0 ;;
    mpeg/*) echo 1 ;;
    audio/*) echo 2 ;;
    subtitles/*) echo 2 ;;
    disc/*) echo 3 ;;
    video/VideoMuxer.*) echo 4 ;;
    video/*) echo 2 ;;
    fileset/*) echo 5 ;;
    image/*) echo 6 ;;
    controller/*) echo 7 ;;
    check/*) echo beside ;;
  esac
}

room_of() {
  case $1 in
    video/VideoMuxer.*) echo video/VideoMuxer ;;
    *) echo "${1%%/*}" ;;
  esac
}

is_shared() {
  local header
  for header in "${kShared[@]}"; do [ "$1" = "$header" ] && return 0; done
  return 1
}

# Why `file` may not include `header`; nothing when it may.
refusal() {
  local file=$1 header=$2 own theirs
  own=$(level_of "$file")
  theirs=$(level_of "$header")
  [ -z "$theirs" ] && return
  if [ "$own" = beside ]; then
    case $header in platform/* | mpeg/* | check/*) return ;; esac
    is_shared "$header" || echo "the verifier reads ${header%%/*} only through its shared formats"
  elif [ "$theirs" = beside ]; then
    [ "$own" = 7 ] || echo "only the controller includes the verifier"
  elif [ "$theirs" -gt "$own" ]; then
    echo "$(room_of "$header") is a room above $(room_of "$file")"
  fi
}

check_tree() {
  local src=$1 found=0 file number line header why
  while IFS= read -r file; do
    file=${file#"$src"/}
    [ -n "$(level_of "$file")" ] || continue
    number=0
    while IFS= read -r line; do
      number=$((number + 1))
      [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
      header=${BASH_REMATCH[1]}
      why=$(refusal "$file" "$header")
      [ -z "$why" ] && continue
      echo "src/$file:$number: includes $header: $why"
      found=1
    done <"$src/$file"
  done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
  return $found
}

# A small tree with one include of each kind that reaches up, and the
# includes that may: each fault must be named, and nothing else.
self_test() {
  local tree said expected status=0
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' RETURN
  mkdir -p "$tree"/{platform,mpeg,audio,video,fileset,image,controller,check}
  printf '#include "mpeg/ProgramStream.h"\n' >"$tree/platform/Up.h"
  printf '#include "video/VideoMuxer.h"\n' >"$tree/video/CellPlan.cpp"
  printf '#include "audio/AudioPacketizer.h"\n#include "video/CellPlan.h"\n' \
    >"$tree/video/VideoMuxer.h"
  printf '  #  include "controller/BuildController.h"\n' >"$tree/image/Image.cpp"
  printf '#include "check/DiscChecker.h"\n' >"$tree/fileset/Scan.cpp"
  printf '#include "check/DiscChecker.h"\n#include "image/ImageBuilder.h"\n' \
    >"$tree/controller/Entry.cpp"
  printf '#include "video/PackFormats.h"\n#include "platform/File.h"\n' >"$tree/check/Ok.cpp"
  printf '#include <vector>\n#include "plovdek.h"\n#include "image/UdfFileFormatter.h"\n' \
    >"$tree/check/Reader.cpp"
  said=$(check_tree "$tree")
  [ $? -eq 1 ] || status=1
  expected="src/check/Reader.cpp:3: includes image/UdfFileFormatter.h: the verifier reads image only through its shared formats
src/fileset/Scan.cpp:1: includes check/DiscChecker.h: only the controller includes the verifier
src/image/Image.cpp:1: includes controller/BuildController.h: controller is a room above image
src/platform/Up.h:1: includes mpeg/ProgramStream.h: mpeg is a room above platform
src/video/CellPlan.cpp:1: includes video/VideoMuxer.h: video/VideoMuxer is a room above video"
  if [ "$said" != "$expected" ]; then
    printf 'self-test: expected\n%s\nsaid\n%s\n' "$expected" "$said"
    status=1
  fi
  return $status
}

if [ "${1:-}" = --self-test ]; then
  self_test
  exit
fi
src=${1:-$(dirname "$0")/../src}
check_tree "${src%/}"
