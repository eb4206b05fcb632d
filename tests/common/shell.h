// shell.h - runs a shell command line for a test, apart from the terminal
// and the session the tests were started from: the command runs in a session
// of its own (a hangup or an interrupt of the terminal never reaches it), and
// its standard input is an empty pipe unless the command line redirects it.
// Returns the status as std::system does.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kform_test {

inline int shell(const std::string &command) {
    int empty[2];
    if (::pipe(empty) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::setsid();
        ::close(empty[1]);
        ::dup2(empty[0], 0);
        ::close(empty[0]);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(empty[0]);
    ::close(empty[1]);
    int status = -1;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

}  // namespace kform_test
