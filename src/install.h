// The search for the game directory and the copy of the payload; the
// installer file's layout is in install_layout.h.
#pragma once
#include <stdint.h>

#include "install_layout.h"

// Result codes of the installation.
#define RESULT_OK 0
#define RESULT_NO_INSTALLER 1
#define RESULT_UNPACK_ERROR 2
#define RESULT_CREATE_ERROR 3
#define RESULT_USER_ABORT 5

// The beginnings of the installer's own names beside each target: a new
// file's (WRNEWnnn.$$$) and an old one's moved aside (WROLDnnn.$$$).
#define INSTALL_NEW_PREFIX "WRNEW"
#define INSTALL_OLD_PREFIX "WROLD"

// Room for a full DOS name in the game directory: a target's and the three
// more characters of the installer's own name beside it.
#define INSTALL_NAME_ROOM 260

// Why the last install_software did not install, for the host's outcome
// line; every field is 0 or "" where its reason does not apply. Set by each
// call of install_software; install_leftover does not touch it.
struct install_story {
    // The phase letter of an earlier run's journal that this run settled
    // before its own copy (see INSTALL_COMPLETES).
    char settled;
    // The phase letter of the journal in the game directory (WRJOURN?.$$$)
    // that stopped the run: with `file` empty, it is not this installer's (a
    // name that is not one of its ten targets or comes twice, a number that is
    // not its own, a journal cut short or two journals); with `file` set, that
    // file kept it from being settled. A run whose own undo is left unfinished
    // leaves its journal under this phase too.
    char journal;
    // The full DOS name of the file that stopped the copy: a target that
    // cannot be replaced, or a name that the placing or an undo could not
    // take or free (another program may hold it).
    char file[INSTALL_NAME_ROOM];
    // The bytes the game directory's drive lacked for the copy.
    uint32_t lacked;
};
extern install_story install_why;

// The rule by which a run settles a journal that an earlier one left, by the
// journal's phase letter: 'P' (placing) and 'R' (removing the old copies)
// are completed, since every new file was whole and committed; 'W'
// (writing) and 'U' (undoing) are undone.
#define INSTALL_COMPLETES(phase) ((phase) == 'P' || (phase) == 'R')

// What an earlier run left in game directory `path` on `drive`, found as the
// next run finds it and changing nothing: 0 when there is no journal, '?'
// when it is not this installer's (the next run gives 3 and touches nothing),
// else its phase letter (INSTALL_COMPLETES tells what the next run does with
// it). *asides = how many old files it lists are still aside (WROLDnnn.$$$).
// A journal under two phases counts as the later one: only a rename tells a
// rename cut off (one file, which the next run completes) from two files
// (which it refuses). Not for use while a copy runs.
char install_leftover(char drive, const char* path, uint16_t* asides);

extern const char default_paths[8][32];
// The subdirectories that make a directory the game's, in the order the test
// looks for them.
extern const char directories[4][24];

int16_t is_program_installed_here(char drive, const char* path);
int16_t search_for_program(char* drive, char* path);
int16_t install_software(char drive, const char* path);
// Whether the checks that a copy makes before it writes anything would stop
// a copy into game directory `path` on `drive`, changing nothing: 0 when they
// would not, else 1 with install_why.file naming the file in the way (a
// target that would stay as it is, or a missing folder of one), where one
// is, or install_why.lacked the bytes that the drive lacks for the copy.
// It does not settle an earlier run's journal first, as a copy does. Not for
// use while a copy runs.
int16_t install_blocker(char drive, const char* path);
// For a platform that can stop the program between two steps of the copy (a
// signal on the host): finishes or undoes what the stopped copy left, as the
// next run would, and lets the game directory go.
void install_interrupted(void);
