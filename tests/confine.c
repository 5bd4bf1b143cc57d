/* Starts a program held to the system calls a judging system allows, by a
 * seccomp filter, so that the tests can show lurno (and a plain control
 * program) runs there, and how each copes when a call it makes is refused.
 * Linux on x86-64 only: the judge's list is in x86-64's numbers.
 *
 *   confine [--calls judge|judge-without-dup|strict|A|B|C|all]
 *           [--default kill|eperm|enosys] [--without CALL]... [--with CALL]...
 *           [--refuse CALL=ERRNO]... [--no-proc | --status FILE] -- PROGRAM
 *
 * The lists are those of tests/judge_calls.h: judge, a typical judge's
 * (judge-without-dup the same without dup, dup2 and dup3); strict, what a
 * static program on musl needs; A, what a static glibc program calls to
 * read a file and write another; B, the least of A it needs when the rest
 * fails with EPERM; C, A as written before newfstatat, with open, fstat,
 * stat, lstat and their like. all, the default, allows every call. Each
 * list allows the execve that starts PROGRAM too.
 *
 * --without takes a call off the list, as a judge's list may lack it, and
 * --with adds one, as a list written before the C libraries moved from
 * stat, fstat and lstat to newfstatat has them and not newfstatat.
 * PROGRAM gets no arguments but its name. --no-proc hides /proc under an
 * empty tmpfs, as some judges do; --status puts FILE there as
 * /proc/self/status alone, to show what a program makes of what it reads
 * there. Exit status 77: this system cannot confine a program here; 2: bad
 * usage; 127: PROGRAM could not be started. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#if defined(__x86_64__) && !defined(__ILP32__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stddef.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include "judge_calls.h"

#ifndef SECCOMP_RET_KILL_PROCESS
#define SECCOMP_RET_KILL_PROCESS 0x80000000U
#endif

enum { cannot_confine = 77, max_refused = 64, max_changed = 16 };

#define NAMED(x)                                                                                   \
    { #x, x }
#define CALL(x)                                                                                    \
    { #x, SYS_##x }
struct named {
    const char* name;
    long value;
};
static const struct named calls[] = {
    CALL(flock),
    CALL(fcntl),
    CALL(ftruncate),
    CALL(rt_sigprocmask),
    CALL(rt_sigaction),
    CALL(dup),
    CALL(dup2),
    CALL(dup3),
    CALL(prlimit64),
    CALL(open),
    CALL(openat),
    CALL(read),
    CALL(write),
    CALL(close),
    CALL(fstat),
    CALL(newfstatat),
    CALL(lseek),
    CALL(mmap),
    CALL(ioctl),
    CALL(writev),
    CALL(fsync),
    CALL(rename),
    CALL(renameat),
    CALL(unlink),
    CALL(getrandom),
    CALL(prctl),
    CALL(unshare),
    CALL(mount),
    CALL(stat),
    CALL(lstat),
    CALL(brk),
    CALL(arch_prctl),
    CALL(set_tid_address),
    CALL(set_robust_list),
    CALL(rseq),
    CALL(readlink),
    CALL(readlinkat),
    CALL(mprotect),
    CALL(munmap),
    CALL(futex),
    CALL(exit_group),
};
#define COUNT(array) (sizeof(array) / sizeof((array)[0]))
/* The lists --calls names; judge-without-dup is judge without its last
 * judge_dup_calls. */
static const struct list {
    const char* name;
    const long* calls;
    size_t count;
} lists[] = {
    {"judge", judge_calls, COUNT(judge_calls)},
    {"judge-without-dup", judge_calls, COUNT(judge_calls) - judge_dup_calls},
    {"strict", judge_strict_calls, COUNT(judge_strict_calls)},
    {"A", judge_a_calls, COUNT(judge_a_calls)},
    {"B", judge_b_calls, COUNT(judge_b_calls)},
    {"C", judge_c_calls, COUNT(judge_c_calls)},
};
/* The longest list, for the room the filter takes. */
enum { longest_list = COUNT(judge_calls) };
_Static_assert(COUNT(judge_strict_calls) <= longest_list && COUNT(judge_a_calls) <= longest_list &&
                   COUNT(judge_b_calls) <= longest_list && COUNT(judge_c_calls) <= longest_list,
               "a list longer than the judge's");
static const struct named errnos[] = {
    NAMED(EPERM),  NAMED(ENOENT), NAMED(EINTR),  NAMED(EIO),    NAMED(EBADF),
    NAMED(EAGAIN), NAMED(ENOMEM), NAMED(EACCES), NAMED(EBUSY),  NAMED(EINVAL),
    NAMED(EMFILE), NAMED(ENFILE), NAMED(ENOSPC), NAMED(EROFS),  NAMED(ENOLCK),
    NAMED(ENOSYS), NAMED(EDQUOT), NAMED(EFBIG),  NAMED(EEXIST), NAMED(EXDEV),
};

static void usage(void) {
    fprintf(stderr, "usage: confine [--calls judge|judge-without-dup|strict|A|B|C|all] "
                    "[--default kill|eperm|enosys] [--without CALL]... [--with CALL]... "
                    "[--refuse CALL=ERRNO]... [--no-proc | --status FILE] -- PROGRAM\n");
    exit(2);
}

static long lookup(const struct named* table, size_t count, const char* name) {
    for (size_t i = 0; i < count; i++)
        if (strcmp(table[i].name, name) == 0)
            return table[i].value;
    fprintf(stderr, "confine: unknown name %s\n", name);
    exit(2);
}

static void give_up(const char* what) {
    fprintf(stderr, "confine: %s: %s\n", what, strerror(errno));
    exit(cannot_confine);
}

int main(int argc, char** argv) {
    const long* list = judge_calls;
    size_t allowed = 0; /* of list; none when every call is allowed */
    int all = 1, no_proc = 0, refused = 0;
    const char* status = NULL; /* the file to stand for /proc/self/status */
    unsigned default_action = SECCOMP_RET_KILL_PROCESS;
    long refused_call[max_refused];
    unsigned refused_errno[max_refused];
    long without[max_changed], with[max_changed];
    int withouts = 0, withs = 0;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (strcmp(arg, "--no-proc") == 0) {
            no_proc = 1;
            continue;
        }
        i++;
        if (strcmp(arg, "--status") == 0 && *value != '\0') {
            no_proc = 1, status = value;
        } else if (strcmp(arg, "--calls") == 0 && strcmp(value, "all") == 0) {
            all = 1;
        } else if (strcmp(arg, "--calls") == 0) {
            size_t l = 0;
            while (l < COUNT(lists) && strcmp(lists[l].name, value) != 0)
                l++;
            if (l == COUNT(lists))
                usage();
            all = 0, list = lists[l].calls, allowed = lists[l].count;
        } else if (strcmp(arg, "--default") == 0 && strcmp(value, "kill") == 0) {
            default_action = SECCOMP_RET_KILL_PROCESS;
        } else if (strcmp(arg, "--default") == 0 && strcmp(value, "eperm") == 0) {
            default_action = SECCOMP_RET_ERRNO | EPERM;
        } else if (strcmp(arg, "--default") == 0 && strcmp(value, "enosys") == 0) {
            default_action = SECCOMP_RET_ERRNO | ENOSYS;
        } else if (strcmp(arg, "--without") == 0 && withouts < max_changed) {
            without[withouts++] = lookup(calls, COUNT(calls), value);
        } else if (strcmp(arg, "--with") == 0 && withs < max_changed) {
            with[withs++] = lookup(calls, COUNT(calls), value);
        } else if (strcmp(arg, "--refuse") == 0 && strchr(value, '=') && refused < max_refused) {
            char call[64];
            snprintf(call, sizeof call, "%.*s", (int)(strchr(value, '=') - value), value);
            refused_call[refused] = lookup(calls, COUNT(calls), call);
            refused_errno[refused++] =
                (unsigned)lookup(errnos, COUNT(errnos), strchr(value, '=') + 1);
        } else {
            usage();
        }
    }
    if (i + 2 != argc)
        usage();
    char* program = argv[i + 1];

    /* The list as changed by --without and --with. */
    long changed[longest_list + max_changed];
    size_t kept = 0;
    for (size_t c = 0; c < allowed; c++) {
        int dropped = 0;
        for (int w = 0; w < withouts; w++)
            dropped |= list[c] == without[w];
        if (!dropped)
            changed[kept++] = list[c];
    }
    for (int w = 0; w < withs; w++)
        changed[kept++] = with[w];
    if ((withouts || withs) && all)
        usage(); /* a change to no list */
    list = changed, allowed = kept;

    /* The largest filter: the checks of arch and x32, two instructions for
     * each refused call and each allowed one (execve too), and the default. */
    struct sock_filter filter[6 + 2 * max_refused + 2 * (sizeof changed / sizeof(long) + 1) + 1];
    size_t n = 0;
#define PUT(code, k, jt, jf) filter[n++] = (struct sock_filter)BPF_JUMP(code, k, jt, jf)
    /* Calls by another ABI have other numbers: the list would mean other calls. */
    PUT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch), 0, 0);
    PUT(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0);
    PUT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS, 0, 0);
    PUT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr), 0, 0);
    PUT(BPF_JMP | BPF_JGE | BPF_K, 0x40000000U, 0, 1);
    PUT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS, 0, 0);
    for (int r = 0; r < refused; r++) {
        PUT(BPF_JMP | BPF_JEQ | BPF_K, (unsigned)refused_call[r], 0, 1);
        PUT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | refused_errno[r], 0, 0);
    }
    if (all) {
        PUT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW, 0, 0);
    } else {
        for (size_t c = 0; c <= allowed; c++) {
            /* The filter holds from here on, so the execv below must pass it. */
            long call = c < allowed ? list[c] : SYS_execve;
            PUT(BPF_JMP | BPF_JEQ | BPF_K, (unsigned)call, 0, 1);
            PUT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW, 0, 0);
        }
        PUT(BPF_RET | BPF_K, default_action, 0, 0);
    }
    struct sock_fprog prog = {.len = (unsigned short)n, .filter = filter};

    if (no_proc &&
        (unshare(CLONE_NEWNS) != 0 || mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0 ||
         mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0))
        give_up("this system does not let the test make a mount namespace to hide /proc");
    if (status != NULL) {
        FILE* from = fopen(status, "rb");
        FILE* to = mkdir("/proc/self", 0755) == 0 ? fopen("/proc/self/status", "wb") : NULL;
        char buffer[4096];
        size_t got = 0;
        while (from != NULL && to != NULL && (got = fread(buffer, 1, sizeof buffer, from)) > 0)
            fwrite(buffer, 1, got, to);
        if (from == NULL || to == NULL || ferror(from) || fclose(to) != 0)
            give_up("cannot put the status file in place");
        fclose(from);
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
        give_up("cannot install the seccomp filter");
    execv(program, (char*[]){program, NULL});
    /* Not perror: glibc's calls fcntl, which the judge's list lacks. */
    fprintf(stderr, "confine: cannot start %s: %s\n", program, strerror(errno));
    return 127;
}

#else
int main(void) {
    fprintf(stderr, "confine: the judge's list is x86-64's\n");
    return 77;
}
#endif
