// The SIP account line in baresip's format, the URIs that the SIP port calls, and the account
// file, refused as ssh refuses a key when others may read it.
#include "modem/sip_account.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "modem/port_spec.h"
#include "support/run_time_error.h"
#include "support/temp_dir.h"

namespace quennick {
namespace {

// Drives the account parser, the port-spec parser and the account file reader through tables of
// cases. A line goes to ParseSipAccount and comes back as an account or nothing; a port spec comes
// back with an error number and the URI to call. The file tests put a file in a temporary
// directory, read it and compare the state, and several also check that a refused file yields an
// empty password. The path test changes the process's environment and puts XDG_CONFIG_HOME back at
// its end.
struct AccountCase {
  std::string_view name;
  std::string_view line;
  std::string address, user, domain, auth_user, password, outbound;
  // Rows that stop early take these defaults, so they also check what the parser gives when the
  // line is silent: UDP, no media encryption and an interval of 3600 s.
  SipTransport transport = SipTransport::Udp;
  MediaEncryption media = MediaEncryption::None;
  unsigned register_s = 3600;
};

TEST(SipAccount, AccountLinesInBaresipsFormat) {
  using enum SipTransport;
  // clang-format off
  const AccountCase cases[] = {
      {"TLS with SRTP, through a proxy",
       R"(<sip:alice@example.org;transport=tls>;auth_pass=s3cret;outbound="sip:proxy.example.org;transport=tls";mediaenc=srtp-mand)",
       "sip:alice@example.org", "alice", "example.org", "alice", "s3cret",
       "sip:proxy.example.org;transport=tls", Tls, MediaEncryption::SrtpMandatory},
      {"the transport after the address, as users also write it",
       "<sip:alice@example.org>;auth_pass=x;transport=tls", "sip:alice@example.org",
       "alice", "example.org", "alice", "x", "", Tls},
      {"a sips: address is TLS, its scheme in any case", "<SIPS:bob@example.org:5061>",
       "sips:bob@example.org:5061", "bob", "example.org:5061", "bob", "", "", Tls},
      {"a display name, an auth user, a register interval and unknown parameters",
       R"("Bank line" <sip:4420@10.0.0.1:5070>;auth_user=acct7;auth_pass=p;regint=0;answermode=auto;audio_codecs=PCMA)",
       "sip:4420@10.0.0.1:5070", "4420", "10.0.0.1:5070", "acct7", "p", "", Udp,
       MediaEncryption::None, 0},
      {"a password in the address is taken out of it", "<sip:bank:hunter2@127.0.0.1>",
       "sip:bank@127.0.0.1", "bank", "127.0.0.1", "bank", "hunter2", ""},
      {"blanks and a line end around it", "  <sip:a@b>;mediaenc=srtp \r\n", "sip:a@b",
       "a", "b", "a", "", "", Udp, MediaEncryption::Srtp},
  };
  // Each must give no account at all. An unknown value of a known parameter is refused and not
  // replaced by a default, so transport=sctp does not end as UDP, while an unknown parameter such
  // as answermode above is passed over.
  const std::string_view refused[] = {
      "sip:alice@example.org;auth_pass=x",    // no address
      "<sip:example.org>",                    // no user
      "<sip::secret@example.org>",            // a password but no user
      "<sip:a@b>;transport=sctp",             // an unknown transport
      "<sip:a@b>;mediaenc=zrtp",              // an unknown media encryption
      "<sip:a@b>;regint=soon",                // a malformed register interval
      "<sip:a@b>;outbound=\"http://proxy\"",  // a malformed proxy
      "<sip:a@b>;outbound=\"sip:proxy",       // an unclosed quote
      "<sip:a@b:70000>",                      // a bad port
  };
  // clang-format on
  for (const AccountCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<SipAccount> account = ParseSipAccount(c.line);
    // Stops the test on a refusal, since the checks below dereference the optional.
    ASSERT_TRUE(account.has_value());
    EXPECT_TRUE(account->present);
    EXPECT_EQ(account->address, c.address);
    EXPECT_EQ(account->user, c.user);
    EXPECT_EQ(account->domain, c.domain);
    EXPECT_EQ(account->auth_user, c.auth_user);
    EXPECT_EQ(account->password.Text(), c.password);
    EXPECT_EQ(account->outbound, c.outbound);
    EXPECT_EQ(account->transport, c.transport);
    EXPECT_EQ(account->media, c.media);
    EXPECT_EQ(account->register_s, c.register_s);
  }
  for (std::string_view line : refused) EXPECT_FALSE(ParseSipAccount(line)) << line;
}

// The port's prefix and the URI's scheme may be the same letters. "SIP:bank@host" loses the prefix
// and gains a sip: scheme, "SIP:sip:bank@host" keeps the one it has, and a bare "SIP:" leaves
// device empty. Ports 0 and 65536 lie just outside the range and give error 64.
TEST(SipAccount, ThePortCallsItsUriOrTheAccount) {
  struct PortCase {
    std::string_view text;
    int error;
    std::string device;
  };
  // clang-format off
  const PortCase cases[] = {
      {"SIP:", 0, ""},
      {"sip:", 0, ""},
      {"SIP:sip:bank@127.0.0.1:5062", 0, "sip:bank@127.0.0.1:5062"},
      {"SIP:bank@127.0.0.1:5062", 0, "sip:bank@127.0.0.1:5062"},
      {"SIP:SIP:bank@127.0.0.1", 0, "sip:bank@127.0.0.1"},
      {"sip:bank@127.0.0.1", 0, "sip:bank@127.0.0.1"},
      {"SIP:sips:bank@example.org;transport=tls", 0, "sips:bank@example.org;transport=tls"},
      {"SIP:[::1]:5060", 0, "sip:[::1]:5060"},
      {"SIP:sip:", 64, ""},
      {"SIP:bank@", 64, ""},
      {"SIP:bank@host:0", 64, ""},
      {"SIP:bank@host:65536", 64, ""},
      {"SIP:bank @host", 64, ""},
      {"SIP:bank@ho st", 64, ""},
      {"SIP:<sip:bank@host>", 64, ""},
      {"SIP:bank@host\r", 64, ""},
      {"SIP:tel:5551234", 64, ""},
  };
  // clang-format on
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.text);
    PortSpec spec = ParsePortSpec(c.text);
    EXPECT_EQ(testing::NumberOf(spec.error), c.error);
    // The kind is Sip in the rows with error 64 too.
    EXPECT_EQ(spec.kind, ChannelKind::Sip);
    if (c.error == 0) {
      EXPECT_EQ(spec.device, c.device);
    }
  }
}

class AccountFileTest : public ::testing::Test {
 protected:
  std::string Write(std::string_view contents, mode_t mode) {
    std::filesystem::path path = directory.Path() / "sip-account";
    // A file from an earlier case may be read-only (0400); removing it lets the write below
    // succeed. When there is no file, remove does not fail.
    std::filesystem::remove(path);
    directory.WriteFile("sip-account", contents);
    // Set after the write, so that 0400 does not stop the write and the umask takes no bits away:
    // under a umask of 022, 0620 would become 0600.
    chmod(path.c_str(), mode);
    return path.string();
  }
  testing::TempDir directory{"quennick-sip-account"};
};

// One bit for the group or for others is enough to refuse: 0620 and 0602 grant them writing alone,
// 0604 reading alone.
TEST_F(AccountFileTest, OnlyItsOwnerMayReadOrWriteIt) {
  struct ModeCase {
    mode_t mode;
    AccountFileState state;
  };
  const ModeCase cases[] = {
      {0600, AccountFileState::Usable},       {0400, AccountFileState::Usable},
      {0640, AccountFileState::OpenToOthers}, {0604, AccountFileState::OpenToOthers},
      {0620, AccountFileState::OpenToOthers}, {0602, AccountFileState::OpenToOthers},
      {0644, AccountFileState::OpenToOthers},
  };
  for (const ModeCase& c : cases) {
    // The trace prints the mode in decimal, so 0640 appears as 416.
    SCOPED_TRACE(c.mode);
    AccountFile file = ReadSipAccountFile(Write("<sip:bank@127.0.0.1>;auth_pass=pw\n", c.mode));
    EXPECT_EQ(file.state, c.state);
    // A refused file gives nothing of itself, the password least of all.
    EXPECT_EQ(file.account.password.Text(), c.state == AccountFileState::Usable ? "pw" : "");
  }
}

// The reader skips the comment and the blank line, takes the third line and ignores the fourth. A
// file without a usable line is Malformed; Absent is for a path with nothing there.
TEST_F(AccountFileTest, TheFirstLineThatIsNoCommentIsTheAccount) {
  AccountFile file = ReadSipAccountFile(
      Write("# the bank's line\n\n<sip:bank@127.0.0.1>;auth_pass=pw\n<sip:other@x>\n", 0600));
  ASSERT_EQ(file.state, AccountFileState::Usable);
  EXPECT_EQ(file.account.address, "sip:bank@127.0.0.1");
  EXPECT_EQ(ReadSipAccountFile(Write("sip:bank@127.0.0.1\n", 0600)).state,
            AccountFileState::Malformed);
  EXPECT_EQ(ReadSipAccountFile(Write("# nothing but a comment\n", 0600)).state,
            AccountFileState::Malformed);
  EXPECT_EQ(ReadSipAccountFile((directory.Path() / "none").string()).state,
            AccountFileState::Absent);
  // A link is not followed: the file must be the owner's own.
  std::filesystem::create_symlink(Write("<sip:a@b>\n", 0600), directory.Path() / "link");
  // The target is private and well formed, so the link is the sole ground for the refusal.
  EXPECT_EQ(ReadSipAccountFile((directory.Path() / "link").string()).state,
            AccountFileState::SymbolicLink);
  EXPECT_EQ(ReadSipAccountFile(directory.Path().string()).state, AccountFileState::Unreadable);
}

TEST_F(AccountFileTest, AFileBeyond4096BytesIsRefusedWholeNeverCut) {
  // The password runs to the file's last byte, so a cut would shorten it.
  const std::string head = "<sip:bank@127.0.0.1>;auth_pass=";
  for (std::size_t size :
       {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{9000}}) {
    SCOPED_TRACE(size);
    // The head is 31 bytes, so a size of 4096 leaves 4065 for the password, and no line end
    // follows it.
    std::string password(size - head.size(), 'p');
    AccountFile file = ReadSipAccountFile(Write(head + password, 0600));
    // The limit itself is still accepted: 4096 bytes pass and 4097 do not.
    if (size <= LongestSipAccountFile) {
      ASSERT_EQ(file.state, AccountFileState::Usable);
      EXPECT_EQ(file.account.password.Text(), password);
    } else {
      EXPECT_EQ(file.state, AccountFileState::TooLong);
      EXPECT_EQ(file.account.password.Text(), "");
    }
  }
}

// Root may read any file, so the refusal has to come from comparing the owner and not from a
// failed open. At 0644 the file is open to others as well, and the expected state shows that the
// owner is judged before the mode.
TEST_F(AccountFileTest, AnotherUsersFileIsRefusedWhateverItsMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  for (mode_t mode : {0600, 0644}) {
    SCOPED_TRACE(mode);
    std::string path = Write("<sip:bank@127.0.0.1>;auth_pass=pw\n", mode);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    AccountFile file = ReadSipAccountFile(path);
    EXPECT_EQ(file.state, AccountFileState::OtherOwner);
    EXPECT_EQ(file.account.password.Text(), "");
  }
}

TEST(SipAccount, ThePathFollowsXdgConfigHome) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the string that getenv points to. After this, config just
  // tells a set variable from an unset one.
  std::string saved = config ? config : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(SipAccountPath(), "/tmp/cfg/quennick/sip-account");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the standard says
  // Keeps HOME as it is, or gives it a value where it has none, since the fallback path is built
  // on it.
  setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/root", 1);
  EXPECT_EQ(SipAccountPath(), std::string(std::getenv("HOME")) + "/.config/quennick/sip-account");
  // The checks above are EXPECTs, so a failure still gets here. A variable that was unset is unset
  // again and not left as an empty string.
  if (config) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

// Copies share no storage: wiping one leaves the other whole, so each holder of a secret must wipe
// its own.
TEST(SipAccount, ASecretIsWipedOnRequest) {
  SecretText secret("hunter2");
  SecretText copy = secret;
  secret.Wipe();
  EXPECT_TRUE(secret.Empty());
  EXPECT_EQ(copy.Text(), "hunter2");
}

}  // namespace
}  // namespace quennick
