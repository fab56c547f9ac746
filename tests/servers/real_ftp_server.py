#!/usr/bin/python3
"""Starts one real FTP server from a Debian package on a free loopback port, serving a folder.

    real_ftp_server.py --server NAME --root FOLDER --work FOLDER

NAME is one of proftpd, vsftpd, pure-ftpd, inetutils-ftpd, twisted, pyftpdlib. The server's
configuration, logs and password files go into the work folder. Once the server has greeted a
test connection, one line of JSON goes to standard output:

    {"port": N, "user": "...", "password": "...", "remote_root": "/..."}

remote_root is the path under which the server shows FOLDER: "/" where the login is locked
into it, FOLDER itself where it is not (inetutils ftpd). The script then runs until it gets
SIGTERM (or its parent dies) and stops the server with every process it started.

Every server listens on 127.0.0.1 only, and so do its passive data ports. The packaged servers
come unpacked from scripts/setup (SKERRY_TEST_SERVERS, default /opt/skerry-test-servers); the
ones that log in system accounts use the account scripts/setup made (skerryftp), whose
password it keeps in the accounts file there.
"""

import argparse
import ctypes
import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import time

SERVERS_HOME = os.environ.get("SKERRY_TEST_SERVERS", "/opt/skerry-test-servers")
ACCOUNT = "skerryftp"
VIRTUAL_USER = "skerry"
VIRTUAL_PASSWORD = "skerry-secret"
START_SECONDS = 10
BIND_SECONDS = 0.4


def fail(message):
    print("real_ftp_server: " + message, file=sys.stderr, flush=True)
    sys.exit(1)


def die_with_parent():
    # PR_SET_PDEATHSIG: a test that crashes still takes its server down with it.
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)
    except (OSError, AttributeError):
        pass


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def unpacked(package, relative):
    path = os.path.join(SERVERS_HOME, package, relative)
    if not os.path.exists(path):
        fail("%s is missing: run scripts/setup (it unpacks %s into %s)" % (path, package, SERVERS_HOME))
    return path


def account():
    try:
        entry = pwd.getpwnam(ACCOUNT)
    except KeyError:
        fail("the local account %s is missing: run scripts/setup" % ACCOUNT)
    password_file = os.path.join(SERVERS_HOME, "account-password")
    try:
        with open(password_file, encoding="ascii") as f:
            password = f.read().strip()
    except OSError as error:
        fail("cannot read the password of %s (%s): run scripts/setup" % (ACCOUNT, error))
    return entry, password


def greets(port, deadline):
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                s.settimeout(2)
                data = b""
                while b"\n" not in data:
                    chunk = s.recv(512)
                    if not chunk:
                        break
                    data += chunk
                if data.startswith(b"220"):
                    s.sendall(b"QUIT\r\n")
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


def still_running(child, started):
    # Another server started at the same moment may have taken the probed port and answered
    # in place of this one, which then fails to bind and exits: give it that time.
    time.sleep(max(0.0, started + BIND_SECONDS - time.monotonic()))
    return child.poll() is None


def write(path, text, mode=0o600):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, mode)


# Each builder writes its configuration into work and returns (command, login) where login
# is (user, password, remote_root).


def proftpd(port, root, work):
    entry, _ = account()
    # Its own user file: the virtual user runs as the skerryftp account, locked into root.
    write(os.path.join(work, "passwd"), "%s:%s:%d:%d::%s:/bin/sh\n" %
          (VIRTUAL_USER, crypted(VIRTUAL_PASSWORD), entry.pw_uid, entry.pw_gid, root))
    write(os.path.join(work, "group"), "%s:x:%d:\n" % (ACCOUNT, entry.pw_gid))
    config = os.path.join(work, "proftpd.conf")
    write(config, f"""ServerType standalone
DefaultServer on
ServerName "skerry test"
Port {port}
DefaultAddress 127.0.0.1
SocketBindTight on
MasqueradeAddress 127.0.0.1
UseIPv6 off
UseReverseDNS off
User {ACCOUNT}
Group {ACCOUNT}
PidFile {work}/proftpd.pid
ScoreboardFile {work}/proftpd.scoreboard
DelayEngine off
WtmpLog off
SystemLog {work}/proftpd.log
TransferLog none
AuthOrder mod_auth_file.c
AuthUserFile {work}/passwd
AuthGroupFile {work}/group
AuthPAM off
RequireValidShell off
DefaultRoot ~
Umask 022
MaxInstances 40
TimeoutIdle 120
<Directory />
  AllowOverwrite on
</Directory>
""", 0o644)
    return [unpacked("proftpd-core", "usr/sbin/proftpd"), "--nodaemon", "-q", "-c", config], \
        (VIRTUAL_USER, VIRTUAL_PASSWORD, "/")


def vsftpd(port, root, work):
    entry, password = account()
    empty = os.path.join(work, "empty")
    os.mkdir(empty, 0o755)
    config = os.path.join(work, "vsftpd.conf")
    # PAM's "other" service (pam_unix) checks the system account's password.
    write(config, f"""listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port={port}
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
local_root={root}
chroot_local_user=YES
allow_writeable_chroot=YES
secure_chroot_dir={empty}
pam_service_name=skerry-test-ftp
userlist_enable=NO
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
pasv_enable=YES
pasv_address=127.0.0.1
pasv_addr_resolve=NO
port_enable=YES
xferlog_enable=NO
vsftpd_log_file={work}/vsftpd.log
utf8_filesystem=YES
max_per_ip=0
max_clients=0
idle_session_timeout=120
""", 0o600)
    return [unpacked("vsftpd", "usr/sbin/vsftpd"), config], (ACCOUNT, password, "/")


def crypted(password):
    return subprocess.run(["openssl", "passwd", "-6", password], check=True, capture_output=True,
                          text=True).stdout.strip()


def pure_ftpd(port, root, work):
    entry, _ = account()
    passwd = os.path.join(work, "pureftpd.passwd")
    database = os.path.join(work, "pureftpd.pdb")
    # A SHA-512 crypt hash, written directly: the hash pure-pw makes takes seconds per login.
    # "/./" at the end of the home folder locks the login into it.
    write(passwd, "%s:%s:%d:%d::%s/./::::::::::::\n" %
          (VIRTUAL_USER, crypted(VIRTUAL_PASSWORD), entry.pw_uid, entry.pw_gid, root))
    subprocess.run([unpacked("pure-ftpd", "usr/bin/pure-pw"), "mkdb", database, "-f", passwd], check=True,
                   stdout=subprocess.DEVNULL)
    return [unpacked("pure-ftpd", "usr/sbin/pure-ftpd"),
            "--bind", "127.0.0.1,%d" % port, "--login", "puredb:" + database,
            "--forcepassiveip", "127.0.0.1", "--noanonymous", "--dontresolve",
            "--maxclientsnumber", "40", "--maxclientsperip", "40", "--umask", "133:022",
            "--pidfile", os.path.join(work, "pure-ftpd.pid"), "--ipv4only"], \
        (VIRTUAL_USER, VIRTUAL_PASSWORD, "/")


def inetutils_ftpd(port, root, work):
    # Run the way inetd runs it: one ftpd per connection, the socket as its standard input and
    # output. The system account logs in without a chroot, so paths are the real ones.
    _, password = account()
    ftpd = unpacked("inetutils-ftpd", "usr/sbin/ftpd")
    return [sys.executable, os.path.abspath(__file__), "--inetd", ftpd, "--port", str(port)], \
        (ACCOUNT, password, root)


TWISTED_SCRIPT = r"""
import sys
from twisted.cred import checkers, portal
from twisted.internet import reactor
from twisted.protocols import ftp
from twisted.python import filepath, log

port, root, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]

class Realm(ftp.BaseFTPRealm):
    def getHomeDirectory(self, avatarId):
        return filepath.FilePath(root)

# Names on the wire and on disk in UTF-8 (Twisted's default reads them as Latin-1).
ftp.DTP._encoding = "utf-8"

class LoopbackFTP(ftp.FTP):
    _encoding = "utf-8"
    # Passive data ports on loopback only.
    listenFactory = staticmethod(lambda port, factory: reactor.listenTCP(port, factory, interface="127.0.0.1"))

checker = checkers.InMemoryUsernamePasswordDatabaseDontUse()
checker.addUser(user, password)
factory = ftp.FTPFactory(portal.Portal(Realm(root), [checker]))
factory.protocol = LoopbackFTP
factory.allowAnonymous = False
log.startLogging(sys.stderr)
reactor.listenTCP(port, factory, interface="127.0.0.1")
reactor.run()
"""


def twisted(port, root, work):
    script = os.path.join(work, "twisted_ftp.py")
    write(script, TWISTED_SCRIPT, 0o644)
    return [sys.executable, script, str(port), root, VIRTUAL_USER, VIRTUAL_PASSWORD], \
        (VIRTUAL_USER, VIRTUAL_PASSWORD, "/")


PYFTPDLIB_SCRIPT = r"""
import sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

port, root, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
logging.basicConfig(level=logging.WARNING)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = authorizer
handler.masquerade_address = "127.0.0.1"
server = FTPServer(("127.0.0.1", port), handler)
server.serve_forever()
"""


def pyftpdlib(port, root, work):
    script = os.path.join(work, "pyftpdlib_ftp.py")
    write(script, PYFTPDLIB_SCRIPT, 0o644)
    return [sys.executable, "-W", "ignore::DeprecationWarning", script, str(port), root, VIRTUAL_USER,
            VIRTUAL_PASSWORD], (VIRTUAL_USER, VIRTUAL_PASSWORD, "/")


BUILDERS = {
    "proftpd": proftpd,
    "vsftpd": vsftpd,
    "pure-ftpd": pure_ftpd,
    "inetutils-ftpd": inetutils_ftpd,
    "twisted": twisted,
    "pyftpdlib": pyftpdlib,
}


def run_inetd(ftpd, port):
    """A minimal inetd: accepts on 127.0.0.1:port and runs one ftpd per connection."""
    die_with_parent()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(64)
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)  # no zombies
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    while True:
        connection, _ = listener.accept()
        if os.fork() == 0:
            listener.close()
            signal.signal(signal.SIGCHLD, signal.SIG_DFL)
            os.dup2(connection.fileno(), 0)
            os.dup2(connection.fileno(), 1)
            connection.close()
            os.execv(ftpd, [ftpd])
        connection.close()


def stop(child):
    if child.poll() is not None:
        return
    try:
        os.killpg(child.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        child.wait(timeout=3)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(child.pid, signal.SIGKILL)  # the sessions it forked too
    except ProcessLookupError:
        pass
    child.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", choices=sorted(BUILDERS))
    parser.add_argument("--root")
    parser.add_argument("--work")
    parser.add_argument("--inetd")
    parser.add_argument("--port", type=int)
    args = parser.parse_args()
    if args.inetd:
        run_inetd(args.inetd, args.port)
        return
    if not (args.server and args.root and args.work):
        fail("--server, --root and --work are needed")
    die_with_parent()
    root = os.path.abspath(args.root)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)

    child = None
    stopping = False

    def on_term(*_):
        nonlocal stopping
        stopping = True
        if child is not None:
            stop(child)
        sys.exit(0)

    signal.signal(signal.SIGTERM, on_term)
    signal.signal(signal.SIGINT, on_term)

    errors = open(os.path.join(work, "server.err"), "ab")
    for attempt in range(3):
        attempt_work = os.path.join(work, "try%d" % attempt)
        shutil.rmtree(attempt_work, ignore_errors=True)
        os.mkdir(attempt_work, 0o755)
        port = free_port()
        command, (user, password, remote_root) = BUILDERS[args.server](port, root, attempt_work)
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=errors, stderr=errors,
                                 start_new_session=True, cwd=attempt_work)
        started = time.monotonic()
        deadline = started + START_SECONDS
        while child.poll() is None and time.monotonic() < deadline:
            if greets(port, min(deadline, time.monotonic() + 0.5)) and still_running(child, started):
                print(json.dumps({"port": port, "user": user, "password": password,
                                  "remote_root": remote_root, "work": attempt_work}), flush=True)
                while child.poll() is None and not stopping:
                    time.sleep(0.2)
                fail("%s exited by itself (exit code %s); see %s" %
                     (args.server, child.returncode, os.path.join(work, "server.err")))
        stop(child)
        # Another process may have taken the probed port in between: try once more.
    errors.close()
    with open(os.path.join(work, "server.err"), "rb") as f:
        sys.stderr.write(f.read().decode("utf-8", "replace"))
    logs = [os.path.join(dirpath, name) for dirpath, _, names in os.walk(work) for name in names
            if name.endswith(".log")]
    for log in logs:
        with open(log, "rb") as f:
            sys.stderr.write("--- %s\n%s" % (log, f.read().decode("utf-8", "replace")))
    fail("%s did not greet on 127.0.0.1 within %d s (3 tries)" % (args.server, START_SECONDS))


if __name__ == "__main__":
    main()
