#include "platform/linux/close_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/testing/child_report.h"

namespace zolvi::platform {
namespace {

// Each case runs in a child that holds descriptors 19, 20, 21, 25 and 300,
// closes from `first` up but `keep`, and reports which are still open.
TEST(CloseDescriptors, ClosesEveryDescriptorFromTheFirstUpButTheOneKept) {
  struct {
    int first;
    int keep;
    const char* open;
  } cases[] = {
      {20, -1, "19"},      {20, 20, "19 20"}, {20, 21, "19 21"},       {20, 25, "19 25"},
      {20, 300, "19 300"}, {20, 5, "19"},     {26, -1, "19 20 21 25"}, {301, -1, "19 20 21 25 300"},
  };
  const int held[] = {19, 20, 21, 25, 300};
  for (const auto& c : cases) {
    const auto report = testing::run_in_child([&] {
      const int null = open("/dev/null", O_RDONLY);
      for (int fd : held) dup2(null, fd);
      close(null);
      close_descriptors_from(c.first, c.keep);
      std::string open;
      for (int fd : held) {
        if (fcntl(fd, F_GETFD) == -1) continue;
        open += (open.empty() ? "" : " ") + std::to_string(fd);
      }
      return open;
    });
    EXPECT_EQ(report.exit_status, 0);
    EXPECT_EQ(report.text, c.open) << "from " << c.first << " keeping " << c.keep;
  }
}

}  // namespace
}  // namespace zolvi::platform
