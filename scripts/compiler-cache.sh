# Sourced by the build scripts from the source root. When ccache is installed, sets
# compiler_cache to the CMake arguments that put every compilation of a build tree
# through it, and exports CCACHE_DIR for the statistics.
#
# One cache for every build tree and every clone, in the user's cache directory and
# bounded in size (SORREL_CCACHE_DIR, SORREL_CCACHE_SIZE). Paths under the source root
# are hashed relative to it and the working directory is left out of the hash, so a
# fresh clone in another folder compiles from what an earlier clone left there.
# SORREL_CCACHE=0 builds without it.
compiler_cache=()
export CCACHE_DIR=${SORREL_CCACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/sorrel/ccache}
if [ "${SORREL_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null 2>&1; then
  mkdir -p "$CCACHE_DIR"
  ccache --max-size "${SORREL_CCACHE_SIZE:-6G}" >/dev/null
  # The settings travel with the compiler command, so a build tree rebuilt by hand
  # (cmake --build) uses the same cache the same way.
  launch="$(command -v env);CCACHE_DIR=$CCACHE_DIR;CCACHE_BASEDIR=$(pwd -P);CCACHE_NOHASHDIR=true;$(command -v ccache)"
  compiler_cache=(-DCMAKE_C_COMPILER_LAUNCHER="$launch" -DCMAKE_CXX_COMPILER_LAUNCHER="$launch")
fi
