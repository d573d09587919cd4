#include "companions/mail/mail_index.h"

#include <gtest/gtest.h>

#include <map>

namespace kelvor::mail {
namespace {

const std::string k25 = "Bartholomew Featherstonex";  // 25 characters, the whole name field

TEST(MailIndex, RecordRoundTrip) {
  const MailRecord cases[] = {
      {"SMITH", "JONES", "03-14-2024", "09:05:00", "00000001"},
      {k25, k25, "12-31-1999", "23:59:59", "99999999"},
      {"All Users", "System_Administrator", "01-01-2025", "00:00:00", "00000042"},
      {"  leading blank", "a b c", "", "", ""},
  };
  for (const MailRecord& r : cases) {
    std::string bytes = formatMailRecord(r);
    ASSERT_EQ(bytes.size(), 80u);
    EXPECT_EQ(parseMailRecord(bytes), r) << r.recipient;
  }
  // Kelvor compares the first 25 bytes with the name as the user file holds it.
  EXPECT_EQ(formatMailRecord(cases[0]).substr(0, 25), "SMITH                    ");
  EXPECT_EQ(formatMailRecord(cases[1]).substr(0, 25), k25);
  EXPECT_EQ(formatMailRecord(cases[2]).substr(0, 9), "All Users");
  EXPECT_EQ(formatMailRecord(cases[0]).substr(50, 30), "03-14-202409:05:00  00000001  ");
}

TEST(MailIndex, OnlyWholeRecordsCount) {
  std::string one = formatMailRecord({"A", "B", "01-01-2024", "10:00:00", "00000001"});
  std::string two = formatMailRecord({"C", "D", "01-01-2024", "10:00:01", "00000002"});
  const std::pair<std::string, size_t> cases[] = {
      {"", 0}, {one.substr(0, 79), 0}, {one, 1}, {one + two.substr(0, 40), 1}, {one + two, 2}, {one + two + "x", 2},
  };
  for (const auto& [data, count] : cases) EXPECT_EQ(parseMailIndex(data).size(), count) << data.size();
  EXPECT_EQ(parseMailIndex(one + two)[1].recipient, "C");
}

TEST(MailIndex, MailboxAndDeleteRights) {
  MailReader smith{"SMITH", false}, smithson{"SMITHSON", false}, admin{"System_Administrator", true};
  MailRecord toSmith{"SMITH", "JONES", "", "", "00000001"};
  MailRecord toSmithson{"SMITHSON", "JONES", "", "", "00000002"};
  MailRecord toAllFromJones{"All Users", "JONES", "", "", "00000003"};
  MailRecord toLowerSmith{"smith", "JONES", "", "", "00000004"};
  struct Case {
    const MailRecord& record;
    const MailReader& reader;
    bool sees, deletes;
  } cases[] = {
      {toSmith, smith, true, true},
      {toSmithson, smith, false, false},  // no prefix match: SMITH sees only SMITH's
      {toSmith, smithson, false, false},
      {toLowerSmith, smith, false, false},   // letter case counts
      {toAllFromJones, smith, true, false},  // everyone reads it; only its sender deletes it
      {toAllFromJones, MailReader{"JONES", false}, true, true},
      {toSmithson, admin, true, true},
      {toAllFromJones, admin, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inMailbox(c.record, c.reader), c.sees) << c.record.recipient << " / " << c.reader.name;
    EXPECT_EQ(mayDelete(c.record, c.reader), c.deletes) << c.record.recipient << " / " << c.reader.name;
  }
}

TEST(MailIndex, WhoTheProgramWorksFor) {
  // The user file's first record with a password names its owner, as at the login.
  const std::map<std::string, std::string> owners = {{"PW1", "SMITH"}, {"PW2", "Mary Ann"}, {"PW3", k25}};
  PasswordOwner ownerOf = [&owners](std::string_view password) -> std::optional<std::string> {
    auto it = owners.find(std::string(password));
    if (it == owners.end()) return std::nullopt;
    return it->second;
  };
  auto user = [](const std::string& name, const std::string& password) { return name + '\0' + password; };
  struct Case {
    std::string tail;
    const char* master;
    const char* name;  // nullptr: refused
    bool admin;
  } cases[] = {
      {user("SMITH", "PW1"), "SECRET", "SMITH", false},
      {user("Mary Ann", "PW2"), "SECRET", "Mary Ann", false},
      {user(k25, "PW3"), "SECRET", k25.c_str(), false},
      {"SECRET", "SECRET", "System_Administrator", true},
      {"secret", "SECRET", "System_Administrator", true},  // the master password's case is not kept
      {"SMITH", "SECRET", nullptr, false},                 // a name alone proves nothing
      {user("SMITH", "PW2"), "SECRET", nullptr, false},    // another user's password
      {user("smith", "PW1"), "SECRET", nullptr, false},    // a name's case is kept
      {user("SMITH", ""), "SECRET", nullptr, false},
      {user("", "PW1"), "SECRET", nullptr, false},
      {user("NOBODY", "XX"), "SECRET", nullptr, false},
      {user("SMITH", "SECRET"), "SECRET", nullptr, false},  // the master password is no user's
      {"", "SECRET", nullptr, false},
      {"", "", nullptr, false},  // no master password: an empty tail is no administrator
      {user("", ""), "", nullptr, false},
  };
  for (const Case& c : cases) {
    Identity id = identify(c.tail, c.master, ownerOf);
    if (!c.name) {
      EXPECT_FALSE(id.error.empty()) << c.tail;
      EXPECT_EQ(id.reader.name, "") << c.tail;
      continue;
    }
    EXPECT_EQ(id.error, "") << c.tail;
    EXPECT_EQ(id.reader.name, c.name);
    EXPECT_EQ(id.reader.administrator, c.admin) << c.tail;
  }
}

TEST(MailIndex, RecipientsOfATypedName) {
  const std::vector<std::string> users = {"SMITH", "Mary Ann", "mary ann", "Jones", k25};
  struct Case {
    const char* typed;
    const char* name;   // nullptr: refused
    const char* error;  // part of the refusal
  } cases[] = {
      {"SMITH", "SMITH", ""},
      {"  SMITH   ", "SMITH", ""},
      {"smith", "SMITH", ""},  // one name that differs only in case
      {"JONES", "Jones", ""},
      {"Mary Ann", "Mary Ann", ""},  // the exact name wins over its look-alike
      {"MARY ANN", nullptr, "Several users"},
      {"all users", "All Users", ""},
      {"system_administrator", "System_Administrator", ""},
      {k25.c_str(), k25.c_str(), ""},
      {"SMITHSON", nullptr, "There is no user named \"SMITHSON\""},
      {"SMIT", nullptr, "There is no user named"},
      {"", nullptr, "Type the name"},
      {"   ", nullptr, "Type the name"},
  };
  for (const Case& c : cases) {
    Recipient r = resolveRecipient(c.typed, users);
    if (c.name) {
      EXPECT_EQ(r.name, c.name) << c.typed;
      EXPECT_EQ(r.error, "") << c.typed;
    } else {
      EXPECT_EQ(r.name, "") << c.typed;
      EXPECT_NE(r.error.find(c.error), std::string::npos) << c.typed << ": " << r.error;
    }
  }
}

}  // namespace
}  // namespace kelvor::mail
