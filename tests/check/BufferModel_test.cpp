// The decoder buffer model on deliveries and removals whose outcome is known.
#include "check/BufferModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace plovdek {
namespace {

TEST(BufferModel, UnderflowIsAnAccessUnitWholeOnlyAfterItsDecodeTime) {
  std::vector<BufferEvent> events;
  CBufferModel model("video", 10000, [&](const BufferEvent& e) { events.push_back(e); });
  // 1000 bytes arrive evenly from t = 0 to t = 1000, in two packs.
  model.Deliver(500, 0, 500, 1);
  model.Deliver(500, 500, 1000, 2);
  model.Remove(400, 600);   // whole at 400: in time, 200 to spare
  model.Remove(1000, 700);  // whole at 1000: 300 late, shown in pack 2
  model.Finish();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0].overflow);
  EXPECT_EQ(events[0].amount, 300);
  EXPECT_EQ(events[0].sector, 2u);
  EXPECT_EQ(model.worstSlack(), -300);
  EXPECT_EQ(model.underflows(), 1u);
  EXPECT_EQ(model.overflows(), 0u);
}

TEST(BufferModel, OverflowIsMoreInTheBufferThanItsSize) {
  std::vector<BufferEvent> events;
  CBufferModel model("audio", 1500, [&](const BufferEvent& e) { events.push_back(e); });
  model.Deliver(1000, 0, 100, 1);
  model.Deliver(1000, 100, 200, 2);  // 2000 bytes held until the first removal
  model.Deliver(1000, 300, 400, 3);  // after it: 2000 again
  model.Remove(1000, 250);
  model.Remove(2000, 1000);
  model.Remove(3000, 2000);
  model.Finish();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].overflow);
  EXPECT_EQ(events[0].amount, 500);
  EXPECT_EQ(events[0].sector, 2u);
  EXPECT_EQ(events[1].sector, 3u);
  EXPECT_EQ(model.peakFullness(), 2000u);
  EXPECT_EQ(model.underflows(), 0u);
}

}  // namespace
}  // namespace plovdek
