#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "control/errors.h"
#include "control/key_trap.h"
#include "control/startup.h"
#include "modem/channel.h"
#include "settings/password_hash.h"
#include "settings/settings.h"
#include "settings/settings_parser.h"
#include "support/run_time_error.h"

namespace quennick {
namespace {

using testing::ErrorFrom;

namespace fs = std::filesystem;

constexpr const char* kExample =
    "\"\",\"5551234\",\"12345678\",\"9999\",\"COM2:2400\",\"ATL3M2\"\r\n";
constexpr uid_t kNobody = 65534;

// Channel 1 as the modem port holds it; the real port comes with the modem.
class StandInModem : public ChannelHolder {
 public:
  explicit StandInModem(int& closes) : closes_(closes) {}
  void Close() override { ++closes_; }

 private:
  int& closes_;
};

SettingsRecord Record(std::string phone, std::string account, std::string code, std::string port,
                      std::string setup, std::string password = "") {
  return {std::move(password), std::move(phone), std::move(account),
          std::move(code),     std::move(port),  std::move(setup)};
}

std::vector<std::string> FieldsOf(const SettingsRecord& record) {
  std::vector<std::string> fields;
  for (auto field : kSettingsFields) fields.push_back(record.*field);
  return fields;
}

// A fresh program state in a temporary directory of its own, the current directory while the
// test runs.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    old_directory_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "quennick-settings-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    fs::current_path(directory);
    settings_file_name = "BANK.DAT";
    ResetSettings();
    ResetChannels();
    ResetKeyTraps();
    InstallErrorHandler();
  }
  void TearDown() override {
    ResetChannels();
    RemoveErrorHandler();
    fs::current_path(old_directory_);
    for (const fs::path& mount : mounts_) umount2(mount.c_str(), MNT_DETACH);
    fs::permissions(directory, fs::perms::owner_all);
    fs::remove_all(directory);
  }

  static void WriteBank(std::string_view bytes, const fs::path& path = "BANK.DAT") {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string ReadBank(const fs::path& path = "BANK.DAT") {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
  }
  // The names in `dir`, to see that no new file was left behind.
  static std::vector<std::string> Names(const fs::path& dir = ".") {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
  }

  // Mounts a small tmpfs at `name` inside the test's directory; false when this process may not
  // mount (not root), and the test is then skipped.
  bool MountSmallDisk(const std::string& name, const char* options) {
    fs::create_directory(name);
    if (mount("tmpfs", name.c_str(), "tmpfs", 0, options) != 0) return false;
    mounts_.push_back(directory / name);
    return true;
  }

  fs::path directory;

 private:
  fs::path old_directory_;
  std::vector<fs::path> mounts_;
};

TEST_F(SettingsFile, RecordsReadBackTheSameThroughTheFile) {
  const SettingsRecord records[] = {
      Record("", "", "", "", ""),
      Record("  555 1234 ", "\t12\t", " ", "COM2:2400,E,7,1", "AT,L3,M2"),
      Record("\x80\xe9\xff", "\r\n", "line\rend", "\n", "\x1b[0m"),
      Record(std::string(1 << 20, '5'), std::string(513, ','), "9", "COM1", std::string(511, ' '),
             "$argon2id$v=19$m=131072,t=3,p=1$c2FsdHNhbHQ$aGFzaGhhc2g"),
  };
  for (const SettingsRecord& record : records) {
    SCOPED_TRACE(record.bank_phone.substr(0, 20));
    settings = record;
    ASSERT_EQ(ErrorFrom(WriteSettings), 0);
    EXPECT_EQ(ReadBank(), FormatSettingsRecord(record));
    ResetSettings();
    ASSERT_EQ(ErrorFrom(ReadSettings), 0);
    EXPECT_EQ(FieldsOf(settings), FieldsOf(record));
    EXPECT_EQ(Channel1(), nullptr);
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
}

TEST_F(SettingsFile, TheExampleRecordIsWrittenAsIts34Bytes) {
  settings.port_spec = "COM2:2400";
  settings.modem_setup = "ATL3M2";
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  EXPECT_EQ(ReadBank(), "\"\",\"\",\"\",\"\",\"COM2:2400\",\"ATL3M2\"\r\n");
}

TEST_F(SettingsFile, AShorterRecordLeavesNoTraceOfTheOldContents) {
  WriteBank(std::string(2000, 'x'));
  settings.port_spec = "COM1";
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  EXPECT_EQ(ReadBank(), "\"\",\"\",\"\",\"\",\"COM1\",\"\"\r\n");
}

TEST_F(SettingsFile, FiveFieldsRaise62WithTheFirstFiveAlreadyReplaced) {
  settings = Record("old", "old", "old", "old", "old");
  WriteBank("\"\",\"1\",\"2\",\"3\",\"COM1\"\r\n");
  EXPECT_EQ(ErrorFrom(ReadSettings), 62);
  EXPECT_EQ(FieldsOf(settings), FieldsOf(Record("1", "2", "3", "COM1", "old")));
  // Channel 1 stays on the file until the next close.
  EXPECT_NE(Channel1(), nullptr);
  WriteBank(kExample);
  EXPECT_EQ(ErrorFrom(ReadSettings), 0);
  EXPECT_EQ(Channel1(), nullptr);
}

TEST_F(SettingsFile, EmptyAndTruncatedFilesRaise62) {
  for (std::string_view bytes : {"", "   ", "\x1a\"\",\"1\",\"2\",\"3\",\"4\",\"5\"\r\n"}) {
    WriteBank(bytes);
    EXPECT_EQ(ErrorFrom(ReadSettings), 62);
  }
}

TEST_F(SettingsFile, HandWrittenAndOddlyEndedFilesRead) {
  struct Case {
    const char* name;
    const char* bytes;
  };
  const Case cases[] = {
      {"unquoted with blanks", " , 5551234 , 12345678 ,9999 , COM2:2400 ,ATL3M2\r\n"},
      {"a trailing 1A", "\"\",\"5551234\",\"12345678\",\"9999\",\"COM2:2400\",\"ATL3M2\"\r\n\x1a"},
      {"no final line end", "\"\",\"5551234\",\"12345678\",\"9999\",\"COM2:2400\",\"ATL3M2\""},
      {"a second line",
       "\"\",\"5551234\",\"12345678\",\"9999\",\"COM2:2400\",\"ATL3M2\"\r\nx,y\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBank(c.bytes);
    ResetSettings();
    ASSERT_EQ(ErrorFrom(ReadSettings), 0);
    EXPECT_EQ(FieldsOf(settings),
              FieldsOf(Record("5551234", "12345678", "9999", "COM2:2400", "ATL3M2")));
  }
}

TEST_F(SettingsFile, ReadingOrWritingClosesTheModemChannelAndDisarmsTheKeys) {
  WriteBank(kExample);
  for (void (*routine)() : {ReadSettings, WriteSettings}) {
    int closes = 0;
    OpenChannel(std::make_unique<StandInModem>(closes));
    ArmKey(5);
    ASSERT_EQ(ErrorFrom(routine), 0);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(Channel1(), nullptr);
    EXPECT_EQ(KeyStateOf(5), KeyState::Off);
  }
}

TEST_F(SettingsFile, AClearTextPasswordIsHashedAsReadAndTheNextWriteStoresTheHash) {
  WriteBank("\"Sesame\",\"5551234\",\"12345678\",\"9999\",\"COM2:2400\",\"ATL3M2\"\r\n");
  ASSERT_EQ(ErrorFrom(ReadSettings), 0);
  EXPECT_TRUE(IsHashText(settings.password));
  EXPECT_TRUE(PasswordMatches("SESAME", settings.password));
  EXPECT_TRUE(PasswordMatches("sesame", settings.password));
  EXPECT_FALSE(PasswordMatches("Sesam", settings.password));
  const std::string hash = settings.password;
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  std::string bytes = ReadBank();
  EXPECT_EQ(bytes.find("Sesame"), std::string::npos);
  EXPECT_EQ(bytes,
            "\"" + hash + "\",\"5551234\",\"12345678\",\"9999\",\"COM2:2400\",\"ATL3M2\"\r\n");
  // A stored hash is taken as it is, not hashed again.
  ResetSettings();
  ASSERT_EQ(ErrorFrom(ReadSettings), 0);
  EXPECT_EQ(settings.password, hash);
}

TEST_F(SettingsFile, ANewFileIsForItsOwnerOnlyAndAnOldOneKeepsItsModeAndOwner) {
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  EXPECT_EQ(ModeOf("BANK.DAT"), 0600u);
  ASSERT_EQ(chmod("BANK.DAT", 0640), 0);
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown("BANK.DAT", kNobody, kNobody), 0);
  }
  settings.bank_phone = "5551234";
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  EXPECT_EQ(ModeOf("BANK.DAT"), 0640u);
  if (root) {
    struct stat status {};
    ASSERT_EQ(stat("BANK.DAT", &status), 0);
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_gid, kNobody);
  }
}

TEST_F(SettingsFile, AMissingFileIs53) {
  EXPECT_EQ(ErrorFrom(ReadSettings), 53);
  EXPECT_EQ(Channel1(), nullptr);
}

TEST_F(SettingsFile, ADirectoryNamedBankDatIs75ForReadingAndWriting) {
  fs::create_directory("BANK.DAT");
  EXPECT_EQ(ErrorFrom(ReadSettings), 75);
  EXPECT_EQ(ErrorFrom(WriteSettings), 75);
  EXPECT_TRUE(fs::is_directory("BANK.DAT"));
  EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
}

TEST_F(SettingsFile, AReadOnlyFileIs75EvenForRootAndStaysAsItWas) {
  WriteBank(kExample);
  ASSERT_EQ(chmod("BANK.DAT", 0444), 0);
  settings.bank_phone = "new";
  EXPECT_EQ(ErrorFrom(WriteSettings), 75);
  ResetChannels();
  EXPECT_EQ(ReadBank(), kExample);
  EXPECT_EQ(ModeOf("BANK.DAT"), 0444u);
  EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
  // It still reads.
  EXPECT_EQ(ErrorFrom(ReadSettings), 0);
  EXPECT_EQ(settings.bank_phone, "5551234");
}

// Runs ReadSettings or WriteSettings in `dir` as the unprivileged user and returns its error
// number: in a child process of this test binary through setpriv when this process is root,
// in this process otherwise.
int ErrorAsUnprivileged(const std::string& action, const fs::path& dir) {
  if (geteuid() != 0) {
    fs::path back = fs::current_path();
    fs::current_path(dir);
    int number = 0;
    try {
      (action == "read" ? ReadSettings : WriteSettings)();
    } catch (const RunTimeError& error) {
      number = error.number;
      RemoveErrorHandler();
      InstallErrorHandler();
    }
    ResetChannels();
    fs::current_path(back);
    return number;
  }
  std::string command = "QUENNICK_CHILD_ACTION=" + action + " QUENNICK_CHILD_DIR='" + dir.string() +
                        "' setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                        fs::read_symlink("/proc/self/exe").string() +
                        "' --gtest_also_run_disabled_tests"
                        " --gtest_filter=UnprivilegedChild.DISABLED_RunsTheAction >/dev/null";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child's side of ErrorAsUnprivileged: exits with the error number.
TEST(UnprivilegedChild, DISABLED_RunsTheAction) {
  const char* action = std::getenv("QUENNICK_CHILD_ACTION");
  const char* dir = std::getenv("QUENNICK_CHILD_DIR");
  ASSERT_TRUE(action && dir);
  fs::current_path(dir);
  settings_file_name = "BANK.DAT";
  InstallErrorHandler();
  int number = 0;
  try {
    (std::string(action) == "read" ? ReadSettings : WriteSettings)();
  } catch (const RunTimeError& error) {
    number = error.number;
  }
  std::_Exit(number);
}

TEST_F(SettingsFile, ADirectoryThatMayNotBeWrittenIs75AndTheOldFileStays) {
  fs::create_directory("locked");
  WriteBank(kExample, "locked/BANK.DAT");
  if (geteuid() == 0) {
    ASSERT_EQ(chown("locked/BANK.DAT", kNobody, kNobody), 0);
    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
  }
  ASSERT_EQ(chmod("locked", 0555), 0);
  EXPECT_EQ(ErrorAsUnprivileged("write", directory / "locked"), 75);
  EXPECT_EQ(ReadBank("locked/BANK.DAT"), kExample);
  EXPECT_EQ(Names("locked"), std::vector<std::string>{"BANK.DAT"});
  chmod("locked", 0755);
}

TEST_F(SettingsFile, AFileThatMayNotBeReadIs75) {
  WriteBank(kExample);
  ASSERT_EQ(chmod("BANK.DAT", 0), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
  }
  EXPECT_EQ(ErrorAsUnprivileged("read", directory), 75);
}

TEST_F(SettingsFile, AFullDiskIs61AndTheOldFileStaysWhole) {
  if (!MountSmallDisk("disk", "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  fs::current_path("disk");
  WriteBank(kExample);
  settings.bank_phone = std::string(200 * 1024, '5');
  EXPECT_EQ(ErrorFrom(WriteSettings), 61);
  EXPECT_EQ(ReadBank(), kExample);
  // The half-written new file goes with the next close of channel 1.
  EXPECT_NE(Channel1(), nullptr);
  ClosePort();
  EXPECT_EQ(ReadBank(), kExample);
  EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
}

TEST_F(SettingsFile, AReadOnlyFileSystemIs70ForWritingAndStillReads) {
  if (!MountSmallDisk("disk", "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteBank(kExample, "disk/BANK.DAT");
  ASSERT_EQ(mount(nullptr, "disk", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  fs::current_path("disk");
  EXPECT_EQ(ErrorFrom(WriteSettings), 70);
  EXPECT_EQ(ErrorFrom(ReadSettings), 0);
  EXPECT_EQ(settings.bank_phone, "5551234");
  EXPECT_EQ(ReadBank(), kExample);
}

TEST_F(SettingsFile, NoFreeDescriptorIs53ForReadingAnd67ForWriting) {
  WriteBank(kExample);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_limit), 0);
  rlimit low = old_limit;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  for (int fd = open("/dev/null", O_RDONLY); fd >= 0; fd = open("/dev/null", O_RDONLY)) {
    taken.push_back(fd);
  }
  int reading = ErrorFrom(ReadSettings);
  int writing = ErrorFrom(WriteSettings);
  for (int fd : taken) close(fd);
  setrlimit(RLIMIT_NOFILE, &old_limit);
  EXPECT_EQ(reading, 53);
  EXPECT_EQ(writing, 67);
  EXPECT_EQ(ReadBank(), kExample);
  EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
}

}  // namespace
}  // namespace quennick
