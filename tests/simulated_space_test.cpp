// The simulated I/O space shared by a user's processes: processes made by
// fork reach it through the real driver, as Brimo's programs do; this
// process looks at it through the space's own library. Each test has a
// runtime directory of its own in the build tree, never the user's.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "io_space.h"
#include "port/port_driver.h"
#include "space_layout.h"

namespace {

namespace fs = std::filesystem;
using brimo::port::DriverError;
using brimo::port::LibraryPortDriver;
using zkbrimo::simulated::IoSpace;
using zkbrimo::simulated::SpaceError;
using zkbrimo::simulated::SpaceFileName;
using zkbrimo::simulated::SpaceState;

// Runs body in a child process and gives what it returned.
std::string InChild(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string said;
    try {
      // The child works on copies of the parent's memory. Anything body changes stays in the
      // child, and only the returned string reaches the parent.
      said = body();
    } catch (const std::exception& e) {
      said = std::string("exception: ") + e.what();
    }
    const ssize_t written = write(channel[1], said.data(), said.size());
    _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  close(channel[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A killed child or a short write fails the test here, but whatever bytes did arrive are still
  // returned.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
  return said;
}

// Runs body in a child whose standard error goes to a file; gives what body
// returned, then "|", then what the child wrote on its standard error.
std::string InChildWithErrors(const fs::path& errors, const std::function<std::string()>& body) {
  // The redirection happens inside the child, so the test process keeps its own standard error.
  return InChild([&] {
    const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // dup2 makes descriptor 2 point at the file, so anything the driver prints on standard error
    // while body runs lands there. The file is then read back and returned after the "|".
    if (file < 0 || dup2(file, STDERR_FILENO) < 0) return std::string("no error file");
    close(file);
    std::string said = body() + "|";
    std::ifstream written(errors);
    return said + std::string(std::istreambuf_iterator<char>(written), {});
  });
}

// What a failed driver call said, or "" when it succeeded.
std::string Failure(const std::function<void()>& access) {
  // Only a DriverError counts as a failure. Any other exception goes through to InChild, which
  // turns it into "exception: ...".
  try {
    access();
  } catch (const DriverError& e) {
    return e.reason();
  }
  return "";
}

std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file is left with mode 0600, the mode the space's checks expect of a file made by its owner.
void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
}

class SharedSpaceTest : public testing::Test {
 protected:
  // Each test gets a runtime directory named after itself under TEST_WORK_DIRECTORY, emptied first
  // and set to mode 0700. The mode matters because a directory of any other mode is refused (see
  // the private-space test). XDG_RUNTIME_DIR is set before any fork, so every child inherits it
  // and finds the same space.
  void SetUp() override {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    runtime_ = fs::path(TEST_WORK_DIRECTORY) / ("runtime-" + name);
    fs::remove_all(runtime_);
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(runtime_);
  }

  // The path where the shared space's file is expected to be, in this test's runtime directory.
  fs::path SpaceFile() const { return runtime_ / SpaceFileName(); }

  fs::path runtime_;
};

TEST_F(SharedSpaceTest, EveryProcessOfTheUserSeesOneMachineAndItsAccessLog) {
  // Two separate processes, one after the other. The only thing they share is the space's file, so
  // the reader seeing the writer's value shows the state outlived the writer.
  const std::string writer = InChild([] {
    LibraryPortDriver io(SIMULATED_DRIVER);
    io.WritePortUlong(0x300, 0xC0FFEE11);
    return std::to_string(getpid());
  });
  const std::string reader = InChild([] {
    LibraryPortDriver io(SIMULATED_DRIVER);
    return std::to_string(io.ReadPortUshort(0x302));
  });
  // The double word 0xC0FFEE11 at 0x300 is stored low byte first (11 EE FF C0 at 0x300..0x303).
  // The word at 0x302 is therefore 0xC0FF.
  EXPECT_EQ(reader, std::to_string(0xC0FF));

  struct stat file {};
  ASSERT_EQ(lstat(SpaceFile().c_str(), &file), 0);
  EXPECT_TRUE(S_ISREG(file.st_mode));
  // The mode is masked with 07777 to keep only the permission, set-id and sticky bits and drop the
  // file-type bits.
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  EXPECT_EQ(file.st_uid, geteuid());

  // This process opens the space through the library only after both children have ended. Whatever
  // it sees therefore came from the file.
  const auto space = IoSpace::OpenUserSpace();
  ASSERT_TRUE(space->shared());
  EXPECT_EQ(space->where(), SpaceFile().string());
  EXPECT_EQ(space->TakeNotice(), "");
  auto state = std::make_unique<SpaceState>();
  space->CopyState(*state);
  // There are exactly two accesses: the write and the read. Opening the driver is not counted as
  // an access.
  ASSERT_EQ(state->access_total, 2u);
  const auto& write = state->log[0];
  EXPECT_EQ(std::to_string(write.pid), writer);
  EXPECT_STREQ(write.program.data(), "simulated_space");  // the first 15 characters
  EXPECT_EQ(write.write, 1);
  EXPECT_EQ(write.bytes, 4);
  EXPECT_EQ(write.port, 0x300);
  EXPECT_EQ(write.value, 0xC0FFEE11u);
  const auto& read = state->log[1];
  EXPECT_EQ(read.write, 0);
  EXPECT_EQ(read.bytes, 2);
  EXPECT_EQ(read.port, 0x302);
  EXPECT_EQ(read.value, 0xC0FFu);
  EXPECT_LE(write.time_ns, read.time_ns);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // time_ns is compared with the wall clock in nanoseconds since the epoch, allowing 60 seconds
  // either way.
  EXPECT_NEAR(static_cast<double>(read.time_ns),
              static_cast<double>(std::chrono::nanoseconds(now).count()), 60e9);
}

TEST_F(SharedSpaceTest, TheTerminalsLineReachesTheUartOfEveryProcess) {
  const auto space = IoSpace::OpenUserSpace();
  space->Write(0x3FA, 1, 0x07);  // FIFOs on
  // The bytes are queued here, before the child starts. The child's loop then finds them all
  // waiting at once.
  space->ReceiveFromLine("AT\r");
  const std::string received = InChild([] {
    LibraryPortDriver io(SIMULATED_DRIVER);
    std::string bytes;
    while ((io.ReadPortUchar(0x3FD) & 0x01) != 0) bytes += static_cast<char>(io.ReadPortUchar(0x3F8));
    for (const char byte : std::string("OK\r\n")) io.WritePortUchar(0x3F8, byte);
    return bytes;
  });
  EXPECT_EQ(received, "AT\r");
  auto state = std::make_unique<SpaceState>();
  space->CopyState(*state);
  const auto& uart = state->machine.uart;
  ASSERT_EQ(uart.transmitted_total, 4u);
  // The child's transmitted bytes are checked through the library after the child has ended.
  EXPECT_EQ(std::string(uart.transmitted.begin(), uart.transmitted.begin() + 4), "OK\r\n");
}

// Each process writes its own two patterns to one double word and one word
// and reads both back; any value that is not one of the patterns was torn
// by an access of the other process.
TEST_F(SharedSpaceTest, TwoProcessesInterleavingAccessesNeverTearAWordOrADoubleWord) {
  constexpr int kRounds = 500000;
  // Every pattern is either all equal bytes or an alternation of complementary bytes. Any mix of
  // the halves of two different patterns is therefore none of the four values.
  const std::uint32_t dwords[2][2] = {{0x00000000, 0xFFFFFFFF}, {0x5A5A5A5A, 0xA5A5A5A5}};
  const std::uint16_t words[2][2] = {{0x0000, 0xFFFF}, {0x5A5A, 0xA5A5}};
  const auto is_pattern = [](auto value, const auto& patterns) {
    for (const auto& own : patterns) {
      if (value == own[0] || value == own[1]) return true;
    }
    return false;
  };
  int ready[2], start[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(start), 0);
  std::vector<std::future<std::string>> processes;
  for (int process = 0; process < 2; ++process) {
    // std::launch::async runs each InChild in a thread of its own, so both forks happen and both
    // children run at the same time. process is captured by value so each thread keeps its own
    // index.
    processes.push_back(std::async(std::launch::async, [&, process] {
      return InChild([&] {
        LibraryPortDriver io(SIMULATED_DRIVER);
        io.ReadPortUchar(0x300);  // opened before the start
        char go;
        // Each child reports ready and then blocks on the start pipe. Neither begins its rounds
        // until the parent has heard from both.
        if (write(ready[1], "r", 1) != 1 || read(start[0], &go, 1) != 1) {
          return std::string("no start");
        }
        std::ostringstream torn;
        for (int round = 0; round < kRounds; ++round) {
          io.WritePortUlong(0x300, dwords[process][round % 2]);
          io.WritePortUshort(0x304, words[process][round % 2]);
          const std::uint32_t dword = io.ReadPortUlong(0x300);
          const std::uint16_t word = io.ReadPortUshort(0x304);
          if (!is_pattern(dword, dwords)) torn << std::hex << " dword " << dword;
          if (!is_pattern(word, words)) torn << std::hex << " word " << word;
          // Stops once more than 200 characters of torn values are collected, which keeps the
          // returned string short.
          if (torn.tellp() > 200) break;
        }
        return torn.str();
      });
    }));
  }
  char both_ready[2];
  // Two one-byte reads, one per child's "r". Their sum is 2 only if both children got through the
  // opening read and are waiting.
  EXPECT_EQ(read(ready[0], both_ready, 1) + read(ready[0], both_ready, 1), 2);
  // Two bytes, one for each child's one-byte read, let both start together.
  EXPECT_EQ(write(start[1], "gg", 2), 2);
  for (auto& process : processes) EXPECT_EQ(process.get(), "") << "torn values were read";
  for (const int end : {ready[0], ready[1], start[0], start[1]}) close(end);

  const auto space = IoSpace::OpenUserSpace();
  auto state = std::make_unique<SpaceState>();
  space->CopyState(*state);
  // Each child makes 1 opening read plus 4 accesses per round. With 500000 rounds that is 2 + 2 ×
  // 4 × 500000 = 4000002, counted only if no child broke off early.
  EXPECT_EQ(state->access_total, 2u + 2u * 4u * kRounds);
}

TEST_F(SharedSpaceTest, AProcessKilledWhileItHoldsTheSpaceLocksNobodyOut) {
  const auto space = IoSpace::OpenUserSpace();
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const auto own = IoSpace::OpenUserSpace();
    // Examine holds the space's lock while its callback runs. The callback tells the parent and
    // then pauses, so the child dies holding the lock.
    own->Examine([&](const SpaceState&) {
      if (write(held[1], "h", 1) == 1) pause();
    });
    // Reached only if the write to the pipe failed or pause returned.
    _exit(1);
  }
  close(held[1]);
  char mark = 0;
  // Waiting for the mark means the kill lands while the lock is held, not before it is taken.
  ASSERT_EQ(read(held[0], &mark, 1), 1) << "the holder did not take the space";
  close(held[0]);
  ASSERT_EQ(kill(holder, SIGKILL), 0);
  int status = 0;
  waitpid(holder, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  // Were the lock not taken over, these would wait for ever: a watchdog
  // ends the test instead.
  auto accessed = std::async(std::launch::async, [&] {
    // Both this process and a fresh driver child must get past the lock left behind by the killed
    // holder.
    space->Write(0x300, 4, 0x600DF00D);
    return InChild([] {
      LibraryPortDriver io(SIMULATED_DRIVER);
      return std::to_string(io.ReadPortUlong(0x300));
    });
  });
  ASSERT_EQ(accessed.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the space stayed locked after its holder was killed";
  EXPECT_EQ(accessed.get(), std::to_string(0x600DF00Du));
  auto state = std::make_unique<SpaceState>();
  space->CopyState(*state);
  // Exactly one recovery: the first access takes over the dead holder's lock. The child's access
  // then finds it free.
  EXPECT_EQ(state->lock_recoveries, 1u);
}

TEST_F(SharedSpaceTest, AWatcherSleepsUntilAnAccessOfAnotherProcess) {
  const auto space = IoSpace::OpenUserSpace();
  const std::uint32_t seen = space->ChangeCount();
  // seen is taken before the thread starts. A change made by the child is then always newer than
  // seen, even if the thread begins waiting late.
  auto woken = std::async(std::launch::async, [&] { space->WaitForChange(seen); });
  // The 200 ms timeout shows the watcher stays asleep while nothing changes.
  EXPECT_EQ(woken.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "the watcher returned without a change";
  InChild([] {
    LibraryPortDriver io(SIMULATED_DRIVER);
    io.WritePortUchar(0x80, 0x42);
    return "";
  });
  EXPECT_EQ(woken.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the access did not wake the watcher";

  // A watcher is also woken to be stopped.
  const std::uint32_t later = space->ChangeCount();
  auto stopped = std::async(std::launch::async, [&] { space->WaitForChange(later); });
  // Gives the thread time to reach its wait, so the call to WakeWatchers is what ends it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  space->WakeWatchers();
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST_F(SharedSpaceTest, AResetStartsTheSpaceAfreshForEveryProcessThatHasItOpen) {
  const auto space = IoSpace::OpenUserSpace();
  // These writes change the register bank, the POST code, the parallel control register and the
  // UART. The UART divisor is written with the divisor-latch bit of the line control register set,
  // then a byte is sent. The checks below find each of these back at its start value.
  InChild([] {
    LibraryPortDriver io(SIMULATED_DRIVER);
    io.WritePortUlong(0x300, 0x12345678);
    io.WritePortUchar(0x80, 0x42);
    io.WritePortUchar(0x37A, 0x23);
    io.WritePortUchar(0x3FB, 0x80);
    io.WritePortUshort(0x3F8, 0x0001);
    io.WritePortUchar(0x3FB, 0x00);
    io.WritePortUchar(0x3F8, 'x');
    return "";
  });
  // The reset is made through the library while this process still has the space open. The checks
  // below read through that same open space.
  const zkbrimo::simulated::UserSpaceReset reset = zkbrimo::simulated::ResetUserSpace();
  EXPECT_TRUE(reset.reset);
  EXPECT_EQ(reset.where, SpaceFile().string());
  EXPECT_EQ(reset.notice, "");

  auto state = std::make_unique<SpaceState>();
  space->CopyState(*state);
  const auto& machine = state->machine;
  EXPECT_EQ(state->access_total, 0u);
  EXPECT_EQ(state->resets, 1u) << "viewers tell the fresh space from the old one by the count";
  EXPECT_EQ(machine.register_bank[0], 0);
  EXPECT_EQ(machine.post_code, 0);
  EXPECT_EQ(machine.parallel.control, 0x0C) << "printer selected, not in reset";
  EXPECT_EQ(machine.uart.transmitted_total, 0u);
  EXPECT_EQ(zkbrimo::simulated::UartLineSettings(machine), "9600 baud, 8N1")
      << "as the firmware leaves COM1";
  // A process started after the reset reads the fresh zero.
  EXPECT_EQ(InChild([] {
              LibraryPortDriver io(SIMULATED_DRIVER);
              return std::to_string(io.ReadPortUlong(0x300));
            }),
            "0");
}

TEST_F(SharedSpaceTest, TheFilesNameCarriesTheLayoutsVersion) {
  // A layout of another version has another file name, so it never shares a file with this one.
  EXPECT_EQ(SpaceFileName(), "brimo-io-space-" + std::to_string(zkbrimo::simulated::kSpaceVersion));
}

// A pid that no process has: a child's, once it has been waited for.
pid_t VanishedPid() {
  // The child exits at once and is reaped. Its pid then names no running process, unless the
  // system hands it out again.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A child that holds the space and stops itself there, as Ctrl+Z would stop
// a script in the middle of an access; returned once it is stopped.
pid_t StoppedHolder() {
  // The child stops itself inside Examine, so the lock stays taken while the process still exists.
  const pid_t holder = fork();
  if (holder == 0) {
    const auto own = IoSpace::OpenUserSpace();
    own->Examine([](const SpaceState&) { raise(SIGSTOP); });
    _exit(0);
  }
  int status = 0;
  // WUNTRACED makes waitpid return when the child stops, not only when it ends.
  waitpid(holder, &status, WUNTRACED);
  EXPECT_TRUE(WIFSTOPPED(status));
  return holder;
}

// Space on the tmpfs that a child mounts for itself in a mount namespace of
// its own at dir (in the build tree), with filler bytes of its 64 KiB taken;
// false where mounts cannot be made (not root, no namespaces).
bool MountSmallTmpfs(const fs::path& dir, std::size_t filler) {
  // unshare affects only the calling process, so this is meant to run in a child. Making "/"
  // recursively private keeps the tmpfs mount from spreading to the rest of the system. The 64 KiB
  // tmpfs then holds filler bytes, leaving 64 KiB minus filler free.
  fs::create_directories(dir);
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("brimo-test", dir.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
    return false;
  }
  std::ofstream(dir / "filler", std::ios::binary) << std::string(filler, 'f');
  return true;
}

std::vector<std::string> FilesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST_F(SharedSpaceTest, AFileCutShortUnderRunningProgramsFailsTheirAccessesAndEndsNone) {
  const std::string file = SpaceFile().string();
  // Two cut lengths: an empty file, and one that still has its first 4096 bytes. Log entries are
  // written throughout the file, so with either length the accesses soon write past the end.
  for (const off_t cut_to : {off_t{0}, off_t{4096}}) {
    SCOPED_TRACE("cut to " + std::to_string(cut_to) + " bytes");
    // The directory is emptied for each length, so the second round starts without the first
    // round's file.
    fs::remove_all(runtime_);
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    const auto space = IoSpace::OpenUserSpace();
    space->Write(0x300, 1, 0x42);
    // A program that has the space open when the file is cut under it: its
    // accesses, each of which writes a log entry somewhere in the file,
    // soon reach past the cut.
    const std::string running = InChild([&] {
      LibraryPortDriver io(SIMULATED_DRIVER);
      // The opening read makes the child use the space before the cut.
      io.ReadPortUchar(0x300);
      if (truncate(file.c_str(), cut_to) != 0) return std::string("not cut");
      for (int access = 0; access < 300; ++access) {
        // Up to 300 writes are tried. The first one that fails returns its reason, and the child
        // is expected to end normally after that.
        if (std::string said = Failure([&] { io.WritePortUchar(0x80, 0x11); }); !said.empty()) {
          return said;
        }
      }
      return std::string("no access failed");
    });
    EXPECT_EQ(running, "the simulated I/O space's file " + file +
                           " was cut short while this program used it, so this access was not "
                           "made: brimo-io sim reset starts the space afresh");
    // One started afterwards refuses the short file and puts a fresh one in
    // its place, which the programs that had the old one follow.
    EXPECT_EQ(InChild([] {
                LibraryPortDriver io(SIMULATED_DRIVER);
                return Failure([&] { io.WritePortUchar(0x300, 0x77); });
              }),
              "the simulated I/O space's file " + file + " is " + std::to_string(cut_to) +
                  " bytes long, not " + std::to_string(sizeof(zkbrimo::simulated::SpaceLayout)) +
                  ", so it was not trusted: a fresh space replaced it. This access was not made; "
                  "the next one will be.");
    auto state = std::make_unique<SpaceState>();
    space->CopyState(*state);
    // The count of 0 shows the parent's open space now reads the fresh file, not the cut one.
    EXPECT_EQ(state->access_total, 0u) << "the open space follows the fresh one";
    const zkbrimo::simulated::UserSpaceReset reset = zkbrimo::simulated::ResetUserSpace();
    EXPECT_TRUE(reset.reset);
    EXPECT_EQ(reset.notice, "");
    // Exactly one entry is left in the directory, the space's own file, so nothing else made along
    // the way remains.
    EXPECT_EQ(FilesIn(runtime_), std::vector<std::string>{SpaceFileName()}) << "a file was left";
  }
}

TEST_F(SharedSpaceTest, AStoppedHolderDelaysAccessesBrieflyAndSimResetReplacesTheSpace) {
  const auto space = IoSpace::OpenUserSpace();
  // This write makes the space's file exist before the holder takes the lock.
  space->Write(0x300, 1, 0x42);
  const pid_t holder = StoppedHolder();
  const std::string pid = std::to_string(holder);
  // Both this process's library and a driver child are expected to give this reason after waiting
  // 1000 ms. The reason names the stopped holder's program and pid.
  const std::string held = "the simulated I/O space is held by simulated_space (pid " + pid +
                           "), which is stopped, so this access was not made after a wait of "
                           "1000 ms: let it go on (kill -CONT " + pid +
                           ") or end it, or start the space afresh with brimo-io sim reset";
  // Were the wait not bounded, these would wait for ever: a watchdog ends
  // the test instead.
  auto accessed = std::async(std::launch::async, [&] {
    std::string said;
    try {
      // SpaceError carries the same information as its text in a structured form: the kind, the
      // holder's pid and whether it is stopped.
      space->Write(0x300, 1, 0x43);
    } catch (const SpaceError& e) {
      said = e.what();
      EXPECT_EQ(e.kind(), SpaceError::Kind::kHeld);
      EXPECT_EQ(e.holder().pid, holder);
      EXPECT_TRUE(e.holder().stopped);
    }
    return said + "|" + InChild([] {
             LibraryPortDriver io(SIMULATED_DRIVER);
             return Failure([&] { io.WritePortUchar(0x300, 0x77); });
           });
  });
  ASSERT_EQ(accessed.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "an access waited without end";
  EXPECT_EQ(accessed.get(), held + "|" + held);

  // The reset also runs under a 30-second watchdog, because the stopped holder still has the lock.
  auto reset = std::async(std::launch::async, zkbrimo::simulated::ResetUserSpace);
  ASSERT_EQ(reset.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "sim reset waited without end";
  const zkbrimo::simulated::UserSpaceReset done = reset.get();
  EXPECT_TRUE(done.reset);
  // The reset does not wait for the stopped holder. It refuses the held file, replaces it, and
  // says so in the notice.
  EXPECT_EQ(done.notice, "the simulated I/O space's file " + SpaceFile().string() +
                             " was held by simulated_space (pid " + pid +
                             "), which is stopped, so it was not trusted: a fresh space replaced "
                             "it; the programs that have the old one open move to the fresh one "
                             "at their next access");
  EXPECT_EQ(InChild([] {
              LibraryPortDriver io(SIMULATED_DRIVER);
              io.WritePortUchar(0x300, 0x77);
              return std::to_string(io.ReadPortUchar(0x300));
            }),
            "119");
  EXPECT_EQ(space->Read(0x300, 1), 0x77u) << "the open space follows the fresh one";
  // The holder is killed only after all checks are done, so it keeps the old space held
  // throughout.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(FilesIn(runtime_), std::vector<std::string>{SpaceFileName()}) << "a file was left";
}

TEST_F(SharedSpaceTest, ALockWhoseHolderNoLongerExistsIsTakenOver) {
  // The value 0x42 is written first, so that keeping the state can later be told apart from
  // starting a fresh space.
  const auto space = IoSpace::OpenUserSpace();
  space->Write(0x300, 1, 0x42);
  {
    // As after a power cut with the directory on disk: a holder of before.
    std::fstream patch(SpaceFile(), std::ios::binary | std::ios::in | std::ios::out);
    // The pid of a process that no longer exists is written into the lock field, read as a uint32
    // at offsetof(SpaceLayout, lock). Everything else in the file stays as it was.
    patch.seekp(offsetof(zkbrimo::simulated::SpaceLayout, lock));
    const std::uint32_t stale = static_cast<std::uint32_t>(VanishedPid());
    patch.write(reinterpret_cast<const char*>(&stale), sizeof stale);
  }
  auto accessed = std::async(std::launch::async, [] {
    return InChild([] {
      LibraryPortDriver io(SIMULATED_DRIVER);
      // An empty failure means the write to 0x301 went through. Reading 0x300 then gives 66, which
      // is 0x42, so the old state was taken over instead of being replaced.
      return Failure([&] { io.WritePortUchar(0x301, 0x77); }) + "|" +
             std::to_string(io.ReadPortUchar(0x300));
    });
  });
  ASSERT_EQ(accessed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(accessed.get(), "|66") << "the space was taken over as it was";
  auto state = std::make_unique<SpaceState>();
  space->CopyState(*state);
  EXPECT_EQ(state->lock_recoveries, 1u);
}

TEST_F(SharedSpaceTest, AFullRuntimeDirectoryGivesAPrivateSpaceAndLeavesNoFile) {
  // Two free sizes: none at all, and 2048 bytes. The expected message shows that neither is enough
  // for the layout.
  for (const std::size_t free_bytes : {std::size_t{0}, std::size_t{2048}}) {
    SCOPED_TRACE(std::to_string(free_bytes) + " bytes free");
    const fs::path small = runtime_ / "small";
    // The errors file is in the real runtime directory, outside the small mount. The mount exists
    // only in the child's namespace.
    const std::string said = InChildWithErrors(runtime_ / "errors", [&] {
      if (!MountSmallTmpfs(small, 64 * 1024 - free_bytes)) return std::string("no mount");
      setenv("XDG_RUNTIME_DIR", small.c_str(), 1);
      LibraryPortDriver io(SIMULATED_DRIVER);
      // With the file impossible to make, the driver falls back to a space of its own. The write
      // succeeds, the read gives 119 (0x77), and only the filler is listed.
      std::string result = Failure([&] { io.WritePortUchar(0x300, 0x77); }) + "|";
      result += std::to_string(io.ReadPortUchar(0x300)) + "|";
      for (const auto& entry : fs::directory_iterator(small)) {
        result += entry.path().filename().string() + " ";
      }
      return result;
    });
    // Without mount privileges the whole test ends here, including the second free size.
    if (said.rfind("no mount", 0) == 0) {
      std::printf("No mount namespace: the full directory is left out.\n");
      return;
    }
    EXPECT_EQ(said, "|119|filler |the simulated I/O space's file " + small.string() + "/" +
                        SpaceFileName() + " could not be made: no space left in " +
                        small.string() + " for the simulated PC, which needs " +
                        std::to_string(sizeof(zkbrimo::simulated::SpaceLayout)) +
                        " bytes: this program uses a simulated I/O space of its own, which no "
                        "other program sees. Free some space there to share the simulated PC "
                        "again.\n");
  }
}

struct PrivateCase {
  const char* name;
  // The function is given the test's runtime directory. It may create something in it, and it
  // returns the value for XDG_RUNTIME_DIR.
  std::function<std::string(const fs::path& runtime)> runtime_directory;  // "" unsets
  std::string where;  // % is the directory
};

// Creates name under runtime and sets its mode by replacing it outright, so the umask plays no
// part.
fs::path DirectoryOfMode(const fs::path& runtime, const char* name, fs::perms mode) {
  fs::create_directory(runtime / name);
  fs::permissions(runtime / name, mode, fs::perm_options::replace);
  return runtime / name;
}

TEST_F(SharedSpaceTest, WithoutATrustedRuntimeDirectoryEachRunWorksOnAPrivateSpaceAndSaysSo) {
  // The login's directory is used when XDG_RUNTIME_DIR is unset, which is why the unset case is
  // added only where it does not exist.
  const std::string login = "/run/user/" + std::to_string(geteuid());
  const std::string user = std::to_string(geteuid());
  std::vector<PrivateCase> cases = {
      {"relative", [](const fs::path&) { return "run/user"; },
       "XDG_RUNTIME_DIR is run/user, not an absolute path"},
      {"missing", [](const fs::path& runtime) { return (runtime / "gone").string(); },
       "XDG_RUNTIME_DIR names %, which cannot be opened (No such file or directory)"},
      {"a file",
       [](const fs::path& runtime) {
         WriteFile(runtime / "file", "");
         return (runtime / "file").string();
       },
       "XDG_RUNTIME_DIR names %, which cannot be opened (Not a directory)"},
      {"open to all",
       [](const fs::path& runtime) {
         return DirectoryOfMode(runtime, "open", fs::perms::all).string();
       },
       "XDG_RUNTIME_DIR names %, which has mode 0777, not 0700"},
      {"readable by all",
       [](const fs::path& runtime) {
         return DirectoryOfMode(runtime, "readable",
                                fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec)
             .string();
       },
       "XDG_RUNTIME_DIR names %, which has mode 0755, not 0700"},
      {"writable by the group",
       [](const fs::path& runtime) {
         return DirectoryOfMode(runtime, "group", fs::perms::owner_all | fs::perms::group_all)
             .string();
       },
       "XDG_RUNTIME_DIR names %, which has mode 0770, not 0700"},
  };
  // Only root can give a directory to another user: CI runs the tests as root.
  if (geteuid() == 0) {
    cases.push_back({"another user's",
                     [](const fs::path& runtime) {
                       const fs::path theirs =
                           DirectoryOfMode(runtime, "theirs", fs::perms::owner_all);
                       if (chown(theirs.c_str(), 65534, 65534) != 0) std::perror("chown");
                       return theirs.string();
                     },
                     "XDG_RUNTIME_DIR names %, which belongs to user 65534, not to you (user 0)"});
  }
  // The login's directory is the user's: then the space is shared there.
  if (!fs::exists(login)) {
    cases.push_back({"unset", [](const fs::path&) { return ""; },
                     "XDG_RUNTIME_DIR is not set, and " + login +
                         " cannot be opened (No such file or directory)"});
  }
  for (const PrivateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A case's function may create its file or directory under runtime_, and runtime_ is not
    // cleared between cases.
    const std::string directory = c.runtime_directory(runtime_);
    if (directory.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", directory.c_str(), 1);
    }
    std::string where = c.where;
    if (const auto mark = where.find('%'); mark != std::string::npos) {
      where.replace(mark, 1, directory);
    }
    // Two opens in one process give two private spaces, as the write and read below show.
    const auto one = IoSpace::OpenUserSpace();
    const auto other = IoSpace::OpenUserSpace();
    const std::string remedy =
        "To share one with your other programs, set XDG_RUNTIME_DIR to a directory of yours of "
        "mode 0700, as the login makes /run/user/UID";
    EXPECT_FALSE(one->shared());
    EXPECT_EQ(one->where(), where + ". " + remedy);
    one->Write(0x300, 1, 0x99);
    EXPECT_EQ(other->Read(0x300, 1), 0) << "two private spaces are two machines";
    // Every run's accesses are made, and it says why once, and how to share.
    const std::string driver_said = InChildWithErrors(runtime_ / "errors", [] {
      LibraryPortDriver io(SIMULATED_DRIVER);
      std::string said = Failure([&] { io.WritePortUchar(0x300, 0x77); });
      said += "|" + Failure([&] { io.WritePortUchar(0x301, 0x78); });
      // After 0x77 at 0x300 and 0x78 at 0x301, the word at 0x300 is 0x7877, which is 30839. Both
      // writes therefore reached the same private space.
      return said + "|" + std::to_string(io.ReadPortUshort(0x300));
    });
    // Both writes succeed, and the reason is printed only once on standard error, with the remedy.
    EXPECT_EQ(driver_said, "||30839|" + where +
                               ": this program uses a simulated I/O space of its own, which no "
                               "other program sees. " + remedy + ".\n");
    // A private space never creates the shared file in the test's own runtime directory.
    EXPECT_FALSE(fs::exists(runtime_ / SpaceFileName()));
  }
}

TEST(SpaceDirectory, WithoutXdgRuntimeDirTheLoginsDirectoryIsUsedWhenItIsTheUsersAlone) {
  const fs::path login = fs::path(TEST_WORK_DIRECTORY) / "login-runtime";
  fs::remove_all(login);
  fs::create_directories(login);
  fs::permissions(login, fs::perms::owner_all, fs::perm_options::replace);
  // The first argument is the value of XDG_RUNTIME_DIR (nullptr when unset), and the second is the
  // login's directory. Both nullptr and "" count as unset.
  const auto found = zkbrimo::simulated::FindSpaceDirectory(nullptr, login.string());
  EXPECT_EQ(found.path, login.string());
  EXPECT_EQ(found.problem, "");
  EXPECT_EQ(zkbrimo::simulated::FindSpaceDirectory("", login.string()).problem, "");
  // Adding group read and execute makes the mode 0750, which is refused.
  fs::permissions(login, fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
  EXPECT_EQ(zkbrimo::simulated::FindSpaceDirectory(nullptr, login.string()).problem,
            "XDG_RUNTIME_DIR is not set, and " + login.string() + " has mode 0750, not 0700");
  fs::remove_all(login);
}

struct StateFileCase {
  const char* name;
  std::function<void(const fs::path& file)> prepare;
  std::string problem;  // what the driver says of the file
  // Decides which of the two outcomes the driver's output and the parent's space are checked
  // against.
  bool replaced;        // a fresh shared space took its place; else the space is private
};

// A space file as the space's library makes it, put where prepare wants it.
void MakeSpaceFile(const fs::path& file) {
  // XDG_RUNTIME_DIR must already name file's parent directory: the library creates its file there,
  // and it is then renamed to file if needed.
  const fs::path made = file.parent_path() / SpaceFileName();
  IoSpace::OpenUserSpace();
  if (made != file) fs::rename(made, file);
}

TEST_F(SharedSpaceTest, AStateFileThatIsNotOursIsRefusedAndTheDriverGoesOn) {
  // A correct file is made once just to learn its size. The size cases then use it.
  MakeSpaceFile(runtime_ / "measured");
  const std::size_t size = fs::file_size(runtime_ / "measured");
  std::vector<StateFileCase> cases = {
      {"a symbolic link to a space",
       [](const fs::path& file) {
         MakeSpaceFile(file.parent_path() / "elsewhere");
         fs::create_symlink("elsewhere", file);
       },
       "is a symbolic link", true},
      {"a dangling symbolic link", [](const fs::path& file) { fs::create_symlink("nowhere", file); },
       "is a symbolic link", true},
      {"a named pipe", [](const fs::path& file) { mkfifo(file.c_str(), 0600); },
       "is not a regular file", true},
      {"too short", [](const fs::path& file) { WriteFile(file, std::string(100, 'x')); },
       "is 100 bytes long, not " + std::to_string(size), true},
      {"of the right size, without the mark",
       [size](const fs::path& file) { WriteFile(file, std::string(size, '\0')); },
       "does not begin with the mark of a Brimo I/O space", true},
      {"of another version",
       [](const fs::path& file) {
         MakeSpaceFile(file);
         std::fstream patch(file, std::ios::binary | std::ios::in | std::ios::out);
         // Writes 99 at byte 8, where the expected message shows the version is read from.
         patch.seekp(8);
         const std::uint32_t version = 99;
         patch.write(reinterpret_cast<const char*>(&version), sizeof version);
       },
       "is of version 99, not " + std::to_string(zkbrimo::simulated::kSpaceVersion), true},
      {"with a lock of another size",
       [](const fs::path& file) {
         MakeSpaceFile(file);
         std::fstream patch(file, std::ios::binary | std::ios::in | std::ios::out);
         // A correct file whose only change is the recorded lock size, given as 4 bytes larger.
         patch.seekp(offsetof(zkbrimo::simulated::SpaceLayout, lock_size));
         const std::uint32_t lock_size = sizeof(zkbrimo::simulated::SpaceLock) + 4;
         patch.write(reinterpret_cast<const char*>(&lock_size), sizeof lock_size);
       },
       "was made by a program of another build (a lock of " +
           std::to_string(sizeof(zkbrimo::simulated::SpaceLock) + 4) + " bytes, not " +
           std::to_string(sizeof(zkbrimo::simulated::SpaceLock)) + ")",
       true},
      {"readable by others",
       [](const fs::path& file) {
         MakeSpaceFile(file);
         fs::permissions(file, fs::perms::group_read | fs::perms::others_read,
                         fs::perm_options::add);
       },
       "has mode 0644, not 0600", true},
      {"executable",
       [](const fs::path& file) {
         MakeSpaceFile(file);
         fs::permissions(file, fs::perms::owner_all, fs::perm_options::replace);
       },
       "has mode 0700, not 0600", true},
      {"read-only",
       [](const fs::path& file) {
         MakeSpaceFile(file);
         fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
       },
       "has mode 0400, not 0600", true},
      {"a directory", [](const fs::path& file) { fs::create_directory(file); },
       "is not a regular file, so it was not trusted, and it could not be replaced (Is a directory)",
       false},
  };
  // Only root can give a file to another user: CI runs the tests as root.
  if (geteuid() == 0) {
    cases.push_back({"of another user",
                     [](const fs::path& file) {
                       MakeSpaceFile(file);
                       if (chown(file.c_str(), 65534, 65534) != 0) std::perror("chown");
                     },
                     "belongs to user 65534, not to you (user 0)", true});
  } else {
    std::printf("Not root: the file of another user is left out.\n");
  }

  for (const StateFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty runtime directory, so one case's file never shows up in
    // another.
    fs::remove_all(runtime_);
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    c.prepare(SpaceFile());
    // An empty string when no such file exists. Comparing it again afterwards shows the driver
    // never wrote through the link.
    const std::string elsewhere_before = FileBytes(runtime_ / "elsewhere");

    // The errors file lies outside runtime_, so it is not part of the directory being checked.
    const std::string driver_said = InChildWithErrors(runtime_.parent_path() / "errors", [] {
      LibraryPortDriver io(SIMULATED_DRIVER);
      std::string said = Failure([&] { io.WritePortUchar(0x300, 0x77); }) + "|";
      said += std::to_string(io.ReadPortUchar(0x300)) + "|";
      said += Failure([&] { io.WritePortUchar(0x300, 0x77); }) + "|";
      return said + std::to_string(io.ReadPortUchar(0x300));
    });
    const std::string found = "the simulated I/O space's file " + SpaceFile().string() + " " +
                              c.problem;
    // When the file is replaced, only the first write fails and says why. The first read gives 0
    // from the fresh space, the second write succeeds, and the second read gives 119 (0x77).
    if (c.replaced) {
      // Once: the next process finds the fresh space.
      EXPECT_EQ(driver_said, found +
                                 ", so it was not trusted: a fresh space replaced it. This access "
                                 "was not made; the next one will be.|0||119|")
          << "the access that says so is not made, and the next one is";
    } else {
      // For every process, until the user acts: so each says it and goes on.
      EXPECT_EQ(driver_said, "|119||119|" + found +
                                 ": this program uses a simulated I/O space of its own, which no "
                                 "other program sees. Remove or rename it to share the simulated "
                                 "I/O space again.\n");
    }

    // In the replaced cases this open finds the fresh file the driver child made, so it is shared.
    const auto space = IoSpace::OpenUserSpace();
    EXPECT_EQ(space->shared(), c.replaced);
    if (c.replaced) {
      EXPECT_EQ(space->TakeNotice(), "") << "the fresh space is trusted";
      // The fresh space still holds 0x77 from the child's second write.
      EXPECT_EQ(space->Read(0x300, 1), 0x77) << "the driver's write went to the fresh space";
    }
    EXPECT_EQ(FileBytes(runtime_ / "elsewhere"), elsewhere_before)
        << "the link's target was changed";
  }
}

}  // namespace
