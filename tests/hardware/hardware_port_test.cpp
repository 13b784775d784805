// Runs inside a QEMU guest with real x86 port hardware (see qemu_test.sh):
// the program's own port transfers, through the real library binding, reach
// our hardware driver, directly or through its port helper, and the emulated
// devices.
//   E0..E3  pc-testdev: one 32-bit register, readable and writable by byte,
//           word and double word
//   E9      isa-debugcon: every byte written arrives in a file on the host
//   3FF     the 16550 UART's scratch register
//   300     nothing: reads float high
// qemu_test.sh runs each group of tests as the user, with the helper and the
// policy file, that it is written for; the users are the guest's:
//   alice (1000), in the group brimo (900) in this session
//   bob (1001), not in the group
//   carol (1002), in the group in /etc/group, but not in this session
#include <dirent.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "port/number_text.h"
#include "port/port_driver.h"
#include "port/port_steps.h"
#include "port/port_transfer.h"
#include "port_steps_helpers.h"

namespace brimo::port {
namespace {

constexpr auto kByte = TransferWidth::kByte;
constexpr auto kWord = TransferWidth::kWord;
constexpr auto kDword = TransferWidth::kDword;
constexpr auto kDec = DisplayFormat::kDec;
constexpr auto kHex = DisplayFormat::kHex;

// The text that the debug console on the host must receive, exactly.
constexpr const char* kDebugconText = "Brimo wrote this to port E9\n";

// What the driver said when it refused the access.
template <typename Access>
std::string Refusal(Access access) {
  try {
    access();
  } catch (const DriverError& e) {
    EXPECT_EQ(e.kind(), DriverError::Kind::kAccessFailed);
    return e.reason();
  }
  return "(not refused)";
}

class HardwarePorts : public testing::Test {
 protected:
  std::string Read(const char* address, TransferWidth width, DisplayFormat format) {
    return ReadPort(driver, address, width, format);
  }
  void Write(const char* address, const std::string& value, TransferWidth width) {
    WritePort(driver, address, value, width);
  }

  LibraryPortDriver driver;  // libzkbrimo.so, found through the RUNPATH
};

TEST_F(HardwarePorts, EveryWidthMovesTheRightBitsAtTheTestRegister) {
  Write("&HE0", "&H12345678", kDword);
  EXPECT_EQ(Read("&HE0", kByte, kHex), "&H78");
  EXPECT_EQ(Read("&HE1", kByte, kHex), "&H56");
  EXPECT_EQ(Read("226", kByte, kHex), "&H34");
  EXPECT_EQ(Read("&HE3", kByte, kDec), "18");
  EXPECT_EQ(Read("&HE0", kWord, kHex), "&H5678");
  EXPECT_EQ(Read("&HE2", kWord, kHex), "&H1234");
  EXPECT_EQ(Read("&HE0", kDword, kDec), "305419896");

  Write("&HE0", "&HEF", kByte);
  Write("&HE1", "-66", kByte);  // -66 + 256 = BE hex
  Write("226", "&HAD", kByte);
  Write("&HE3", "222", kByte);
  EXPECT_EQ(Read("&HE0", kDword, kHex), "&HDEADBEEF");
  Write("&HE2", "&HCAFE", kWord);  // reads as -13570, writes CAFE hex
  EXPECT_EQ(Read("&HE0", kDword, kHex), "&HCAFEBEEF");
  EXPECT_EQ(Read("&HE0", kDword, kDec), "-889274641");
  EXPECT_EQ(Read("&HE2", kWord, kDec), "51966");
}

TEST_F(HardwarePorts, TheUartScratchRegisterKeepsAByte) {
  Write("1023", "&H5A", kByte);
  EXPECT_EQ(Read("&H3FF", kByte, kHex), "&H5A");
  Write("&H3FF", "165", kByte);
  EXPECT_EQ(Read("1023", kByte, kDec), "165");
}

TEST_F(HardwarePorts, UnclaimedPortsFloatHigh) {
  EXPECT_EQ(Read("&H300", kByte, kHex), "&HFF");
  EXPECT_EQ(Read("&H300", kWord, kHex), "&HFFFF");
  EXPECT_EQ(Read("&H300", kDword, kHex), "&HFFFFFFFF");
  EXPECT_EQ(Read("&H300", kDword, kDec), "-1");
}

TEST_F(HardwarePorts, TheDebugConsoleReceivesEveryByteWritten) {
  for (const char* c = kDebugconText; *c != '\0'; ++c) {
    Write("&HE9", DecimalText(std::int32_t{static_cast<unsigned char>(*c)}), kByte);
  }
}

TEST_F(HardwarePorts, RefusesPortsOutsideTheIoSpaceInsteadOfAliasingThem) {
  Write("&HE0", "&H11111111", kDword);
  EXPECT_EQ(Refusal([&] { Write("&H100E0", "&H22222222", kDword); }),
            "port &H100E0 is outside the I/O space (&H0 to &HFFFF)");
  EXPECT_EQ(Read("&HE0", kDword, kHex), "&H11111111");
  EXPECT_EQ(Refusal([&] { Read("-1", kByte, kHex); }),
            "port &HFFFFFFFF is outside the I/O space (&H0 to &HFFFF)");
  EXPECT_EQ(Refusal([&] { Read("65535", kWord, kHex); }),
            "a word access at port &HFFFF runs past the end of the I/O space at &HFFFF");
}

// Root makes the run itself, alice through the helper, in one batch.
TEST_F(HardwarePorts, ARunOfStepsReachesTheTestRegisterAndStopsAtAMismatch) {
  ASSERT_TRUE(driver.RunSteps({ReadStep(1, 0xE0)})) << "the hardware driver has no run function";
  const StepsRun run = RunPortSteps(
      driver,
      {WriteStep(4, 0xE0, 0x12345678), ReadStep(1, 0xE1), PauseStep(std::chrono::microseconds(100)),
       ReadStep(2, 0xE2), ExpectStep(4, 0xE0, 0x5678, 0xFFFF), ExpectStep(1, 0xE0, 0, 0xFF),
       WriteStep(4, 0xE0, 0)},
      kNeverStop);
  EXPECT_EQ(run.end, StepsRun::End::kMismatch);
  EXPECT_EQ(run.stopped_at, 5u);
  EXPECT_EQ(Values(run), (std::vector<std::uint32_t>{0, 0x56, 0, 0x1234, 0x12345678, 0x78}));
  EXPECT_EQ(Read("&HE0", kDword, kHex), "&H12345678") << "a step after the mismatch was made";
}

// The figure that qemu_test.sh sets root's run against alice's: the best
// of five, as the guest shares its host with whatever else runs there.
TEST_F(HardwarePorts, RunsOfReadsAtTheHardwaresPace) {
  const std::vector<PortStep> reads(20000, ReadStep(4, 0xE0));
  ASSERT_EQ(RunPortSteps(driver, {ReadStep(4, 0xE0)}, kNeverStop).end, StepsRun::End::kDone);
  using Milliseconds = std::chrono::duration<double, std::milli>;
  Milliseconds best_run = std::chrono::hours(1), best_accesses = std::chrono::hours(1);
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const StepsRun run = RunPortSteps(driver, reads, kNeverStop);
    best_run = std::min<Milliseconds>(best_run, std::chrono::steady_clock::now() - start);
    ASSERT_EQ(run.end, StepsRun::End::kDone);
    // From the first access to the last, by the clock of whoever made them.
    best_accesses =
        std::min<Milliseconds>(best_accesses, run.results.back().time - run.results.front().time);
  }
  std::printf("BRIMO-SPEED uid %u: 20000 dword reads in runs: %.1f ms (first to last access "
              "%.1f ms)\n", getuid(), best_run.count(), best_accesses.count());
}

constexpr const char* kNotInTheGroup =
    "you are not in the group brimo, whose members may use ports through Brimo's port helper: "
    "an administrator runs \"sudo adduser bob brimo\", then you log out and log in again";

// Root forks a child that gives up root for bob, who is not in the group.
// The child inherits the kernel's grant of the port its parent just used,
// but must not take the driver's record of it for its own: it asks the
// kernel again, is refused, and goes to the port helper, which bob may not
// run. A child that trusted the record would read the port instead.
TEST(WithoutPrivilege, AForkedChildThatGaveUpRootIsJudgedAsWhatItIsNow) {
  LibraryPortDriver driver;
  ASSERT_EQ(ReadPort(driver, "&H3FF", kByte, kHex).substr(0, 2), "&H");
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(1001) != 0 || setuid(1001) != 0) _exit(10);
    const std::string reason = Refusal([&] { ReadPort(driver, "&H3FF", kByte, kHex); });
    std::printf("unprivileged read: %s\n", reason.c_str());
    _exit(reason == kNotInTheGroup ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged process died of signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

std::string ProcStatusLine(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", key.size() + 1));
  }
  return "";
}

// The port helpers that the given process started and that still run.
std::vector<pid_t> HelpersOf(pid_t parent) {
  std::vector<pid_t> helpers;
  DIR* processes = opendir("/proc");
  while (dirent* entry = readdir(processes)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid > 0 && ProcStatusLine(pid, "PPid") == std::to_string(parent) &&
        ProcStatusLine(pid, "Name") == std::string(PORT_HELPER_NAME).substr(0, 15) &&
        ProcStatusLine(pid, "State").rfind("Z", 0) != 0) {
      helpers.push_back(pid);
    }
  }
  closedir(processes);
  return helpers;
}

// The one port helper of the given process; 0 when it has none or several.
pid_t HelperOf(pid_t parent) {
  const std::vector<pid_t> helpers = HelpersOf(parent);
  return helpers.size() == 1 ? helpers.front() : 0;
}

void WaitUntilEnded(pid_t pid) {
  for (int i = 0; i < 500 && ProcStatusLine(pid, "State").rfind("Z", 0) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

constexpr const char* kNoCapability = "0000000000000000";

// Run by alice, in the group, with the helper installed and the port policy
// as shipped, which allows every port. The helper, started with
// cap_sys_rawio, has given it up by its first answer: the kernel granted it
// the ports before.
TEST(ThroughTheHelper, NeitherTheProgramNorItsOneHelperHoldsACapability) {
  EXPECT_EQ(ProcStatusLine(getpid(), "CapEff"), kNoCapability);
  EXPECT_EQ(ProcStatusLine(getpid(), "CapPrm"), kNoCapability);
  LibraryPortDriver driver;
  WritePort(driver, "&HE0", "&H5A", kByte);
  const pid_t helper = HelperOf(getpid());
  ASSERT_NE(helper, 0) << "no port helper was started";
  EXPECT_EQ(ProcStatusLine(helper, "CapEff"), kNoCapability);
  EXPECT_EQ(ProcStatusLine(helper, "CapPrm"), kNoCapability);
  EXPECT_EQ(ProcStatusLine(helper, "Uid").substr(0, 4), "1000");
  EXPECT_EQ(ReadPort(driver, "&HE0", kByte, kHex), "&H5A");
  EXPECT_EQ(ReadPort(driver, "&HE0", kDword, kHex).substr(0, 2), "&H");
  EXPECT_EQ(HelpersOf(getpid()), std::vector<pid_t>{helper}) << "a second helper was started";
}

TEST(ThroughTheHelper, AKilledHelperFailsOneAccessClearlyAndTheNextStartsANewOne) {
  LibraryPortDriver driver;
  WritePort(driver, "&HE0", "&H11223344", kDword);
  const pid_t first = HelperOf(getpid());
  ASSERT_NE(first, 0);
  ASSERT_EQ(kill(first, SIGKILL), 0);
  WaitUntilEnded(first);
  EXPECT_EQ(Refusal([&] { ReadPort(driver, "&HE0", kDword, kHex); }),
            "Brimo's port helper ended before it answered (killed by signal 9); the next access "
            "starts it again");
  EXPECT_EQ(ReadPort(driver, "&HE0", kDword, kHex), "&H11223344");
  const pid_t second = HelperOf(getpid());
  EXPECT_NE(second, 0);
  EXPECT_NE(second, first);
}

// The kernel's parent death signal follows the thread that started the
// helper, not the process: a first access on a thread that has ended since
// (a worker pool's) must leave the helper to the process.
TEST(ThroughTheHelper, TheHelperOutlivesTheThreadThatMadeTheFirstAccess) {
  LibraryPortDriver driver;
  std::string refusal;
  std::thread([&] { refusal = Refusal([&] { WritePort(driver, "&HE0", "&H3C", kByte); }); })
      .join();
  EXPECT_EQ(refusal, "(not refused)");
  // The signal would come as the thread's end is completed, after join().
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadPort(driver, "&HE0", kByte, kHex), "&H3C");
}

TEST(ThroughTheHelper, AForkedChildUsesAHelperOfItsOwn) {
  LibraryPortDriver driver;
  WritePort(driver, "&HE0", "&H77", kByte);
  const pid_t parents_helper = HelperOf(getpid());
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const bool read = ReadPort(driver, "&HE0", kByte, kHex) == "&H77";
    const pid_t own = HelperOf(getpid());
    _exit(read && own != 0 && own != parents_helper ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(ReadPort(driver, "&HE0", kByte, kHex), "&H77");
  EXPECT_EQ(HelperOf(getpid()), parents_helper);
}

// 1,000 writes, each 100 µs after the last, by the helper's own clock.
TEST(ThroughTheHelper, PausesBetweenWritesKeepTheScriptsTime) {
  const auto pause = std::chrono::microseconds(100);
  std::vector<PortStep> steps;
  for (int i = 0; i < 1000; ++i) {
    steps.push_back(WriteStep(1, 0xE0, static_cast<std::uint32_t>(i & 0xFF)));
    steps.push_back(PauseStep(pause));
  }
  LibraryPortDriver driver;
  const StepsRun run = RunPortSteps(driver, steps, kNeverStop);
  ASSERT_EQ(run.end, StepsRun::End::kDone);
  std::vector<double> errors;
  for (std::size_t i = 2; i < run.results.size(); i += 2) {
    const std::chrono::duration<double, std::micro> interval =
        run.results[i].time - run.results[i - 2].time;
    errors.push_back(std::abs(interval.count() - static_cast<double>(pause.count())));
  }
  std::sort(errors.begin(), errors.end());
  const auto within = std::lower_bound(errors.begin(), errors.end(), 50.0) - errors.begin();
  std::printf("BRIMO-PAUSES 999 intervals of write + 100 us: median error %.1f us, 99th "
              "percentile %.1f us, largest %.1f us; %td within 50 us\n",
              errors[errors.size() / 2], errors[errors.size() * 99 / 100], errors.back(), within);
}

volatile std::sig_atomic_t interrupted = 0;

// Ctrl+C in a long run: the program's handler sets a flag that the run
// asks between batches, and what was made so far is kept.
TEST(ThroughTheHelper, AnInterruptStopsALongRun) {
  struct sigaction action {};
  action.sa_handler = [](int) { interrupted = 1; };
  ASSERT_EQ(sigaction(SIGINT, &action, nullptr), 0);
  std::vector<PortStep> steps(100000, ReadStep(4, 0xE0));
  steps.push_back(PauseStep(std::chrono::seconds(60)));
  LibraryPortDriver driver;
  std::atomic<std::chrono::steady_clock::time_point> sent{};
  std::thread interrupter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sent = std::chrono::steady_clock::now();
    kill(getpid(), SIGINT);
  });
  const StepsRun run = RunPortSteps(driver, steps, [] { return interrupted != 0; });
  const std::chrono::duration<double, std::milli> late = std::chrono::steady_clock::now() - sent.load();
  interrupter.join();
  signal(SIGINT, SIG_DFL);
  EXPECT_EQ(run.end, StepsRun::End::kStopped);
  EXPECT_LT(run.stopped_at, steps.size());
  EXPECT_EQ(run.results.size(), run.stopped_at);
  std::printf("BRIMO-STOP a run stopped %.1f ms after SIGINT, %zu steps made\n", late.count(),
              run.stopped_at);
}

// Run by bob.
TEST(NotInTheGroup, EveryAccessSaysWhatToDoAndTheProgramGoesOn) {
  LibraryPortDriver driver;
  EXPECT_EQ(Refusal([&] { ReadPort(driver, "&HE0", kByte, kHex); }), kNotInTheGroup);
  EXPECT_EQ(Refusal([&] { WritePort(driver, "&HE9", "65", kByte); }), kNotInTheGroup);
  EXPECT_TRUE(HelpersOf(getpid()).empty());
}

// Run by carol.
TEST(GroupNotInSession, AccessesSayToLogInAgain) {
  LibraryPortDriver driver;
  EXPECT_EQ(Refusal([&] { ReadPort(driver, "&HE0", kByte, kHex); }),
            "you were added to the group brimo after this session began, so it does not count "
            "yet: log out and log in again");
}

// Run by alice, with the policy "378-37A rw" and "3F8-3FF r". Nothing
// written here reaches the debug console, which qemu_test.sh checks.
TEST(UnderThePolicy, OnlyThePortsAndDirectionsItListsAreUsed) {
  const std::string forbids = std::string("the port policy ") + PORT_POLICY + " does not allow a ";
  const std::string allowed =
      "; it allows &H378 to &H37A (read and write), &H3F8 to &H3FF (read only)";
  LibraryPortDriver driver;
  EXPECT_EQ(ReadPort(driver, "&H3FF", kByte, kHex).substr(0, 2), "&H");
  EXPECT_EQ(ReadPort(driver, "&H3FC", kDword, kHex).substr(0, 2), "&H");
  WritePort(driver, "&H378", "&H55", kWord);
  EXPECT_EQ(Refusal([&] { WritePort(driver, "&H3FF", "&H5A", kByte); }),
            forbids + "byte write of port &H3FF" + allowed);
  EXPECT_EQ(Refusal([&] { WritePort(driver, "&HE9", "88", kByte); }),
            forbids + "byte write of port &HE9" + allowed);
  EXPECT_EQ(Refusal([&] { ReadPort(driver, "&HE9", kByte, kHex); }),
            forbids + "byte read of port &HE9" + allowed);
  EXPECT_EQ(Refusal([&] { ReadPort(driver, "&H37A", kWord, kHex); }),
            forbids + "word read of ports &H37A to &H37B" + allowed);
  EXPECT_EQ(Refusal([&] { WritePort(driver, "&H378", "0", kDword); }),
            forbids + "double word write of ports &H378 to &H37B" + allowed);
}

TEST(UnderThePolicy, ARunStopsAtTheFirstAccessItRefusesWithWhatWasMadeBefore) {
  LibraryPortDriver driver;
  const StepsRun run = RunPortSteps(
      driver,
      {ReadStep(1, 0x3FF), WriteStep(1, 0x378, 0x55), WriteStep(1, 0x3FF, 0x5A),
       WriteStep(1, 0x378, 0xAA)},
      kNeverStop);
  EXPECT_EQ(run.end, StepsRun::End::kFailed);
  EXPECT_EQ(run.stopped_at, 2u);
  EXPECT_EQ(run.results.size(), 2u);
  ASSERT_TRUE(run.failure);
  EXPECT_EQ(run.failure->reason(),
            std::string("the port policy ") + PORT_POLICY +
                " does not allow a byte write of port &H3FF; it allows &H378 to &H37A (read and "
                "write), &H3F8 to &H3FF (read only)");
}

// Run by alice, with a policy file that the group brimo may write.
TEST(UnsafePolicy, IsNeverTrusted) {
  LibraryPortDriver driver;
  const std::string refusal = std::string("the port policy ") + PORT_POLICY +
                              " is unsafe, so no port may be used: " + PORT_POLICY +
                              " is writable by group 900; an administrator makes the file and "
                              "its directories root's alone";
  EXPECT_EQ(Refusal([&] { ReadPort(driver, "&H3FF", kByte, kHex); }), refusal);
  EXPECT_EQ(Refusal([&] { WritePort(driver, "&HE9", "88", kByte); }), refusal);
}

// Run by alice, with the policy file deleted. Nothing written here reaches
// the debug console, which qemu_test.sh checks.
TEST(MissingPolicy, RefusesEveryAccessAndSaysHowToRestoreIt) {
  LibraryPortDriver driver;
  const std::string refusal = std::string("the port policy ") + PORT_POLICY +
                              " is missing, so no port may be used: an administrator restores it "
                              "with \"sudo dpkg -i --force-confmiss " PACKAGE_FILE
                              "\" or \"sudo cmake --install build\"";
  EXPECT_EQ(Refusal([&] { ReadPort(driver, "&H3FF", kByte, kHex); }), refusal);
  EXPECT_EQ(Refusal([&] { WritePort(driver, "&HE9", "88", kByte); }), refusal);
  EXPECT_EQ(Refusal([&] { WritePort(driver, "&HE0", "0", kDword); }), refusal);
}

// Run by alice, with the capability taken off the helper.
TEST(HelperWithoutCapability, SaysSo) {
  LibraryPortDriver driver;
  EXPECT_EQ(Refusal([&] { ReadPort(driver, "&H3FF", kByte, kHex); }),
            std::string("Brimo's port helper ") + PORT_HELPER +
                " runs without the capability cap_sys_rawio, perhaps because its file system "
                "cannot hold capabilities: an administrator installs Brimo on one that can");
}

// Run by alice, with the helper removed.
TEST(HelperMissing, SaysSo) {
  LibraryPortDriver driver;
  EXPECT_EQ(Refusal([&] { ReadPort(driver, "&H3FF", kByte, kHex); }),
            std::string("Brimo's port helper ") + PORT_HELPER +
                " is missing, so only root may use ports: an administrator installs Brimo again");
}

// Run only in a guest booted with lockdown=integrity, by root and by alice.
TEST(Lockdown, EveryoneGetsTheLockdownMessage) {
  LibraryPortDriver driver;
  EXPECT_EQ(Refusal([&] { ReadPort(driver, "&HE0", kByte, kHex); }),
            "the kernel is locked down (integrity), which forbids I/O port access even to root; "
            "boot it without lockdown to use real ports");
}

}  // namespace
}  // namespace brimo::port

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc == 2 && std::string(argv[1]) == "--debugcon-text") {
    std::fputs(brimo::port::kDebugconText, stdout);
    return 0;
  }
  return RUN_ALL_TESTS();
}
