// Holds a real process at the file accesses that a test picks, through
// fanotify permission events: the access waits in the kernel until the test
// has looked (and perhaps sent a signal), then goes on. Needs root.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>

class PermGate {
public:
    PermGate();
    ~PermGate();
    PermGate(const PermGate&) = delete;
    PermGate& operator=(const PermGate&) = delete;

    // "" once the gate works, else why it does not.
    const std::string& error() const { return error_; }

    // Holds every read of the file `path`.
    bool hold_reads(const std::string& path);
    // Holds every open of the directory `path` itself (not of its entries).
    bool hold_dir_opens(const std::string& path);
    // Holds every open of an entry of the directory `path`, files made
    // later included. While it serves, the test must open nothing there
    // itself (its open would wait for itself); a rename into it is no open.
    bool hold_opens_in(const std::string& path);

    // Until `done()` says so: runs look(path) at each held access, `path`
    // being the host path of what is accessed, then lets the access go on.
    // Then the gate closes: every access goes on unheld, the test's own too
    // (which would otherwise wait for the test itself).
    void serve(const std::function<bool()>& done,
               const std::function<void(const std::string& path)>& look);

    // Lets every access go on from here, held or not.
    void close_gate();

private:
    bool mark(const std::string& path, uint64_t mask);
    int fd_ = -1;
    std::string error_;
};
