/* read_once [-sFILE]... FILE...
 *
 * The baseline of --check: one process that reads each FILE once through a
 * 64 KiB buffer and only looks up the size of each -sFILE, as the check reads
 * the header files and the user file and takes the text files by their size. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kBufferSize = 64 * 1024 };

static char buffer[kBufferSize];

static void Fail(const char* what, const char* path) {
  fprintf(stderr, "read_once: %s %s: %s\n", what, path, strerror(errno));
  exit(1);
}

int main(int argc, char** argv) {
  unsigned long long total = 0;
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "-s", 2) == 0) {
      struct stat info;
      if (stat(argv[i] + 2, &info) != 0) Fail("stat", argv[i] + 2);
      total += (unsigned long long)info.st_size;
      continue;
    }
    int in = open(argv[i], O_RDONLY | O_CLOEXEC);
    if (in < 0) Fail("open", argv[i]);
    posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    for (;;) {
      ssize_t got = read(in, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail("read", argv[i]);
      if (got == 0) break;
      total += (unsigned long long)got;
    }
    close(in);
  }
  return total == 0;  // nothing read is a mistake in the arguments
}
