// The real-time front-end's client hooks: the work done before a sleep, and
// a descriptor whose input ends a sleep at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "headless.h"
#include "machine_time.h"
#include "realtime.h"

namespace {

// A client with nothing due for a long time, whose input is a pipe; it
// records the sleeps it is told of and when it read its input.
class PipeClient : public host::RealTimeClient {
public:
    PipeClient() { EXPECT_EQ(pipe(fds_), 0); }
    ~PipeClient() override {
        close(fds_[0]);
        close(fds_[1]);
    }
    void send() { EXPECT_EQ(write(fds_[1], "x", 1), 1); }

    void on_time(uint64_t now) override {
        if (!input_) return;
        input_ = false;
        char c;
        if (read(fds_[0], &c, 1) == 1) read_at_us.push_back(now);
    }
    uint64_t next_due_us() override { return UINT64_MAX; }
    void before_sleep(uint64_t now, uint64_t until) override {
        EXPECT_LE(now, until);
        sleeps_until_us.push_back(until);
    }
    int input_fd() override { return fds_[0]; }
    void after_sleep(bool quiet) override {
        quiet_ends.push_back(quiet);
        if (!quiet) input_ = true;
    }

    std::vector<uint64_t> read_at_us, sleeps_until_us;
    std::vector<bool> quiet_ends;

private:
    int fds_[2];
    bool input_ = false;
};

}  // namespace

TEST(RealTime, EachSleepIsAnnouncedWithItsEndAndReportedQuietWhenNothingCame) {
    PipeClient client;
    host::use_real_time(&client, host::Script());
    const uint64_t end = host::now_us() + 30000;
    host::wait_until_us(end);
    ASSERT_FALSE(client.sleeps_until_us.empty());
    for (uint64_t until : client.sleeps_until_us) EXPECT_EQ(until, end);
    ASSERT_EQ(client.quiet_ends.size(), client.sleeps_until_us.size());
    for (bool quiet : client.quiet_ends) EXPECT_TRUE(quiet);
    EXPECT_TRUE(client.read_at_us.empty());
    host::use_headless(host::Script(), false);
}

TEST(RealTime, InputOnTheClientsDescriptorEndsTheSleepAndIsTakenAtOnce) {
    PipeClient client;
    host::use_real_time(&client, host::Script());
    client.send();  // already there when the wait begins
    const uint64_t start = host::now_us();
    host::wait_until_us(start + 600000);
    ASSERT_EQ(client.read_at_us.size(), 1u);
    // Taken in the first half of the wait, not at its end.
    EXPECT_LT(client.read_at_us[0] - start, 300000u);
    ASSERT_FALSE(client.quiet_ends.empty());
    EXPECT_FALSE(client.quiet_ends[0]);
    host::use_headless(host::Script(), false);
}
