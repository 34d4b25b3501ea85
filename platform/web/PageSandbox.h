#pragma once
// The page process confines itself before it reads anything of a page, as
// browsers confine their renderers on Linux:
//
// - standard input, output and error on /dev/null, every other descriptor
//   but the one it keeps (its socket) closed;
// - no new privileges (PR_SET_NO_NEW_PRIVS);
// - a seccomp filter (libseccomp) that lets through what parsing, laying
//   out and drawing need (memory, threads, time, reading files: fontconfig
//   reads fonts and their caches) and refuses the rest with EPERM: sockets
//   and connections, opening a file for writing or creating one, making
//   folders, removing or renaming files, processes (fork, ptrace, signals
//   to anyone but itself). Running another program (execve, execveat) ends
//   the process (SIGSYS).
//
// endWithParent() makes the process end with the program that started it.

#include <sys/types.h>

namespace web {

// Confines the calling process; every thread it has (and any it makes) is
// bound. False, with errno set, when the filter could not be installed:
// the caller must not go on then.
bool confinePageProcess(int keepFd);

// SIGKILL when `parent` ends; ends the process at once when `parent` is
// already gone (its parent is another then).
void endWithParent(pid_t parent);

// Past its memory a page process ends with kPageOutOfMemoryStatus
// (host/PageProtocol.h) instead of aborting: failed C++ allocations and aborts within `limitBytes` (its
// address-space limit) of its mapped size.
void endQuietlyOutOfMemory(unsigned long long limitBytes);

}  // namespace web
