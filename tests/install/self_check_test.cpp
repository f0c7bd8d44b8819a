// The length check of the installer file at start: the two tones, the console
// message and exit code 1, before any graphics.
#include <gtest/gtest.h>
#include <unistd.h>

#include "ega.h"
#include "install.h"
#include "install_fixture.h"
#include "main.h"
#include "pc.h"

int program_main();

namespace {

const char MESSAGE[] =
    "\n"
    "\n"
    "ERROR: Installer file size is incorrect\n"
    "\n"
    "Probably cause is a bad (incomplete) download.\n";

enum class Damage { missing, elsewhere, one_short, one_long };

class SelfCheck : public InstallFixture, public ::testing::WithParamInterface<Damage> {};

TEST_P(SelfCheck, FailsWithTonesAndMessage) {
    const std::string& good = built_installer();
    switch (GetParam()) {
        case Damage::missing: ASSERT_EQ(unlink((scratch / "A/3DfxWrec.exe").c_str()), 0); break;
        case Damage::elsewhere:  // not in the current directory
            ASSERT_EQ(
                rename((scratch / "A/3DfxWrec.exe").c_str(), (scratch / "C/3DfxWrec.exe").c_str()),
                0);
            break;
        case Damage::one_short: put_installer(good.substr(0, good.size() - 1)); break;
        case Damage::one_long: put_installer(good + "x"); break;
    }
    EXPECT_EQ(self_check_passes(), 0);
    EXPECT_EQ(program_main(), 1);
    EXPECT_EQ(host::stdout_log(), MESSAGE);

    const auto& tones = host::speaker_log();
    ASSERT_EQ(tones.size(), 3u);
    EXPECT_EQ(tones[0].hz, 500);
    EXPECT_EQ(tones[1].hz, 1000);
    EXPECT_EQ(tones[2].hz, 0);
    EXPECT_EQ(tones[1].t_us - tones[0].t_us, 12000u);  // 12 ms of 500 Hz
    EXPECT_EQ(tones[2].t_us - tones[1].t_us, 10000u);  // 10 ms of 1,000 Hz
    EXPECT_EQ(host::speaker_hz(), 0);

    EXPECT_EQ(getmode(), 3);  // the text mode of power-on: no video mode was set
    EXPECT_TRUE(host::mouse_state().visibility < 0);  // the pointer was never shown
}

INSTANTIATE_TEST_SUITE_P(Installer, SelfCheck,
                         ::testing::Values(Damage::missing, Damage::elsewhere, Damage::one_short,
                                           Damage::one_long));

TEST_F(InstallFixture, SelfCheckPassesForTheExactLength) {
    EXPECT_EQ(self_check_passes(), 1);
    EXPECT_EQ(host::stdout_log(), "");
    EXPECT_TRUE(host::speaker_log().empty());
}

}  // namespace
