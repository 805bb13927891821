// SigningCommand: the user's signing command (--sign "<command with {file}>") run on the
// finished installer before it is moved into place. Every {file} becomes the file's path,
// quoted for the shell that runs the command (cmd.exe on Windows, /bin/sh elsewhere).
#pragma once

#include <string>

namespace zelvane::build {

// command with each "{file}" replaced by quotedPath. False when command holds no {file}.
bool ExpandSigningCommand(const std::string& command, const std::string& quotedPath,
                          std::string* expanded);

// path (UTF-8) as one word for the shell that RunSigningCommand starts, so that nothing in it
// is run or expanded: on POSIX in single quotes, each ' inside written '\''; on Windows in
// double quotes, and false for a path holding % or " (cmd.exe expands %...% even inside
// quotes, and a " would end them), which cannot be quoted for it.
bool QuoteForShell(const std::string& path, std::string* quoted);

// Runs the expanded command (UTF-8) through the system's shell and waits for it; its exit
// code, or -1 when it could not be started.
int RunSigningCommand(const std::string& expanded);

}  // namespace zelvane::build
