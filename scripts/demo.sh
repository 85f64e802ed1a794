#!/usr/bin/env bash
# The main job: on a fresh Debian 12 machine, installs what is needed, builds,
# and serves a search site over a real document collection on this machine:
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
# checked against the program they must be running.
stop_one() {
  local name=$1 program=$2 file=$run/$1.pid pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  if [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- "$program"; then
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
  rm -f "$file"
}
stop_all() {
  stop_one lighttpd lighttpd
  stop_one tarvind tarvind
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
  bash "$here/scripts/setup.sh" "$build"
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
# The documents are served as /~docs/ from their own folder: a project's web
# folder (html/<project>) can never be that folder, whatever its name.
rm -rf "$run/db" "$run/tmp" "$run/html" "$run/cgi-bin" "$run/log"
mkdir -p "$run/db" "$run/tmp" "$run/html" "$run/cgi-bin" "$run/log"
ln -s "$build/bin/Gallun" "$run/cgi-bin/Gallun.exe"
ln -s "$build/bin/OrvexGetFrame" "$run/cgi-bin/OrvexGetFrame.exe"
# The pages are crawled from the demo's own web server.
[ -n "$spider_url" ] || spider_url=http://127.0.0.1:$http_port/~docs/
# The web themes of the exported pages are served under /orvex/WebThemes.
mkdir -p "$run/html/orvex"
ln -s "$here/data/web/WebThemes" "$run/html/orvex/WebThemes"
fill() {  # template -> file with the demo's values
  sed -e "s|@HTTP_PORT@|$http_port|g" -e "s|@HTML_ROOT@|$run/html|g" -e "s|@CGI_ROOT@|$run/cgi-bin|g" \
      -e "s|@LOG_DIR@|$run/log|g" -e "s|@REGISTRY@|$VORN_REGISTRY|g" "$1" >"$2"
}
fill "$here/data/demo/lighttpd.conf.in" "$run/lighttpd.conf"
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

tool=$build/bin/vornproject
"$tool" set "Orvex Server" hostname 127.0.0.1
"$tool" set "Orvex Server" ListenAddress 127.0.0.1
"$tool" set-number "Orvex Server" QueryPort "$query_port"
"$tool" set-number "Orvex Server" AdminPort "$admin_port"
"$tool" set-number "Orvex Server" ShowDebugMessages 0
"$tool" set "Orvex Server" DBRoot "$run/db"
"$tool" set "Orvex Server" TmpRoot "$run/tmp"
"$tool" set "Orvex Server" HTMLDir "$run/html"
# The web root's address: the search page and the logs that the
# administrator's URL commands open in a browser.
"$tool" set "Orvex Server" HTMLRoot "http://127.0.0.1:$http_port"
"$tool" set "Orvex Server" CGIRoot /cgi-bin
"$tool" set "Orvex Server" Data "$here/data/web"
"$tool" set "Orvex Server" WebThemes "$here/data/web/WebThemes"
"$tool" set "Orvex Info\\Log" LogFilePath "$run/log"
"$tool" set-number "Orvex Info\\Log" Level 1
"$tool" set "Divezov Uzoro\\HTML" Path "$build/bin/libSorvel.so"
"$tool" set "Divezov Uzoro\\HTML" Filters "$filters"
bash "$here/scripts/register-languages.sh" "$build" >/dev/null
if ! "$build/bin/vornlang" check "$language" >/dev/null; then
  echo "demo: language '$language' has no pack; use UTF-8, Default or one registered with build/bin/vornlang" >&2
  exit 1
fi
say "language pack: $language; pages: $filters"
"$tool" set "Orvex Server" DefLang "$language"
# The administrator of this demo, with a fresh password for each run.
admin_user=admin
admin_password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$admin_password" | "$tool" set-password "$admin_user"
( umask 077; printf '%s\n' "$admin_password" >"$run/admin-password" )
page="/$project/$project.html"
printf '<!DOCTYPE html>\n<HTML><HEAD><META http-equiv="refresh" content="0; url=%s"></HEAD>\n<BODY><A href="%s">Search</A></BODY></HTML>\n' \
  "$page" "$page" >"$run/html/index.html"
# The project's definition, as `vornadmin add` reads it: the site, updated
# every day at 03:00, at most 20000 files and 60 minutes per update (a site
# that makes pages without end must not hold the server), with a title and a
# text field.
cat >"$run/$project.definition" <<DEFINITION
[Project]
DBNM=$project
URLN=$spider_url
SCHD=DAIL
STIM=10800
MASK=127
NTQT=1
STWN=1
RTTM=2
FLRS=20000
MINT=60
[Field1]
FNAM=Title
FTAG=*<title>
[Field2]
FNAM=Text
FTAG=*<body>*
DEFINITION

# ---- start ------------------------------------------------------------------
trap 'echo; stop_all; exit 0' INT TERM
say "starting tarvind (query port $query_port, administration port $admin_port)"
# A short tick: a finished update is loaded soon after it ends.
VORN_TICK_SECONDS=2 "$build/bin/tarvind" >"$run/log/tarvind.out" 2>&1 &
echo $! >"$run/tarvind.pid"
say "starting lighttpd on http://127.0.0.1:$http_port/"
"$lighttpd" -D -f "$run/lighttpd.conf" >"$run/log/lighttpd.out" 2>&1 &
echo $! >"$run/lighttpd.pid"

alive() { kill -0 "$(cat "$run/$1.pid" 2>/dev/null)" 2>/dev/null; }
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
until grep -q "Project '$project' was successfully loaded" "$log" 2>/dev/null; do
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
