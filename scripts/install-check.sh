#!/usr/bin/env bash
# Installs a Release build into a temporary prefix and uses it as a user of
# the library would: a C and a C++ program built against the installed files
# through pkg-config and through find_package(plovdek), each run to see the
# library answer through its message handler; the installed tool and its
# manual page. Installs with apt-get what it needs when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/need-packages.sh
need_packages "the check may fail" cmake make gcc g++ pkg-config libtomlplusplus-dev man-db groff-base \
  libavformat-dev libavcodec-dev libavutil-dev libass-dev libfontconfig-dev fonts-dejavu-core

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/install-check -DCMAKE_BUILD_TYPE=Release -DPLOVDEK_TESTS=OFF >/dev/null
cmake --build build/install-check -j "$jobs" >/dev/null
cmake --install build/install-check --prefix "$prefix" >/dev/null

# The program: the library loaded states the header's version; an empty
# video path draws message 110 through the handler, registered under either
# name, and nothing is written into the output folder.
mkdir -p "$work/src"
cat >"$work/src/client.c" <<'EOF'
#include <plovdek.h>
#include <stdio.h>

static int OnMessage(void* context, int id, const char* text, const char* caption,
                     unsigned style) {
  (void)caption;
  (void)style;
  *(int*)context = id;
  printf("message %d: %s\n", id, text);
  return PLOVDEK_ANSWER_OK;
}

static void OnProgress(void* context, int stage, int percent) {
  (void)context;
  (void)stage;
  (void)percent;
}

/* Builds nothing; returns the id of the last message the handler received. */
static int RefusedBuild(void (*setMessageHandler)(PlovdekMessageHandler, void*),
                        const char* folder) {
  int last = -1;
  setMessageHandler(OnMessage, &last);
  Function("", "", folder, "", "", PLOVDEK_BUILD_FILE_SET, 0);
  setMessageHandler(NULL, NULL);
  return last;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  printf("version %d.%d.%d\n", PLOVDEK_VERSION_MAJOR, PLOVDEK_VERSION_MINOR,
         PLOVDEK_VERSION_PATCH);
  if (PlovdekVersion() != PLOVDEK_VERSION_NUMBER) {
    fprintf(stderr, "the library is version %u, the header %u\n", (unsigned)PlovdekVersion(),
            (unsigned)PLOVDEK_VERSION_NUMBER);
    return 1;
  }
  PlovdekSetProgressHandler(OnProgress, NULL);
  PlovdekSetProgressHandler(NULL, NULL);
  SetProgressHandler(OnProgress, NULL);
  SetProgressHandler(NULL, NULL);
  if (RefusedBuild(PlovdekSetMessageHandler, argv[1]) != 110 ||
      RefusedBuild(SetMessageHandler, argv[1]) != 110) {
    fprintf(stderr, "expected message 110 through both registrations\n");
    return 1;
  }
  return 0;
}
EOF
cp "$work/src/client.c" "$work/src/client.cpp"
cat >"$work/src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(plovdek_client LANGUAGES C CXX)
find_package(plovdek 0.1 REQUIRED)
add_executable(client_c client.c)
add_executable(client_cpp client.cpp)
target_link_libraries(client_c PRIVATE plovdek::plovdek)
target_link_libraries(client_cpp PRIVATE plovdek::plovdek)
EOF

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}
for d in "$prefix"/lib/*/pkgconfig; do [ -d "$d" ] && PKG_CONFIG_PATH=$d:$PKG_CONFIG_PATH; done
echo "pkg-config --cflags --libs plovdek: $(pkg-config --cflags --libs plovdek)"
libdir=$(pkg-config --variable=libdir plovdek)
mkdir -p "$work/bin"
# shellcheck disable=SC2046  # the flags are words
gcc -Wall -Wextra -Werror -o "$work/bin/pc_c" "$work/src/client.c" $(pkg-config --cflags --libs plovdek)
# shellcheck disable=SC2046
g++ -Wall -Wextra -Werror -o "$work/bin/pc_cpp" "$work/src/client.cpp" $(pkg-config --cflags --libs plovdek)

cmake -S "$work/src" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
cp "$work/cmake-build/client_c" "$work/bin/cmake_c"
cp "$work/cmake-build/client_cpp" "$work/bin/cmake_cpp"

for client in pc_c pc_cpp cmake_c cmake_cpp; do
  out=$work/out-$client/
  mkdir -p "$out"
  LD_LIBRARY_PATH=$libdir "$work/bin/$client" "$out" >"$work/$client.log"
  if [ -n "$(ls -A "$out")" ]; then
    echo "install-check: $client: the refused build wrote into $out" >&2
    exit 1
  fi
  if ! grep -qx "version $(pkg-config --modversion plovdek)" "$work/$client.log"; then
    echo "install-check: $client: plovdek.h does not state the package's version" >&2
    exit 1
  fi
  echo "$client: $(tr '\n' ' ' <"$work/$client.log")"
done

# The tool finds its library beside it, without LD_LIBRARY_PATH.
echo "installed tool: $("$prefix/bin/plovdek" --version)"

# The manual page renders, and groff has nothing to warn about.
page=$prefix/share/man/man1/plovdek.1
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "install-check: groff warns about $page:" >&2
  echo "$warnings" >&2
  exit 1
fi
rendered=$(MANWIDTH=80 man -l "$page" 2>"$work/man.err")
if [ -s "$work/man.err" ] || ! grep -q "^NAME" <<<"$rendered"; then
  echo "install-check: man -l $page does not render cleanly:" >&2
  cat "$work/man.err" >&2
  exit 1
fi
echo "man -l: $(grep -A1 '^NAME' <<<"$rendered" | tail -1 | sed 's/^ *//')"
echo "install-check: passed"
