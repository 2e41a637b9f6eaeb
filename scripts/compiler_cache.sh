# shellcheck shell=bash
# Sourced by the build and test scripts with $top set to the tree: ccache, where installed, for
# every build tree and the package build, its cache outside the tree (ccache's own
# ~/.cache/ccache unless CCACHE_DIR says otherwise). Paths are taken relative to the tree, so that
# a fresh clone in another directory is served from the same cache, and the precompiled headers
# of the tests are cached too.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR=${top:?} CCACHE_NOHASHDIR=true
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi
