# Sourced by bench/wine-*.sh: builds the win64 program and the Wine benchmark
# exes in build/bench-win64 (the shipped exe in dist/ is left alone).
#   wb_build [TARGET...]   (default: the program, tick_bench and tray_floor)
WB_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WB_DIR=$WB_ROOT/build/bench-win64
wb_build() {
  local targets=("$@")
  (( $# )) || targets=(Pointrix tick_bench tray_floor)
  cmake --preset win64 -B "$WB_DIR" -DPOINTRIX_WINE_BENCH=ON -DPOINTRIX_WINE_TESTS=OFF \
    -DPOINTRIX_EXE_DIR="$WB_DIR/out" >/dev/null &&
    cmake --build "$WB_DIR" -j "${POINTRIX_JOBS:-2}" --target "${targets[@]}" >/dev/null
}
