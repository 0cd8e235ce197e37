/* A TCP echo server built for speed: one epoll loop per core it may run on,
 * each with its own SO_REUSEPORT listener, so the kernel spreads connections
 * over the loops and no two loops ever touch the same socket or lock.
 *
 *   epoll-echo PORT [--read-size BYTES] [--corrupt | --lose]
 *
 * PORT 0 asks the kernel for a free port. Each read asks for up to BYTES
 * (default 65536; 32768 gives the read size of our server's design). Once
 * every loop listens, one line "epoll-echo listening on port N with K loops"
 * goes to standard output.
 * --corrupt flips one bit of the first byte of every read before echoing it,
 * and --lose echoes only the first half of a connection's first read and
 * then closes it, so that tests can prove a load tool notices a faulty server.
 *
 * Per connection the server holds only a small record; the read buffer is
 * shared by the loop, and bytes are copied aside only when the kernel takes a
 * write in part. Such a connection stops being read until its backlog has
 * gone out, so a client that does not read cannot make the server grow. */
#define _GNU_SOURCE
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "usable_cpus.h"

enum { DEFAULT_READ = 65536, MAX_READ = 1 << 20, EVENTS = 256 };

struct connection {
  int fd;
  char* pending; /* bytes the kernel has not taken yet, or NULL */
  size_t pendingLen;
  size_t pendingOff;
};

struct loop {
  int listener;
  int epoll;
  int corrupt;
  int lose;
  size_t readSize;
  pthread_t thread;
};

static void die(const char* what) {
  fprintf(stderr, "epoll-echo: %s: %s\n", what, strerror(errno));
  exit(1);
}

/* Dual stack where the system has IPv6, so "localhost" of either family works. */
static int openListener(int port, int* family) {
  int one = 1, zero = 0;
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  *family = AF_INET6;
  if (fd < 0) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    *family = AF_INET;
  }
  if (fd < 0) die("socket");
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0) die("setsockopt");
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) < 0) die("setsockopt");
  if (*family == AF_INET6) {
    struct sockaddr_in6 a;
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero) < 0) die("setsockopt");
    memset(&a, 0, sizeof a);
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons((unsigned short)port);
    if (bind(fd, (struct sockaddr*)&a, sizeof a) < 0) die("bind");
  } else {
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons((unsigned short)port);
    if (bind(fd, (struct sockaddr*)&a, sizeof a) < 0) die("bind");
  }
  if (listen(fd, SOMAXCONN) < 0) die("listen");
  return fd;
}

static int boundPort(int fd) {
  struct sockaddr_storage a;
  socklen_t len = sizeof a;
  if (getsockname(fd, (struct sockaddr*)&a, &len) < 0) die("getsockname");
  if (a.ss_family == AF_INET6) return ntohs(((struct sockaddr_in6*)&a)->sin6_port);
  return ntohs(((struct sockaddr_in*)&a)->sin_port);
}

static void closeConnection(struct loop* l, struct connection* c) {
  epoll_ctl(l->epoll, EPOLL_CTL_DEL, c->fd, NULL);
  close(c->fd);
  free(c->pending);
  free(c);
}

static void acceptAll(struct loop* l) {
  for (;;) {
    int one = 1;
    int fd = accept4(l->listener, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) perror("epoll-echo: accept4");
      return; /* out of descriptors: retried on the next readiness event */
    }
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    struct connection* c = calloc(1, sizeof *c);
    if (c == NULL) {
      close(fd);
      continue;
    }
    c->fd = fd;
    struct epoll_event ev = {.events = EPOLLIN, .data.ptr = c};
    if (epoll_ctl(l->epoll, EPOLL_CTL_ADD, fd, &ev) < 0) {
      close(fd);
      free(c);
    }
  }
}

/* Returns 0 once everything is written, 1 when the rest waits for EPOLLOUT,
 * -1 when the connection has failed. */
static int writeOut(struct loop* l, struct connection* c, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = send(c->fd, data, len, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      len -= (size_t)n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (c->pending == NULL) {
        c->pending = malloc(len);
        if (c->pending == NULL) return -1;
        memcpy(c->pending, data, len);
        c->pendingLen = len;
        c->pendingOff = 0;
      } else {
        c->pendingOff = c->pendingLen - len;
      }
      struct epoll_event ev = {.events = EPOLLOUT, .data.ptr = c};
      return epoll_ctl(l->epoll, EPOLL_CTL_MOD, c->fd, &ev) < 0 ? -1 : 1;
    }
    return -1;
  }
  return 0;
}

static void onReadable(struct loop* l, struct connection* c, char* buffer) {
  for (;;) {
    ssize_t n = recv(c->fd, buffer, l->readSize, 0);
    if (n == 0) {
      closeConnection(l, c);
      return;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) closeConnection(l, c);
      return;
    }
    if (l->corrupt) buffer[0] ^= 0x01;
    if (l->lose) {
      send(c->fd, buffer, (size_t)n / 2, MSG_NOSIGNAL);
      closeConnection(l, c);
      return;
    }
    int r = writeOut(l, c, buffer, (size_t)n);
    if (r < 0) closeConnection(l, c);
    /* A short read means the socket is drained; a full one may have more. */
    if (r != 0 || (size_t)n < l->readSize) return;
  }
}

static void onWritable(struct loop* l, struct connection* c) {
  int r = writeOut(l, c, c->pending + c->pendingOff, c->pendingLen - c->pendingOff);
  if (r < 0) {
    closeConnection(l, c);
  } else if (r == 0) {
    free(c->pending);
    c->pending = NULL;
    struct epoll_event ev = {.events = EPOLLIN, .data.ptr = c};
    if (epoll_ctl(l->epoll, EPOLL_CTL_MOD, c->fd, &ev) < 0) closeConnection(l, c);
  }
}

static void* runLoop(void* arg) {
  struct loop* l = arg;
  struct epoll_event events[EVENTS];
  char* buffer = malloc(l->readSize);
  if (buffer == NULL) die("malloc");
  for (;;) {
    int n = epoll_wait(l->epoll, events, EVENTS, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      die("epoll_wait");
    }
    for (int i = 0; i < n; ++i) {
      if (events[i].data.ptr == NULL) {
        acceptAll(l);
        continue;
      }
      struct connection* c = events[i].data.ptr;
      if (c->pending != NULL) {
        if (events[i].events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) onWritable(l, c);
      } else {
        onReadable(l, c, buffer);
      }
    }
  }
  return NULL;
}

static void raiseDescriptorLimit(void) {
  struct rlimit r;
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

int main(int argc, char** argv) {
  int corrupt = 0, lose = 0, bad = 0;
  long readSize = DEFAULT_READ;
  const char* portText = NULL;
  for (int i = 1; i < argc && !bad; ++i) {
    if (strcmp(argv[i], "--read-size") == 0 && i + 1 < argc) {
      char* sizeEnd = NULL;
      readSize = strtol(argv[++i], &sizeEnd, 10);
      bad = *argv[i] == '\0' || *sizeEnd != '\0' || readSize < 1 || readSize > MAX_READ;
    } else if (strcmp(argv[i], "--corrupt") == 0) {
      corrupt = 1;
    } else if (strcmp(argv[i], "--lose") == 0) {
      lose = 1;
    } else if (portText == NULL) {
      portText = argv[i];
    } else {
      bad = 1;
    }
  }
  char* end = NULL;
  long port = portText ? strtol(portText, &end, 10) : -1;
  if (bad || portText == NULL || *portText == '\0' || *end != '\0' || port < 0 || port > 65535) {
    fprintf(stderr,
            "usage: epoll-echo PORT [--read-size BYTES] [--corrupt | --lose]\n"
            "  PORT 0..65535 (0 picks a free one), BYTES 1..1048576 (default 65536)\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  raiseDescriptorLimit();

  const int loops = (int)usableCpuCount();
  struct loop* all = calloc((size_t)loops, sizeof *all);
  if (all == NULL) die("calloc");

  /* The first listener fixes the port (PORT 0 included); the rest join its group. */
  int family = 0;
  for (int i = 0; i < loops; ++i) {
    all[i].listener = openListener(i == 0 ? (int)port : boundPort(all[0].listener), &family);
    all[i].corrupt = corrupt;
    all[i].lose = lose;
    all[i].readSize = (size_t)readSize;
    all[i].epoll = epoll_create1(EPOLL_CLOEXEC);
    if (all[i].epoll < 0) die("epoll_create1");
    struct epoll_event ev = {.events = EPOLLIN, .data.ptr = NULL};
    if (epoll_ctl(all[i].epoll, EPOLL_CTL_ADD, all[i].listener, &ev) < 0) die("epoll_ctl");
  }
  printf("epoll-echo listening on port %d with %d loops\n", boundPort(all[0].listener), loops);
  fflush(stdout);
  for (int i = 1; i < loops; ++i) {
    if (pthread_create(&all[i].thread, NULL, runLoop, &all[i]) != 0) die("pthread_create");
  }
  runLoop(&all[0]);
  return 0;
}
