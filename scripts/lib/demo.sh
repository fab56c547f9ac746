# Shared by scripts/run and scripts/screenshot: build Skerry, a demo folder, the demo FTP
# server on loopback, a run folder that names a connection file for it, and Xvfb when there
# is no display. Everything started here is stopped by demo_cleanup (installed as a trap).
# Source it with $root set to the repository.

demo_pids=()
demo_tmp=""
demo_port=""
demo_user="demo"
demo_password="demo"
demo_tls_fingerprint=""
demo_sftp_port=""
demo_sftp_fingerprint=""
demo_slow_ms=0    # the demo server answers every command this many milliseconds late
demo_latency_ms=0 # > 0: the window connects through bench/wan_proxy.py, this many ms each way
build_dir="$root/build"
run_dir="$build_dir/run"

say() { echo "skerry: $*"; }

demo_cleanup() {
    local pid
    for pid in "${demo_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${demo_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    demo_pids=()
    if [[ -n "$demo_tmp" ]]; then
        rm -rf "$demo_tmp"
        demo_tmp=""
    fi
}

demo_install_traps() {
    trap demo_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

build_skerry() {
    "$root/scripts/setup"
    if [[ ! -f "$build_dir/build.ninja" ]]; then
        cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build_dir" -j "$(nproc)" --target skerry
}

# A folder tree with files of several types, names with non-ASCII letters and one large
# (sparse) file, so that listing, sorting, file types and progress can be seen.
make_demo_folder() {
    local dir="$1"
    mkdir -p "$dir/Documents/Reports 2026" "$dir/Pictures" "$dir/Music" "$dir/Source/src" \
        "$dir/Ελληνικά" "$dir/Übungen"
    printf 'Welcome to the Skerry demo server.\nEverything here is made up.\n' >"$dir/README.txt"
    printf '# Notes\n\n- list\n- navigate\n' >"$dir/Documents/notes.md"
    printf '%%PDF-1.4\n%% demo\n' >"$dir/Documents/report.pdf"
    printf 'month,visitors\njanuary,120\nfebruary,95\n' >"$dir/Documents/Reports 2026/visitors.csv"
    printf '<html><body><h1>Demo</h1></body></html>\n' >"$dir/Documents/index.html"
    head -c 48000 /dev/urandom >"$dir/Pictures/harbour.jpg"
    head -c 23000 /dev/urandom >"$dir/Pictures/lighthouse.png"
    head -c 350000 /dev/urandom >"$dir/Music/sea shanty.mp3"
    printf 'int main(void) { return 0; }\n' >"$dir/Source/src/main.c"
    printf 'all:\n\tcc -o demo src/main.c\n' >"$dir/Source/Makefile"
    printf '#!/bin/sh\necho hello\n' >"$dir/Source/build.sh"
    head -c 120000 /dev/urandom >"$dir/Source/archive.tar.gz"
    printf 'Καλημέρα\n' >"$dir/Ελληνικά/καλημέρα.txt"
    printf 'Größe, Maß und Gewicht\n' >"$dir/Übungen/Größenübersicht.txt"
    printf 'Привет\n' >"$dir/Заметки о море.txt"
    # A large file that takes no disk space: long enough to watch a download's progress.
    truncate -s 2G "$dir/big-download.iso"
}

# A self-signed certificate for the demo server's TLS, made for this run in the demo's
# temporary folder (removed with it); sets demo_tls_fingerprint ("SHA256:AB:CD:..."). Without
# openssl the demo server offers plain FTP only.
make_demo_certificate() {
    local dir="$demo_tmp/tls"
    mkdir -p "$dir"
    if ! openssl req -x509 -newkey rsa:2048 -nodes -days 7 -subj "/CN=Skerry demo server" \
        -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
        -keyout "$dir/key.pem" -out "$dir/cert.pem" >"$dir/openssl.log" 2>&1; then
        say "could not make a certificate with openssl; the demo server offers plain FTP only"
        return 0
    fi
    chmod 600 "$dir/key.pem"
    demo_tls_fingerprint="SHA256:$(openssl x509 -in "$dir/cert.pem" -noout -fingerprint -sha256 | sed 's/^.*=//')"
}

# Starts the demo FTP server over the folder, on 2121 or the next free port; sets demo_port.
start_demo_server() {
    local folder="$1" port_file="$demo_tmp/port" log_file="$demo_tmp/server.log"
    local tls=()
    if [[ -n "$demo_tls_fingerprint" ]]; then
        tls=(--tls-cert "$demo_tmp/tls/cert.pem" --tls-key "$demo_tmp/tls/key.pem")
    fi
    /usr/bin/python3 "$root/scripts/demo_ftp_server.py" --root "$folder" --port 2121 \
        --user "$demo_user" --password "$demo_password" --log "$log_file" --slow-ms "$demo_slow_ms" \
        "${tls[@]}" >"$port_file" &
    demo_pids+=("$!")
    local pid=$! tries=0
    while [[ ! -s "$port_file" ]]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "skerry: the demo FTP server did not start:" >&2
            cat "$log_file" >&2 2>/dev/null || true
            exit 1
        fi
        ((++tries > 100)) && { echo "skerry: the demo FTP server did not report its port" >&2; exit 1; }
        sleep 0.1
    done
    demo_port=$(head -n 1 "$port_file")
    if [[ "$demo_port" != 2121 ]]; then
        say "port 2121 on 127.0.0.1 is taken; the demo FTP server uses port $demo_port instead"
    fi
}

# Starts the demo SFTP server (scripts/demo_sftp_server.py, asyncssh) over the same folder on
# 2222 or the next free port, with the same login; sets demo_sftp_port and
# demo_sftp_fingerprint. Its host key stays in the run folder, so that a key trusted always
# still matches at the next run.
start_demo_sftp_server() {
    local folder="$1" out_file="$demo_tmp/sftp-port" log_file="$demo_tmp/sftp-server.log"
    mkdir -p "$run_dir"
    /usr/bin/python3 -W ignore "$root/scripts/demo_sftp_server.py" --root "$folder" --port 2222 \
        --user "$demo_user" --password "$demo_password" --host-key "$run_dir/sftp-demo-host-key" \
        --log "$log_file" >"$out_file" 2>>"$log_file" &
    demo_pids+=("$!")
    local pid=$! tries=0
    while [[ $(wc -l <"$out_file") -lt 2 ]]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "skerry: the demo SFTP server did not start:" >&2
            cat "$log_file" >&2 2>/dev/null || true
            exit 1
        fi
        ((++tries > 100)) && { echo "skerry: the demo SFTP server did not report its port" >&2; exit 1; }
        sleep 0.1
    done
    demo_sftp_port=$(sed -n 1p "$out_file")
    demo_sftp_fingerprint=$(sed -n 2p "$out_file")
}

# A slow link for trying transfers as over a real network: the delaying proxy of bench/wan in
# front of the demo server; demo_port becomes the proxy's. TLS replies cannot be rewritten, so
# over TLS only the control connection is delayed.
start_latency_link() {
    local port_file="$demo_tmp/slow-port"
    python3 "$root/bench/wan_proxy.py" --target "127.0.0.1:$demo_port" --delay-ms "$demo_latency_ms" >"$port_file" &
    demo_pids+=("$!")
    local tries=0
    while [[ ! -s "$port_file" ]]; do
        ((++tries > 100)) && { echo "skerry: the delaying proxy did not start" >&2; exit 1; }
        sleep 0.1
    done
    say "slow link: every byte to and from the demo server waits $demo_latency_ms ms each way (port $(head -n 1 "$port_file"))"
    demo_port=$(head -n 1 "$port_file")
}

# The run folder: skerry.ini names demo.ini, the connection file for the demo server, and
# the File menu's recent connections offer it and demo-sftp.ini, the same over SFTP. The
# password is never written; it is typed into the window.
prepare_run_folder() {
    mkdir -p "$run_dir"
    cat >"$run_dir/demo.ini" <<INI
[CONNECTION]
SERVERNAME=127.0.0.1:$demo_port
USERNAME=$demo_user
HOMEDIR=
PASSIVE=1
INI
    if [[ -n "$demo_sftp_port" ]]; then
        cat >"$run_dir/demo-sftp.ini" <<INI
[CONNECTION]
SERVERNAME=127.0.0.1:$demo_sftp_port
USERNAME=$demo_user
HOMEDIR=
PASSIVE=1
PROTOCOL=SFTP
INI
    fi
    # The program's own options ([OPTIONS], such as "Allow file commands") and the recent
    # connections ([RECENT]) carry over to the next run; the rest of skerry.ini is made anew.
    local options="" recent=()
    if [[ -f "$run_dir/skerry.ini" ]]; then
        options=$(awk '/^[ \t]*\[/ { keep = (toupper($0) ~ /^[ \t]*\[OPTIONS\]/) } keep' "$run_dir/skerry.ini")
        mapfile -t recent < <(awk -F= '/^[ \t]*\[/ { keep = (toupper($0) ~ /^[ \t]*\[RECENT\]/); next }
            keep && toupper($1) ~ /^[ \t]*FILE[1-8][ \t]*$/ && $2 != "" { sub(/^[^=]*=[ \t]*/, ""); print }' \
            "$run_dir/skerry.ini")
    fi
    # The two demo connections head the recent list, the others keep their order after them.
    local demo_files=(./demo.ini) file place=1
    [[ -n "$demo_sftp_port" ]] && demo_files=(./demo-sftp.ini ./demo.ini)
    local recent_section=$'[RECENT]\n'
    for file in "${demo_files[@]}" "${recent[@]}"; do
        if ((place > 8)) || { ((place > ${#demo_files[@]})) && [[ " ${demo_files[*]} " == *" $file "* ]]; }; then
            continue
        fi
        recent_section+="FILE$place=$file"$'\n'
        ((++place))
    done
    # Until the window says otherwise the file commands are allowed: the demo folder is made
    # for the run, so downloads (in binary type), uploads, deletes and renames can be tried.
    if ! grep -qi '^[[:space:]]*\[OPTIONS\]' <<<"$options"; then
        options=$'[OPTIONS]\nFILECOMMANDS=1\n'"$options"
    fi
    {
        printf '[CONNECTIONS]\nDEFAULT=./demo.ini\n'
        if [[ -n "$options" ]]; then
            printf '%s\n' "$options"
        fi
        printf '%s' "$recent_section"
    } >"$run_dir/skerry.ini"
}

# Starts Xvfb when there is no display at all; sets DISPLAY and returns 0 when it did.
start_xvfb_if_headless() {
    if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
        return 1
    fi
    local display_file="$demo_tmp/display" tries=0
    Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$display_file" 2>"$demo_tmp/xvfb.log" &
    demo_pids+=("$!")
    while [[ ! -s "$display_file" ]]; do
        ((++tries > 100)) && { echo "skerry: Xvfb did not start:" >&2; cat "$demo_tmp/xvfb.log" >&2; exit 1; }
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$display_file")"
    unset QT_QPA_PLATFORM
    return 0
}

start_demo() {
    demo_tmp=$(mktemp -d "${TMPDIR:-/tmp}/skerry-demo.XXXXXX")
    make_demo_folder "$demo_tmp/ftp-root"
    make_demo_certificate
    start_demo_server "$demo_tmp/ftp-root"
    start_demo_sftp_server "$demo_tmp/ftp-root"
    if ((demo_latency_ms > 0)); then
        start_latency_link
    fi
    prepare_run_folder
}
