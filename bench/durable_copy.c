/* durable_copy (each | fs) DESTDIR [-rNAME]... SOURCE...
 *
 * The benchmark's baseline: the least a program can do to make the same bytes
 * durable that tidemark makes durable. Each -rNAME removes DESTDIR/NAME (last
 * night's backups); each SOURCE is copied to DESTDIR under its own last path
 * component through one 64 KiB buffer. With "each" every copy is fsynced before
 * it is closed, then the directory; with "fs" one syncfs ends the run. A plain
 * C process, so that its start-up costs no more than any process's. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBufferSize = 64 * 1024 };

static char buffer[kBufferSize];

static void Fail(const char* what, const char* path) {
  fprintf(stderr, "durable_copy: %s %s: %s\n", what, path, strerror(errno));
  exit(1);
}

static void WriteAll(int fd, const char* data, size_t size, const char* path) {
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) Fail("write", path);
    data += done;
    size -= (size_t)done;
  }
}

static void Copy(int directory, const char* source, int syncEach) {
  const char* slash = strrchr(source, '/');
  const char* name = slash != NULL ? slash + 1 : source;
  int in = open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail("open", source);
  posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
  int out = openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) Fail("create", name);
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("read", source);
    if (got == 0) break;
    WriteAll(out, buffer, (size_t)got, name);
  }
  close(in);
  if (syncEach && fsync(out) != 0) Fail("fsync", name);
  if (close(out) != 0) Fail("close", name);
}

int main(int argc, char** argv) {
  if (argc < 3 || (strcmp(argv[1], "each") != 0 && strcmp(argv[1], "fs") != 0)) {
    fprintf(stderr, "usage: durable_copy (each | fs) DESTDIR [-rNAME]... SOURCE...\n");
    return 2;
  }
  const int syncEach = strcmp(argv[1], "each") == 0;
  int directory = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) Fail("open", argv[2]);
  for (int i = 3; i < argc; ++i) {
    if (strncmp(argv[i], "-r", 2) == 0) {
      if (unlinkat(directory, argv[i] + 2, 0) != 0) Fail("unlink", argv[i] + 2);
    } else {
      Copy(directory, argv[i], syncEach);
    }
  }
  if (syncEach ? fsync(directory) != 0 : syncfs(directory) != 0) Fail("sync", argv[2]);
  close(directory);
  return 0;
}
