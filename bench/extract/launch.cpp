// Starts a command as two kinds of launcher do, so that the benchmark can time both:
//   launch narrow COMMAND ARGS...: with only descriptors 0 to 2 passed and the smallest
//     descriptor table (64 slots), as a script's subprocess, a CI runner or a file manager does.
//   launch wide COMMAND ARGS...: also with only 0 to 2 passed, but with the table grown to 256
//     slots first, as an interactive shell leaves it (bash holds descriptor 255).
// A process's table is copied at fork with the size its open descriptors need, and kept across
// exec; so the descriptors are closed before the fork, and the wide child opens 255 before exec.
// Exits with the command's status, 127 when it could not be started.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool wide = argc > 2 && std::strcmp(argv[1], "wide") == 0;
    if (argc < 3 || (!wide && std::strcmp(argv[1], "narrow") != 0)) {
        std::fputs("usage: launch narrow|wide COMMAND [ARGS...]\n", stderr);
        return 2;
    }
    ::close_range(3, ~0U, 0);
    const pid_t child = ::fork();
    if (child < 0) return 127;
    if (child == 0) {
        if (wide && ::fcntl(2, F_DUPFD_CLOEXEC, 255) < 0) ::_exit(127);
        ::execvp(argv[2], argv + 2);
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
