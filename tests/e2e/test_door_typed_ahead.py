"""Keys a caller types before the door is ready for them: while the line asks the caller's
terminal for its character set, and during the RIP check that follows. The caller types
`y5` and Enter (jump, to record 5) on a tcp line, plain and speaking telnet, with a UTF-8
terminal that answers the line's question late, after the keys, or at once with the keys
typed after the RIP query: the record screen comes up on record 1 and the jump to record 5
follows, on the caller's screen and the sysop's. The same after a paste that nearly fills
the serial driver's 2 KiB receive buffer, of a key the record screen does not take.
"""
import pytest

from callers import RIP_QUERY, AnsweringCaller, TelnetCaller
from doors import Door

QUESTION = b"\x1b[6n\xe2\x94\x80\x1b[6n\xc2\xa2\x1b[6n"
# The keys typed ahead: the jump alone, and after 1,897 keys that do nothing (2 KiB less
# what the driver's ring and the jump need).
KEYS = {"jump": b"y5\r", "after-a-paste": b"z" * 1897 + b"y5\r"}


class LateAnsweringCaller(AnsweringCaller):
    """A UTF-8 terminal whose answers to the cursor position reports wait until release()."""

    def __init__(self, fd, sock=None):
        super().__init__(fd, "utf-8", sock=sock)
        self.held = bytearray()
        self.screen.write_process_input = lambda answer: self.held.extend(answer.encode("ascii"))

    def release(self):
        self.send(bytes(self.held))


class LateAnsweringTelnetCaller(LateAnsweringCaller, TelnetCaller):
    """The same terminal behind a telnet client in character mode."""

    def arrived(self, data):
        return LateAnsweringCaller.arrived(self, TelnetCaller.arrived(self, data))


CALLERS = {"plain": ("", LateAnsweringCaller), "telnet": ("telnet", LateAnsweringTelnetCaller)}


def typed_before_the_answer(door, caller, keys):
    caller.expect_exact(QUESTION, timeout=15)
    caller.send(keys)
    # The answers come in a read of their own, once the line has taken the keys.
    door.wait_caller_bytes_read()
    caller.release()


def typed_during_the_rip_check(door, caller, keys):
    caller.expect_exact(QUESTION, timeout=15)
    caller.release()
    caller.expect_exact(RIP_QUERY)
    caller.send(keys)


MOMENTS = {"before-the-terminal-answers": typed_before_the_answer, "during-the-rip-check": typed_during_the_rip_check}


@pytest.mark.parametrize("keys", list(KEYS))
@pytest.mark.parametrize("moment", list(MOMENTS))
@pytest.mark.parametrize("line", list(CALLERS))
def test_keys_typed_ahead_jump_to_record_5(line, moment, keys, door_dir, usered, clean_env, started):
    options, caller_class = CALLERS[line]
    d = door_dir("door")
    door = Door(usered, d, "tcp", dict(clean_env, KAVRO_CONSOLE="none"), options)
    started.append(door)
    caller = door.dial(caller_class)
    MOMENTS[moment](door, caller, KEYS[keys])
    caller.expect_exact(b"RECORD NUMBER 1 OF 12")
    caller.expect_exact(b"Jump to which record : ")
    caller.expect_exact(b"RECORD NUMBER 5 OF 12")
    caller.send(b"q")
    caller.until_closed()
    assert door.exit_code() == 0
    rows = door.dump()[0]
    assert "RECORD NUMBER 5 OF 12" in rows[1], "the sysop's screen shows record 5"
