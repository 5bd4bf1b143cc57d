/* Included first in every source of lurno built on musl. libstdc++'s
   os_defines.h asks __GLIBC_PREREQ(major, minor), which only glibc's
   headers define: on musl no glibc version is reached. */
#ifndef __GLIBC_PREREQ
#define __GLIBC_PREREQ(major, minor) 0
#endif
