/* Runs lurno under ptrace, to put a fault at an exact step of its run, where
 * timing could only hope to hit it. Linux on x86-64 and aarch64.
 *
 *   trace_lurno signal SIGNO LURNO
 *       sends SIGNO as lurno enters its write of lurno.sol, and prints
 *       "held" or "not held": whether the signal then waits, blocked.
 *   trace_lurno close-fails LURNO
 *       makes lurno's first close of lurno.sol fail with EIO once the file
 *       has really been closed, as a network file system reports a write
 *       that failed.
 *   trace_lurno close-fails-under-a-second-run LURNO
 *       the same, and before the failing run goes on, a second run starts
 *       and goes as far as it can: to its end, or to wait for the lock.
 *
 * Each mode then prints each run's end, "exit N" or "signal N", one a line.
 * Exit status 77: this system cannot trace a process here. */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <elf.h>

enum { cannot_trace = 77 };

static void die(const char* what) {
    perror(what);
    exit(2);
}

static pid_t start(char* program, int traced) {
    const pid_t pid = fork();
    if (pid < 0)
        die("fork");
    if (pid == 0) {
        if (traced && ptrace(PTRACE_TRACEME, 0, NULL, NULL) != 0)
            _exit(cannot_trace);
        char* arguments[] = {program, NULL};
        execv(program, arguments);
        _exit(127);
    }
    return pid;
}

static void print_end(int status) {
    if (WIFEXITED(status))
        printf("exit %d\n", WEXITSTATUS(status));
    else
        printf("signal %d\n", WTERMSIG(status));
}

/* Whether descriptor fd of process pid is lurno.sol. */
static int is_lurno_sol(pid_t pid, uint64_t fd) {
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/%d/fd/%llu", (int)pid, (unsigned long long)fd);
    const ssize_t size = readlink(link, target, sizeof target - 1);
    if (size < 0)
        return 0;
    target[size] = '\0';
    const char* name = strrchr(target, '/');
    return name != NULL && strcmp(name, "/lurno.sol") == 0;
}

/* One line of /proc/PID/status, such as SigBlk, as a mask of signals. */
static uint64_t signal_mask(pid_t pid, const char* field) {
    char path[64];
    char line[256];
    uint64_t mask = 0;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* status = fopen(path, "r");
    if (status == NULL)
        die(path);
    while (fgets(line, sizeof line, status) != NULL)
        if (strncmp(line, field, strlen(field)) == 0 && line[strlen(field)] == ':')
            mask = strtoull(line + strlen(field) + 1, NULL, 16);
    fclose(status);
    return mask;
}

static int set_return_value(pid_t pid, long value) {
#if defined(__x86_64__)
    struct user_regs_struct registers;
    if (ptrace(PTRACE_GETREGS, pid, NULL, &registers) != 0)
        return -1;
    registers.rax = (unsigned long long)value;
    return (int)ptrace(PTRACE_SETREGS, pid, NULL, &registers);
#elif defined(__aarch64__)
    struct user_regs_struct registers;
    struct iovec vector = {&registers, sizeof registers};
    if (ptrace(PTRACE_GETREGSET, pid, (void*)NT_PRSTATUS, &vector) != 0)
        return -1;
    registers.regs[0] = (unsigned long long)value;
    return (int)ptrace(PTRACE_SETREGSET, pid, (void*)NT_PRSTATUS, &vector);
#else
    (void)pid;
    (void)value;
    errno = ENOSYS;
    return -1;
#endif
}

/* Whether process pid has ended (and how, in status) or waits in flock. */
static int ended_or_waits_for_lock(pid_t pid, int* ended, int* status) {
    if (waitpid(pid, status, WNOHANG) == pid)
        return *ended = 1;
    char path[64];
    long number = -1;
    snprintf(path, sizeof path, "/proc/%d/syscall", (int)pid);
    FILE* syscall_file = fopen(path, "r");
    if (syscall_file != NULL) {
        if (fscanf(syscall_file, "%ld", &number) != 1)
            number = -1;
        fclose(syscall_file);
    }
    return number == SYS_flock;
}

/* Starts the second run and lets it go as far as it can. */
static pid_t run_second(char* program, int* ended, int* status) {
    const pid_t second = start(program, 0);
    const struct timespec pause = {0, 1000000};
    for (int waited = 0; !ended_or_waits_for_lock(second, ended, status); ++waited) {
        if (waited == 60000) {
            fprintf(stderr, "trace_lurno: the second run neither ended nor waited\n");
            exit(2);
        }
        nanosleep(&pause, NULL);
    }
    return second;
}

int main(int argc, char** argv) {
    const int signal_mode = argc == 4 && strcmp(argv[1], "signal") == 0;
    const int second_run = argc == 3 && strcmp(argv[1], "close-fails-under-a-second-run") == 0;
    if (!signal_mode && !second_run && !(argc == 3 && strcmp(argv[1], "close-fails") == 0)) {
        fprintf(stderr, "usage: trace_lurno signal SIGNO LURNO | close-fails LURNO | "
                        "close-fails-under-a-second-run LURNO\n");
        return 2;
    }
    const int signo = signal_mode ? atoi(argv[2]) : 0;
    char* program = argv[argc - 1];
#if !defined(__x86_64__) && !defined(__aarch64__)
    if (!signal_mode)
        return cannot_trace;
#endif

    const pid_t pid = start(program, 1);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
        return WIFEXITED(status) && WEXITSTATUS(status) == cannot_trace ? cannot_trace : 2;
    if (ptrace(PTRACE_SETOPTIONS, pid, NULL, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
        die("PTRACE_SETOPTIONS");

    int closing_lurno_sol = 0;
    int second_status = 0;
    int second_ended = 0;
    pid_t second = 0;
    int deliver = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, NULL, (void*)(intptr_t)deliver) != 0)
            die("PTRACE_SYSCALL");
        if (waitpid(pid, &status, 0) != pid)
            die("waitpid");
        if (!WIFSTOPPED(status))
            break; /* the run ended without the step */
        deliver = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            deliver = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        struct __ptrace_syscall_info call;
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, (void*)sizeof call, &call) <= 0)
            die("PTRACE_GET_SYSCALL_INFO");
        if (call.op == PTRACE_SYSCALL_INFO_ENTRY && signal_mode && call.entry.nr == SYS_write &&
            is_lurno_sol(pid, call.entry.args[0])) {
            kill(pid, signo);
            const uint64_t bit = 1ull << (signo - 1);
            const int held = (signal_mask(pid, "SigBlk") & bit) != 0 &&
                             ((signal_mask(pid, "SigPnd") | signal_mask(pid, "ShdPnd")) & bit) != 0;
            printf("%s\n", held ? "held" : "not held");
            break;
        }
        if (call.op == PTRACE_SYSCALL_INFO_ENTRY && !signal_mode && call.entry.nr == SYS_close)
            closing_lurno_sol = is_lurno_sol(pid, call.entry.args[0]);
        if (call.op == PTRACE_SYSCALL_INFO_EXIT && closing_lurno_sol) {
            if (call.exit.rval == 0 && set_return_value(pid, -EIO) != 0)
                die("setting close's result");
            if (second_run)
                second = run_second(program, &second_ended, &second_status);
            break;
        }
    }
    if (WIFSTOPPED(status)) {
        if (ptrace(PTRACE_DETACH, pid, NULL, NULL) != 0)
            die("PTRACE_DETACH");
        if (waitpid(pid, &status, 0) != pid)
            die("waitpid");
    }
    print_end(status);
    if (second != 0) {
        if (!second_ended && waitpid(second, &second_status, 0) != second)
            die("waitpid");
        print_end(second_status);
    }
    return 0;
}
