/*
 * Tests LibraryPortDriver, which binds a port driver library by file name. Loading waits for the
 * first port call. A missing library or function fails only the call that needs it, and the next
 * call tries again. Each width's ports, values and results pass through unchanged, and a failure
 * the driver reports or throws becomes a DriverError carrying kind, function, port and reason.
 * RecordingDriverControl loads the same file to steer that driver and read back the calls it
 * accepted.
 */
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "drivers/recording_driver.h"
#include "port/port_driver.h"

namespace brimo::port {
namespace {

namespace fs = std::filesystem;

bool ProcessHasMapped(const std::string& library_file) {
#if defined(_WIN32)
  return GetModuleHandleW(fs::path(library_file).wstring().c_str()) != nullptr;
#else
  // /proc/self/maps names each mapped file by its resolved path, so the name is made canonical
  // before searching; fs::canonical throws if the file does not exist.
  std::ifstream maps("/proc/self/maps");
  const std::string canonical = fs::canonical(library_file).string();
  for (std::string line; std::getline(maps, line);) {
    if (line.find(canonical) != std::string::npos) return true;
  }
  return false;
#endif
}

// Returns the DriverError the call throws; if it throws none, a nonfatal test failure is recorded
// and a placeholder error is returned so the caller's checks still run.
DriverError CallFailure(const std::function<void()>& call) {
  try {
    call();
  } catch (const DriverError& e) {
    return e;
  }
  ADD_FAILURE() << "the call did not fail";
  return DriverError(DriverError::Kind::kAccessFailed, "", "", 0, "");
}

// No other test of this program touches the simulated driver, so its
// mapping can only come from this binding.
TEST(LibraryPortDriver, LoadsNothingBeforeTheFirstCall) {
  LibraryPortDriver driver(SIMULATED_DRIVER);
  // Constructing the driver maps nothing; only the read below loads it.
  EXPECT_FALSE(ProcessHasMapped(SIMULATED_DRIVER));
  EXPECT_EQ(driver.ReadPortUchar(0x3FF), 0xFF);
  EXPECT_TRUE(ProcessHasMapped(SIMULATED_DRIVER));
}

TEST(LibraryPortDriver, AMissingLibraryFailsEachCallUntilItIsThere) {
  const fs::path directory = fs::path(testing::TempDir()) / "brimo-missing-driver";
  // A fresh empty directory, so the library file is certainly absent at first.
  fs::remove_all(directory);
  fs::create_directories(directory);
  const std::string library = (directory / fs::path(RECORDING_DRIVER).filename()).string();
  LibraryPortDriver driver(library);

  // Two attempts show the failure is not remembered: each call tries loading again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DriverError e = CallFailure([&] { driver.WritePortUchar(0x300, 1); });
    EXPECT_EQ(e.kind(), DriverError::Kind::kLibraryNotLoaded);
    EXPECT_EQ(e.library(), library);
    EXPECT_FALSE(e.reason().empty());
  }

  // Once the file exists, the same driver object loads it on its next call, and the control sees
  // that same instance's calls.
  fs::copy_file(RECORDING_DRIVER, library);
  RecordingDriverControl recording(library);
  driver.WritePortUchar(0x300, 1);
  EXPECT_EQ(recording.Calls(), (std::vector<RecordedCall>{{"ZkPortWritePortUchar", 0x300, 1}}));
}

#if !defined(_WIN32)
// A name without a slash, found through LD_LIBRARY_PATH. An empty or relative
// entry would make the loader search the current directory, which holds a
// planted library or a FIFO that would hold dlopen for good: the binding
// searches the absolute entries itself, and never loads what is no regular
// file. The incomplete driver, whose byte reads give A5 hex, is the one
// that should be found.
TEST(LibraryPortDriver, FindsItsLibraryNeitherInTheCurrentDirectoryNorInAFifo) {
  const fs::path work = fs::path(testing::TempDir()) / "brimo-driver-search";
  fs::remove_all(work);
  const fs::path planted = work / "planted", fifo = work / "fifo";
  fs::create_directories(planted);
  fs::create_directories(fifo);
  fs::copy_file(RECORDING_DRIVER, planted / "libzkbrimo.so");
  // A FIFO named like the library; opening it to read would block until a writer appears.
  ASSERT_EQ(mkfifo((fifo / "libzkbrimo.so").c_str(), 0644), 0);
  // This directory's libzkbrimo.so is the incomplete driver, recognised by its reads answering
  // 0xA5.
  const std::string good = fs::path(INCOMPLETE_DRIVER).parent_path().string();
  struct Case {
    const char* what;
    fs::path current_directory;
    std::string library_path;
    std::string library;
    std::string refusal;  // empty: the good driver is loaded
  } cases[] = {
      {"a planted library through an empty entry", planted, ":" + good, "libzkbrimo.so", ""},
      {"a planted library through a trailing empty entry", planted, good + ":", "libzkbrimo.so",
       ""},
      {"a planted library through a relative entry", work, "planted;" + good, "libzkbrimo.so",
       ""},
      {"a FIFO through an empty entry", fifo, "::" + good, "libzkbrimo.so", ""},
      {"a FIFO in an absolute entry", work, fifo.string() + ":" + good, "libzkbrimo.so",
       (fifo / "libzkbrimo.so").string() + " is not a regular file, so it was not loaded"},
      {"a FIFO by its path", work, good, (fifo / "libzkbrimo.so").string(),
       (fifo / "libzkbrimo.so").string() + " is not a regular file, so it was not loaded"},
      {"nothing beyond an empty entry", planted, ":" + good, "libzkbrimo-elsewhere.so",
       "libzkbrimo-elsewhere.so is in none of " + good + ", " BRIMO_DRIVER_DIR
       "; LD_LIBRARY_PATH's empty and relative entries are not searched, as they would search "
       "the current directory"},
  };
  const fs::path before = fs::current_path();
  const char* variable = std::getenv("LD_LIBRARY_PATH");
  // A null getenv means the variable was unset, so it is restored below with unsetenv, not set to
  // an empty value.
  const std::string saved = variable != nullptr ? variable : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Directory and search path are set before the driver exists, because the search only happens
    // at its first read.
    fs::current_path(c.current_directory);
    setenv("LD_LIBRARY_PATH", c.library_path.c_str(), 1);
    LibraryPortDriver driver(c.library);
    if (c.refusal.empty()) {
      EXPECT_EQ(driver.ReadPortUchar(0), 0xA5);
    } else {
      const DriverError e = CallFailure([&] { driver.ReadPortUchar(0); });
      EXPECT_EQ(e.kind(), DriverError::Kind::kLibraryNotLoaded);
      EXPECT_EQ(e.reason(), c.refusal);
    }
    // Whatever the case, even a refusal, the planted copy must never have been mapped.
    EXPECT_FALSE(ProcessHasMapped((planted / "libzkbrimo.so").string()));
  }
  fs::current_path(before);
  if (variable != nullptr) {
    setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  } else {
    unsetenv("LD_LIBRARY_PATH");
  }
  fs::remove_all(work);
}
#endif

TEST(LibraryPortDriver, ALibraryLackingAFunctionFailsOnlyThatFunction) {
  LibraryPortDriver driver(INCOMPLETE_DRIVER);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The missing function fails the same way on every attempt, naming the function and the
    // library file.
    const DriverError e = CallFailure([&] { driver.WritePortUlong(0x300, 1); });
    EXPECT_EQ(e.kind(), DriverError::Kind::kFunctionMissing);
    EXPECT_EQ(e.function(), "ZkPortWritePortUlong");
    EXPECT_EQ(e.library(), INCOMPLETE_DRIVER);
  }
  // Without a status function the library's results are trusted.
  EXPECT_EQ(driver.ReadPortUchar(0), 0xA5);
  EXPECT_EQ(driver.ReadPortUshort(0), 0xA55A);
  EXPECT_EQ(driver.ReadPortUlong(0), 0xA55AA55Au);
}

// A library that lacks the function called is let go, so that the file,
// once replaced by a whole driver, is loaded afresh on the next call.
TEST(LibraryPortDriver, ALibraryLackingAFunctionIsLoadedAfreshOnTheNextCall) {
  const fs::path directory = fs::path(testing::TempDir()) / "brimo-replaced-driver";
  fs::remove_all(directory);
  fs::create_directories(directory);
  const std::string library = (directory / fs::path(RECORDING_DRIVER).filename()).string();
  fs::copy_file(INCOMPLETE_DRIVER, library);
  LibraryPortDriver driver(library);
  // This read loads the incomplete library, which succeeds because the function it needs is there.
  EXPECT_EQ(driver.ReadPortUchar(0), 0xA5);
  EXPECT_EQ(CallFailure([&] { driver.WritePortUlong(0x300, 1); }).kind(),
            DriverError::Kind::kFunctionMissing);
  // The failed lookup released the library, so nothing of it stays mapped.
  EXPECT_FALSE(ProcessHasMapped(library));

  // Removed first, since copy_file with default options fails when the target already exists.
  fs::remove(library);
  fs::copy_file(RECORDING_DRIVER, library);
  RecordingDriverControl recording(library);
  driver.WritePortUlong(0x300, 1);
  EXPECT_EQ(recording.Calls(), (std::vector<RecordedCall>{{"ZkPortWritePortUlong", 0x300, 1}}));
}

TEST(LibraryPortDriver, PassesEveryWidthsArgumentsAndResultsUnchanged) {
  RecordingDriverControl recording(RECORDING_DRIVER);
  LibraryPortDriver driver(RECORDING_DRIVER);
  // Reads truncate this answer to their width: 0xEF for a byte, 0xCDEF for a short.
  recording.AnswerReads(0x89ABCDEF);
  EXPECT_EQ(driver.ReadPortUchar(0x300), 0xEF);
  EXPECT_EQ(driver.ReadPortUshort(-1), 0xCDEF);
  EXPECT_EQ(driver.ReadPortUlong(0x7FFFFFFF), 0x89ABCDEFu);
  driver.WritePortUchar(0xE9, 0xFE);
  driver.WritePortUshort(0x378, 0x8001);
  // The lowest int32_t is spelled -2147483647 - 1 because 2147483648 does not fit an int literal;
  // negative ports pass unchanged, as -1 shows.
  driver.WritePortUlong(-2147483647 - 1, 0xFFFFFFFF);
  EXPECT_EQ(recording.Calls(), (std::vector<RecordedCall>{
                                   {"ZkPortReadPortUchar", 0x300, 0},
                                   {"ZkPortReadPortUshort", -1, 0},
                                   {"ZkPortReadPortUlong", 0x7FFFFFFF, 0},
                                   {"ZkPortWritePortUchar", 0xE9, 0xFE},
                                   {"ZkPortWritePortUshort", 0x378, 0x8001},
                                   {"ZkPortWritePortUlong", -2147483647 - 1, 0xFFFFFFFF},
                               }));
}

TEST(LibraryPortDriver, ReportsAFailureTheDriverReports) {
  RecordingDriverControl recording(RECORDING_DRIVER);
  LibraryPortDriver driver(RECORDING_DRIVER);
  // The reason the driver reports is passed through verbatim, and the binding marks it
  // kAccessFailed with the function and port.
  recording.FailNextCall("port &H300 is not ours");
  const DriverError e = CallFailure([&] { driver.ReadPortUshort(0x300); });
  EXPECT_EQ(e.kind(), DriverError::Kind::kAccessFailed);
  EXPECT_EQ(e.function(), "ZkPortReadPortUshort");
  EXPECT_EQ(e.port(), 0x300);
  EXPECT_EQ(e.reason(), "port &H300 is not ours");

  recording.FailNextCall("no permission");
  EXPECT_THROW(driver.WritePortUchar(0x300, 7), DriverError);
  // The failure belongs to that call alone.
  driver.WritePortUchar(0x300, 8);
  // Only this write appears: the recording driver records no call it was told to fail, neither the
  // read nor the write of 7.
  EXPECT_EQ(recording.Calls(), (std::vector<RecordedCall>{{"ZkPortWritePortUchar", 0x300, 8}}));
}

// Windows builds link a C++ run-time into each module, and an exception
// does not cross from one to another.
#if !defined(_WIN32)
TEST(LibraryPortDriver, ADriverThatThrowsFailsTheCallAsUnknownOutcome) {
  RecordingDriverControl recording(RECORDING_DRIVER);
  LibraryPortDriver driver(RECORDING_DRIVER);
  recording.ThrowOnNextCall();
  // An exception thrown by the driver's function becomes kDriverFailed carrying its message, and
  // the next call below goes through normally.
  const DriverError e = CallFailure([&] { driver.WritePortUshort(0x378, 5); });
  EXPECT_EQ(e.kind(), DriverError::Kind::kDriverFailed);
  EXPECT_EQ(e.function(), "ZkPortWritePortUshort");
  EXPECT_EQ(e.port(), 0x378);
  EXPECT_EQ(e.reason(), "the recording driver throws, as asked");
  driver.WritePortUshort(0x378, 6);
  EXPECT_EQ(recording.Calls(), (std::vector<RecordedCall>{{"ZkPortWritePortUshort", 0x378, 6}}));
}
#endif

}  // namespace
}  // namespace brimo::port
