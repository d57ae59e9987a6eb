"""The board program prints its port, answers a poll request on it, takes
commands on its standard input (silence, freezing, the requests it got) and leaves
cleanly on SIGTERM or at the end of its commands."""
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


def ask(fd, request, want, seconds):
    os.write(fd, request)
    reply = b""
    deadline = time.monotonic() + seconds
    while len(reply) < want and time.monotonic() < deadline:
        if select.select([fd], [], [], 0.1)[0]:
            reply += os.read(fd, 64)
    return reply


def command(board, line):
    board.stdin.write(line + "\n")
    board.stdin.flush()
    return board.stdout.readline().strip()


def main():
    program = os.path.join(sys.argv[1], "tools", "boardsim", "voltaro-boardsim")
    board = subprocess.Popen([program, "--cells", "3", "--steady", "--commands"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
    try:
        line = board.stdout.readline().strip()
        assert line.startswith("port: /dev/"), line
        fd = os.open(line.split(" ", 1)[1], os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        poll = frame(0x03, 0x06, bytes.fromhex("a10000"))
        answer = frame(0x06, 0x03, bytes.fromhex("a1000703" + "0ce4" * 3))
        reply = ask(fd, poll, len(answer), 2)
        assert reply == answer, reply.hex()

        assert command(board, "requests") == "a10000"
        assert board.stdout.readline().strip() == "end"
        assert command(board, "silent on") == "ok"
        reply = ask(fd, poll, 1, 0.5)
        assert reply == b"", reply.hex()
        assert command(board, "silent off") == "ok"
        reply = ask(fd, poll, len(answer), 2)
        assert reply == answer, reply.hex()
        # Frozen, the board neither reads nor answers; released, it answers
        # what waited.
        assert command(board, "frozen on") == "ok"
        reply = ask(fd, poll, 1, 0.5)
        assert reply == b"", reply.hex()
        assert command(board, "frozen off") == "ok"
        reply = ask(fd, b"", len(answer), 2)
        assert reply == answer, reply.hex()
        assert command(board, "clear") == "ok"
        assert command(board, "requests") == "end"
        assert command(board, "louder") == "unknown command"
        os.close(fd)

        assert command(board, "x" * 5000) == "unknown command"
        assert command(board, "clear") == "ok"
        board.send_signal(signal.SIGTERM)
        assert board.wait(timeout=5) == 0
    finally:
        if board.poll() is None:
            board.kill()

    # The end of its commands ends the board, as when the program that started it dies.
    board = subprocess.Popen([program, "--commands"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert board.stdout.readline().startswith("port: /dev/")
        board.stdin.close()
        assert board.wait(timeout=5) == 0
    finally:
        if board.poll() is None:
            board.kill()
    print("ok")


if __name__ == "__main__":
    main()
