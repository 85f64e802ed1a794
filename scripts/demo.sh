#!/usr/bin/env bash
# The main job: on a fresh Debian 12 machine, installs what is needed, builds
# the programs (not the tests: scripts/test.sh builds those), and serves a search site over a real document collection on this machine:
# the search server tarvind and lighttpd with the web gateway, both on
# loopback ports, with a project over the PostgreSQL manual (or a folder of
# HTML pages of your own, or a web site). The project is created as an
# administrator creates one: a definition sent to the server's
# administration port with vornadmin; the server writes the project's files
# and search page, downloads the pages from the web server and indexes them.
#
#   bash scripts/demo.sh          set up, build, start; Ctrl-C stops everything
#   bash scripts/demo.sh stop     stops what a running demo started
#
# Environment (all optional):
#   VORN_DEMO_DOCS       folder of HTML pages to search (default: the
#                        PostgreSQL 15 manual, fetched by scripts/fetch-pgdoc.sh);
#                        every page in it and its subfolders is indexed, linked
#                        or not (the crawl follows the folder listings, and a
#                        folder's index page does not replace its listing);
#                        names beginning with a dot are not listed, and
#                        symbolic links are not followed
#                        The folder is only read: nothing is ever written
#                        into it (it is served from where it is, under
#                        /~docs/, never linked into the web root)
#   VORN_DEMO_URL        instead, a web site to crawl (http://..., the page's
#                        folder and below); otherwise the pages are served
#                        under /~docs/ of the demo's web server and crawled
#                        from there. Each update downloads them into the run
#                        folder's tmp/<project>/Spider/ before indexing them;
#                        found documents link back to the site. An update
#                        stops after 20000 files or 60 minutes
#   VORN_DEMO_PROJECT    project name (default "pgdoc", "docs" with
#                        VORN_DEMO_DOCS, "site" with VORN_DEMO_URL)
#   VORN_DEMO_LANGUAGE   language pack of new projects (default "UTF-8": every
#                        non-ASCII byte is a letter; "Default": ASCII letters
#                        and digits only; or a language you registered with
#                        build/bin/vornlang)
#   VORN_DEMO_FILTERS    file patterns of the pages to index (default
#                        "*.html;*.htm")
#   VORN_DEMO_HTTP_PORT  web port (default 8930); VORN_DEMO_QUERY_PORT (8931),
#                        VORN_DEMO_ADMIN_PORT (8932): the search server's ports
#   VORN_RUN_DIR         the run folder (default ./run): settings store,
#                        project, textbase, web root, CGI root, logs
#   VORN_BUILD_DIR       the build folder (default ./build)
#   VORN_DEMO_WAIT       seconds to wait for the first update (default 1800)
#   VORN_DEMO_NO_SETUP   1: use the build folder as it is (no packages, no
#                        build; for tests)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
run=${VORN_RUN_DIR:-$here/run}
build=${VORN_BUILD_DIR:-$here/build}
language=${VORN_DEMO_LANGUAGE:-UTF-8}
filters=${VORN_DEMO_FILTERS:-*.html;*.htm}
http_port=${VORN_DEMO_HTTP_PORT:-8930}
query_port=${VORN_DEMO_QUERY_PORT:-8931}
admin_port=${VORN_DEMO_ADMIN_PORT:-8932}

say() { echo "demo: $*"; }

# ---- stopping ---------------------------------------------------------------
# Only the processes this demo started, found by the pid files it wrote and
# checked against the program they must be running. A running demo stops
# the servers it started by their pids (the third argument), never by the
# pid file: once stopped from outside, the next demo in the same run folder
# may have written its own pids there already.
stop_one() {
  local name=$1 program=$2 file=$run/$1.pid pid
  pid=${3:-$(cat "$file" 2>/dev/null || true)}
  [ -n "$pid" ] || return 0
  if [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- "$program"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 120); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.5
    done
    if kill -0 "$pid" 2>/dev/null; then
      say "$name did not stop in 60 seconds; killing it"
      kill -KILL "$pid" 2>/dev/null || true
    fi
    say "stopped $name"
  fi
  if [ "$(cat "$file" 2>/dev/null || true)" = "$pid" ]; then rm -f "$file"; fi
}
stop_all() {
  stop_one lighttpd lighttpd "${lighttpd_pid:-}"
  stop_one tarvind tarvind "${tarvind_pid:-}"
}

case "${1:-start}" in
  stop) stop_all; exit 0 ;;
  start) ;;
  *) echo "usage: bash scripts/demo.sh [start|stop]" >&2; exit 2 ;;
esac

for name in tarvind lighttpd; do
  if [ -f "$run/$name.pid" ] && kill -0 "$(cat "$run/$name.pid")" 2>/dev/null; then
    echo "demo: a demo is already running ($name, pid $(cat "$run/$name.pid")); stop it with: bash scripts/demo.sh stop" >&2
    exit 1
  fi
done
for port in "$http_port" "$query_port" "$admin_port"; do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "demo: port $port on 127.0.0.1 is in use; choose others with VORN_DEMO_HTTP_PORT, VORN_DEMO_QUERY_PORT, VORN_DEMO_ADMIN_PORT" >&2
    exit 1
  fi
done

# ---- packages and build -----------------------------------------------------
# A fresh settings store: the build registers the language packs in it.
mkdir -p "$run"
export VORN_REGISTRY=$run/registry.reg
rm -f "$VORN_REGISTRY" "$VORN_REGISTRY.lock"
if [ "${VORN_DEMO_NO_SETUP:-0}" != 1 ]; then
  # The programs the demo runs, not the tests (scripts/test.sh builds those).
  VORN_SETUP_PROGRAMS_ONLY=1 bash "$here/scripts/setup.sh" "$build"
fi
for program in lighttpd curl; do
  command -v "$program" >/dev/null || PATH=$PATH:/usr/sbin:/sbin command -v "$program" >/dev/null || {
    echo "demo: $program is missing after set-up" >&2
    exit 1
  }
done
lighttpd=$(PATH=$PATH:/usr/sbin:/sbin command -v lighttpd)

# ---- documents --------------------------------------------------------------
spider_url=""
if [ -n "${VORN_DEMO_URL:-}" ]; then
  case "$VORN_DEMO_URL" in
    http://?*) ;;
    *) echo "demo: VORN_DEMO_URL must be an http:// URL (the spider reads no other scheme)" >&2; exit 1 ;;
  esac
  spider_url=$VORN_DEMO_URL
  project=${VORN_DEMO_PROJECT:-site}
  docs=""
  probe=""
elif [ -n "${VORN_DEMO_DOCS:-}" ]; then
  # Its real path: the web server follows no symbolic link in /~docs/.
  docs=$(cd "$VORN_DEMO_DOCS" && pwd -P)
  project=${VORN_DEMO_PROJECT:-docs}
  probe=""
else
  say "fetching the PostgreSQL manual"
  docs=$(bash "$here/scripts/fetch-pgdoc.sh" | tail -n 1)
  docs=$(cd "$docs" && pwd -P)
  project=${VORN_DEMO_PROJECT:-pgdoc}
  probe=vacuum
fi
# A name the server takes (its name rule) that the demo can also put into
# file names, URLs and patterns as it stands.
if [ -z "$project" ] || [ "${#project}" -gt 50 ] || [[ $project == *[!A-Za-z0-9_-]* ]]; then
  echo "demo: use 1 to 50 letters, digits, '_' and '-' in VORN_DEMO_PROJECT" >&2; exit 1
fi

# ---- run folder -------------------------------------------------------------
#   registry.reg   settings store        db/<project>/  project and textbase
#   tmp/           result lists,         html/          web root: <project>/ (the search page
#                  <project>/Spider/
#                  (downloads)
#   cgi-bin/       Gallun.exe,                          that the form writer exports, with its
#                  OrvexGetFrame.exe                    toolbar and web files), orvex/WebThemes
#   log/           logs, served as /Logs/
#   lighttpd.conf  the web server        admin-password  the administrator's password
# All but the project are made as for an installed copy, by
# scripts/vorn-setup.sh (its steps: setup.log).
# The documents are served as /~docs/ from their own folder: a project's web
# folder (html/<project>) can never be that folder, whatever its name.
rm -rf "$run/db" "$run/tmp" "$run/html" "$run/cgi-bin" "$run/log" "$run/admin-password"
# The folders, the gateway, the web themes, the settings store, the language
# packs, the administrator (a fresh password each run, in
# run/admin-password) and lighttpd.conf: as an installed copy is set up
# (share/vorn/vorn-setup.sh), with the demo's ports, language and filters.
if ! VORN_SETUP_PROGRAMS="$build/bin" VORN_SETUP_HTTP_PORT=$http_port VORN_SETUP_QUERY_PORT=$query_port \
     VORN_SETUP_ADMIN_PORT=$admin_port VORN_SETUP_LANGUAGE=$language VORN_SETUP_FILTERS=$filters \
     bash "$here/scripts/vorn-setup.sh" "$run" >"$run/setup.log" 2>"$run/setup.err"; then
  sed 's/^vorn-setup:/demo:/' "$run/setup.err" >&2
  echo "demo: setting up $run failed; its steps are in $run/setup.log" >&2
  exit 1
fi
say "language pack: $language; pages: $filters"
admin_user=admin
admin_password=$(cat "$run/admin-password")
# The crawl's start.
[ -n "$spider_url" ] || spider_url=http://127.0.0.1:$http_port/~docs/
# The logs, for the administrator's Project Log and Server Log.
printf 'alias.url += ("/Logs/" => "%s/")\n' "$run/log" >>"$run/lighttpd.conf"
if [ -n "$docs" ]; then
  # A folder of pages without an index page is crawled from its listing.
  # A folder of your own is crawled from its listings only: an index page
  # would hide the listing, and the pages nothing links to with it.
  index_files=""
  [ -n "${VORN_DEMO_DOCS:-}" ] && index_files="index-file.names = ()"
  sed -e "s|@DOCS@|$docs|g" -e "s|@DOCS_INDEX_FILES@|$index_files|g" "$here/data/demo/lighttpd-docs.conf.in" \
    >>"$run/lighttpd.conf"
fi
page="/$project/$project.html"
printf '<!DOCTYPE html>\n<HTML><HEAD><META http-equiv="refresh" content="0; url=%s"></HEAD>\n<BODY><A href="%s">Search</A></BODY></HTML>\n' \
  "$page" "$page" >"$run/html/index.html"
# The project's definition, as `vornadmin add` reads it: the first project
# vorn-setup.sh wrote, for the demo's pages (its name and start address):
# updated every day at 03:00, at most 20000 files and 60 minutes per update
# (a site that makes pages without end must not hold the server), with a
# title and a text field.
url_text=$(printf '%s' "$spider_url" | sed 's/[&|\\]/\\&/g')  # as a sed replacement
sed -e "s|^DBNM=.*|DBNM=$project|" -e "s|^URLN=.*|URLN=$url_text|" "$run/help.definition" >"$run/$project.definition"

# ---- start ------------------------------------------------------------------
trap 'echo; stop_all; exit 0' INT TERM
say "starting tarvind (query port $query_port, administration port $admin_port)"
# A short tick: a finished update is loaded soon after it ends.
VORN_TICK_SECONDS=2 "$build/bin/tarvind" >"$run/log/tarvind.out" 2>&1 &
tarvind_pid=$!
echo "$tarvind_pid" >"$run/tarvind.pid"
say "starting lighttpd on http://127.0.0.1:$http_port/"
"$lighttpd" -D -f "$run/lighttpd.conf" >"$run/log/lighttpd.out" 2>&1 &
lighttpd_pid=$!
echo "$lighttpd_pid" >"$run/lighttpd.pid"

alive() { local pid=${1}_pid; kill -0 "${!pid}" 2>/dev/null; }  # the servers this demo started
log=$run/log/tarvind.txt
admin() { VORN_ADMIN_USER=$admin_user VORN_ADMIN_PASSWORD=$admin_password "$build/bin/vornadmin" -p "$admin_port" "$@"; }
for _ in $(seq 1 120); do
  grep -q " for administration\." "$log" 2>/dev/null && break
  alive tarvind || break
  sleep 0.5
done
say "creating project '$project' over the administration port (vornadmin add $run/$project.definition)"
if ! admin add "$run/$project.definition"; then
  echo "demo: the server did not create the project; see $run/log/ (tarvind.txt, tarvind.out)" >&2
  stop_all
  exit 1
fi
say "crawling $spider_url, then indexing it (the first update; see $run/log/$project.txt)"
# Real time: each round's grep and checks take time of their own beside the
# second of sleep.
started=$SECONDS
waited=0
limit=${VORN_DEMO_WAIT:-1800}
# The first update's progress, from what the server writes: the pages the
# spider has downloaded (tmp/<project>/Spider/), then the indexer's pass and
# the documents it has read (its run log, db/<project>/<project>.log, whose
# document lines reach the file in batches). A line every 20 seconds when
# something moved, else every minute.
progress_said="" progress_at=0
show_progress() {
  local fetched index_log pass number read state
  # The spider makes each page's file when it queues the address: an empty
  # file is a page not downloaded yet.
  fetched=$(find "$run/tmp/$project/Spider" -type f -size +0c 2>/dev/null | wc -l)
  index_log=$run/db/$project/$project.log
  pass=$(grep -a -o '^Pass [0-9]*: .*[^.]' "$index_log" 2>/dev/null | tail -n 1 || true)
  read=$(grep -a -E -o '^ *[0-9]+: File' "$index_log" 2>/dev/null | tail -n 1 | tr -dc 0-9 || true)
  if [ -n "$pass" ]; then
    number=${pass#Pass } number=${number%%:*}
    state="indexing the $fetched pages: pass $number (${pass#*: }), ${read:-0} documents read"
  else
    state="crawling, $fetched pages fetched"
  fi
  if [ "$state" != "$progress_said" ] || [ $((waited - progress_at)) -ge 60 ]; then
    say "$(printf '%d:%02d' $((waited / 60)) $((waited % 60))) $state"
    progress_said=$state progress_at=$waited
  fi
}
next_progress=20
until grep -q "Project '$project' was successfully loaded" "$log" 2>/dev/null; do
  if [ "$waited" -ge "$next_progress" ]; then
    show_progress
    next_progress=$((waited + 20))
  fi
  if grep -q "Update of project '$project' failed" "$log" 2>/dev/null || ! alive tarvind || ! alive lighttpd; then
    echo "demo: start-up failed; see $run/log/ (tarvind.txt, $project.txt, tarvind.out, lighttpd-error.log)" >&2
    stop_all
    exit 1
  fi
  if [ "$waited" -ge "$limit" ]; then
    echo "demo: the first update took longer than $limit seconds; see $run/log/" >&2
    stop_all
    exit 1
  fi
  sleep 1
  waited=$((SECONDS - started))
done
waited=$((SECONDS - started))
say "project '$project' is searchable (after ${waited}s)"
if [ -n "$probe" ]; then
  found=$(curl -s --max-time 60 "http://127.0.0.1:$http_port/cgi-bin/Gallun.exe?qtype=1&dbid=$project&resNo=0&maxfieldno=0&f000=$probe" |
            grep -o '[0-9]* Matching item[s]* found' | head -n 1 || true)
  say "a search for '$probe' through the web gateway: ${found:-no answer, see $run/log/}"
fi
echo
echo "Search page:  http://127.0.0.1:$http_port$page"
echo "Administration: VORN_ADMIN_PASSWORD=\$(cat $run/admin-password) $build/bin/vornadmin -p $admin_port -u $admin_user list"
echo
echo "Ctrl-C (or: bash scripts/demo.sh stop) stops the demo."
while alive tarvind && alive lighttpd; do
  sleep 1
done
say "a server has ended (Ctrl-C or demo.sh stop); stopping the rest"
stop_all
