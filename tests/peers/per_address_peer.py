"""Clients of a booted sensor from several loopback addresses at once.

crowd: one address holds as many idle FTP, telnet and web connections as it
can (reopening each one the sensor closes) while a client from another
address logs in and transfers, a few times over; each must succeed.

spread: five addresses beside the client address hold two idle FTP and two
idle telnet connections each, more than the sessions the sensor allows,
while a client from the other address logs in, a few times over; each must
succeed.

guess: twenty parallel wrong-password guessers from one address on each of
FTP, telnet and the web for a window; the answers each service gives in that
window must be no more than one address guessing in sequence could get (the
web's refusals of guesses it did not check tell nothing and are not counted).

newcomer: ten addresses beside the client address guess on FTP, telnet and
the web, each reconnecting as soon as it is refused, more than the sessions
the sensor allows; meanwhile a client from the other address, which holds
nothing, logs in a few times over on each; each must succeed. Once the
guessers have stopped, a correct login from one of their addresses must get
in on each service.

behind: one address guesses with several connections at once on FTP, telnet
and the web, each reconnecting as soon as it is refused; meanwhile a correct
login from that same address gets in on each, a few times over, once the
attempts before it are checked (one per login delay, however long that takes).

  per_address_peer.py crowd|spread|guess|newcomer|behind <sensor> <ftp port> <telnet port> <web port>
                      <client address> <other address> <web password>
"""
import base64
import contextlib
import ftplib
import io
import os
import select
import socket
import sys
import threading
import time

ROUNDS = 3
ROUND_GAP = 4.0  # longer than the login time-out the test sets: crowds reopen between rounds
HELD = {"ftp": 12, "telnet": 12, "web": 600}
SPREAD = 5  # addresses of the spread crowd
SPREAD_HELD = {"ftp": 2, "telnet": 2}
GUESSING = 10  # addresses of the newcomer's crowd
NEWCOMER_LOGINS = 5  # logins of the newcomer in each round
GUESSERS = 20
WINDOW = 10.0
DELAYS = [0.5, 1.0, 2.0, 4.0]  # the sensor's login delays; the cap repeats
BEHIND_GUESSERS = 3  # connections guessing at once from the address of the login behind them
BEHIND_LIMIT = 300.0  # only a fault takes this long: the line moves one login delay at a time
PATIENCE = 30.0  # seconds for an answer that must come; only a fault takes this long
IN_PLACE_PATIENCE = 120.0  # seconds until the crowds hold their connections
GREETED = ("ftp", "telnet")  # services that answer a new connection at once: a greeting or a refusal


def connect(address, port, source, timeout=5.0):
    sock = socket.socket()
    sock.settimeout(timeout)
    sock.bind((source, 0))
    sock.connect((address, port))
    return sock


def read_until(sock, marks, limit=PATIENCE):
    """Reads until one of the byte strings arrives, the peer closes or the limit passes."""
    data = b""
    end = time.monotonic() + limit
    while not any(mark in data for mark in marks) and time.monotonic() < end:
        try:
            sock.settimeout(max(0.05, end - time.monotonic()))
            chunk = sock.recv(4096)
        except (socket.timeout, OSError):
            break
        if not chunk:
            break
        data += chunk
    return data


class Crowd:
    """Holds up to held[service] connections from one address, reopening closed ones every refill seconds.
    In place once its first connections are open and, where the service greets, each was greeted or refused."""

    def __init__(self, address, ports, source, held, refill):
        self.address, self.ports, self.source, self.held, self.refill = address, ports, source, held, refill
        self.stop = threading.Event()
        self.threads = [threading.Thread(target=self.hold, args=(service,)) for service in held]
        self.in_place = {service: threading.Event() for service in held}

    def hold(self, service):
        port = self.ports[service]
        held = []
        refill = 0.0
        unanswered = None  # the first connections the sensor has not answered yet
        while not self.stop.is_set():
            # The refused ones close at once: reopened only at the next refill.
            if time.monotonic() >= refill:
                refill = time.monotonic() + self.refill
                while len(held) < self.held[service] and not self.stop.is_set():
                    try:
                        held.append(connect(self.address, port, self.source, 2.0))
                    except OSError:
                        break
                if unanswered is None:
                    unanswered = set(held) if service in GREETED else set()
            readable, _, _ = select.select(held, [], [], 0.2) if held else ([], [], [])
            unanswered -= set(readable)
            if not unanswered:
                self.in_place[service].set()
            for sock in readable:
                try:
                    sock.setblocking(False)
                    closed = sock.recv(4096) == b""
                except BlockingIOError:
                    closed = False
                except OSError:
                    closed = True
                if closed:
                    held.remove(sock)
                    sock.close()
            if not held:
                time.sleep(0.2)
        for sock in held:
            sock.close()

    def __enter__(self):
        for thread in self.threads:
            thread.start()
        deadline = time.monotonic() + IN_PLACE_PATIENCE
        for service, event in self.in_place.items():
            if not event.wait(max(0.0, deadline - time.monotonic())):
                self.__exit__()
                raise RuntimeError(f"the {service} crowd from {self.source} was not in place "
                                   f"within {IN_PLACE_PATIENCE:.0f} s")
        return self

    def __exit__(self, *_):
        self.stop.set()
        for thread in self.threads:
            thread.join()


def ftp_round(address, port, source, limit=20.0):
    payload = os.urandom(100_000)
    with ftplib.FTP(timeout=limit, source_address=(source, 0)) as ftp:
        ftp.connect(address, port)
        ftp.login("target", "quillmark")
        ftp.storbinary("STOR /RamDisk0/per-address.bin", io.BytesIO(payload))
        back = io.BytesIO()
        ftp.retrbinary("RETR /RamDisk0/per-address.bin", back.write)
        if back.getvalue() != payload:
            raise RuntimeError("the file came back different")


def telnet_round(address, port, source, limit=PATIENCE):
    with connect(address, port, source, 20.0) as sock:
        if b"login: " not in read_until(sock, [b"login: ", b"Too many"], limit):
            raise RuntimeError("no login prompt")
        sock.sendall(b"target\n")
        read_until(sock, [b"Password: "])
        sock.sendall(b"quillmark\n")
        if not read_until(sock, [b"-> "], limit).endswith(b"-> "):
            raise RuntimeError("no prompt after the login")
        sock.sendall(b'dosFsConfigShow("/Tffs0/")\n')
        answer = read_until(sock, [b"-> "])
        if b"free space on volume:" not in answer:
            raise RuntimeError(f"dosFsConfigShow answered {answer!r}")


def web_get(address, port, source, password, timeout=20.0):
    credentials = base64.b64encode(f"user:{password}".encode()).decode()
    with connect(address, port, source, timeout) as sock:
        sock.sendall(f"GET /index.html HTTP/1.0\r\nAuthorization: Basic {credentials}\r\n\r\n".encode())
        return read_until(sock, [], timeout).split(b"\r\n", 1)[0]


def web_round(address, port, source, password, limit=20.0):
    status = web_get(address, port, source, password, limit)
    if not status.startswith(b"HTTP/1.0 200"):
        raise RuntimeError(f"the index page answered {status!r}")


def crowd(address, ports, source, other, password):
    rounds = {
        "ftp": lambda: ftp_round(address, ports["ftp"], other),
        "telnet": lambda: telnet_round(address, ports["telnet"], other),
        "web": lambda: web_round(address, ports["web"], other, password),
    }
    return rounds_beside(rounds, [Crowd(address, ports, source, HELD, 1.0)])


def spread_sources(source, taken, count=SPREAD):
    """count loopback addresses beside source, none of them taken."""
    prefix, last = source.rsplit(".", 1)
    candidates = (f"{prefix}.{number}" for number in range(int(last) + 10, 255))
    return [candidate for candidate in candidates if candidate not in taken][:count]


def spread(address, ports, source, other):
    rounds = {
        "ftp": lambda: ftp_round(address, ports["ftp"], other),
        "telnet": lambda: telnet_round(address, ports["telnet"], other),
    }
    # Reopened at once, so that the sessions the sensor times out are taken again before the rounds.
    crowds = [Crowd(address, ports, crowd_source, SPREAD_HELD, 0.1)
              for crowd_source in spread_sources(source, {address, other})]
    return rounds_beside(rounds, crowds)


class Reconnecting:
    """Guessers from several addresses, one per address and service, each reconnecting as soon as it is refused."""

    GREETING = {"ftp": b"220", "telnet": b"login: ", "web": b""}
    GUESS = {"ftp": b"USER target\r\nPASS wrong\r\n", "telnet": b"target\nwrong\n",
             "web": b"GET /index.html HTTP/1.0\r\nAuthorization: Basic dXNlcjp3cm9uZw==\r\n\r\n"}

    def __init__(self, address, ports, sources, each=1):
        self.stop = threading.Event()
        self.guessed = set()  # (source, service, number) that have sent a guess
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.guess, args=(address, ports[service], source, service, number))
                        for source in sources for service in ports for number in range(each)]

    def guess(self, address, port, source, service, number):
        while not self.stop.is_set():
            try:
                with connect(address, port, source, 5.0) as sock:
                    if self.GREETING[service] not in read_until(sock, [self.GREETING[service]], 5.0):
                        continue
                    sock.sendall(self.GUESS[service])
                    with self.lock:
                        self.guessed.add((source, service, number))
                    read_until(sock, [], 5.0)  # the answer, or the end of a connection replaced meanwhile
            except OSError:
                pass

    def __enter__(self):
        for thread in self.threads:
            thread.start()
        # The crowd is in place once every address has guessed on every service.
        for _ in range(600):
            with self.lock:
                if len(self.guessed) == len(self.threads):
                    break
            time.sleep(0.1)
        return self

    def __exit__(self, *_):
        self.stop.set()
        for thread in self.threads:
            thread.join()


def newcomer(address, ports, source, other, password):
    rounds = {
        "ftp": lambda login_source: ftp_round(address, ports["ftp"], login_source),
        "telnet": lambda login_source: telnet_round(address, ports["telnet"], login_source),
        "web": lambda login_source: web_round(address, ports["web"], login_source, password),
    }
    guessing = spread_sources(source, {address, other}, GUESSING)
    # A few logins in a row each round: a newcomer replaced while its login is checked shows within them.
    failures = rounds_beside({service: lambda run=run: [run(other) for _ in range(NEWCOMER_LOGINS)]
                              for service, run in rounds.items()}, [Reconnecting(address, ports, guessing)])
    # The guessers have stopped: one of their addresses logs in after waiting out its delay.
    for service, run in rounds.items():
        try:
            run(guessing[0])
        except (OSError, EOFError, ftplib.Error, RuntimeError) as error:
            failures.append(f"after the guessing, {service} from a guessing address: {error!r}")
    return failures


def behind(address, ports, source, other, password):
    guessing = spread_sources(source, {address, other}, 1)[0]
    rounds = {
        "ftp": lambda: ftp_round(address, ports["ftp"], guessing, BEHIND_LIMIT),
        "telnet": lambda: telnet_round(address, ports["telnet"], guessing, BEHIND_LIMIT),
        "web": lambda: web_round(address, ports["web"], guessing, password, BEHIND_LIMIT),
    }
    tries = {service: 0 for service in rounds}
    failed = {service: 0 for service in rounds}

    def counted(service, run):
        tries[service] += 1
        try:
            run()
        except Exception:
            failed[service] += 1
            raise

    failures = rounds_beside({service: lambda service=service, run=run: counted(service, run)
                              for service, run in rounds.items()},
                             [Reconnecting(address, ports, [guessing], BEHIND_GUESSERS)])
    print(", ".join(f"{service} {tries[service] - failed[service]}/{tries[service]}" for service in rounds),
          file=sys.stderr)
    return failures


def rounds_beside(rounds, crowds):
    """Runs the rounds a few times while the crowds hold their connections; the failures."""
    failures = []
    with contextlib.ExitStack() as stack:
        for held in crowds:
            stack.enter_context(held)
        for number in range(ROUNDS):
            for service, run in rounds.items():
                try:
                    run()
                except (OSError, EOFError, ftplib.Error, RuntimeError) as error:
                    failures.append(f"round {number + 1}, {service}: {error!r}")
            time.sleep(ROUND_GAP)
    return failures


def sequential_answers(window):
    """How many wrong-password answers one client in sequence gets within the window."""
    answered, count = 0.0, 0
    for index in range(1000):
        answered += DELAYS[min(index, len(DELAYS) - 1)]
        if answered > window:
            return count
        count += 1
    return count


class Guessers:
    """Parallel guessers of one service; counts the refusals answered in the window."""

    def __init__(self, address, port, source, attempt):
        self.address, self.port, self.source, self.attempt = address, port, source, attempt
        self.answers = 0
        self.lock = threading.Lock()

    def run(self, start):
        end = start + WINDOW
        threads = [threading.Thread(target=self.guess, args=(end,)) for _ in range(GUESSERS)]
        for thread in threads:
            thread.start()
        return threads

    def counted(self, end):
        with self.lock:
            if time.monotonic() <= end:
                self.answers += 1

    def guess(self, end):
        while time.monotonic() < end:
            try:
                with connect(self.address, self.port, self.source, max(0.1, end - time.monotonic())) as sock:
                    self.attempt(sock, lambda: self.counted(end), end)
            except OSError:
                pass
            time.sleep(0.05)


def ftp_guesses(sock, counted, end):
    if not read_until(sock, [b"\r\n"], end - time.monotonic()).startswith(b"220"):
        return
    while time.monotonic() < end:
        sock.sendall(b"USER target\r\nPASS wrong\r\n")
        replies = read_until(sock, [b"\r\n530", b"\r\n421"], end - time.monotonic())
        if b"\r\n530" not in replies:
            return
        counted()


def telnet_guesses(sock, counted, end):
    if b"login: " not in read_until(sock, [b"login: ", b"Too many"], end - time.monotonic()):
        return
    while time.monotonic() < end:
        sock.sendall(b"target\nwrong\n")
        if b"Login incorrect" not in read_until(sock, [b"Login incorrect"], end - time.monotonic()):
            return
        counted()


def web_guesses(sock, counted, end):
    sock.sendall(b"GET /index.html HTTP/1.0\r\nAuthorization: Basic dXNlcjp3cm9uZw==\r\n\r\n")
    answer = read_until(sock, [], end - time.monotonic())
    if answer.startswith(b"HTTP/1.0 401") and b"Access Denied" in answer:
        counted()


def guess(address, ports, source):
    services = {"ftp": ftp_guesses, "telnet": telnet_guesses, "web": web_guesses}
    guessers = {service: Guessers(address, ports[service], source, attempt) for service, attempt in services.items()}
    start = time.monotonic()
    threads = [thread for service in guessers.values() for thread in service.run(start)]
    for thread in threads:
        thread.join()
    bound = sequential_answers(WINDOW) + 1  # one more for the edge of the window
    return [f"{service}: {g.answers} wrong passwords answered in {WINDOW:.0f} s, one at a time would get {bound - 1}"
            for service, g in guessers.items() if g.answers > bound]


def main():
    mode, address = sys.argv[1], sys.argv[2]
    ports = {"ftp": int(sys.argv[3]), "telnet": int(sys.argv[4]), "web": int(sys.argv[5])}
    source, other, password = sys.argv[6], sys.argv[7], sys.argv[8]
    if mode == "crowd":
        failures = crowd(address, ports, source, other, password)
    elif mode == "spread":
        failures = spread(address, ports, source, other)
    elif mode == "newcomer":
        failures = newcomer(address, ports, source, other, password)
    elif mode == "behind":
        failures = behind(address, ports, source, other, password)
    else:
        failures = guess(address, ports, source)
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


main()
