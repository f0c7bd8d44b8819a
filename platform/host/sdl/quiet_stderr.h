// Sound and display libraries print their own complaints on standard error
// while SDL probes them (a missing sound card can take a dozen lines). While
// one of these objects lives, standard error goes nowhere; our own one-line
// message follows afterwards.
#pragma once

namespace host {

class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace host
