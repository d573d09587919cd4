/*
 * Checks the date texts and the screen clock against simulated time. dateText is tested from a
 * plain table, while the clock needs a machine: setClock draws it and hooks the machine's tick,
 * and each test then lets simulated time pass and reads the characters back from video memory.
 */
#include <gtest/gtest.h>

#include "console/clock.h"
#include "console/date_text.h"
#include "support/test_support.h"

namespace kelvor {
namespace {

DateTime day(int y, int m, int d) { return toDateTime(fromDateTime(y, m, d, 12, 0, 0)); }

// Only the first letter of the code counts, as "Month" shows, and an unknown or empty code gives
// no text. "D" is the day of the year: 1 March 2000 is 31 + 29 + 1 = 061.
TEST(DateText, NineFormats) {
  struct Case {
    DateTime date;
    const char* code;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      {day(1990, 1, 5), "W", "Friday"},     {day(1990, 1, 5), "w", "Friday"},
      {day(1990, 1, 5), "M", "January"},    {day(1990, 1, 5), "D", "005"},
      {day(1990, 1, 5), "J", "90005"},      {day(1990, 1, 5), "N", "05 Jan 1990"},
      {day(1990, 1, 5), "n", "05 Jan 1990"}, {day(1990, 1, 5), "U", "01/05/90"},
      {day(1990, 1, 5), "E", "05/01/90"},   {day(1990, 1, 5), "O", "90/01/05"},
      {day(1990, 1, 5), "S", "19900105"},   {day(1990, 1, 5), "X", ""},
      {day(1990, 1, 5), "", ""},            {day(1992, 12, 31), "D", "366"},
      {day(1992, 12, 31), "J", "92366"},    {day(1990, 12, 31), "D", "365"},
      {day(2000, 3, 1), "D", "061"},        {day(2000, 3, 1), "U", "03/01/00"},
      {day(2005, 6, 9), "N", "09 Jun 2005"}, {day(2005, 6, 9), "U", "06/09/05"},
      {day(2005, 6, 9), "E", "09/06/05"},   {day(2005, 6, 9), "O", "05/06/09"},
      {day(1990, 1, 3), "W", "Wednesday"},  {day(1990, 9, 3), "Month", "September"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(dateText(c.date, c.code), c.text) << c.code;
}

struct ClockTest : ::testing::Test {
  std::string shown() const {
    std::string s;
    // Video memory counts from 0, so row 2, column 58 of setClock is cell (1, 57), and the text
    // takes ten cells.
    for (int c = 57; c < 67; ++c) s += static_cast<char>(sm.m.video.at(0, 1, c).ch);
    return s;
  }
  void start(int h, int mi, int s) {
    sm.backend.clock = fromDateTime(1990, 1, 5, h, mi, s);
    // Uses up the ticks made due by setting the time, before the clock is there to count them.
    sm.m.runDueTicks();
    setClock(sm.m, clock, 2, 58, 0x4F, 0, 1);
  }
  void runSeconds(double s) {
    Micros until = sm.m.now() + static_cast<Micros>(s * 1e6);
    while (sm.m.now() < until) sm.m.idle(until, false);
  }
  test::SimMachine sm;
  ClockState clock;
};

TEST_F(ClockTest, ShowsOneSecondAheadAndTicksEighteenTimes) {
  start(23, 59, 58);
  EXPECT_EQ(shown(), "11:59:59pm");
  EXPECT_EQ(sm.m.video.at(0, 1, 57).attr, 0x4F);
  // 18 ticks take a little under a second. The extra millisecond puts the check just after the
  // tick and not on its edge.
  runSeconds(18 / kTickHz + 0.001);
  EXPECT_EQ(shown(), "12:00:00am");
  runSeconds(18 / kTickHz);
  EXPECT_EQ(shown(), "12:00:01am");
}

TEST_F(ClockTest, TwelveHourText) {
  EXPECT_EQ(clockText(12, 30, 1), "12:30:01pm");
  EXPECT_EQ(clockText(0, 5, 10), "12:05:10am");
  EXPECT_EQ(clockText(13, 0, 0), "01:00:00pm");
  EXPECT_EQ(clockText(11, 59, 59), "11:59:59am");
}

TEST_F(ClockTest, HooksTheVectorOnceAndPutsItBack) {
  int before = 0;
  // Installed before the clock starts, so the clock has an earlier handler to put back.
  sm.m.userTick = [&] { ++before; };
  start(12, 30, 0);
  before = 0;
  setClock(sm.m, clock, 3, 1, 0x07, 0, 1);  // moved: the old text stays
  EXPECT_EQ(shown(), "12:30:01pm");
  setClock(sm.m, clock, 0, 0, 0, 0, 0);
  ASSERT_TRUE(sm.m.userTick);
  sm.m.userTick();
  EXPECT_EQ(before, 1);
  setClock(sm.m, clock, 0, 0, 0, 0, 0);   // stopping a stopped clock does nothing
  setClock(sm.m, clock, 2, 58, 0, 0, 7);  // other modes neither
  sm.m.userTick();
  EXPECT_EQ(before, 2);
}

// The clock takes 18 ticks for a second, but about 18.2065 come in each, so it runs fast.
TEST_F(ClockTest, GainsAboutFortyOneSecondsAnHour) {
  start(10, 0, 0);
  runSeconds(3600);
  // 65543 ticks make 3641 clock seconds: 11:00:41 (+1 shown at the start).
  EXPECT_EQ(shown(), "11:00:42am");
}

}  // namespace
}  // namespace kelvor
