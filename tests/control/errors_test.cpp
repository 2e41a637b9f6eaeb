#include "control/errors.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

namespace quennick {
namespace {

// A bare number does not compile at a raise, nor where an error is passed on: every raise names
// its error.
static_assert(!std::is_invocable_v<decltype(&RaiseError), int>);
static_assert(!std::is_convertible_v<int, ErrorNumber>);

TEST(ErrorTable, EachNumberAndEachNameStandsOnce) {
  std::set<int> numbers;
  std::set<std::string_view> names;
  for (const ErrorEntry& entry : ErrorTable) {
    const int number = static_cast<int>(entry.number);
    SCOPED_TRACE(std::to_string(number) + " " + std::string(entry.name));
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 255);
    EXPECT_TRUE(numbers.insert(number).second) << "a second row for the number";
    EXPECT_TRUE(names.insert(entry.name).second) << "a second row for the name";
    EXPECT_FALSE(entry.text.empty());
  }
}

// Every error the program raises, by its name, with the number and the text that the user
// reads: the recovery's five messages stand for 52, 53, 64, 24 and 25, and the fatal report
// starts with the text.
struct Standard {
  ErrorNumber error;
  int number;
  std::string_view text;
};

// clang-format off
constexpr Standard Standards[] = {
    {ErrorNumber::IllegalFunctionCall, 5,  "Illegal function call"},
    {ErrorNumber::OutOfMemory,         7,  "Out of memory"},
    {ErrorNumber::DeviceTimeout,       24, "Device timeout"},
    {ErrorNumber::DeviceFault,         25, "Device fault"},
    {ErrorNumber::InternalError,       51, "Internal error"},
    {ErrorNumber::BadFileNameOrNumber, 52, "Bad file name or number"},
    {ErrorNumber::FileNotFound,        53, "File not found"},
    {ErrorNumber::BadFileMode,         54, "Bad file mode"},
    {ErrorNumber::FileAlreadyOpen,     55, "File already open"},
    {ErrorNumber::DeviceIoError,       57, "Device I/O error"},
    {ErrorNumber::DiskFull,            61, "Disk full"},
    {ErrorNumber::InputPastEndOfFile,  62, "Input past end of file"},
    {ErrorNumber::BadFileName,         64, "Bad file name"},
    {ErrorNumber::TooManyFiles,        67, "Too many files"},
    {ErrorNumber::DeviceUnavailable,   68, "Device unavailable"},
    {ErrorNumber::PermissionDenied,    70, "Permission denied"},
    {ErrorNumber::DiskNotReady,        71, "Disk not ready"},
    {ErrorNumber::DiskMediaError,      72, "Disk-media error"},
    {ErrorNumber::PathFileAccessError, 75, "Path/File access error"},
    {ErrorNumber::PathNotFound,        76, "Path not found"},
};
// clang-format on

TEST(ErrorTable, EachErrorHasItsNumberAndItsStandardText) {
  EXPECT_EQ(std::size(Standards), std::size(ErrorTable)) << "every row of the table is here";
  for (const Standard& standard : Standards) {
    SCOPED_TRACE(standard.text);
    EXPECT_EQ(static_cast<int>(standard.error), standard.number);
    EXPECT_EQ(ErrorText(standard.error), standard.text);
  }
  EXPECT_EQ(ErrorText(static_cast<ErrorNumber>(99)), "Unprintable error");
}

}  // namespace
}  // namespace quennick
