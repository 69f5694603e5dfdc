// Starts a command as two kinds of launcher do, so that the benchmark can time both:
//   launch narrow COMMAND ARGS...: with only descriptors 0 to 2 passed and the smallest
//     descriptor table (64 slots), as a script's subprocess, a CI runner or a file manager does.
//   launch wide COMMAND ARGS...: also with only 0 to 2 passed, but with the table grown to 256
//     slots first, as an interactive shell leaves it (bash holds descriptor 255).
// With --cpus N before COMMAND, the command may run only on the first N processors this one
// may use, as under taskset or a container's CPU limit.
// A process's table is copied at fork with the size its open descriptors need, and kept across
// exec; so the descriptors are closed before the fork, and the wide child opens 255 before exec.
// Exits with the command's status, 127 when it could not be started.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool keepFirstCpus(int n) {
    cpu_set_t all, some;
    CPU_ZERO(&some);
    if (::sched_getaffinity(0, sizeof all, &all) != 0) return false;
    for (int cpu = 0; cpu < CPU_SETSIZE && n > 0; ++cpu)
        if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some), --n;
    return n == 0 && ::sched_setaffinity(0, sizeof some, &some) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool wide = argc > 2 && std::strcmp(argv[1], "wide") == 0;
    if (argc < 3 || (!wide && std::strcmp(argv[1], "narrow") != 0)) {
        std::fputs("usage: launch narrow|wide [--cpus N] COMMAND [ARGS...]\n", stderr);
        return 2;
    }
    char** command = argv + 2;
    if (argc > 4 && std::strcmp(command[0], "--cpus") == 0) {
        if (!keepFirstCpus(std::atoi(command[1]))) {
            std::fputs("launch: cannot keep to those processors\n", stderr);
            return 2;
        }
        command += 2;
    }
    ::close_range(3, ~0U, 0);
    const pid_t child = ::fork();
    if (child < 0) return 127;
    if (child == 0) {
        if (wide && ::fcntl(2, F_DUPFD_CLOEXEC, 255) < 0) ::_exit(127);
        ::execvp(command[0], command);
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
