/*
 * Pins down how a settings record becomes file bytes and how those bytes are read back as field
 * values. Values go through RecordOf into FormatSettingsRecord, and the bytes it returns go back
 * through Fields, whole and in small pieces. Tables hold fixed cases for writer and reader, and a
 * seeded generator covers mixtures no table lists. QuotedRecord builds the expected all-quoted
 * form independently of the writer, so an error shared by writer and reader would still show.
 */
#include "settings/settings_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "settings_fields.h"

namespace quennick {
namespace {

using namespace std::literals;
using testing::Fields;

// The bytes with every control and 8-bit byte as \xNN, for failure messages.
std::string Shown(std::string_view bytes) {
  // The cast to unsigned char matters where char is signed: 0xFF would otherwise be negative and
  // print as more than two hex digits. An escape takes four characters and a terminator, so it
  // fits in hex.
  std::string shown;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    }
  }
  return shown;
}

// SettingsFields sets the order, so fields[i] lands in the i-th field of the file. The list must
// be no longer than that table; a shorter one leaves the remaining members at their defaults.
SettingsRecord RecordOf(const std::vector<std::string>& fields) {
  SettingsRecord record;
  for (std::size_t i = 0; i < fields.size(); ++i) record.*SettingsFields[i] = fields[i];
  return record;
}

// Spelled out in hex so that it rests on neither QuotedRecord nor the reader. Four empty fields
// with their commas take 12 bytes, the port with its quotes and comma 12, the modem setup with its
// quotes 8 and the line end 2.
TEST(SettingsRecordFormat, TheExampleIsExactlyThese34Bytes) {
  SettingsRecord record;
  record.port_spec = "COM2:2400";
  record.modem_setup = "ATL3M2";
  const unsigned char expected[] = {0x22, 0x22, 0x2C, 0x22, 0x22, 0x2C, 0x22, 0x22, 0x2C,
                                    0x22, 0x22, 0x2C, 0x22, 0x43, 0x4F, 0x4D, 0x32, 0x3A,
                                    0x32, 0x34, 0x30, 0x30, 0x22, 0x2C, 0x22, 0x41, 0x54,
                                    0x4C, 0x33, 0x4D, 0x32, 0x22, 0x0D, 0x0A};
  EXPECT_EQ(FormatSettingsRecord(record),
            std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

// Values here hold no quote, NUL or Ctrl-Z, so the writer must be able to put them all between
// quotes. A row needs six values, since the result of Fields is compared with the whole list.
struct RoundTrip {
  const char* name;
  std::vector<std::string> fields;
};

const RoundTrip RoundTrips[] = {
    {"all empty", {"", "", "", "", "", ""}},
    {"the example", {"", "", "", "", "COM2:2400", "ATL3M2"}},
    {"blanks kept", {"", "  5551234", "123 ", " \t ", "\tCOM1:1200\t", "   "}},
    {"commas", {"", ",", "1,2,3", ",,", "COM2:2400,E,7,1,LF", "AT,L3"}},
    {"line ends inside", {"", "\r\n", "a\rb", "\n", "x\r\n\r\ny", "\n\r"}},
    {"8-bit and control bytes", {"\x01\x7f", "\x80\xff", "\xe9t\xe9", "\x1b[", "\t", "\x19\x1b"}},
    {"a stored hash",
     {"$argon2id$v=19$m=131072,t=3,p=1$c2FsdHNhbHQ$aGFzaGhhc2g", "1", "2", "3", "COM1", "ATZ"}},
    {"long values",
     {"", std::string(70000, '7'), std::string(512, 'x'), std::string(511, 'y'),
      std::string(100000, ','), std::string(3, ' ')}},
};

// Each value between double quotes, byte for byte, as the format defines it.
std::string QuotedRecord(const std::vector<std::string>& fields) {
  std::string bytes;
  // Emptiness of bytes marks the first field. This works even when that field's value is empty,
  // because its two quotes are already in bytes by the second pass.
  for (const std::string& value : fields) bytes += (bytes.empty() ? "\"" : ",\"") + value + "\"";
  return bytes + "\r\n";
}

TEST(SettingsRecordFormat, EveryRecordThatCanBeQuotedIsWrittenQuotedAndReadsBackTheSame) {
  for (const RoundTrip& trip : RoundTrips) {
    SCOPED_TRACE(trip.name);
    std::optional<std::string> bytes = FormatSettingsRecord(RecordOf(trip.fields));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, QuotedRecord(trip.fields));
    EXPECT_EQ(Fields(*bytes), trip.fields);
    EXPECT_EQ(Fields(*bytes, 1), trip.fields) << "read one byte at a time";
  }
}

// A value with a quote can't stand between quotes, where its own quote would close the field.
// Bare, it must avoid what the reader ends a field at or drops: commas, carriage returns, line
// feeds, leading blanks and trailing spaces. NUL and Ctrl-Z fail in both forms, as the reader
// drops the one and stops at the other even inside quotes.
struct WriterForm {
  const char* name;
  std::string value;
  std::optional<std::string> written;  // the field's bytes in the file; none: refused
};

// The s suffix on the NUL row keeps the byte after the NUL; a plain literal would be cut to "ab"
// and test nothing.
const WriterForm WriterForms[] = {
    {"a quote inside goes bare", "555\"1234", "555\"1234"},
    {"a quote at the end", "ab\"", "ab\""},
    {"a quote alone, after a tab the reader drops", "\"", "\t\""},
    {"a quote first, after a tab", "\"ab\"cd", "\t\"ab\"cd"},
    {"trailing tabs stay bare", "a\"b\t\t", "a\"b\t\t"},
    {"8-bit bytes with a quote", "\xff\"\x80\x1b", "\xff\"\x80\x1b"},
    {"a quote and a comma", "a\",b", std::nullopt},
    {"a quote and a carriage return", "a\"\rb", std::nullopt},
    {"a quote and a line feed", "a\"\nb", std::nullopt},
    {"a quote and a leading space", " a\"b", std::nullopt},
    {"a quote and a leading tab", "\ta\"b", std::nullopt},
    {"a quote and a trailing space", "a\"b ", std::nullopt},
    {"a NUL", "ab\0c"s, std::nullopt},
    {"a Ctrl-Z", "ab\x1a", std::nullopt},
    {"a Ctrl-Z alone", "\x1a", std::nullopt},
};

TEST(SettingsRecordFormat, AValueWithAQuoteGoesBareWhereThatReadsBackAndIsRefusedElsewhere) {
  for (const WriterForm& form : WriterForms) {
    // In the first, a middle and the last field: each ends its own way.
    for (std::size_t at : {0, 2, 5}) {
      SCOPED_TRACE(std::string(form.name) + " in field " + std::to_string(at + 1));
      std::vector<std::string> fields = {"", "5551234", "12345678", "9999", "COM2:2400", "AT"};
      fields[at] = form.value;
      std::optional<std::string> bytes = FormatSettingsRecord(RecordOf(fields));
      // The other five values are plain, so the verdict on this one value must decide the whole
      // record.
      EXPECT_EQ(FileCanCarry(form.value), form.written.has_value());
      ASSERT_EQ(bytes.has_value(), form.written.has_value());
      if (!bytes) continue;
      std::string expected = QuotedRecord(fields);
      std::string quoted = "\"" + form.value + "\"";
      // Swaps the one field for its bare form and leaves its neighbours quoted. For ab" in field
      // 3, "ab"" between its commas becomes ab". The search finds the right place because no
      // filler value yields the same quoted text earlier.
      expected.replace(expected.find(quoted), quoted.size(), *form.written);
      EXPECT_EQ(*bytes, expected) << Shown(*bytes);
      EXPECT_EQ(Fields(*bytes), fields);
    }
  }
}

// Any record at all, every byte 00 to FF in any field and the bytes the reader treats apart
// made common, is refused or reads back as the same six values.
TEST(SettingsRecordFormat, AnyRecordIsRefusedOrReadsBackTheSame) {
  // The fixed seed gives the same records on each run, so a failure can be repeated.
  std::mt19937 random(20240607);
  // The sv suffix keeps the final NUL in the set. Repeating a character raises its odds: the quote
  // fills 3 of the 11 places.
  const std::string_view special = "\"\"\"  \t,\r\n\x1a\0"sv;
  int refused = 0;
  int bare = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    std::vector<std::string> fields(6);
    for (std::string& value : fields) {
      std::size_t length = random() % 6;
      for (std::size_t i = 0; i < length; ++i) {
        value +=
            random() % 2 ? special[random() % special.size()] : static_cast<char>(random() % 256);
      }
    }
    std::optional<std::string> bytes = FormatSettingsRecord(RecordOf(fields));
    bool carried = std::all_of(fields.begin(), fields.end(),
                               [](const std::string& value) { return FileCanCarry(value); });
    ASSERT_EQ(bytes.has_value(), carried);
    if (!bytes) {
      ++refused;
      continue;
    }
    // Counts records, not fields: one bare value is enough to differ from the all-quoted form.
    if (*bytes != QuotedRecord(fields)) ++bare;
    ASSERT_EQ(Fields(*bytes), fields) << Shown(*bytes);
    ASSERT_EQ(Fields(*bytes, 1), fields) << Shown(*bytes);
  }
  // Both outcomes were met, and quotes did go bare.
  EXPECT_GT(refused, 1000);
  EXPECT_GT(bare, 1000);
}

struct ReaderCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> fields;  // fewer than six: the data ends before the next one
};

// In the row with text after a closing quote, "ab" ends at its second quote, so cd starts field
// two without a comma between them. The quotes in x"f" are data because that field did not begin
// with one.
const ReaderCase ReaderCases[] = {
    {"the example",
     "\"\",\"\",\"\",\"\",\"COM2:2400\",\"ATL3M2\"\r\n",
     {"", "", "", "", "COM2:2400", "ATL3M2"}},
    {"no final line end", "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\"", {"a", "b", "c", "d", "e", "f"}},
    {"a 1A after the line end",
     "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\"\r\n\x1a",
     {"a", "b", "c", "d", "e", "f"}},
    {"a second line ignored",
     "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\"\r\n\"g\",\"h\"\r\n",
     {"a", "b", "c", "d", "e", "f"}},
    {"a seventh field ignored",
     "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\"\r\n",
     {"a", "b", "c", "d", "e", "f"}},
    {"five fields", "\"a\",\"b\",\"c\",\"d\",\"e\"\r\n", {"a", "b", "c", "d", "e"}},
    {"empty file", "", {}},
    {"spaces only", "   ", {}},
    {"a 1A too early", "\"a\",\"b\"\x1a,\"c\",\"d\",\"e\",\"f\"\r\n", {"a", "b"}},
    {"a 1A inside quotes ends the data", "\"a\",\"b\x1a\",\"c\"", {"a", "b"}},
    {"unquoted, written by hand",
     "  secret , 555 1234 ,12345678,  9999\t , COM2:2400 , ATL3M2  \r\n",
     {"secret", "555 1234", "12345678", "9999\t", "COM2:2400", "ATL3M2"}},
    {"leading tabs and line feeds go, trailing tabs stay",
     "\t\n\tab\t,\n,x\n\n,\t \t,,\r\n",
     {"ab\t", "", "x", "", "", ""}},
    {"unquoted line feeds dropped; LF CR does not end a field",
     "ab\ncd,e\n\rf,g\r\nh\ri,j,k",
     {"abcd", "ef", "g", "h", "i", "j"}},
    {"NULs dropped", "\"a\0b\",c\0d,\"\0\",\0,\"e\",\"f\"\r\n"s, {"ab", "cd", "", "", "e", "f"}},
    {"commas and line ends inside quotes",
     "\"a,b\",\"c\r\nd\",\"\n\",\"\r\",\"e\",\"f\"",
     {"a,b", "c\r\nd", "\n", "\r", "e", "f"}},
    {"blanks around quoted fields",
     "  \"a\"  ,  \" b \"  \r\n\"c\" ,\"d\",\"e\",\"f\"",
     {"a", " b ", "c", "d", "e", "f"}},
    {"text after a closing quote begins the next field",
     "\"ab\"cd,\"e\"x\"f\",g,h",
     {"ab", "cd", "e", "x\"f\"", "g", "h"}},
    {"empty fields three ways", "\"\",,\r\n\"\",\r\n,\r\n", {"", "", "", "", "", ""}},
    {"a quote left open runs to the end",
     "\"a\",\"b\",\"c\",\"d\",\"e\",\"f,\r\ng",
     {"a", "b", "c", "d", "e", "f,\r\ng"}},
    {"CR alone ends the sixth field", "a,b,c,d,e,f\rg", {"a", "b", "c", "d", "e", "f"}},
    {"binary", "\xff\xfe\x01\x02,\x80\"\x90", {"\xff\xfe\x01\x02", "\x80\"\x90"}},
};

// Small pieces split pairs such as CR LF across reads, so the result must not depend on where a
// read ends.
TEST(SettingsReader, ReadsEachFileByTheFieldRules) {
  for (const ReaderCase& reader_case : ReaderCases) {
    SCOPED_TRACE(std::string(reader_case.name) + ": " + Shown(reader_case.bytes));
    EXPECT_EQ(Fields(reader_case.bytes), reader_case.fields);
    EXPECT_EQ(Fields(reader_case.bytes, 1), reader_case.fields) << "read one byte at a time";
    EXPECT_EQ(Fields(reader_case.bytes, 3), reader_case.fields) << "read three bytes at a time";
  }
}

TEST(SettingsReader, AsksForNoBytesAfterTheSixthFieldOrACtrlZ) {
  for (std::string_view bytes : {"a,b,c,d,e,f\r\nMORE"sv, "a,b\x1aMORE"sv}) {
    SCOPED_TRACE(Shown(bytes));
    bool asked_past = false;
    std::size_t at = 0;
    SettingsParser parser([&] {
      // Bytes are handed out singly, so each request can be judged by what went before it. A
      // larger piece would deliver MORE together with the terminator and hide the overrun. Asking
      // for the LF after the CR is still allowed, as the flag waits for both.
      if (bytes.substr(0, at).ends_with("\x1a") || bytes.substr(0, at).ends_with("\r\n")) {
        asked_past = true;
      }
      return bytes.substr(at++, 1);
    });
    SettingText value;
    int fields = 0;
    while (fields < 6 && parser.NextField(value)) ++fields;
    EXPECT_FALSE(asked_past);
  }
}

}  // namespace
}  // namespace quennick
