// What one engine reading of the driver (RunObserver, EngineReading) costs
// while the engine holds N other attachments, each with a transaction open:
// a monitoring snapshot covers every attachment, so its cost grows with them.
//
//   ObserveBench DATABASE ATTACHMENTS [READINGS]
//
// Prints the attachments, the readings and their median, 90th percentile and
// maximum in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/db/Attachment.h"
#include "common/db/Transaction.h"
#include "common/db/TransactionParameters.h"
#include "driver/observe/EngineReading.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: ObserveBench DATABASE ATTACHMENTS [READINGS]\n");
    return 2;
  }
  const int attachments = atoi(argv[2]);
  const int readings = argc > 3 ? atoi(argv[3]) : 50;
  std::vector<std::unique_ptr<Attachment>> handles;
  std::vector<std::unique_ptr<Transaction>> transactions;
  Diag diag;
  for (int i = 0; i < attachments; i++) {
    handles.emplace_back(new Attachment());
    if (!handles.back()->Attach(argv[1], &diag)) {
      fprintf(stderr, "attachment %d: %s", i + 1, diag.m_Text);
      return 1;
    }
    transactions.emplace_back(new Transaction());
    if (!transactions.back()->Start(handles.back()->Handle(), kReadCommittedRead, &diag)) {
      fprintf(stderr, "transaction %d: %s", i + 1, diag.m_Text);
      return 1;
    }
  }
  EngineReader reader;
  if (!reader.Open(argv[1], &diag)) {
    fprintf(stderr, "reader: %s", diag.m_Text);
    return 1;
  }
  std::vector<double> ms;
  for (int i = 0; i < readings; i++) {
    EngineReading reading;
    const auto start = std::chrono::steady_clock::now();
    if (!reader.Read(&reading, &diag)) {
      fprintf(stderr, "reading: %s", diag.m_Text);
      return 1;
    }
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  printf("attachments %d, readings %d: median %.2f ms, p90 %.2f ms, max %.2f ms\n", attachments,
         readings, ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
  reader.Close();
  return 0;
}
