// What a stopped run leaves in the game directory is settled at once, as the
// next run would settle it after a crash: a run stopped while the copy wrote
// its new files is undone, one stopped while it placed them is completed.
#pragma once
#include <string>

namespace host {

// The program's own settling of a copy that was stopped (install_interrupted);
// the launcher sets it. Nothing is settled without it.
void set_stop_settle(void (*settle)());

// The game directory (X:\PATH) that the program's copy has locked, noted by
// the launcher as the lock is taken; the settle looks there.
void note_copy_dir(const std::string& dir);

// How the launcher reads a game directory as the program's own rules read it
// (install_leftover, install_why, INSTALL_COMPLETES): the phase letter of the
// journal there, '?' for one that is not the installer's, 0 for none; the DOS
// name of the file that kept the last settle from finishing, "" for none; and
// whether a run completes a journal of a phase (else it undoes it). Without
// them the report says nothing of the directory.
struct SettleProbe {
    char (*journal_in)(const std::string& dir);
    std::string (*blocking_file)();
    bool (*completes)(char phase);
};
void set_settle_probe(const SettleProbe& probe);

// What the settle found and did, read from the game directory before and
// after it: the phase letter of the copy's journal there (0: none).
struct SettleReport {
    std::string dir;       // X:\PATH, "" when no copy had begun
    char before = 0;       // the journal that the stopped copy left ('?': not the installer's)
    char after = 0;        // the journal that is still there
    std::string blocking;  // the file that kept the settle from finishing, "" none
    bool cut = false;      // a further stop ended the settle before it was done
    int result = -1;       // the result that the program reported before the stop, -1: none
};

// Settles the stopped copy, if any, on a time source of its own: never
// through the front-end that stopped the run (its deadline may have passed,
// its window may be gone). From here on a stop signal is only noted; one that
// comes during the settle ends it at its next step, which leaves a journal
// that the next run completes.
SettleReport settle_stopped_run();

// The sentence that says what the settle did, to follow the reason why the
// run stopped; "" when no copy was under way.
std::string settle_words(const SettleReport& r);

// What stays after a settle that did not finish, as a sentence's end: the
// journal, what blocks it and what to do.
std::string unsettled_words(const std::string& dir, char phase, const std::string& blocking);

// The file name of the journal of `phase` (WRJOURNW.$$$ while the new files
// are written), and that journal in `dir` as a DOS name.
std::string journal_name(char phase);
std::string journal_dos_name(const std::string& dir, char phase);

// The phase letter of a journal file in `dir` (the first of W, U, P, R), 0
// when there is none: where it is, whatever it holds.
char journal_phase(const std::string& dir);

// "remove or rename X (host path), then run again" for DOS name `name`.
std::string remove_or_rename(const std::string& name);

}  // namespace host
