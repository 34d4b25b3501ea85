# Sourced by scripts/run and scripts/screenshots (from the project's root):
#   build_optimised TARGET...  builds the targets optimised into $BUILD
#   start_devserver            starts the devserver on 127.0.0.1:$PORT with its
#                              database in $BUILD/data/ unless a server already
#                              listens there; it is stopped when the script exits
BUILD=${MOCHUAN_RUN_BUILD:-build}
PORT=8640
mkdir -p "$BUILD/data"

build_optimised() {
  echo "$(basename "$0"): building $* into $BUILD/ (the first time takes a few minutes)" >&2
  if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMOCHUAN_TESTS=OFF -DMOCHUAN_BENCH=OFF &&
         cmake --build "$BUILD" -j4 --target "$@"; } >"$BUILD/data/build.log" 2>&1; then
    tail -n 40 "$BUILD/data/build.log" >&2
    echo "$(basename "$0"): the build failed (see $BUILD/data/build.log)" >&2
    exit 1
  fi
}

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }

start_devserver() {
  if listening; then
    echo "$(basename "$0"): a server already listens on 127.0.0.1:$PORT; using it" >&2
    return
  fi
  "$BUILD/devserver/mochuan-devserver" --port "$PORT" --db "$BUILD/data/devserver.sqlite" \
    >"$BUILD/data/devserver.log" 2>&1 &
  server=$!
  trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
  for _ in $(seq 1 200); do
    listening && return
    if ! kill -0 "$server" 2>/dev/null; then
      echo "$(basename "$0"): the devserver did not start (see $BUILD/data/devserver.log)" >&2
      exit 1
    fi
    sleep 0.05
  done
  echo "$(basename "$0"): the devserver does not answer on 127.0.0.1:$PORT" >&2
  exit 1
}
