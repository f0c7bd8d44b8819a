// A freshly switched-on model PC for the tests, and a way to feed it a script.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "script.h"

// Every device at power-on, no drives mapped, the headless front-end at time 0
// with nothing scheduled, and the program's mouse flag cleared.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override;
};

// Parses a script text; a bad line fails the test.
host::Script script_from(const std::string& text, const std::string& name = "test.script");

// Plays `text` in the headless front-end from time 0. With end_after_script the
// run ends 2 s after the script, as in the launcher.
void play_script(const std::string& text, bool end_after_script = false);
