// Writing a whole file so that its path ends up holding either its old
// content or all of the new, and nothing else is touched on the way.
//
// A regular file, or a path that names nothing yet, gets a new file created
// exclusively in the same folder (never through a link someone planted
// there), with the old file's owner, group and permission bits, flushed to
// the disk and then renamed over the path; the folder is flushed after the
// rename. The new file is named after the path, the writer's pid and a
// random part ("state.4242-k3x9q0ab.tmp"); before each replace, such files
// that a writer killed on the way left beside the path are removed, those of
// a writer that still runs never. A regular file the caller may not write is refused, as a shell's
// redirection refuses it, and so is one whose owner the caller cannot keep. Anything else at the path (a symbolic link,
// a device such as /dev/stdout, a FIFO) is never replaced: depending on the caller it is written straight into, as a
// shell redirection would, or refused with the reason; it is opened without waiting, so that a FIFO with no reader is
// refused at once. A folder, a socket and a link that leads nowhere are
// always refused.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace safefile {

// What to do with a path that is neither a regular file nor absent.
enum class Others {
  kWriteInto,  // open it as it is (following a link) and write the bytes into it
  kRefuse,     // fail, saying what the path is
};

// False with a message naming the path and the reason when nothing, or not
// all, could be written; a path that was replaced is then left as it was.
bool WriteFile(const std::string& path, const void* data, std::size_t size, Others others, std::string& error);

// True when WriteFile(path, ..., others) can be expected to succeed now: the
// path is a regular file the caller may write or names nothing, and a file
// can be created in its folder; or, for kWriteInto, it is (or leads to)
// something else the caller may write that is no folder or socket.
// Otherwise false with the reason. For checking a target before a long run.
bool CanWrite(const std::string& path, Others others, std::string& error);

// CanWrite(path, Others::kRefuse, error).
bool CanReplace(const std::string& path, std::string& error);

// What lstat() says the path is, in words ("a folder", "a FIFO", ...), or
// empty for a regular file and for a path that names nothing. When lstat
// fails otherwise, errnoValue receives its error and the result says it.
std::string OtherKind(const std::string& path, int& errnoValue);

// The kind of file lstat's type bits (st_mode & S_IFMT) give, in words:
// "a regular file", "a folder", "a symbolic link", "a FIFO", "a socket",
// "a device", or "a special file".
std::string KindOf(mode_t type);

}  // namespace safefile
