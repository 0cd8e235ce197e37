// Preloaded into the server by the start tests: the pthread_create call
// numbered $FAIL_THREAD_CREATE_AT (from 1) fails with EAGAIN, as it does when
// the system has no thread to give; every other call goes through.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<long> calls{0};

Create realCreate() {
  void* symbol = ::dlsym(RTLD_NEXT, "pthread_create");
  Create create = nullptr;
  std::memcpy(&create, &symbol, sizeof create);
  return create;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  static const Create create = realCreate();
  const char* failAt = std::getenv("FAIL_THREAD_CREATE_AT");
  if (failAt != nullptr && std::atol(failAt) == ++calls) return EAGAIN;
  return create(thread, attributes, start, argument);
}
