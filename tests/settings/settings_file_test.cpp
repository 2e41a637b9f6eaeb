/*
 * Runs ReadSettings and WriteSettings against real files and checks the error number, the bytes on
 * disk and what a save leaves beside them. Both routines take no arguments: they work on the
 * global settings record and the file named by settings_file_name, through channel 1, so the
 * fixture resets that state and gives each test a directory of its own. A save normally writes a
 * new file beside the old one and renames it into place, but writes in place where a new file
 * cannot be made or would lose a link or an owner. Cases that need another user, a kill or a
 * process limit use child processes, whose exit status carries the result. Cases that need root, a
 * mount or certain tools skip themselves where these are not to be had.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "control/errors.h"
#include "control/identity.h"
#include "control/key_trap.h"
#include "files/file_writer.h"
#include "modem/channel.h"
#include "settings/password_hash.h"
#include "settings/settings.h"
#include "settings/settings_parser.h"
#include "support/run_time_error.h"
#include "support/temp_dir.h"

namespace quennick {
namespace {

using testing::ErrorFrom;

namespace fs = std::filesystem;

// The password is empty, so reading this record hashes nothing and its fields can be compared as
// they stand.
constexpr const char* Example =
    "\"\",\"5551234\",\"12345678\",\"9999\",\"COM2:2400\",\"ATL3M2\"\r\n";
// The setpriv command in ErrorAsUnprivileged spells out the same number; the two must stay equal.
constexpr uid_t Nobody = 65534;
// The name a save writes its new file under, beside the old one, until it takes its place.
constexpr const char* SavingName = "BANK.DAT.quennick-save";

// Channel 1 held as the modem port would hold it: a stand-in that counts its closes.
class StandInModem : public ChannelHolder {
 public:
  explicit StandInModem(int& closes) : closes_(closes) {}
  void Close() override { ++closes_; }

 private:
  // The count lives with the test, since the channel owns this object and may destroy it on
  // closing.
  int& closes_;
};

std::string BytesOf(const fs::path& path) {
  std::ostringstream bytes;
  // A file that cannot be opened gives an empty string here, the same as an empty file, so a test
  // that must tell them apart checks for existence too.
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

// The password comes last here so that it can be left out, although it is the first field in the
// file.
SettingsRecord Record(std::string phone, std::string account, std::string code, std::string port,
                      std::string setup, std::string password = "") {
  SettingsRecord record;
  record.password = password;
  record.bank_phone = phone;
  record.account_number = account;
  record.security_code = code;
  record.port_spec = port;
  record.modem_setup = setup;
  return record;
}

std::vector<std::string> FieldsOf(const SettingsRecord& record) {
  std::vector<std::string> fields;
  // SettingsFields holds pointers to members in file order, so two records compare field by field
  // and a failure prints the values.
  for (auto field : SettingsFields) fields.emplace_back(record.*field);
  return fields;
}

// A fresh program state in a temporary directory of its own, the current directory while the
// test runs.
class SettingsFile : public ::testing::Test {
 protected:
  // Settings, channels, key traps and the error handler are global to the process, so whatever an
  // earlier test left in them must go before this one starts.
  void SetUp() override {
    settings_file_name = "BANK.DAT";
    ResetSettings();
    ResetChannels();
    ResetKeyTraps();
    InstallErrorHandler();
  }
  void TearDown() override {
    ResetChannels();
    RemoveErrorHandler();
    // Closing the channels and leaving any mounted directory come before the unmounting, which in
    // turn must come before temp is destroyed with the directory. MNT_DETACH takes a mount away
    // even if something still uses it.
    fs::current_path(directory);
    for (const fs::path& mount : mounts_) umount2(mount.c_str(), MNT_DETACH);
  }

  static void WriteBank(std::string_view bytes, const fs::path& path = "BANK.DAT") {
    // Opening empties an existing file but keeps its inode, owner and mode, and follows a link.
    // Tests that want a read-only file therefore write it first and change its mode afterwards.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string ReadBank(const fs::path& path = "BANK.DAT") { return BytesOf(path); }
  // The names in `dir`, to see that no new file was left behind.
  static std::vector<std::string> Names(const fs::path& dir = ".") {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static struct stat StatusOf(const fs::path& path) {
    // lstat looks at a link itself and not at its target, so a link that was replaced by a file
    // shows up.
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
  }
  static mode_t ModeOf(const fs::path& path) { return StatusOf(path).st_mode & 07777; }

  // Mounts a small tmpfs at `name` inside the test's directory; false when this process may not
  // mount (not root), and the test is then skipped.
  bool MountSmallDisk(const std::string& name, const char* options) {
    fs::create_directory(name);
    if (mount("tmpfs", name.c_str(), "tmpfs", 0, options) != 0) return false;
    // The full path is kept because a test may have changed its current directory by the time
    // TearDown unmounts. The name is taken as relative to the test's directory, so the mount must
    // be made from there.
    mounts_.push_back(directory / name);
    return true;
  }
  // Mounts a 1 MiB ext2 image at `name`, a file system that reserves no space ahead (no
  // fallocate); false where there is no mkfs.ext2 or no loop device may be set up.
  bool MountExt2(const std::string& name) {
    fs::create_directory(name);
    const std::string image = name + ".img";
    // The image is 1024 blocks of 1024 bytes. The && makes the mount depend on mkfs, so one
    // nonzero status covers a missing tool, a refused loop device and a refused mount.
    const std::string command = "mkfs.ext2 -q -F -b 1024 '" + image +
                                "' 1024 >/dev/null 2>&1 && "
                                "mount -o loop '" +
                                image + "' '" + name + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    mounts_.push_back(directory / name);
    return true;
  }

  testing::TempDir temp{"quennick-settings"};
  // Declared after temp because members are initialised in that order and this one reads temp's
  // path.
  const fs::path directory = temp.Path();

 private:
  std::vector<fs::path> mounts_;
};

TEST_F(SettingsFile, RecordsReadBackTheSameThroughTheFile) {
  // The values hold what could upset the format: commas, blanks, line ends, an escape byte, bytes
  // above 7F, a 1 MiB field and lengths on both sides of 512. The last password is already a hash
  // text, so reading leaves it unchanged.
  const SettingsRecord records[] = {
      Record("", "", "", "", ""),
      Record("  555 1234 ", "\t12\t", " ", "COM2:2400,E,7,1", "AT,L3,M2"),
      Record("\x80\xe9\xff", "\r\n", "line\rend", "\n", "\x1b[0m"),
      Record(std::string(1 << 20, '5'), std::string(513, ','), "9", "COM1", std::string(511, ' '),
             "$argon2id$v=19$m=131072,t=3,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNoaGFzaA"),
  };
  for (const SettingsRecord& record : records) {
    SCOPED_TRACE(record.bank_phone.substr(0, 20));
    settings = record;
    ASSERT_EQ(ErrorFrom(WriteSettings), 0);
    EXPECT_EQ(ReadBank(), FormatSettingsRecord(record).value());
    // Without this reset a read that stored nothing would still find the values just written.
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
  // Four empty fields take 8 bytes, the port 11 and the setup 8 with their quotes, then 5 commas
  // and the line end's 2: 34 in all.
  EXPECT_EQ(ReadBank(), "\"\",\"\",\"\",\"\",\"COM2:2400\",\"ATL3M2\"\r\n");
}

TEST_F(SettingsFile, AShorterRecordLeavesNoTraceOfTheOldContents) {
  // The new record is 23 bytes long, so a save that overwrote the start without cutting the file
  // would leave x's behind it.
  WriteBank(std::string(2000, 'x'));
  settings.port_spec = "COM1";
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  EXPECT_EQ(ReadBank(), "\"\",\"\",\"\",\"\",\"COM1\",\"\"\r\n");
}

TEST_F(SettingsFile, FiveFieldsRaise62WithTheFirstFiveAlreadyReplaced) {
  settings = Record("old", "old", "old", "old", "old");
  WriteBank("\"\",\"1\",\"2\",\"3\",\"COM1\"\r\n");
  EXPECT_EQ(ErrorFrom(ReadSettings), 62);
  // Each field is stored as soon as it is read, so the error comes too late to save the old
  // values: the five in the file replace theirs and the modem setup alone keeps "old".
  EXPECT_EQ(FieldsOf(settings), FieldsOf(Record("1", "2", "3", "COM1", "old")));
  // Channel 1 stays on the file until the next close.
  EXPECT_NE(Channel1(), nullptr);
  WriteBank(Example);
  // This read works although channel 1 was still open, because ReadSettings closes it before
  // opening the file again.
  EXPECT_EQ(ErrorFrom(ReadSettings), 0);
  EXPECT_EQ(Channel1(), nullptr);
}

TEST_F(SettingsFile, EmptyAndTruncatedFilesRaise62) {
  // The third text holds six good fields, but a 1A byte ends the input wherever it stands, so
  // nothing after it is read. After a complete record, as in the next test, it does no harm.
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
  // Blanks around an unquoted value are dropped, while inside quotes they would count. Reading
  // stops after the sixth field, so neither a missing line end nor a second line matters.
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
  WriteBank(Example);
  // Reading goes first and fills the settings with the record that WriteSettings then saves.
  for (void (*routine)() : {ReadSettings, WriteSettings}) {
    int closes = 0;
    OpenChannel(std::make_unique<StandInModem>(closes));
    ArmKey(5);
    ASSERT_EQ(ErrorFrom(routine), 0);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(Channel1(), nullptr);
    EXPECT_FALSE(InterceptKey(FunctionKey(5)));  // F5 disarmed: the key is not taken
  }
}

TEST_F(SettingsFile, AClearTextPasswordIsHashedAsReadAndTheNextWriteStoresTheHash) {
  WriteBank("\"Sesame\",\"5551234\",\"12345678\",\"9999\",\"COM2:2400\",\"ATL3M2\"\r\n");
  // The hash exists in memory alone at this point; the file keeps the clear text until the next
  // write.
  ASSERT_EQ(ErrorFrom(ReadSettings), 0);
  EXPECT_TRUE(IsHashText(settings.password));
  EXPECT_TRUE(PasswordMatches("SESAME", settings.password));
  EXPECT_TRUE(PasswordMatches("sesame", settings.password));
  EXPECT_FALSE(PasswordMatches("Sesam", settings.password));
  // A copy, because ResetSettings below clears the original before the comparison.
  const std::string hash(settings.password);
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  std::string bytes = ReadBank();
  EXPECT_EQ(bytes.find("Sesame"), std::string::npos);
  EXPECT_EQ(bytes,
            "\"" + hash + "\",\"5551234\",\"12345678\",\"9999\",\"COM2:2400\",\"ATL3M2\"\r\n");
  // A stored hash is taken as it is, not hashed again.
  ResetSettings();
  ASSERT_EQ(ErrorFrom(ReadSettings), 0);
  // Hashing again would draw a new salt and give another text, so equality shows the stored hash
  // was left alone.
  EXPECT_EQ(settings.password, hash);
}

TEST_F(SettingsFile, ANewFileIsForItsOwnerOnlyAndAnOldOneKeepsItsModeAndOwner) {
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  EXPECT_EQ(ModeOf("BANK.DAT"), 0600u);
  ASSERT_EQ(chmod("BANK.DAT", 0640), 0);
  // Giving a file away takes root, so the owner is checked in that case alone; the mode is checked
  // for every user.
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown("BANK.DAT", Nobody, Nobody), 0);
  }
  settings.bank_phone = "5551234";
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  EXPECT_EQ(ModeOf("BANK.DAT"), 0640u);
  if (root) {
    struct stat status {};
    ASSERT_EQ(stat("BANK.DAT", &status), 0);
    EXPECT_EQ(status.st_uid, Nobody);
    EXPECT_EQ(status.st_gid, Nobody);
  }
}

TEST_F(SettingsFile, AMissingFileIs53) {
  EXPECT_EQ(ErrorFrom(ReadSettings), 53);
  EXPECT_EQ(Channel1(), nullptr);
}

TEST_F(SettingsFile, ADirectoryNamedBankDatIs75ForReadingAndWriting) {
  fs::create_directory("BANK.DAT");
  EXPECT_EQ(ErrorFrom(ReadSettings), 75);
  // A directory is refused before any new file is made, so the listing below holds nothing else.
  EXPECT_EQ(ErrorFrom(WriteSettings), 75);
  EXPECT_TRUE(fs::is_directory("BANK.DAT"));
  EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
}

TEST_F(SettingsFile, AReadOnlyFileIs75EvenForRootAndStaysAsItWas) {
  WriteBank(Example);
  // Root may write to a file whatever its mode bits say, so the refusal has to come from the save
  // looking at the mode itself.
  ASSERT_EQ(chmod("BANK.DAT", 0444), 0);
  settings.bank_phone = "new";
  EXPECT_EQ(ErrorFrom(WriteSettings), 75);
  // Whatever the failed save still holds open is closed first, so that the checks see the file as
  // it finally stands.
  ResetChannels();
  EXPECT_EQ(ReadBank(), Example);
  EXPECT_EQ(ModeOf("BANK.DAT"), 0444u);
  EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
  // It still reads.
  EXPECT_EQ(ErrorFrom(ReadSettings), 0);
  EXPECT_EQ(settings.bank_phone, "5551234");
}

TEST_F(SettingsFile, AFirstFieldThatOnlyBeginsLikeAHashIsAPasswordInTheClear) {
  for (const char* clear : {"$argon2id$", "$argon2id$v=19$m=131072,t=3,p=1$broken"}) {
    SCOPED_TRACE(clear);
    WriteBank("\"" + std::string(clear) + "\",\"5551234\",\"1\",\"2\",\"COM1\",\"\"\r\n");
    ASSERT_EQ(ErrorFrom(ReadSettings), 0);
    EXPECT_NE(settings.password, clear);
    EXPECT_TRUE(IsHashText(settings.password));
    EXPECT_TRUE(PasswordMatches(clear, settings.password));
    // "$argon2id$" is 10 characters long, so substr(10) is the rest of the password. Matching it
    // behind capitals shows that the text was hashed and folded like any other password.
    EXPECT_TRUE(PasswordMatches("$ARGON2ID$" + std::string(clear).substr(10), settings.password));
  }
}

// The record the unprivileged child saves.
SettingsRecord NewRecord() {
  return Record("5559876", "87654321", "4321", "COM1:1200", "ATM0");
}

std::string Attribute(const fs::path& path, const char* name) {
  char value[512];
  ssize_t size = lgetxattr(path.c_str(), name, value, sizeof value);
  // A missing attribute and one that does not fit into the buffer both end up as "(none)".
  return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

TEST_F(SettingsFile, ASaveKeepsTheAclAndTheExtendedAttributes) {
  WriteBank(Example);
  ASSERT_EQ(chmod("BANK.DAT", 0600), 0);
  if (std::system("setfacl -m u:nobody:r BANK.DAT && setfattr -n user.note -v kept BANK.DAT") !=
      0) {
    GTEST_SKIP() << "no setfacl, setfattr or extended attributes here";
  }
  const std::string acl = Attribute("BANK.DAT", "system.posix_acl_access");
  // Read after setfacl, because an ACL's mask shows up in the group bits: 0600 with read for one
  // more user becomes 0640.
  const mode_t mode = ModeOf("BANK.DAT");
  settings = NewRecord();
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  EXPECT_EQ(ReadBank(), FormatSettingsRecord(NewRecord()).value());
  EXPECT_EQ(Attribute("BANK.DAT", "system.posix_acl_access"), acl);
  EXPECT_EQ(Attribute("BANK.DAT", "user.note"), "kept");
  EXPECT_EQ(ModeOf("BANK.DAT"), mode);
  EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
}

TEST_F(SettingsFile, ANewFileIs0600WhateverTheUmaskAndSavesAgain) {
  // This mask takes the owner's write bit as well: a file created with 0600 would come out as
  // 0400, and the second save would then be refused as read-only. The save has to set the mode
  // itself.
  mode_t old_umask = umask(0277);
  int first = ErrorFrom(WriteSettings);
  mode_t mode = ModeOf("BANK.DAT");
  settings.bank_phone = "5551234";
  int second = ErrorFrom(WriteSettings);
  // The old mask goes back before the checks, so that a failure cannot carry this one into later
  // tests.
  umask(old_umask);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(mode, 0600u);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(ModeOf("BANK.DAT"), 0600u);
}

// Two copies: one has its save open (its temporary file written, not yet closed) in a child
// process while this one saves and starts.
TEST_F(SettingsFile, ASaveMeetingAnotherCopysSaveIs70AndTheOtherSaveIsLeftWhole) {
  for (bool first_save : {false, true}) {
    SCOPED_TRACE(first_save ? "no file yet" : "an old file");
    fs::remove("BANK.DAT");
    if (!first_save) WriteBank(Example);
    const std::string before = first_save ? "" : Example;
    // Through the first pipe the child tells that its new file is written, and through the second
    // this process lets it close the file. The order of events is thus fixed without any waiting
    // times.
    int opened[2], go_on[2];
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(go_on), 0);
    pid_t child = fork();
    if (child == 0) {
      InstallErrorHandler();
      int error = ErrorFrom([&] {
        auto file = FileWriter::Open("BANK.DAT");
        file->Write(FormatSettingsRecord(NewRecord()).value());
        char byte = 'o';
        // The child waits here with its temporary file written but not yet in place. A broken pipe
        // ends it with 90, which the check of its status reports.
        if (write(opened[1], &byte, 1) != 1 || read(go_on[0], &byte, 1) != 1) std::_Exit(90);
        file->Close();
      });
      std::_Exit(error);
    }
    // The child goes on and ends however this check ends.
    struct Release {
      int fd;
      pid_t child;
      bool done = false;
      ~Release() {
        char go = 'g';
        if (!done && write(fd, &go, 1) == 1) waitpid(child, nullptr, 0);
      }
    } release{go_on[1], child};
    char byte = 0;
    ASSERT_EQ(read(opened[0], &byte, 1), 1);
    settings = Record("1", "2", "3", "COM1", "ATZ");
    // The other save holds the temporary name, so this one gives up with 70 and does not fall back
    // to writing in place.
    EXPECT_EQ(ErrorFrom(WriteSettings), 70);
    ResetChannels();
    if (!first_save) {
      EXPECT_EQ(ReadBank(), before);
    }
    ASSERT_TRUE(fs::exists(SavingName));
    // The error number is not looked at, since in the second round there may be no file to read
    // yet.
    ErrorFrom(ReadSettings);  // a start: the other copy's file is not a leftover
    ResetChannels();
    EXPECT_TRUE(fs::exists(SavingName));
    ASSERT_EQ(write(go_on[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    release.done = true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The child's record is the one that stands, not the "1", "2", "3" record whose save was
    // refused.
    EXPECT_EQ(ReadBank(), FormatSettingsRecord(NewRecord()).value());
    EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
    for (int fd : {opened[0], opened[1], go_on[0], go_on[1]}) close(fd);
  }
}

// BANK.DAT a link to the user's notes: the notes' own NAME.new, and a BANK.DAT.new made by hand,
// are the user's files, never a save's.
TEST_F(SettingsFile, AKilledSavesLeftoverGoesAtTheNextStartAndTheUsersLookAlikesStay) {
  fs::create_directory("docs");
  WriteBank(Example, "docs/notes.txt");
  fs::create_symlink("docs/notes.txt", "BANK.DAT");
  WriteBank("draft", "docs/notes.txt.new");
  WriteBank("by hand", "BANK.DAT.new");
  // The temporary name is built from the file the link leads to, so a save's leftover lies in docs
  // beside notes.txt and not beside the link.
  WriteBank("half a rec", "docs/notes.txt.quennick-save");
  ASSERT_EQ(ErrorFrom(ReadSettings), 0);
  EXPECT_EQ(Names("docs"), (std::vector<std::string>{"notes.txt", "notes.txt.new"}));
  settings = NewRecord();
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  EXPECT_EQ(ReadBank("docs/notes.txt"), FormatSettingsRecord(NewRecord()).value());
  EXPECT_EQ(ReadBank("docs/notes.txt.new"), "draft");
  EXPECT_EQ(ReadBank("BANK.DAT.new"), "by hand");
  EXPECT_EQ(Names("docs"), (std::vector<std::string>{"notes.txt", "notes.txt.new"}));
}

#if defined(__x86_64__)
// Kills this process at its first call of system call `number`.
void KillAtSystemCall(int number) {
  // The filter loads the number of each system call. If it equals the given one, the next
  // statement kills the process; otherwise the jump skips that statement and the call is allowed.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  // The kernel lets a process without privileges install a filter only after it has given up
  // gaining new ones.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::_Exit(91);
  }
}

TEST_F(SettingsFile, ASaveKilledAtItsModeChangeOrRenameLeavesTheFileWithItsMode) {
  struct Case {
    const char* name;
    int number;
  };
  // These are the calls before which a save could be caught halfway. A child that is not killed
  // fails the test, so the list also checks that a save really makes each of them.
  const Case cases[] = {{"fchmod", SYS_fchmod}, {"rename", SYS_rename}, {"fsync", SYS_fsync}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBank(Example);
    ASSERT_EQ(chmod("BANK.DAT", 0644), 0);
    pid_t child = fork();
    if (child == 0) {
      // Settings are filled before the filter is installed, so that nothing but the save runs
      // under it.
      settings = NewRecord();
      KillAtSystemCall(c.number);
      ErrorFrom(WriteSettings);
      std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(ReadBank(), Example);
    EXPECT_EQ(ModeOf("BANK.DAT"), 0644u);
    // The next start removes whatever the killed save left, which the listing then confirms.
    ASSERT_EQ(ErrorFrom(ReadSettings), 0);
    EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
  }
}
#endif

// The user the file cases run as: nobody through setpriv when this process is root, this
// process's own user otherwise.
uid_t User() {
  return geteuid() == 0 ? Nobody : geteuid();
}

// Gives `path` to `uid` and `gid` when this process is root; nothing otherwise, where every
// file is the user's own.
void Give(const fs::path& path, uid_t uid, gid_t gid) {
  if (geteuid() == 0) {
    ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
  }
}

// Runs ReadSettings, or WriteSettings of NewRecord, in `dir` as User() and returns its error
// number: in a child process of this test binary through setpriv when this process is root,
// in this process otherwise.
int ErrorAsUnprivileged(const std::string& action, const fs::path& dir) {
  if (geteuid() != 0) {
    fs::path back = fs::current_path();
    fs::current_path(dir);
    if (action == "write") settings = NewRecord();
    int number = ErrorFrom(action == "read" ? ReadSettings : WriteSettings);
    // A failed save can leave channel 1 open on its new file; closing it now clears this up while
    // the directory is still the current one.
    ResetChannels();
    fs::current_path(back);
    return number;
  }
  // Every directory on the way must let nobody through.
  for (fs::path up = dir; up != up.parent_path(); up = up.parent_path()) {
    struct stat status {};
    if (stat(up.c_str(), &status) == 0 && (status.st_mode & S_IXOTH) == 0) {
      chmod(up.c_str(), status.st_mode | S_IXOTH);
    }
  }
  // The action and the directory travel in the environment, and the filter picks the one disabled
  // test below. The program finds its own binary through /proc, so it does not depend on how it
  // was started.
  std::string command = "QUENNICK_CHILD_ACTION=" + action + " QUENNICK_CHILD_DIR='" + dir.string() +
                        "' setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                        fs::read_symlink("/proc/self/exe").string() +
                        "' --gtest_also_run_disabled_tests"
                        " --gtest_filter=UnprivilegedChild.DISABLED_RunsTheAction >/dev/null";
  int status = std::system(command.c_str());
  // A child that did not exit normally gives -1, which no test expects as an error number.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child's side of ErrorAsUnprivileged: exits with the error number.
TEST(UnprivilegedChild, DISABLED_RunsTheAction) {
  const char* action = std::getenv("QUENNICK_CHILD_ACTION");
  const char* dir = std::getenv("QUENNICK_CHILD_DIR");
  // Disabled in normal runs because these variables are set by ErrorAsUnprivileged alone.
  ASSERT_TRUE(action && dir);
  fs::current_path(dir);
  settings_file_name = "BANK.DAT";
  InstallErrorHandler();
  bool reading = std::string(action) == "read";
  if (!reading) settings = NewRecord();
  int number = 0;
  try {
    (reading ? ReadSettings : WriteSettings)();
  } catch (const RunTimeError& error) {
    number = static_cast<int>(error.number);
  }
  // Leaving at once makes the error number the exit status; returning would let the test framework
  // set its own.
  std::_Exit(number);
}

// What a save must keep of a file: its name's kind, its inode where it is written in place,
// its owner, group and mode.
struct Kept {
  uid_t uid;
  gid_t gid;
  mode_t mode;
};

void ExpectSavedAs(const fs::path& file, const Kept& kept) {
  EXPECT_EQ(BytesOf(file), FormatSettingsRecord(NewRecord()).value());
  struct stat status {};
  ASSERT_EQ(lstat(file.c_str(), &status), 0);
  // Because of lstat, a link standing in the file's place fails here even if its target holds the
  // right record.
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_uid, kept.uid);
  EXPECT_EQ(status.st_gid, kept.gid);
  EXPECT_EQ(status.st_mode & 07777, kept.mode);
}

TEST_F(SettingsFile, TheUsersOwnFileInADirectoryTheUserMayNotWriteIsSavedInPlace) {
  fs::create_directory("locked");
  WriteBank(Example, "locked/BANK.DAT");
  ASSERT_EQ(chmod("locked/BANK.DAT", 0640), 0);
  Give("locked/BANK.DAT", User(), User());
  // With mode 0555 no new file can be made in the directory, so replacing by rename is ruled out.
  // The unchanged inode below shows that the old file itself was written.
  ASSERT_EQ(chmod("locked", 0555), 0);
  ino_t inode = StatusOf("locked/BANK.DAT").st_ino;
  EXPECT_EQ(ErrorAsUnprivileged("write", directory / "locked"), 0);
  ExpectSavedAs("locked/BANK.DAT", {User(), StatusOf("locked/BANK.DAT").st_gid, 0640});
  EXPECT_EQ(StatusOf("locked/BANK.DAT").st_ino, inode);
  EXPECT_EQ(Names("locked"), std::vector<std::string>{"BANK.DAT"});
}

TEST_F(SettingsFile, AnotherUsersFileWritableThroughItsGroupOrModeIsSavedInPlaceKeepingItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs files of another user";
  struct Case {
    const char* name;
    gid_t gid;
    mode_t mode;
  };
  // The directory lets everyone write, so a new file could be made here. It would belong to
  // nobody, though, and only root can hand a file to root, so the save must write into the old
  // one.
  const Case cases[] = {{"group", Nobody, 0660}, {"mode bits", 0, 0666}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directory(c.name);
    ASSERT_EQ(chmod(c.name, 0777), 0);
    fs::path file = fs::path(c.name) / "BANK.DAT";
    WriteBank(Example, file);
    Give(file, 0, c.gid);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    ino_t inode = StatusOf(file).st_ino;
    EXPECT_EQ(ErrorAsUnprivileged("write", directory / c.name), 0);
    ExpectSavedAs(file, {0, c.gid, c.mode});
    EXPECT_EQ(StatusOf(file).st_ino, inode);
    EXPECT_EQ(Names(c.name), std::vector<std::string>{"BANK.DAT"});
  }
}

TEST_F(SettingsFile, AFileSystemWithNoFreeInodeIsSavedInPlace) {
  if (!MountSmallDisk("disk", "size=1m,nr_inodes=8,mode=0777")) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  WriteBank(Example, "disk/BANK.DAT");
  ASSERT_EQ(chmod("disk/BANK.DAT", 0640), 0);
  Give("disk/BANK.DAT", User(), User());
  // Empty files use up the inodes until open fails. Data blocks are still free, so the old file
  // can take the new record even though no second file can be made.
  for (int i = 0;; ++i) {
    int fd = open(("disk/filler" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0) {
      ASSERT_EQ(errno, ENOSPC);
      break;
    }
    close(fd);
  }
  EXPECT_EQ(ErrorAsUnprivileged("write", directory / "disk"), 0);
  ExpectSavedAs("disk/BANK.DAT", {User(), User(), 0640});
}

TEST_F(SettingsFile, AFileThatMayNotBeReadIs75) {
  WriteBank(Example);
  ASSERT_EQ(chmod("BANK.DAT", 0), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
  }
  // Run as another user because root could read the file even with mode 0.
  EXPECT_EQ(ErrorAsUnprivileged("read", directory), 75);
}

TEST_F(SettingsFile, AFullDiskIs61AndTheOldFileStaysWhole) {
  if (!MountSmallDisk("disk", "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  fs::current_path("disk");
  WriteBank(Example);
  // 200 KiB cannot fit on a 64 KiB disk, so the new file fails partway while the old one has not
  // been touched.
  settings.bank_phone = std::string(200 * 1024, '5');
  EXPECT_EQ(ErrorFrom(WriteSettings), 61);
  EXPECT_EQ(ReadBank(), Example);
  // The half-written new file goes with the next close of channel 1.
  EXPECT_NE(Channel1(), nullptr);
  // Closing throws the unfinished file away instead of renaming it over the old record.
  ClosePort();
  EXPECT_EQ(ReadBank(), Example);
  EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
}

// Fills the file system of the current directory: no block is left for a file's data.
void FillDisk() {
  int fd = open("filler", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  // A write may take less than a whole block near the end; the loop goes on until nothing more
  // fits and the call fails.
  while (write(fd, block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(errno, ENOSPC);
  close(fd);
}

// A second name makes the save go in place. A record larger than the room left, past the
// file-size limit or on a full disk, fails with 61 and leaves the old record as it was, never
// part of the new one over it: on a file system that reserves the space first (tmpfs) and on
// one that cannot (ext2).
TEST_F(SettingsFile, ASaveInPlaceThatRunsOutOfRoomIs61AndLeavesTheOldRecordWhole) {
  struct Disk {
    const char* name;
    std::function<bool()> mount;
  };
  const Disk disks[] = {
      {"tmpfs", [this] { return MountSmallDisk("tmpfs", "size=256k"); }},
      {"ext2", [this] { return MountExt2("ext2"); }},
  };
  // At 64 KiB the phone number alone passes both the 8192-byte limit set in the child and the room
  // left on a filled disk.
  const SettingsRecord larger = Record(std::string(64 * 1024, '5'), "1", "2", "COM1", "ATZ");
  int mounted = 0;
  for (const Disk& disk : disks) {
    SCOPED_TRACE(disk.name);
    // The previous round moved into its disk, and the mount helpers expect to start from the
    // test's directory.
    fs::current_path(directory);
    if (!disk.mount()) continue;
    ++mounted;
    fs::current_path(disk.name);
    WriteBank(Example);
    // Renaming a new file over BANK.DAT would leave OTHER.DAT with the old record, so two names
    // for one file rule it out.
    fs::create_hard_link("BANK.DAT", "OTHER.DAT");

    // The file-size limit, in a child of its own.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // By default this signal kills a process that writes past the limit. When it is ignored, the
      // write fails with an error that the save can report.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{8192, 8192};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(90);
      settings = larger;
      std::_Exit(ErrorFrom(WriteSettings));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 61) << status;
    EXPECT_EQ(ReadBank(), Example) << "past the file-size limit";

    FillDisk();
    settings = larger;
    EXPECT_EQ(ErrorFrom(WriteSettings), 61);
    ResetChannels();
    EXPECT_EQ(ReadBank(), Example) << "on a full disk";
    // Both names share one file, so a partly written record would show under either.
    EXPECT_EQ(ReadBank("OTHER.DAT"), Example);
    ASSERT_EQ(ErrorFrom(ReadSettings), 0);
    EXPECT_EQ(settings.bank_phone, "5551234");
  }
  if (mounted == 0) GTEST_SKIP() << "cannot mount a tmpfs or an ext2 image here";
}

TEST_F(SettingsFile, NoFreeInodeForANewFileIs67) {
  // No BANK.DAT exists here, unlike in the case above where the inodes run out beside an old file.
  // With nothing to write in place, the save fails.
  if (!MountSmallDisk("disk", "size=1m,nr_inodes=4")) GTEST_SKIP() << "cannot mount a tmpfs here";
  fs::current_path("disk");
  for (int i = 0;; ++i) {
    int fd = open(("filler" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
      ASSERT_EQ(errno, ENOSPC);
      break;
    }
    close(fd);
  }
  settings = NewRecord();
  EXPECT_EQ(ErrorFrom(WriteSettings), 67);
  EXPECT_FALSE(fs::exists("BANK.DAT"));
}

TEST_F(SettingsFile, AReadOnlyFileSystemIs70ForWritingAndStillReads) {
  if (!MountSmallDisk("disk", "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteBank(Example, "disk/BANK.DAT");
  // The file has to be written first; the remount then makes the whole disk read-only.
  ASSERT_EQ(mount(nullptr, "disk", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  fs::current_path("disk");
  EXPECT_EQ(ErrorFrom(WriteSettings), 70);
  // A start also looks for leftovers to remove, and a disk that refuses changes must not make it
  // fail.
  EXPECT_EQ(ErrorFrom(ReadSettings), 0);
  EXPECT_EQ(settings.bank_phone, "5551234");
  EXPECT_EQ(ReadBank(), Example);
}

TEST_F(SettingsFile, NoFreeDescriptorIs53ForReadingAnd67ForWriting) {
  WriteBank(Example);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_limit), 0);
  rlimit low = old_limit;
  // Lowering the soft limit alone lets the test raise it again afterwards, and 64 keeps the loop
  // below short.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  for (int fd = open("/dev/null", O_RDONLY); fd >= 0; fd = open("/dev/null", O_RDONLY)) {
    taken.push_back(fd);
  }
  int reading = ErrorFrom(ReadSettings);
  int writing = ErrorFrom(WriteSettings);
  // Both results are held back until the descriptors are free, since the checks open files
  // themselves and a failure must not leave the limit low.
  for (int fd : taken) close(fd);
  setrlimit(RLIMIT_NOFILE, &old_limit);
  EXPECT_EQ(reading, 53);
  EXPECT_EQ(writing, 67);
  EXPECT_EQ(ReadBank(), Example);
  EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
}

TEST_F(SettingsFile, LinksAreKeptAndTheFileTheyNameIsWritten) {
  // The links live in a directory the user may write, their files in another.
  fs::create_directory("home");
  fs::create_directory("data");
  ASSERT_EQ(chmod("home", 0777), 0);
  ASSERT_EQ(chmod("data", 0777), 0);

  // A symbolic link, relative, into the other directory.
  WriteBank(Example, "data/real.dat");
  ASSERT_EQ(chmod("data/real.dat", 0640), 0);
  Give("data/real.dat", User(), User());
  // The target is relative to the link's own directory, home, and not to the current one. A save
  // that resolved it from elsewhere would miss the file.
  fs::create_symlink("../data/real.dat", "home/BANK.DAT");
  EXPECT_EQ(ErrorAsUnprivileged("write", directory / "home"), 0);
  EXPECT_TRUE(fs::is_symlink("home/BANK.DAT"));
  EXPECT_EQ(fs::read_symlink("home/BANK.DAT"), "../data/real.dat");
  ExpectSavedAs("data/real.dat", {User(), User(), 0640});
  // The new file is made beside the target and renamed there, so neither directory keeps a trace
  // of it.
  EXPECT_EQ(Names("data"), std::vector<std::string>{"real.dat"});
  EXPECT_EQ(Names("home"), std::vector<std::string>{"BANK.DAT"});

  // A dangling one creates its target, for its owner only.
  fs::remove("home/BANK.DAT");
  // The target does not exist yet, so it has no mode to keep and gets 0600 like any new file.
  fs::create_symlink(directory / "data/missing.dat", "home/BANK.DAT");
  EXPECT_EQ(ErrorAsUnprivileged("write", directory / "home"), 0);
  EXPECT_TRUE(fs::is_symlink("home/BANK.DAT"));
  ExpectSavedAs("data/missing.dat", {User(), User(), 0600});

  // A hard link: both names see the new record.
  fs::remove("home/BANK.DAT");
  fs::create_hard_link("data/real.dat", "home/BANK.DAT");
  // The first save left the new record in this file. Putting the old one back lets the next check
  // tell whether the save wrote anything, and the rewrite keeps the inode both names share.
  WriteBank(Example, "data/real.dat");
  EXPECT_EQ(ErrorAsUnprivileged("write", directory / "home"), 0);
  ExpectSavedAs("home/BANK.DAT", {User(), User(), 0640});
  ExpectSavedAs("data/real.dat", {User(), User(), 0640});
  // One inode for both names shows that the save did not split them into two files.
  EXPECT_EQ(StatusOf("home/BANK.DAT").st_ino, StatusOf("data/real.dat").st_ino);

  // And the link is read through.
  fs::remove("home/BANK.DAT");
  fs::create_symlink("../data/real.dat", "home/BANK.DAT");
  fs::current_path("home");
  ASSERT_EQ(ErrorFrom(ReadSettings), 0);
  EXPECT_EQ(FieldsOf(settings), FieldsOf(NewRecord()));
}

TEST_F(SettingsFile, AReadOnlyFileInADirectoryTheUserMayNotWriteIs75AndStaysAsItWas) {
  fs::create_directory("locked");
  WriteBank(Example, "locked/BANK.DAT");
  ASSERT_EQ(chmod("locked/BANK.DAT", 0444), 0);
  Give("locked/BANK.DAT", User(), User());
  ASSERT_EQ(chmod("locked", 0555), 0);
  // The owner could change the mode and then write, but the save takes a read-only file as
  // refused.
  EXPECT_EQ(ErrorAsUnprivileged("write", directory / "locked"), 75);
  EXPECT_EQ(ReadBank("locked/BANK.DAT"), Example);
  EXPECT_EQ(ModeOf("locked/BANK.DAT"), 0444u);
  EXPECT_EQ(Names("locked"), std::vector<std::string>{"BANK.DAT"});
}

// A pipe stands in for a serial port: opening either can act on it, and inotify sees any open.
TEST_F(SettingsFile, APipeOrALinkToOneIsRefusedWith75WithoutBeingOpened) {
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  // Without IN_NONBLOCK the read below would wait for ever when nothing has opened the pipe, which
  // is the result hoped for.
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, "pipe", IN_OPEN), 0);
  for (const char* name : {"pipe", "BANK.DAT"}) {
    // The first round names the pipe itself and the second reaches it through a link, with the
    // same watch catching an open either way.
    SCOPED_TRACE(name);
    settings_file_name = name;
    if (std::string(name) == "BANK.DAT") fs::create_symlink("pipe", "BANK.DAT");
    EXPECT_EQ(ErrorFrom(ReadSettings), 75);
    EXPECT_EQ(ErrorFrom(WriteSettings), 75);
    char events[256];
    // A negative result means that no event is waiting, so neither routine opened the pipe even
    // briefly.
    EXPECT_LT(read(watch, events, sizeof events), 0) << "the pipe was opened";
  }
  close(watch);
  EXPECT_TRUE(fs::is_fifo("pipe"));
}

TEST_F(SettingsFile, AValueWithAQuoteReadsBackTheSameSaveAfterSave) {
  // The quote stands inside an unquoted field, where it is an ordinary character.
  WriteBank("\"\",555\"1234,\"12345678\",\"9999\",\"MODEM.TXT\",\"ATL3M2\"\r\n");
  ASSERT_EQ(ErrorFrom(ReadSettings), 0);
  const auto expected = FieldsOf(Record("555\"1234", "12345678", "9999", "MODEM.TXT", "ATL3M2"));
  ASSERT_EQ(FieldsOf(settings), expected);
  for (int save = 0; save < 5; ++save) {
    ASSERT_EQ(ErrorFrom(WriteSettings), 0);
    ResetSettings();
    ASSERT_EQ(ErrorFrom(ReadSettings), 0);
    EXPECT_EQ(FieldsOf(settings), expected) << "save " << save;
  }
  // The phone number is written without quotes, as a quote inside a quoted field would end it. The
  // other fields keep theirs.
  EXPECT_EQ(ReadBank(), "\"\",555\"1234,\"12345678\",\"9999\",\"MODEM.TXT\",\"ATL3M2\"\r\n");
}

// Arbitrary records, every byte 00 to FF in any field, through the real file: each save stores
// six values that read back the same, or is refused with error 5 and the old file as it was.
TEST_F(SettingsFile, EverySaveReadsBackAsWrittenOrIsRefusedLeavingTheOldFile) {
  // A fixed seed gives the same records on every run, so a failing trial number can be repeated.
  std::mt19937 random(1993);
  // The length of 9 takes in the literal's closing NUL as a ninth character. The quote is listed
  // twice and so comes up twice as often as the others.
  const std::string_view special("\"\" \t,\r\n\x1a", 9);
  WriteBank(Example);
  int refused = 0;
  for (int trial = 0; trial < 400; ++trial) {
    SettingsRecord record;
    for (auto field : SettingsFields) {
      std::size_t length = random() % 5;
      // About two characters in three are arbitrary bytes and the rest come from the special ones,
      // which crowds the awkward cases into fields of at most 4 characters.
      for (std::size_t i = 0; i < length; ++i) {
        (record.*field) +=
            random() % 3 ? static_cast<char>(random() % 256) : special[random() % special.size()];
      }
    }
    record.password.clear();  // a clear-text password would be hashed as it is read
    if (trial == 0) record.bank_phone = std::string(3, '\0');
    std::string before = ReadBank();
    settings = record;
    int error = ErrorFrom(WriteSettings);
    if (error != 0) {
      ASSERT_EQ(error, 5);
      ASSERT_EQ(ReadBank(), before);
      // A refused record leaves no channel open, so the refusal needs no cleaning up.
      ASSERT_EQ(Channel1(), nullptr);
      ++refused;
      continue;
    }
    ResetSettings();
    ASSERT_EQ(ErrorFrom(ReadSettings), 0);
    ASSERT_EQ(FieldsOf(settings), FieldsOf(record)) << trial;
  }
  // If no record or every record were refused, one half of the rule would have gone untested.
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, 400);
  EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
}

TEST_F(SettingsFile, ALeftoverOfTheUsersOwnIsRemovedAndAnyOtherIsLeftAlone) {
  WriteBank(Example);
  // A plain file of the user's own under this name counts as the leftover of a dead save, so the
  // save clears it away and still replaces BANK.DAT.
  WriteBank("old record", SavingName);
  settings = NewRecord();
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
  EXPECT_EQ(ReadBank(), FormatSettingsRecord(NewRecord()).value());

  // A link put in its place is neither followed nor removed; the save goes in place.
  WriteBank("victim", "victim");
  fs::create_symlink("victim", SavingName);
  ino_t inode = StatusOf("BANK.DAT").st_ino;
  settings.bank_phone = "5550000";
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  EXPECT_EQ(ReadBank("victim"), "victim");
  EXPECT_TRUE(fs::is_symlink(SavingName));
  // The link occupies the temporary name, so no new file can be made; the same inode shows that
  // the old file was written.
  EXPECT_EQ(StatusOf("BANK.DAT").st_ino, inode);
  EXPECT_EQ(ReadBank(), FormatSettingsRecord(settings).value());
}

// Saves killed at random moments: BANK.DAT is always the old or the new bytes with its own mode,
// at most the one temporary name is left, no wider than BANK.DAT, and the next start removes it.
TEST_F(SettingsFile, ASaveKilledAtAnyMomentLeavesAWholeFileAndAtMostOneNarrowLeftover) {
  if (MountSmallDisk("disk", "size=8m")) fs::current_path("disk");
  const SettingsRecord records[] = {
      Record("5551234", "12345678", "9999", "COM2:2400", "ATL3M2"),
      Record(std::string(256 << 10, '5'), "87654321", "4321", "COM1:1200", "ATM0"),
  };
  settings = records[0];
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  ASSERT_EQ(chmod("BANK.DAT", 0644), 0);
  const std::string wholes[] = {FormatSettingsRecord(records[0]).value(),
                                FormatSettingsRecord(records[1]).value()};
  std::mt19937 random(77);
  int leftovers = 0;
  for (int kill_number = 0; kill_number < 300; ++kill_number) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child saves the two records in turn without end. It leaves the loop only when a save
      // fails, and the exit with 1 then shows as a child that was not killed by the signal.
      for (int save = 0;; ++save) {
        settings = records[save % 2];
        if (ErrorFrom(WriteSettings) != 0) std::_Exit(1);
      }
    }
    // Waits of 0 to 3999 microseconds spread the kills from before the first save to well into
    // later ones.
    usleep(static_cast<useconds_t>(random() % 4000));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child's save failed";
    std::string bytes = ReadBank();
    ASSERT_TRUE(bytes == wholes[0] || bytes == wholes[1]) << "kill " << kill_number;
    ASSERT_EQ(ModeOf("BANK.DAT"), 0644u) << "kill " << kill_number;
    std::vector<std::string> names = Names();
    if (names.size() == 1) continue;
    ASSERT_EQ(names, (std::vector<std::string>{"BANK.DAT", SavingName}));
    // The mask leaves the bits that 0644 does not have. A leftover with 0600 gives 0 and passes,
    // while 0664 would leave 0020 and fail.
    ASSERT_EQ(ModeOf(SavingName) & ~0644u, 0u) << "a leftover wider than the file";
    ++leftovers;
    // Every other leftover is removed by a start; the rest stay for the next child's save to deal
    // with, so both ways of clearing one are used.
    if (leftovers % 2 == 1) {
      ASSERT_EQ(ErrorFrom(ReadSettings), 0);
      ASSERT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
    }
  }
  settings = records[0];
  ASSERT_EQ(ErrorFrom(WriteSettings), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"BANK.DAT"});
  // How many leftovers arise depends on timing, so the count is noted in the test report and not
  // checked.
  RecordProperty("leftovers", leftovers);
}

}  // namespace
}  // namespace quennick
