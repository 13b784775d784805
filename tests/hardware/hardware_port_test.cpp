// Runs inside a QEMU guest with real x86 port hardware (see qemu_test.sh):
// the program's own port transfers, through the real library binding, reach
// our hardware driver and the emulated devices.
//   E0..E3  pc-testdev: one 32-bit register, readable and writable by byte,
//           word and double word
//   E9      isa-debugcon: every byte written arrives in a file on the host
//   3FF     the 16550 UART's scratch register
//   300     nothing: reads float high
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "port/number_text.h"
#include "port/port_driver.h"
#include "port/port_transfer.h"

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

// A process without the right gets the message that says how to get it, and
// lives on. The child is forked after this process was granted the very port
// it reads: it inherits the kernel's grant, but must not take the driver's
// record of it for its own once it gave up root. It asks the kernel again and
// is refused; a child that trusted the record would read the port instead.
TEST(WithoutPrivilege, AReadGetsThePermissionMessageAndTheProcessSurvives) {
  LibraryPortDriver driver;
  ASSERT_EQ(ReadPort(driver, "&H3FF", kByte, kHex).substr(0, 2), "&H");
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    const std::string reason = Refusal([&] { ReadPort(driver, "&H3FF", kByte, kHex); });
    std::printf("unprivileged read: %s\n", reason.c_str());
    const std::string expected =
        "no permission to access port &H3FF: run Brimo as root, or give the installed program "
        "the right with \"sudo setcap cap_sys_rawio+ep ";
    _exit(reason.rfind(expected, 0) == 0 ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged process died of signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Run only in a guest booted with lockdown=integrity.
TEST(Lockdown, EvenRootGetsTheLockdownMessage) {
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
