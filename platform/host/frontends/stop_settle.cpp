#include "stop_settle.h"

#include "dos_fs.h"
#include "files.h"
#include "frontend.h"
#include "pc.h"
#include "run_control.h"

namespace host {
namespace {

void (*stop_settle)() = nullptr;
std::string copy_dir;
SettleProbe probe = {nullptr, nullptr, nullptr};

bool completes(char phase) { return probe.completes && probe.completes(phase); }

// A settle cut short by a stop signal.
struct SettleCut {};

// Virtual time for the settle alone: it never ends the run for want of input
// or time. While `cutting`, a stop signal ends the settle at the next step.
class SettleTime : public Frontend {
public:
    uint64_t now_us() override { return t_; }
    void spend_us(uint64_t us) override { t_ += us; }
    void wait_until_us(uint64_t t) override {
        if (t > t_) t_ = t;
    }
    void time_point() override {
        if (cutting && stop_noted()) throw SettleCut{};
    }
    void key_awaited() override {}
    bool cutting = false;

private:
    uint64_t t_ = 0;
};

SettleTime& settle_time() {
    static SettleTime t;
    return t;
}

}  // namespace

void set_stop_settle(void (*settle)()) { stop_settle = settle; }

void note_copy_dir(const std::string& dir) { copy_dir = dir; }

void set_settle_probe(const SettleProbe& p) { probe = p; }

std::string journal_name(char phase) { return std::string("WRJOURN") + phase + ".$$$"; }

std::string journal_dos_name(const std::string& dir, char phase) {
    return dir + "\\" + journal_name(phase);
}

char journal_phase(const std::string& dir) {
    for (char phase : std::string("WUPR")) {
        uint16_t attrib;
        if (dos_getattr(journal_dos_name(dir, phase).c_str(), &attrib) == 0) return phase;
    }
    return 0;
}

// What the next run does with a journal of `phase`.
static const char* next_run_does(char phase) { return completes(phase) ? "completes" : "undoes"; }

std::string remove_or_rename(const std::string& name) {
    std::string host = drives_host_path(name.c_str());
    return "remove or rename " + name + (host.empty() ? "" : " (" + host + ")") +
           ", then run again";
}

std::string unsettled_words(const std::string& dir, char phase, const std::string& blocking) {
    char on_disk = phase == '?' ? journal_phase(dir) : phase;
    std::string journal = on_disk ? journal_dos_name(dir, on_disk) : "its journal";
    if (!blocking.empty())
        return "its journal " + journal + " stays, since " + blocking +
               " is in the way: " + remove_or_rename(blocking) + ".";
    if (phase == '?')
        return "the journal " + journal +
               " there is not this installer's, and no run touches it: " +
               remove_or_rename(journal) + ".";
    return "its journal " + journal + " stays, and the next run in " + dir + " " +
           next_run_does(phase) + " it.";
}

SettleReport settle_stopped_run() {
    begin_wind_down();
    SettleReport r;
    SettleTime& time = settle_time();
    set_frontend(&time);
    r.result = reported_result();
    if (!stop_settle) return r;
    // Without the directory (a caller that noted none) the settle still runs,
    // and the report says nothing of it.
    r.dir = copy_dir;
    const bool look = !r.dir.empty() && probe.journal_in;
    if (look) r.before = probe.journal_in(r.dir);
    time.cutting = true;
    try {
        stop_settle();
    } catch (const SettleCut&) {
        r.cut = true;
    } catch (const RunAborted&) {
        r.cut = true;
    }
    time.cutting = false;
    if (look) r.after = probe.journal_in(r.dir);
    if (r.after && !r.cut && probe.blocking_file) r.blocking = probe.blocking_file();
    return r;
}

std::string settle_words(const SettleReport& r) {
    // No time passes while the new files are placed, so a stop that came then
    // is seen once the copy has ended by itself.
    if (r.before == 0 && r.after == 0)
        return r.result == 0 && !r.dir.empty()
                   ? " The installation had completed in " + r.dir + " before the stop was seen."
                   : "";
    const std::string& d = r.dir;
    if (r.after == 0)
        return completes(r.before)
                   ? " Every new file was already written, so the installation was completed "
                     "in " +
                         d + "."
                   : " The copy under way was undone: " + d + " is as it was.";
    return std::string(r.cut ? " A further stop cut the settling of the copy short: "
                             : " The copy under way could not be settled: ") +
           unsettled_words(d, r.after, r.blocking);
}

}  // namespace host
