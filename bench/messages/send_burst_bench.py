#!/usr/bin/env python3
"""A burst of texts to one user whose keys the sender already holds, end to
end: a headless sender in its own process queues them all at once, the
test server takes them over TLS, and the figure is the rate from the first
queued to the last acknowledged. The baseline is the encode floor for the
devices each text is sealed to (one ephemeral key, one ECDH per device, one
signature, on parsed keys), measured between the bursts in the same run;
rounds interleaved, medians.

    send_burst_bench.py --build BUILD [--count N] [--rounds N]
"""

import argparse
import json
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "zemvo-headless" / "tests"))
from zemvo_headless import Driver, TestServer  # noqa: E402

SENDER, RECIPIENT = "ana@example.org", "ben@example.org"
PASSWORD = "a long pass phrase"


def floor_rate(program, devices, seconds):
    out = subprocess.run([str(program), str(devices), str(seconds)], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)["perSecond"]


def ok(driver, line, timeout=120):
    answer = driver.command(line, timeout)
    if not answer.get("ok"):
        raise SystemExit(f"send burst benchmark: {line.split()[0]} failed: {answer}")
    return answer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    headless = args.build / "tools" / "zemvo-headless" / "zemvo-headless"
    server_program = args.build / "tools" / "test-server" / "zemvo-test-server"
    floor_program = args.build / "bench" / "messages" / "bench_encode_floor"

    with tempfile.TemporaryDirectory(prefix="zemvo-send-burst-") as work:
        root = Path(work)
        server = TestServer.start(server_program, root)
        drivers = []
        try:
            sender = Driver.start(headless, root / "sender", server)
            recipient = Driver.start(headless, root / "recipient", server)
            drivers = [sender, recipient]
            for driver, user in ((sender, SENDER), (recipient, RECIPIENT)):
                ok(driver, f"register {user} {PASSWORD}")
                ok(driver, f"login {user} {PASSWORD}")
            # The first text fetches and checks the recipient's keys; the
            # bursts find them known.
            first = ok(sender, f"send {RECIPIENT} hello")
            ok(recipient, "wait-messages 1 120")
            devices = len(first.get("recipientDevices", [])) + len(first.get("ownDevices", []))
            if devices < 1:
                raise SystemExit(f"send burst benchmark: no devices in {first}")
            ours, floors, ratios, queueing = [], [], [], []
            for _ in range(args.rounds):
                burst = ok(sender, f"send-burst {RECIPIENT} {args.count} burst", timeout=900)
                # Each burst starts on a quiet network, as a person's would:
                # the recipient has taken the last one in.
                ok(recipient, f"wait-messages {args.count} 600", timeout=900)
                floor = floor_rate(floor_program, devices, max(1.0, burst["seconds"] / 4))
                ours.append(burst["perSecond"])
                queueing.append(burst["queuedSeconds"] / burst["seconds"])
                floors.append(floor)
                ratios.append(burst["perSecond"] / floor)
                print(f"round: {burst['perSecond']:.1f} texts/s, floor {floor:.1f}", file=sys.stderr, flush=True)
        finally:
            for driver in drivers:
                driver.kill()
            server.stop()
    print(f"burst of {args.count} texts to one known recipient, queued to acknowledged through the test server: "
          f"{statistics.median(ours):.1f} texts/s; encode floor for {devices} devices: "
          f"{statistics.median(floors):.1f} texts/s; ratio {statistics.median(ratios):.2f} "
          f"(median of {args.rounds} interleaved rounds; handing the texts to the runtime took "
          f"{statistics.median(queueing):.0%} of the burst)", flush=True)


if __name__ == "__main__":
    main()
