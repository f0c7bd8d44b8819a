/*
 * Puts the model PC into its power-on state for each test and turns script text into headless
 * input, with a parse error recorded as a test failure.
 */
#include "machine_fixture.h"

#include "dos_fs.h"
#include "headless.h"
#include "mouse.h"
#include "pc.h"

void MachineTest::SetUp() {
    host::machine_reset();
    host::drives_reset();
    mouseok = 0;
}

host::Script script_from(const std::string& text, const std::string& name) {
    host::Script s;
    std::string error;
    EXPECT_TRUE(host::parse_script(text, name, &s, &error)) << error;
    return s;
}

void play_script(const std::string& text, bool end_after_script) {
    host::use_headless(script_from(text), end_after_script);
}
