// The real-time front-end's client hooks: the work done before a sleep.
#include <gtest/gtest.h>

#include <vector>

#include "headless.h"
#include "machine_time.h"
#include "realtime.h"

namespace {

// A client with nothing due for a long time; it records the sleeps it is
// told of.
class SleepClient : public host::RealTimeClient {
public:
    void on_time(uint64_t) override {}
    uint64_t next_due_us() override { return UINT64_MAX; }
    void before_sleep(uint64_t now, uint64_t until) override {
        EXPECT_LE(now, until);
        sleeps_until_us.push_back(until);
    }

    std::vector<uint64_t> sleeps_until_us;
};

}  // namespace

TEST(RealTime, EachSleepIsAnnouncedWithItsEnd) {
    SleepClient client;
    host::use_real_time(&client, host::Script());
    const uint64_t end = host::now_us() + 30000;
    host::wait_until_us(end);
    EXPECT_GE(host::now_us(), end);
    ASSERT_FALSE(client.sleeps_until_us.empty());
    for (uint64_t until : client.sleeps_until_us) EXPECT_EQ(until, end);
    host::use_headless(host::Script(), false);
}
