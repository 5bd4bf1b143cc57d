/* The system calls a judging system may allow a program that reads and
 * writes files, by their x86-64 numbers: the lists the confinement tests
 * hold lurno to (tests/confine.c as a seccomp filter, and
 * tests/trace_lurno.c as a tracer). The first is a typical judge's; the
 * lists A, B and C after it are each cut to one kind of program or one age
 * of the C library. The one execve that starts the program is allowed by
 * each of them on its own terms. */
#pragma once

#include <sys/syscall.h>

/* Numbers newer than some systems' headers. */
#ifndef SYS_rseq
#define SYS_rseq 334
#endif
#ifndef SYS_faccessat2
#define SYS_faccessat2 439
#endif

static const long judge_calls[] = {
    SYS_read,
    SYS_write,
    SYS_open,
    SYS_openat,
    SYS_close,
    SYS_fstat,
    SYS_newfstatat,
    SYS_lseek,
    SYS_mmap,
    SYS_mprotect,
    SYS_munmap,
    SYS_brk,
    SYS_arch_prctl,
    SYS_exit_group,
    SYS_exit,
    SYS_access,
    SYS_faccessat,
    SYS_faccessat2,
    SYS_readlink,
    SYS_readlinkat,
    SYS_set_tid_address,
    SYS_set_robust_list,
    SYS_rseq,
    SYS_prlimit64,
    SYS_getrandom,
    SYS_futex,
    SYS_readv,
    SYS_writev,
    SYS_pread64,
    SYS_uname,
    SYS_clock_gettime,
    SYS_sysinfo,
    SYS_ioctl,
    /* The dup family last: some judges' lists lack it. */
    SYS_dup,
    SYS_dup2,
    SYS_dup3,
};
enum { judge_dup_calls = 3 };

/* The strictest list a judge may hold a program to: a static program on
 * musl needs no more to open, read and write, where glibc's start alone
 * makes calls beyond it. readlink, which glibc's start makes, lets lurno
 * tell a stream from a file without fstat. */
static const long judge_strict_calls[] = {
    SYS_read,
    SYS_write,
    SYS_open,
    SYS_openat,
    SYS_close,
    SYS_fstat,
    SYS_newfstatat,
    SYS_lseek,
    SYS_mmap,
    SYS_munmap,
    SYS_brk,
    SYS_arch_prctl,
    SYS_set_tid_address,
    SYS_prlimit64,
    SYS_readlink,
    SYS_dup,
    SYS_exit,
    SYS_exit_group,
};

/* A: all a static C program on glibc calls, from its start to its exit, to
 * read one file and write another; a judge that lists what such a program
 * was seen to call allows this much. */
static const long judge_a_calls[] = {
    SYS_brk,        SYS_arch_prctl, SYS_set_tid_address, SYS_set_robust_list, SYS_rseq,
    SYS_prlimit64,  SYS_readlink,   SYS_getrandom,       SYS_mprotect,        SYS_openat,
    SYS_newfstatat, SYS_read,       SYS_write,           SYS_close,           SYS_exit_group,
};

/* B: the least of A that program cannot do without, where each call
 * outside the list fails with EPERM: glibc's start goes on when the rest
 * of A fails. */
static const long judge_b_calls[] = {
    SYS_brk,  SYS_arch_prctl, SYS_mprotect, SYS_openat,
    SYS_read, SYS_write,      SYS_close,    SYS_exit_group,
};

/* C: a list written before glibc's fstat and stat became newfstatat: A
 * without newfstatat, with the older calls for a file's status, and those
 * a C library of that time made to open, seek, map, write and wait. */
static const long judge_c_calls[] = {
    SYS_brk,       SYS_arch_prctl, SYS_set_tid_address, SYS_set_robust_list, SYS_rseq,
    SYS_prlimit64, SYS_readlink,   SYS_getrandom,       SYS_mprotect,        SYS_openat,
    SYS_read,      SYS_write,      SYS_close,           SYS_exit_group,      SYS_open,
    SYS_fstat,     SYS_stat,       SYS_lstat,           SYS_lseek,           SYS_mmap,
    SYS_munmap,    SYS_writev,     SYS_futex,
};
