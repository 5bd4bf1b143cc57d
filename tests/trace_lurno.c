/* Runs lurno under ptrace, to put a fault at an exact step of its run, where
 * timing could only hope to hit it. Linux on x86-64 and aarch64.
 *
 * A traced lurno knows it is traced, and runs as a judge's confined run does:
 * without its lock and its signal hold. So but for judge and
 * refuse-from-start, which trace lurno from its start to see such a run,
 * each mode starts lurno untraced while it holds the lock on lurno.sol
 * itself, takes hold of lurno once lurno waits for that lock (past its look
 * at whether it is traced), and only then gives the lock up.
 *
 *   trace_lurno signal SIGNO LURNO
 *       sends SIGNO as lurno enters its write of lurno.sol, and prints
 *       "held" or "not held": whether the signal then waits, blocked.
 *   trace_lurno close-fails [confined] LURNO
 *       makes lurno's first close of lurno.sol fail with EIO once the file
 *       has really been closed, as a network file system reports a write
 *       that failed; confined traces lurno from its start.
 *   trace_lurno close-fails-under-a-second-run LURNO
 *       the same, and before the failing run goes on, a second run starts
 *       and goes as far as it can: to its end, or to wait for the lock.
 *   trace_lurno second-close-fails LURNO
 *       the same at lurno's second close of lurno.sol: the last, of the
 *       second descriptor an unconfined run keeps on it.
 *   trace_lurno mixed-then-replaced [confined|without-proc] LURNO
 *       once lurno's first write of lurno.sol returns, lays a longer
 *       answer's tail after it, as a run writing alongside would, keeps the
 *       file lurno opened as lurno.sol.opened, and puts another file, which
 *       holds "another file\n", in lurno.sol's place. confined traces
 *       lurno from its start; without-proc then refuses its opens of
 *       /proc/self/fd with EACCES, so that it has only the name.
 *   trace_lurno refuse CALL ERRNO LURNO
 *       from lurno's wait for the lock on, makes every call CALL (one of
 *       call_number's names) fail with ERRNO, a number, as a system or a
 *       filter may refuse it, and first prints "refused N": how many.
 *   trace_lurno refuse-from-start CALL ERRNO [NTH] LURNO
 *       the same in a run traced from its start, so a confined run's: it
 *       refuses every call CALL, or with NTH above 0 only the NTH (from 1).
 *   trace_lurno judge LURNO
 *       traces lurno from its start as a judge does, and kills it at its
 *       first call outside the list of tests/judge_calls.h (x86-64 only),
 *       printing "outside the list: NR".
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
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#if defined(__x86_64__)
#include "judge_calls.h"
#endif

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

/* Whether descriptor fd of process pid is lurno.sol opened for writing, not
 * one lurno opened to read it back. */
static int is_lurno_sol_written(pid_t pid, uint64_t fd) {
    char path[64];
    char line[256];
    unsigned long flags = 0;
    if (!is_lurno_sol(pid, fd))
        return 0;
    snprintf(path, sizeof path, "/proc/%d/fdinfo/%llu", (int)pid, (unsigned long long)fd);
    FILE* info = fopen(path, "r");
    if (info == NULL)
        return 0;
    while (fgets(line, sizeof line, info) != NULL)
        if (strncmp(line, "flags:", 6) == 0)
            flags = strtoul(line + 6, NULL, 8);
    fclose(info);
    return (flags & O_ACCMODE) != O_RDONLY;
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

/* Makes the call pid is entering do nothing: its number becomes -1. */
static int skip_call(pid_t pid) {
#if defined(__x86_64__)
    struct user_regs_struct registers;
    if (ptrace(PTRACE_GETREGS, pid, NULL, &registers) != 0)
        return -1;
    registers.orig_rax = (unsigned long long)-1;
    return (int)ptrace(PTRACE_SETREGS, pid, NULL, &registers);
#elif defined(__aarch64__)
    int number = -1;
    struct iovec vector = {&number, sizeof number};
    return (int)ptrace(PTRACE_SETREGSET, pid, (void*)NT_ARM_SYSTEM_CALL, &vector);
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

/* The calls the refuse modes can refuse, by name. aarch64 has no open,
 * stat, lstat, readlink or arch_prctl, and older headers lack rseq. */
static long call_number(const char* name) {
#define NAMED_CALL(x)                                                                              \
    { #x, SYS_##x }
    static const struct {
        const char* name;
        long number;
    } calls[] = {NAMED_CALL(flock),
                 NAMED_CALL(ftruncate),
#ifdef SYS_dup
                 NAMED_CALL(dup),
#endif
                 NAMED_CALL(rt_sigprocmask),
                 NAMED_CALL(rt_sigaction),
                 NAMED_CALL(fcntl),
                 NAMED_CALL(brk),
#ifdef SYS_arch_prctl
                 NAMED_CALL(arch_prctl),
#endif
                 NAMED_CALL(set_tid_address),
                 NAMED_CALL(set_robust_list),
#ifdef SYS_rseq
                 NAMED_CALL(rseq),
#endif
                 NAMED_CALL(prlimit64),
#ifdef SYS_readlink
                 NAMED_CALL(readlink),
#endif
                 NAMED_CALL(readlinkat),
                 NAMED_CALL(getrandom),
                 NAMED_CALL(mprotect),
#ifdef SYS_open
                 NAMED_CALL(open),
#endif
                 NAMED_CALL(openat),
#ifdef SYS_fstat
                 NAMED_CALL(fstat),
#endif
#ifdef SYS_stat
                 NAMED_CALL(stat),
#endif
#ifdef SYS_lstat
                 NAMED_CALL(lstat),
#endif
#ifdef SYS_newfstatat
                 NAMED_CALL(newfstatat),
#endif
                 NAMED_CALL(lseek),
                 NAMED_CALL(mmap),
                 NAMED_CALL(munmap),
                 NAMED_CALL(read),
                 NAMED_CALL(write),
                 NAMED_CALL(writev),
                 NAMED_CALL(close),
                 NAMED_CALL(futex),
                 NAMED_CALL(exit_group)};
#undef NAMED_CALL
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i)
        if (strcmp(calls[i].name, name) == 0)
            return calls[i].number;
    fprintf(stderr, "trace_lurno: no call named %s\n", name);
    exit(2);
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

/* Starts a run and lets it go as far as it can. */
static pid_t run_until_it_waits(char* program, int* ended, int* status) {
    const pid_t pid = start(program, 0);
    const struct timespec pause = {0, 1000000};
    for (int waited = 0; !ended_or_waits_for_lock(pid, ended, status); ++waited) {
        if (waited == 60000) {
            fprintf(stderr, "trace_lurno: the run neither ended nor waited\n");
            exit(2);
        }
        nanosleep(&pause, NULL);
    }
    return pid;
}

/* Starts lurno while holding the lock on lurno.sol, takes hold of it as it
 * waits for that lock, then gives the lock up: lurno found itself untraced,
 * and goes on stopped, its flock to be made again. */
static pid_t start_and_seize(char* program) {
    const int lock = open("lurno.sol", O_RDONLY | O_CLOEXEC);
    if (lock < 0 || flock(lock, LOCK_EX) != 0)
        die("locking lurno.sol");
    int ended = 0;
    int status = 0;
    const pid_t pid = run_until_it_waits(program, &ended, &status);
    if (ended) {
        fprintf(stderr, "trace_lurno: lurno ended without waiting for the lock\n");
        exit(2);
    }
    if (ptrace(PTRACE_SEIZE, pid, NULL, (void*)(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) != 0) {
        kill(pid, SIGKILL);
        exit(cannot_trace);
    }
    if (ptrace(PTRACE_INTERRUPT, pid, NULL, NULL) != 0)
        die("PTRACE_INTERRUPT");
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
        die("waitpid");
    close(lock);
    return pid;
}

/* Whether the string at address in process pid starts with prefix. */
static int string_starts(pid_t pid, uint64_t address, const char* prefix) {
    char path[64];
    char start[64];
    const size_t size = strlen(prefix);
    snprintf(path, sizeof path, "/proc/%d/mem", (int)pid);
    const int memory = open(path, O_RDONLY | O_CLOEXEC);
    const int read_well = memory >= 0 && size < sizeof start &&
                          pread(memory, start, size, (off_t)address) == (ssize_t)size;
    if (memory >= 0)
        close(memory);
    return read_well && memcmp(start, prefix, size) == 0;
}

/* As another run's longer answer would, makes lurno.sol longer than what
 * lurno wrote; keeps that file as lurno.sol.opened, and renames another
 * file over lurno.sol. */
static void mix_and_replace(void) {
    static const char tail[] = "99999999999999999999999999999999999999999999999999\n";
    static const char other[] = "another file\n";
    const int sol = open("lurno.sol", O_WRONLY | O_APPEND | O_CLOEXEC);
    const int replacement = open("lurno.sol.other", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (sol < 0 || write(sol, tail, sizeof tail - 1) != (ssize_t)(sizeof tail - 1) ||
        close(sol) != 0 || link("lurno.sol", "lurno.sol.opened") != 0 || replacement < 0 ||
        write(replacement, other, sizeof other - 1) != (ssize_t)(sizeof other - 1) ||
        close(replacement) != 0 || rename("lurno.sol.other", "lurno.sol") != 0)
        die("mixing and replacing lurno.sol");
}

/* Whether number is a call of the judge's list. */
static int judge_allows(uint64_t number) {
#if defined(__x86_64__)
    for (size_t i = 0; i < sizeof judge_calls / sizeof judge_calls[0]; ++i)
        if ((uint64_t)judge_calls[i] == number)
            return 1;
#else
    (void)number;
#endif
    return 0;
}

int main(int argc, char** argv) {
    const char* const mode = argc >= 3 ? argv[1] : "";
    const int signal_mode = argc == 4 && strcmp(mode, "signal") == 0;
    const int second_run = argc == 3 && strcmp(mode, "close-fails-under-a-second-run") == 0;
    const int close_fails_confined =
        argc == 4 && strcmp(mode, "close-fails") == 0 && strcmp(argv[2], "confined") == 0;
    const int close_fails =
        second_run || close_fails_confined || (argc == 3 && strcmp(mode, "close-fails") == 0);
    const int from_start = (argc == 5 || argc == 6) && strcmp(mode, "refuse-from-start") == 0;
    const int refuse_mode = from_start || (argc == 5 && strcmp(mode, "refuse") == 0);
    const int judge_mode = argc == 3 && strcmp(mode, "judge") == 0;
    const int second_close = argc == 3 && strcmp(mode, "second-close-fails") == 0;
    const int mixed_mode = (argc == 3 || argc == 4) && strcmp(mode, "mixed-then-replaced") == 0;
    const char* const mixed_how = mixed_mode && argc == 4 ? argv[2] : "";
    const int mixed_confined = strcmp(mixed_how, "confined") == 0;
    const int mixed_without_proc = strcmp(mixed_how, "without-proc") == 0;
    /* Of from_start: the one call to refuse, counted from 1; 0 for all. */
    char* nth_end = NULL;
    const long nth = from_start && argc == 6 ? strtol(argv[4], &nth_end, 10) : 0;
    if ((!signal_mode && !close_fails && !refuse_mode && !judge_mode && !second_close &&
         !mixed_mode) ||
        (nth_end != NULL && (*nth_end != '\0' || nth_end == argv[4] || nth < 0)) ||
        (argc == 4 && mixed_mode && !mixed_confined && !mixed_without_proc)) {
        fprintf(stderr, "usage: trace_lurno signal SIGNO LURNO | close-fails [confined] LURNO | "
                        "close-fails-under-a-second-run LURNO | second-close-fails LURNO | "
                        "mixed-then-replaced [confined|without-proc] LURNO | "
                        "refuse CALL ERRNO LURNO | "
                        "refuse-from-start CALL ERRNO [NTH] LURNO | judge LURNO\n");
        return 2;
    }
    const int signo = signal_mode ? atoi(argv[2]) : 0;
    const long refused_call = refuse_mode ? call_number(argv[2]) : -1;
    long refused_errno = refuse_mode ? atol(argv[3]) : 0;
    char* program = argv[argc - 1];
#if !defined(__x86_64__) && !defined(__aarch64__)
    if (!signal_mode)
        return cannot_trace;
#endif
#if !defined(__x86_64__)
    if (judge_mode)
        return cannot_trace; /* the judge's list is x86-64's */
#endif

    int status = 0;
    pid_t pid = 0;
    if (judge_mode || from_start || mixed_confined || close_fails_confined) {
        /* Traced from its start: the execve that starts it comes before
         * the first stop. */
        pid = start(program, 1);
        if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
            return WIFEXITED(status) && WEXITSTATUS(status) == cannot_trace ? cannot_trace : 2;
        if (ptrace(PTRACE_SETOPTIONS, pid, NULL, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
            die("PTRACE_SETOPTIONS");
    } else {
        pid = start_and_seize(program);
    }

    int closing_lurno_sol = 0;
    int closes_of_lurno_sol = 0;
    int writing_lurno_sol = 0;
    int mixed = 0;
    int refusing = 0;
    long refusals = 0;
    long calls_seen = 0; /* of refused_call, for nth */
    int second_status = 0;
    int second_ended = 0;
    pid_t second = 0;
    int deliver = 0;
    int killed = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, NULL, (void*)(intptr_t)deliver) != 0)
            die("PTRACE_SYSCALL");
        if (waitpid(pid, &status, 0) != pid)
            die("waitpid");
        if (!WIFSTOPPED(status))
            break; /* the run ended without the step */
        deliver = 0;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            /* A signal to pass on, but not a stop of ptrace's own. */
            const int event = status >> 16;
            deliver = event != 0 || WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        struct __ptrace_syscall_info call;
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, (void*)sizeof call, &call) <= 0)
            die("PTRACE_GET_SYSCALL_INFO");
        const int entry = call.op == PTRACE_SYSCALL_INFO_ENTRY;
        const int exit_ = call.op == PTRACE_SYSCALL_INFO_EXIT;
        if (entry && judge_mode && !judge_allows(call.entry.nr)) {
            kill(pid, SIGKILL);
            printf("outside the list: %llu\n", (unsigned long long)call.entry.nr);
            killed = 1;
            break;
        }
        if (entry && refuse_mode && (long)call.entry.nr == refused_call &&
            (nth == 0 || ++calls_seen == nth)) {
            if (skip_call(pid) != 0)
                die("skipping a call");
            refusing = 1;
        }
        if (exit_ && refusing) {
            if (set_return_value(pid, -refused_errno) != 0)
                die("setting a refused call's result");
            refusing = 0;
            ++refusals;
        }
        if (entry && signal_mode && call.entry.nr == SYS_write &&
            is_lurno_sol(pid, call.entry.args[0])) {
            kill(pid, signo);
            const uint64_t bit = 1ull << (signo - 1);
            const int held = (signal_mask(pid, "SigBlk") & bit) != 0 &&
                             ((signal_mask(pid, "SigPnd") | signal_mask(pid, "ShdPnd")) & bit) != 0;
            printf("%s\n", held ? "held" : "not held");
            break;
        }
        if (entry && mixed_mode && !mixed && call.entry.nr == SYS_write)
            writing_lurno_sol = is_lurno_sol(pid, call.entry.args[0]);
        if (exit_ && writing_lurno_sol) {
            mix_and_replace();
            writing_lurno_sol = 0;
            mixed = 1;
        }
        if (entry && mixed && mixed_without_proc && call.entry.nr == SYS_openat &&
            string_starts(pid, call.entry.args[1], "/proc/self/fd/")) {
            if (skip_call(pid) != 0)
                die("skipping a call");
            refused_errno = EACCES;
            refusing = 1;
        }
        if (entry && close_fails && call.entry.nr == SYS_close)
            closing_lurno_sol = is_lurno_sol_written(pid, call.entry.args[0]);
        if (entry && second_close && call.entry.nr == SYS_close &&
            is_lurno_sol_written(pid, call.entry.args[0]))
            closing_lurno_sol = ++closes_of_lurno_sol == 2;
        if (exit_ && closing_lurno_sol) {
            if (call.exit.rval == 0 && set_return_value(pid, -EIO) != 0)
                die("setting close's result");
            if (second_run)
                second = run_until_it_waits(program, &second_ended, &second_status);
            break;
        }
    }
    while (killed && !WIFEXITED(status) && !WIFSIGNALED(status))
        if (waitpid(pid, &status, 0) != pid)
            die("waitpid");
    if (WIFSTOPPED(status)) {
        if (ptrace(PTRACE_DETACH, pid, NULL, NULL) != 0)
            die("PTRACE_DETACH");
        if (waitpid(pid, &status, 0) != pid)
            die("waitpid");
    }
    if (refuse_mode)
        printf("refused %ld\n", refusals);
    print_end(status);
    if (second != 0) {
        if (!second_ended && waitpid(second, &second_status, 0) != second)
            die("waitpid");
        print_end(second_status);
    }
    return 0;
}
