"""The board program prints its port, answers a poll request on it and leaves
cleanly on SIGTERM."""
import os
import select
import signal
import subprocess
import sys
import time
import tty


def frame(sender, receiver, payload):
    body = bytes([sender, receiver]) + payload
    total = sum(body) & 0xFFFF
    return b":" + body + bytes([total >> 8, total & 0xFF, 0x0D, 0x0A])


def main():
    program = os.path.join(sys.argv[1], "tools", "boardsim", "voltaro-boardsim")
    board = subprocess.Popen([program, "--cells", "3", "--steady"], stdout=subprocess.PIPE, text=True)
    try:
        line = board.stdout.readline().strip()
        assert line.startswith("port: /dev/"), line
        fd = os.open(line.split(" ", 1)[1], os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        os.write(fd, frame(0x03, 0x06, bytes.fromhex("a10000")))
        reply = b""
        deadline = time.monotonic() + 2
        while len(reply) < 17 and time.monotonic() < deadline:
            if select.select([fd], [], [], 0.1)[0]:
                reply += os.read(fd, 64)
        os.close(fd)
        assert reply == frame(0x06, 0x03, bytes.fromhex("a1000703" + "0ce4" * 3)), reply.hex()
        board.send_signal(signal.SIGTERM)
        assert board.wait(timeout=5) == 0
    finally:
        if board.poll() is None:
            board.kill()
    print("ok")


if __name__ == "__main__":
    main()
