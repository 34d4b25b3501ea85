#pragma once
// Starting another program with a file or an address as its argument, never
// through a shell, and the check that a file handed over lies inside a folder.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/NSURL.h"

namespace ExternalProgram {

// Starts argv[0] (looked up in PATH when it holds no "/") with the arguments,
// stdin from /dev/null and no descriptor of ours beyond stdout and stderr,
// and returns at once; the child is reaped in the background. False when the
// program could not be started.
bool spawn(const std::vector<std::string>& argv);
// The same; `onExit` receives the program's exit status (128 + signal when a
// signal ended it) on the main run loop once it has ended.
bool spawn(const std::vector<std::string>& argv, std::function<void(int status)> onExit);

// A handler for UIApplication::setOpenURLHandler: a web address (http or
// https only, so that it can never be taken for an option) goes to `program`
// as its one argument. False for other addresses, without a program, or when
// it cannot be started; `failedLater` runs on the main loop when the program
// ends with a failure.
std::function<bool(const NSURL&, std::function<void()>)> webAddressOpener(std::string program);

// The real path of `path` (links followed) when it lies strictly inside the
// real path of `folder`, compared part by part; nullopt otherwise (also when
// either is empty or does not exist).
std::optional<std::filesystem::path> realPathInside(const std::filesystem::path& folder,
                                                    const std::filesystem::path& path);

// The real path of `file` when it is a regular file with one name (not a
// symbolic or hard link, device, FIFO or folder) whose real path lies strictly inside the real path of
// `folder`; nullopt otherwise (also when either does not exist).
std::optional<std::filesystem::path> regularFileInside(const std::filesystem::path& folder,
                                                       const std::filesystem::path& file);

}  // namespace ExternalProgram
