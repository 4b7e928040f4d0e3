#!/usr/bin/env python3
"""Figures of the built kov, as medians of several runs (see scripts/bench.sh).

Everything runs in a temporary HOME, configuration and data directory, with
tools looked up only in a temporary bin/ and a fake GitHub on 127.0.0.1
(scripts/bench_fake_github.py): nothing reaches the network or the user's
files. Nothing is built; the trivial reference program is compiled into the
temporary directory when a C++ compiler is there.
"""
import fcntl
import os
import pty
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
KOV = os.path.abspath(os.environ.get("KOV_BINARY", os.path.join(ROOT, "build", "kov")))
RUNS = int(os.environ.get("BENCH_RUNS", "11"))
TOKEN = "ghp_bench_token_0123456789"
ANSI = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\r")

rows = []  # (what, kov figure, reference figure, ratio or note)


def ms(seconds):
    return "%.1f ms" % (seconds * 1000)


def row(what, mine, ref="", note=""):
    rows.append((what, mine, ref, note))
    print("  %-58s %12s %12s  %s" % (what, mine, ref, note), flush=True)


def median_of(fn, runs=RUNS):
    return statistics.median(fn() for _ in range(runs))


class Env:
    """A private HOME, configuration, data directory, git configuration and tool directory.

    The environment is only what is set here: no session bus address, runtime directory or display,
    so the system keychain is never consulted (as on a machine without a desktop session).
    """

    def __init__(self, root, name):
        self.root = os.path.join(root, name)
        self.home = os.path.join(self.root, "home")
        self.config = os.path.join(self.root, "config")
        self.data = os.path.join(self.root, "data")
        self.bin = os.path.join(self.root, "bin")
        for d in (self.home, self.config, self.data, self.bin):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.data, 0o700)
        self.vars = {
            "HOME": self.home,
            "KOV_CONFIG_DIR": self.config,
            "KOV_DATA_DIR": self.data,
            "GIT_CONFIG_GLOBAL": os.path.join(self.home, ".gitconfig"),
            "GIT_CONFIG_NOSYSTEM": "1",
            "GIT_TERMINAL_PROMPT": "0",
            "KOV_TOOL_DIRS": self.bin,
            "PATH": self.bin + ":/usr/bin:/bin",
            "LANG": "C.UTF-8",
            "TERM": "xterm-256color",
        }
        open(self.vars["GIT_CONFIG_GLOBAL"], "a").close()

    def environ(self, extra=None):
        e = dict(self.vars)
        e.update(extra or {})
        return e

    def write(self, rel, text, mode=0o644):
        path = rel if os.path.isabs(rel) else os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def script(self, name, body):
        return self.write(os.path.join(self.bin, name), "#!/bin/sh\n" + body, 0o755)


def compare(what, mine, ref):
    """Runs mine and ref alternately RUNS times; wall-clock medians side by side, processor time in the note."""
    a, b = [], []
    for _ in range(RUNS):
        a.append(mine())
        b.append(ref())
    wall_a, wall_b = statistics.median(r[2] for r in a), statistics.median(r[2] for r in b)
    cpu_a, cpu_b = statistics.median(r[0] for r in a), statistics.median(r[0] for r in b)
    row(what, ms(wall_a), ms(wall_b), "x%.2f wall; processor %s / %s (x%.2f)" %
        (wall_a / wall_b, ms(cpu_a), ms(cpu_b), cpu_a / cpu_b if cpu_b else float("nan")))


def measured(argv, env, cwd=None, stdin_text="", timeout=120, peak=False):
    """Runs argv; returns (processor seconds, peak resident KiB, wall seconds, exit status).

    The peak is kov's own only with peak=True: the program then runs under GNU time, since a child
    spawned from here inherits this interpreter's peak until it execs.
    """
    report = None
    if peak and os.access("/usr/bin/time", os.X_OK):
        rfd, report = tempfile.mkstemp()
        os.close(rfd)
        argv = ["/usr/bin/time", "-f", "%M", "-o", report] + list(argv)
    fd, path = tempfile.mkstemp()
    os.write(fd, stdin_text.encode())
    os.lseek(fd, 0, 0)
    os.unlink(path)
    start = time.perf_counter()
    p = subprocess.Popen(argv, env=env, cwd=cwd, stdin=fd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    took = None
    timer = threading.Timer(timeout, p.kill)
    timer.start()
    try:
        _, status, ru = os.wait4(p.pid, 0)
        took = time.perf_counter() - start
    finally:
        timer.cancel()
        os.close(fd)
    p.returncode = os.waitstatus_to_exitcode(status)
    maxrss = ru.ru_maxrss
    if report:
        with open(report) as f:
            words = f.read().split()
        os.unlink(report)
        maxrss = int(words[-1]) if words and words[-1].isdigit() else float("nan")
    return ru.ru_utime + ru.ru_stime, maxrss, took, p.returncode


def tmux(sock, *args, capture=False):
    r = subprocess.run(["tmux", "-S", sock] + list(args), stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
    return r.stdout.decode(errors="replace") if capture else r.returncode


def questions(screen):
    return [l for l in screen.split("\n") if l.startswith("? ")]


def wait_screen(sock, cond, limit=30.0):
    end = time.perf_counter() + limit
    while time.perf_counter() < end:
        screen = tmux(sock, "capture-pane", "-p", "-t", "bench", capture=True)
        if cond(screen):
            return screen
        time.sleep(0.002)
    return None


tmux_sockets = []  # every tmux server started, stopped at the end


def start_tmux(sock, env, cwd, width, height, argv):
    tmux_sockets.append(sock)
    envs = ["%s=%s" % kv for kv in env.items()]
    tmux(sock, "-f", "/dev/null", "new-session", "-d", "-s", "bench", "-x", str(width), "-y", str(height), "-c", cwd,
         "--", "env", "-i", *envs, *argv)
    tmux(sock, "set-option", "-g", "remain-on-exit", "on")
    pid = tmux(sock, "display-message", "-p", "-t", "bench", "#{pane_pid}", capture=True).strip()
    return int(pid) if pid.isdigit() else None


def on_menu(screen, title):
    """Whether the open question is the menu of that title (a parent and its child never share one)."""
    q = questions(screen)
    return bool(q) and q[-1].startswith("? " + title + " [Use arrows")


def tmux_round_trip(tmp, env, runs):
    """A key sent to `cat` in tmux until its echo is seen: what the menu figures include besides kov."""
    sock = os.path.join(tmp, "tmux-cat.sock")
    start_tmux(sock, env, tmp, 100, 50, ["cat"])
    times = []
    for i in range(runs):
        word = "rt%d" % i
        t0 = time.perf_counter()
        tmux(sock, "send-keys", "-t", "bench", "-l", word)
        tmux(sock, "send-keys", "-t", "bench", "Enter")
        if wait_screen(sock, lambda sc: sc.count(word + "\n") >= 2) is None:
            break
        times.append(time.perf_counter() - t0)
        tmux(sock, "send-keys", "-t", "bench", "C-l")
    tmux(sock, "kill-server")
    return statistics.median(times) if times else float("nan")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def menu_table():
    """The menus of src/tui/catalog.cpp: state -> (title, [(target state, shortcut), ...])."""
    text = open(os.path.join(ROOT, "src", "tui", "catalog.cpp")).read()
    menus, current = {}, None
    header = re.compile(r'^\s*\{"(\w+)", "([^"]*)",\s*$')
    item = re.compile(r'^\s*"(\w+)", "([^"]*)"\},\s*$')
    item_start = re.compile(r'^\s*\{"(\w+)", "([^"]*)",\s*$')
    lines = text.split("\n")
    pending = None
    for i, line in enumerate(lines):
        m = header.match(line)
        if m and i + 1 < len(lines) and lines[i + 1].strip() == "{":
            current = m.group(1)
            menus[current] = (m.group(2), [])
            continue
        m = item_start.match(line)
        if m:
            pending = m.group(1)
            continue
        m = item.match(line)
        if m and current and pending:
            if m.group(1) == "navigate":
                menus[current][1].append((pending, m.group(2)))
            pending = None
    return menus


def main():
    if not os.access(KOV, os.X_OK):
        sys.exit("bench: %s is not built (scripts/build.sh builds it)" % KOV)
    tmp = tempfile.mkdtemp(prefix="kov-bench-")
    server = None
    try:
        print("kov benchmark: %s, medians of %d runs\n" % (KOV, RUNS))
        print("  %-58s %12s %12s  %s" % ("", "kov", "reference", ""))

        # --- kov version against a trivial C++ program ---
        plain = Env(tmp, "plain")
        trivial = os.path.join(tmp, "trivial")
        cxx = shutil.which("c++") or shutil.which("g++")
        if cxx:
            src = plain.write("trivial.cpp", '#include <cstdio>\nint main() { std::puts("trivial 1.0"); }\n')
            subprocess.run([cxx, "-O2", "-o", trivial, src], check=True)
        else:
            trivial = "/bin/true"
        env = plain.environ()
        compare("kov version / trivial C++ program", lambda: measured([KOV, "version"], env),
                lambda: measured([trivial], env))

        # --- kov pr list against a fake GitHub ---
        gh_env = Env(tmp, "github")
        server = subprocess.Popen([sys.executable, os.path.join(HERE, "bench_fake_github.py"), TOKEN],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        port = int(server.stdout.readline())
        host = "127.0.0.1:%d" % port
        api = "http://%s/api/v3" % host
        gh_env.write(os.path.join(gh_env.config, "config.yaml"),
                     "platforms:\n  - host: %s\n    type: github\n    api_url: %s\n" % (host, api))
        work = os.path.join(gh_env.root, "work")
        genv = gh_env.environ()
        subprocess.run(["git", "init", "-q", "-b", "main", work], env=genv, check=True)
        subprocess.run(["git", "-C", work, "remote", "add", "origin", "http://%s/o/r.git" % host], env=genv, check=True)
        # gh is there and logged in elsewhere: it answers a token, and no version.
        gh_env.script("gh", 'case "$1" in auth) echo gho_not_for_this_host ;; *) exit 1 ;; esac\n')
        run_env = gh_env.environ({"GITHUB_TOKEN": TOKEN})
        curl = ["curl", "-s", "-o", "/dev/null", "-H", "Authorization: Bearer " + TOKEN, "-H",
                "Accept: application/vnd.github+json"]

        def two_curls():
            a = measured(curl + [api + "/user"], run_env)
            b = measured(curl + [api + "/repos/o/r/pulls?state=open&per_page=30"], run_env)
            return (a[0] + b[0], max(a[1], b[1]), a[2] + b[2], a[3] or b[3])

        compare("kov pr list (valid GITHUB_TOKEN) / two curl runs",
                lambda: measured([KOV, "pr", "list"], run_env, cwd=work), two_curls)

        # --- the processes kov pr list starts ---
        if shutil.which("strace"):
            trace = os.path.join(tmp, "trace")
            subprocess.run(["strace", "-f", "-qq", "-s", "512", "-e", "trace=execve", "-e", "signal=none", "-o", trace, KOV, "pr",
                            "list"], env=run_env, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            started = []
            first = None
            for line in open(trace):
                m = re.match(r'(\d+)\s+execve\("([^"]*)", \[(.*?)\]', line)
                if not m or " = -1 " in line:
                    continue
                if first is None:
                    first = m.group(1)
                    continue
                words = re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(3))
                rest = words[1:]
                while len(rest) >= 2 and rest[0] == "-c":  # git -c name=value
                    rest = rest[2:]
                started.append(" ".join([os.path.basename(words[0] if words else m.group(2))] + rest[:3]))
            row("processes kov pr list starts", str(len(started)), "", "; ".join(started))
        else:
            row("processes kov pr list starts", "n/a", "", "strace is not installed")

        # --- the masking of large hostile error bodies against a plain one of the same size ---
        # The message of a failed listing is masked whole before it is cut: its cost should follow its size.
        def failed_listing(shape, mb):
            return lambda: measured([KOV, "pr", "list", "--repo", "o/%s-%dmb" % (shape, mb)], run_env, cwd=work)

        for shape, what in (("introducers", "unterminated 8-bit introducers"), ("copies", "the token and a colour")):
            for mb in (1, 2, 4, 8):
                compare("error body, %d MB of %s / plain" % (mb, what), failed_listing(shape, mb),
                        failed_listing("plain", mb))

        # --- git credential fill through kov's helper and through git's store ---
        cred = Env(tmp, "credential")
        cred.write(os.path.join(cred.data, "auth.yml"),
                   "hosts:\n  git.bench.example:\n    token: ghp_helper_token\n    user: alice\n    platform: github\n"
                   "activeaccounts:\n  git.bench.example: alice\n", 0o600)
        kov_cfg = cred.write(os.path.join(cred.home, "kov.gitconfig"),
                             "[credential]\n\thelper = \"!'%s' auth git-credential\"\n" % KOV)
        store_cfg = cred.write(os.path.join(cred.home, "store.gitconfig"), "[credential]\n\thelper = store\n")
        cred.write(os.path.join(cred.home, ".git-credentials"), "https://alice:ghp_helper_token@git.bench.example\n",
                   0o600)
        req = "protocol=https\nhost=git.bench.example\n\n"
        compare("git credential fill: kov's helper / git's store",
                lambda: measured(["git", "credential", "fill"], cred.environ({"GIT_CONFIG_GLOBAL": kov_cfg}),
                                 cwd=cred.home, stdin_text=req),
                lambda: measured(["git", "credential", "fill"], cred.environ({"GIT_CONFIG_GLOBAL": store_cfg}),
                                 cwd=cred.home, stdin_text=req))

        # --- the terminal UI's first menu (on a pseudo-terminal) ---
        def first_menu(cwd, env):
            pid, fd = pty.fork()
            if pid == 0:
                os.chdir(cwd)
                os.execve(KOV, [KOV, "tui"], env)
            start = time.perf_counter()
            fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 100, 0, 0))
            seen, took = "", None
            end = start + 30
            while time.perf_counter() < end:
                r, _, _ = select.select([fd], [], [], 0.5)
                if r:
                    try:
                        chunk = os.read(fd, 65536)
                    except OSError:
                        break
                    seen += ANSI.sub("", chunk.decode(errors="replace"))
                    if "? KOV" in seen:
                        took = time.perf_counter() - start
                        break
            os.write(fd, b"\x03")
            try:
                while select.select([fd], [], [], 2)[0] and os.read(fd, 65536):
                    pass
            except OSError:
                pass
            os.waitpid(pid, 0)
            os.close(fd)
            return took if took is not None else float("nan")

        # The reference: the same start outside a working copy, where nothing is detected or connected.
        row("terminal UI: start to first menu (pty, valid token)", ms(median_of(lambda: first_menu(work, run_env))),
            ms(median_of(lambda: first_menu(plain.home, plain.environ()))),
            "reference: outside a working copy, nothing to connect")

        # --- each menu of the terminal UI drawn in tmux ---
        if shutil.which("tmux"):
            sock = os.path.join(tmp, "tmux.sock")
            start_tmux(sock, run_env, work, 100, 50, [KOV, "tui"])
            ok = wait_screen(sock, lambda sc: any(q.startswith("? KOV") for q in questions(sc)))
            menus = menu_table()
            draws = {}

            def visit(state, rounds):
                title, children = menus[state]
                for target, shortcut in children:
                    if target not in menus:
                        continue
                    ttitle = menus[target][0]
                    times = []
                    for _ in range(rounds):
                        t0 = time.perf_counter()
                        tmux(sock, "send-keys", "-t", "bench", "-l", shortcut)
                        tmux(sock, "send-keys", "-t", "bench", "Enter")
                        sc = wait_screen(sock, lambda sc: on_menu(sc, ttitle))
                        if sc is None:
                            return
                        times.append(time.perf_counter() - t0)
                        if _ < rounds - 1:
                            back(title)
                    draws[ttitle] = statistics.median(times)
                    visit(target, 1)
                    back(title)

            def back(title):
                tmux(sock, "send-keys", "-t", "bench", "C-c")
                wait_screen(sock, lambda sc: on_menu(sc, title))

            if ok:
                visit("main", 5)
                trip = tmux_round_trip(tmp, run_env, RUNS)
                for title, took in draws.items():
                    row("terminal UI: draw menu %r (tmux)" % title, ms(took), ms(trip),
                        "reference: a key echoed by cat in tmux")
            else:
                row("terminal UI: menus (tmux)", "n/a", "", "first menu not seen")
            tmux(sock, "kill-server")

            # --- a 5,000-character paste into a 24-column window at a prompt ---
            sock = os.path.join(tmp, "tmux-narrow.sock")
            pane = start_tmux(sock, run_env, work, 24, 40, [KOV, "tui"])
            ok = wait_screen(sock, lambda sc: "? KOV" in sc)
            for key, text in (("6", "Settings"), ("2", "Get Config"), ("1", "Enter configuration")):
                if not ok:
                    break
                tmux(sock, "send-keys", "-t", "bench", "-l", key)
                tmux(sock, "send-keys", "-t", "bench", "Enter")
                ok = wait_screen(sock, lambda sc: text in sc) is not None
            if ok and pane:
                paste = "a" * 4999 + "Z"
                buf = os.path.join(tmp, "paste.txt")
                with open(buf, "w") as f:
                    f.write(paste)
                tmux(sock, "load-buffer", buf)
                cpu0 = cpu_seconds(pane)
                t0 = time.perf_counter()
                tmux(sock, "paste-buffer", "-t", "bench")
                last, steady, end = cpu_seconds(pane), 0, time.perf_counter() + 120
                while steady < 5 and time.perf_counter() < end:
                    time.sleep(0.1)
                    now = cpu_seconds(pane)
                    steady = steady + 1 if now == last else 0
                    last = now
                took = time.perf_counter() - t0 - 0.5
                row("terminal UI: 5,000-character paste, 24 columns (CPU)", ms(last - cpu0), "",
                    "settled after about %s" % ms(max(took, 0)))
            else:
                row("terminal UI: 5,000-character paste, 24 columns", "n/a", "", "prompt not reached")
            tmux(sock, "kill-server")
        else:
            row("terminal UI: menus and paste (tmux)", "n/a", "", "tmux is not installed")

        # --- large and hostile YAML files ---
        files = Env(tmp, "files")
        fenv = files.environ()
        cfg_path = os.path.join(files.config, "config.yaml")
        auth_path = os.path.join(files.data, "auth.yml")
        cfg_req = "protocol=https\nhost=git.corp.example\n\n"
        auth_req = "protocol=https\nhost=github.com\n\n"

        def many(prefix, indent):
            return prefix + "".join("%sk%d: v\n" % (" " * indent, i) for i in range(100000))

        def nested(key):
            return key + ": " + "[" * 100000 + "]" * 100000 + "\n"

        def alias_bomb(key):
            text = "a0: &a0 [x, x, x, x, x, x, x, x, x]\n"
            for i in range(1, 10):
                text += "a%d: &a%d [%s]\n" % (i, i, ", ".join(["*a%d" % (i - 1)] * 9))
            return text + key + ": *a9\n"

        auth_prefix = "hosts:\n  github.com:\n    token: ghp_alice_token\n    user: alice\n"
        cases = [
            ("config.yaml, 100,000 keys", cfg_path, many("aliases:\n", 2), ["auth", "git-credential", "get"], cfg_req),
            ("config.yaml, deep nesting (refused)", cfg_path, nested("defaults"), ["pr", "list", "--repo", "o/r"], ""),
            ("config.yaml, alias expansion (refused)", cfg_path, alias_bomb("polish"), ["pr", "list", "--repo", "o/r"],
             ""),
            ("auth.yml, 100,000 keys", auth_path, many(auth_prefix, 4), ["auth", "git-credential", "get"], auth_req),
            ("auth.yml, deep nesting (refused)", auth_path, nested("hosts"), ["auth", "git-credential", "get"],
             auth_req),
            ("auth.yml, alias expansion (refused)", auth_path, alias_bomb("hosts"), ["auth", "git-credential", "get"],
             auth_req),
        ]
        for name, path, text, args, stdin_text in cases:
            files.write(path, text, 0o600)
            results = [measured([KOV] + args, fenv, cwd=files.home, stdin_text=stdin_text, peak=True)
                       for _ in range(RUNS)]
            cpu = statistics.median(r[0] for r in results)
            rss = statistics.median(r[1] for r in results)
            row(name + " (CPU, peak memory)", ms(cpu), "%.1f MiB" % (rss / 1024.0))
            os.unlink(path)

        # --- kov auth accounts while gh, glab and tea never answer ---
        hang = Env(tmp, "hanging-tools")
        for tool in ("gh", "glab", "tea"):
            hang.script(tool, "exec sleep 60\n")
        results = [measured([KOV, "auth", "accounts"], hang.environ(), cwd=hang.home, timeout=90) for _ in range(3)]
        row("kov auth accounts, tools never answer (CPU)", ms(statistics.median(r[0] for r in results)), "",
            "wall %s" % ms(statistics.median(r[2] for r in results)))
    finally:
        for sock in tmux_sockets:
            if os.path.exists(sock):
                tmux(sock, "kill-server")
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
