// A port access must cost the program no heap allocation: the texts it
// reads and writes are short, and the driver binding is made once.
#include <gtest/gtest.h>

#include <string>

#include "allocation_counter.h"
#include "fake_port_driver.h"
#include "port/port_transfer.h"

namespace brimo::port {
namespace {

class AllocationTest : public testing::TestWithParam<const char*> {};

TEST_P(AllocationTest, ReadAndWritePathsAllocateNothing) {
  FakePortDriver driver;
  driver.calls.reserve(16);
  driver.answer = 0xFFFFFFFF;
  const char* text = GetParam();
  const long before = heap_allocations.load();
  for (const TransferWidth width : {TransferWidth::kByte, TransferWidth::kWord,
                                    TransferWidth::kDword}) {
    for (const DisplayFormat format : {DisplayFormat::kDec, DisplayFormat::kHex}) {
      const std::string shown = ReadPort(driver, text, width, format);
      EXPECT_FALSE(shown.empty());
    }
    WritePort(driver, text, "-1", width);
  }
  WritePort(driver, "&H300", text, TransferWidth::kDword);
  EXPECT_EQ(heap_allocations.load() - before, 0) << "for \"" << text << '"';
}

INSTANTIATE_TEST_SUITE_P(Texts, AllocationTest,
                         testing::Values("&H300", "&HFF", "768", "255", " 2.5e1 ", "-1",
                                         "&O1400"));

}  // namespace
}  // namespace brimo::port
