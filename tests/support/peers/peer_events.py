"""What the local test servers share: announcing their port and writing their events."""

import argparse
import json
import os


class PeerEvents:
    def __init__(self, ready_path, events_path):
        self.ready_path = ready_path
        self.events_path = events_path

    def record(self, event):
        """Appends one event as a line of JSON."""
        with open(self.events_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(event) + "\n")

    def announce_port(self, port):
        """Writes the listening port to the ready file in one step."""
        tmp = self.ready_path + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(port))
        os.rename(tmp, self.ready_path)


def peer_argument_parser():
    """The arguments every test server takes: --ready and --events."""
    p = argparse.ArgumentParser()
    p.add_argument("--ready", required=True)
    p.add_argument("--events", required=True)
    return p
