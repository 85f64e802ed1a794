#!/usr/bin/env bash
# README "Installing", line by line: the block after "<!-- installing-steps -->"
# is read from the README and run as it stands, with a fresh prefix and site
# folder in place of /opt/orvex and /srv/orvex, free loopback ports in place
# of 8930-8932 (vorn-setup.sh takes them from VORN_SETUP_*_PORT) and this
# tree's build folder. What a person does between two lines the test does
# too: it waits for the server and the web server to listen before it talks
# to them, and repeats `vornadmin list` until the project says "index ok".
# The last line, a search through lighttpd and the web gateway, must find
# the page. Then: the project's search page is served, and no installed
# library holds the tests' code.
# Usage: installed_site_test.sh <source-dir> <build-dir>   (77: skipped)
set -euo pipefail
source_dir=$1
build=$2
for program in lighttpd curl nm perl; do
  PATH=$PATH:/usr/sbin:/sbin command -v "$program" >/dev/null || { echo "installed site: $program is missing; skipped"; exit 77; }
done
# The steps run with the search path of an administrator who is not root:
# Debian gives such a user no sbin folder, where lighttpd is.
PATH=$(tr ':' '\n' <<<"$PATH" | grep -v -E '(^|/)sbin/?$' | paste -s -d :)
export PATH
work=$(mktemp -d)
prefix=$work/opt
site=$work/srv
unset LD_LIBRARY_PATH VORN_REGISTRY VORN_ADMIN_USER VORN_ADMIN_PASSWORD
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1
stop() {
  if [ -f "$work/pids" ]; then
    while read -r pid; do kill -TERM "$pid" 2>/dev/null || true; done <"$work/pids"
    while read -r pid; do
      for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -KILL "$pid" 2>/dev/null || true
    done <"$work/pids"
  fi
  rm -rf "$work"
}
trap stop EXIT
fail() {
  echo "installed site: $*" >&2
  for file in "$work/background.log" "$site/log/tarvind.txt" "$site/log/help.txt" "$site/log/lighttpd-error.log"; do
    [ -f "$file" ] && { echo "--- $file"; tail -n 30 "$file"; }
  done
  exit 1
}

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# A port the kernel chose as free (as the C++ tests' helper does).
free_port() {
  local port
  for _ in $(seq 1 20); do
    port=$(perl -MIO::Socket::INET -e 'print IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1", LocalPort => 0)->sockport')
    grep -qx "$port" "$work/ports" 2>/dev/null || { echo "$port" >>"$work/ports"; echo "$port"; return; }
  done
  fail "no free port"
}
wait_listening() {
  for _ in $(seq 1 600); do
    listening "$1" && return 0
    sleep 0.1
  done
  fail "nothing listens on port $1 after a minute"
}
http_port=$(free_port) query_port=$(free_port) admin_port=$(free_port)
export VORN_SETUP_HTTP_PORT=$http_port VORN_SETUP_QUERY_PORT=$query_port VORN_SETUP_ADMIN_PORT=$admin_port

# The README's steps, with this test's folders and ports.
mapfile -t steps < <(awk '/^<!-- installing-steps -->$/ { found = 1; next }
                          found && /^```sh$/ { inside = 1; next }
                          inside && /^```$/ { exit }
                          inside { print }' "$source_dir/README.md")
((${#steps[@]} >= 5)) || fail "README.md has no installing steps after <!-- installing-steps -->"
answer="" tab=$'\t'
for line in "${steps[@]}"; do
  line=${line//\/opt\/orvex/$prefix}
  line=${line//\/srv\/orvex/$site}
  line=${line//8930/$http_port}
  line=${line//8931/$query_port}
  line=${line//8932/$admin_port}
  line=${line/cmake --install build/cmake --install $build}
  echo "step: $line"
  # The server and the web server started by the lines before are up (a
  # project's first update crawls the web server at once).
  case $line in
    *vornadmin* | curl*) wait_listening "$admin_port"; wait_listening "$http_port" ;;
  esac
  case $line in
    *"&")
      eval "$line" >>"$work/background.log" 2>&1
      echo $! >>"$work/pids"
      ;;
    *"vornadmin -p $admin_port list"*)
      for _ in $(seq 1 600); do
        eval "$line" >"$work/answer" 2>&1 || fail "$line: $(cat "$work/answer")"
        answer=$(cat "$work/answer")
        grep -q "^help${tab}.*index ok" <<<"$answer" && break
        grep -q "last update failed" <<<"$answer" && fail "the first update failed: $answer"
        sleep 0.5
      done
      grep -q "^help${tab}.*index ok" <<<"$answer" || fail "the project was not indexed in five minutes: $answer"
      ;;
    *)
      # In this shell, as typed: an export holds for the lines after it.
      eval "$line" >"$work/answer" 2>&1 || fail "$line: $(cat "$work/answer")"
      answer=$(cat "$work/answer")
      ;;
  esac
done
# The last step, the search through the web server and the gateway.
grep -q "Matching item" <<<"$answer" || fail "the search through lighttpd found nothing: $answer"
status=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$http_port/help/help.html")
[ "$status" = 200 ] || fail "the project's search page answers $status"

# The tests' fault file system and power-cut model are in no installed library.
while IFS= read -r -d '' library; do
  symbols=$(nm -DC "$library" | grep -E "PowerCutModel|FaultFileSystem" || true)
  [ -z "$symbols" ] || fail "$library holds test code: $(head -n 3 <<<"$symbols")"
done < <(find "$prefix" -name '*.so*' -type f -print0)
echo "installed site: a search answered through lighttpd from $prefix"
