#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "posix/clock/poll_waiter.h"
#include "posix/console/headless_console.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// A wait that would block for this long has failed to see its input.
constexpr uint32_t patient_ms = 5000;

class HeadlessConsole : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/posix_headless_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        waiter.remove(console);
        fs::remove_all(dir);
    }

    std::string key_file(const std::string& bytes) {
        const std::string path = (dir / "keys").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    void open(const std::string& path) {
        std::string error;
        ASSERT_TRUE(console.open_keyboard(path, error)) << error;
        waiter.add(console);
    }

    // The keys next_key gives out now, without a wait between them.
    std::vector<uint16_t> keys_before_wait() {
        std::vector<uint16_t> keys;
        uint16_t word = 0;
        while (keys.size() < 100 && console.next_key(word)) keys.push_back(word);
        return keys;
    }

    fs::path dir;
    posix::HeadlessConsole console;
    posix::PollWaiter waiter;
};

using Keys = std::vector<uint16_t>;

TEST_F(HeadlessConsole, KeyFileGivesOneKeyPerWait) {
    open(key_file(std::string{'q', '\0', 59, '\r'}));
    EXPECT_EQ(console.wait_fd(), -1);  // read whole at start: nothing to poll
    EXPECT_EQ(keys_before_wait(), Keys{0x1071});
    EXPECT_TRUE(console.input_pending());
    waiter.wait(patient_ms);  // returns at once: a key is pending
    EXPECT_EQ(keys_before_wait(), Keys{0x3B00});
    waiter.wait(patient_ms);
    EXPECT_EQ(keys_before_wait(), Keys{0x1C0D});
    EXPECT_FALSE(console.input_pending());
    waiter.wait(0);
    EXPECT_EQ(keys_before_wait(), Keys{});
}

// A program that does not read the keyboard is not hurried: keys wait, and so does the wait.
TEST_F(HeadlessConsole, KeysNotTakenDoNotShortenTheWait) {
    open(key_file("ab"));
    EXPECT_FALSE(console.input_pending());  // no key has gone out yet
    uint16_t word = 0;
    ASSERT_TRUE(console.next_key(word));
    EXPECT_TRUE(console.input_pending());
    waiter.wait(0);
    EXPECT_FALSE(console.input_pending());
    ASSERT_TRUE(console.next_key(word));
    EXPECT_EQ(word, 0x3062);
}

TEST_F(HeadlessConsole, NoKeyboardFile) {
    open("");
    EXPECT_EQ(console.wait_fd(), -1);
    EXPECT_FALSE(console.input_pending());
    EXPECT_EQ(keys_before_wait(), Keys{});
}

TEST_F(HeadlessConsole, MissingKeyboardFileIsReported) {
    posix::HeadlessConsole other;
    std::string error;
    const std::string path = (dir / "absent").string();
    EXPECT_FALSE(other.open_keyboard(path, error));
    EXPECT_EQ(error.rfind("KAVRO_KEYBOARD: cannot open " + path + ": ", 0), 0u) << error;
}

void write_all(int fd, const std::string& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// A FIFO is read as a script writes, even after one writer has gone and a new one comes.
TEST_F(HeadlessConsole, FifoKeysArriveThroughTheWait) {
    const std::string path = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    open(path);
    EXPECT_GE(console.wait_fd(), 0);

    int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    write_all(writer, std::string{'a', 'b', '\0'});
    waiter.wait(patient_ms);
    EXPECT_EQ(keys_before_wait(), Keys{0x1E61});
    waiter.wait(patient_ms);
    EXPECT_EQ(keys_before_wait(), Keys{0x3062});
    EXPECT_FALSE(console.input_pending());  // the 0 waits for its scan code

    write_all(writer, std::string{60});
    ::close(writer);
    waiter.wait(patient_ms);
    EXPECT_EQ(keys_before_wait(), Keys{0x3C00});

    writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0) << "the console stopped reading the FIFO";
    write_all(writer, "x");
    ::close(writer);
    waiter.wait(patient_ms);
    EXPECT_EQ(keys_before_wait(), Keys{0x2D78});
    EXPECT_GE(console.wait_fd(), 0);
}

uint16_t bios_read_key() {
    pc::Registers r;
    r.ax.set_hi(0x00);
    pc::intr(0x16, r);
    return r.ax.w;
}

// Through the machine: the keyboard BIOS sees the script's keys one at a time, never all
// of them at once as type-ahead.
TEST_F(HeadlessConsole, MachineReadsTheKeysAsTyped) {
    open(key_file(std::string{'y', '\0', 68, '3'}));
    test::start_test_machine();  // resets the machine; the fakes are then replaced
    pc::Backends backends;
    backends.console = &console;
    backends.clock = &test::machine().clock;
    backends.waiter = &waiter;
    pc::machine_start(backends);

    EXPECT_EQ(bios_read_key(), 0x1579);
    EXPECT_EQ(pc::keyboard_count(), 0u);
    EXPECT_EQ(bios_read_key(), 0x4400);
    EXPECT_EQ(pc::keyboard_count(), 0u);
    EXPECT_EQ(bios_read_key(), 0x0433);
    test::start_test_machine();
}

}  // namespace
