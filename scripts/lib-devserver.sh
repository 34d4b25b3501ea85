# Sourced by scripts/run and scripts/screenshots (from the project's root):
#   build_optimised TARGET...  builds the targets optimised into $BUILD
#   start_devserver            starts the devserver on 127.0.0.1:$PORT unless
#                              our devserver already listens there; it is
#                              stopped when the script exits
#   SETTINGS                   a settings file pointing at $PORT (the shipped
#                              one when the port is 8640)
# The port is $MOCHUAN_PORT (default 8640). The devserver's database is the
# one scripts/devserver uses: build-run/devserver.sqlite.
BUILD=${MOCHUAN_RUN_BUILD:-build}
PORT=${MOCHUAN_PORT:-8640}
DATABASE=build-run/devserver.sqlite
mkdir -p "$BUILD/data" build-run
case "$PORT" in
  ''|*[!0-9]*) echo "$(basename "$0"): MOCHUAN_PORT must be a port number" >&2; exit 2 ;;
esac

SETTINGS=resources/settings.json
if [ "$PORT" != 8640 ]; then
  SETTINGS="$BUILD/data/settings-$PORT.json"
  sed "s/127\.0\.0\.1:8640/127.0.0.1:$PORT/g" resources/settings.json >"$SETTINGS"
fi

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
# Our devserver answers its store page with this text.
ours() { curl -s --max-time 2 "http://127.0.0.1:$PORT/store/app" 2>/dev/null | grep -q "本地开发服务器"; }

start_devserver() {
  if listening; then
    if ours; then
      echo "$(basename "$0"): the devserver already listens on 127.0.0.1:$PORT; using it" >&2
      return
    fi
    echo "$(basename "$0"): 127.0.0.1:$PORT is held by another program, not our devserver;" \
         "free it or choose another port with MOCHUAN_PORT" >&2
    exit 1
  fi
  "$BUILD/devserver/mochuan-devserver" --port "$PORT" --db "$DATABASE" \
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
