// SyncWrites: the disk's own bound on committed page writes, for
// bench/bound.sh. WRITERS threads write 8 KiB pages at random page numbers
// of one file opened O_SYNC, as Firebird writes the pages of a database with
// forced writes on, for SECONDS seconds.
//
//   SyncWrites FILE WRITERS SECONDS [PAGES]
//
// The file (PAGES pages, default 8192 = 64 MiB) is written once before the
// clock starts and removed at the end. Prints one line:
//   writers=N seconds=S writes=C writes_per_second=R
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t kPage = 8192;

std::atomic<bool> g_Stop{false};

void Writer(int fd, int64_t pages, uint32_t seed, int64_t* count) {
  alignas(4096) static thread_local char page[kPage];
  memset(page, static_cast<int>(seed), sizeof(page));
  uint64_t state = seed * 2654435761u + 1;
  int64_t n = 0;
  while (!g_Stop.load(std::memory_order_relaxed)) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const int64_t number = static_cast<int64_t>((state >> 33) % static_cast<uint64_t>(pages));
    if (pwrite(fd, page, kPage, number * static_cast<off_t>(kPage)) != static_cast<ssize_t>(kPage)) {
      perror("SyncWrites: pwrite");
      break;
    }
    n++;
  }
  *count = n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    fprintf(stderr, "usage: %s FILE WRITERS SECONDS [PAGES]\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];
  const int writers = atoi(argv[2]);
  const int seconds = atoi(argv[3]);
  const int64_t pages = argc == 5 ? atoll(argv[4]) : 8192;
  if (writers < 1 || writers > 1024 || seconds < 1 || pages < 1) {
    fprintf(stderr, "%s: WRITERS 1..1024, SECONDS and PAGES at least 1\n", argv[0]);
    return 2;
  }
  {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
      perror(path);
      return 1;
    }
    std::vector<char> zero(kPage, 0);
    for (int64_t i = 0; i < pages; i++)
      if (write(fd, zero.data(), kPage) != static_cast<ssize_t>(kPage)) {
        perror(path);
        return 1;
      }
    fsync(fd);
    close(fd);
  }
  const int fd = open(path, O_WRONLY | O_SYNC);
  if (fd < 0) {
    perror(path);
    return 1;
  }
  std::vector<int64_t> counts(writers, 0);
  std::vector<std::thread> threads;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < writers; i++)
    threads.emplace_back(Writer, fd, pages, static_cast<uint32_t>(i + 1), &counts[i]);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  g_Stop.store(true);
  for (std::thread& t : threads) t.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  close(fd);
  unlink(path);
  int64_t total = 0;
  for (int64_t c : counts) total += c;
  printf("writers=%d seconds=%.2f writes=%lld writes_per_second=%.0f\n", writers, elapsed,
         static_cast<long long>(total), total / elapsed);
  return 0;
}
