# Busy loops that keep the cores busy beside a measurement, as on a shared
# machine. Source it; busy_start K starts K loops, busy_stop ends them.
busy_loops=()
busy_start() {
  local i
  for (( i = 0; i < $1; i++ )); do
    bash -c 'while :; do :; done' &
    busy_loops+=($!)
  done
}
# A bare "wait" would wait for every child: only with loops to end.
busy_stop() {
  (( ${#busy_loops[@]} )) || return 0
  kill "${busy_loops[@]}" 2>/dev/null
  wait "${busy_loops[@]}" 2>/dev/null
  busy_loops=()
}
