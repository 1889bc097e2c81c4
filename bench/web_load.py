#!/usr/bin/env python3
"""A bounded load generator for the sensor's web server: sends a fixed
number of HTTP/1.0 requests for each path (one connection each, as the
server closes after every answer) from a few client threads, checks every
answer's status, and prints requests per second, the median and the 99th
percentile of the latency.

usage: web_load.py HOST PORT [--requests N] [--clients C] PATH...
"""

import argparse
import socket
import statistics
import sys
import threading
import time


def fetch(host, port, request, timeout):
    start = time.perf_counter()
    with socket.create_connection((host, port), timeout=timeout) as s:
        s.settimeout(timeout)
        s.sendall(request)
        chunks = []
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            chunks.append(chunk)
    return time.perf_counter() - start, b"".join(chunks)


def run(host, port, path, requests, clients, timeout):
    request = ("GET %s HTTP/1.0\r\nHost: %s\r\n\r\n" % (path, host)).encode()
    latencies = []
    failures = []
    lock = threading.Lock()
    per_client = [requests // clients + (1 if i < requests % clients else 0) for i in range(clients)]

    def client(count):
        for _ in range(count):
            try:
                took, answer = fetch(host, port, request, timeout)
            except OSError as error:
                with lock:
                    failures.append(str(error))
                continue
            with lock:
                if answer.startswith(b"HTTP/1.0 200"):
                    latencies.append(took)
                else:
                    failures.append(answer[:40])

    threads = [threading.Thread(target=client, args=(n,)) for n in per_client]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.perf_counter() - start
    return latencies, failures, elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    parser.add_argument("paths", nargs="+")
    parser.add_argument("--requests", type=int, default=5000)
    parser.add_argument("--clients", type=int, default=2)
    parser.add_argument("--timeout", type=float, default=5.0)
    args = parser.parse_args()
    failed = False
    print("%-28s %10s %10s %10s %8s" % ("path", "req/s", "median ms", "p99 ms", "failed"))
    for path in args.paths:
        latencies, failures, elapsed = run(args.host, args.port, path, args.requests, args.clients, args.timeout)
        if not latencies:
            print("%-28s no answer: %s" % (path, failures[:1]))
            failed = True
            continue
        latencies.sort()
        p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
        print("%-28s %10.0f %10.3f %10.3f %8d" % (path, len(latencies) / elapsed, statistics.median(latencies) * 1e3,
                                                  p99 * 1e3, len(failures)))
        failed = failed or bool(failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
