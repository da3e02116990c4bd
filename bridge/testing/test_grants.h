// The grant table of a test program, built with it from a few manifests and a
// capability of the test's own (zolvi_grant_table(... FUNCTION
// zolvi::bridge::testing::test_grant_table HEADER bridge/testing/test_grants.h
// ...)): a test states what it needs granted without the client's table.
#pragma once

#include "bridge/grants.h"

namespace zolvi::bridge::testing {

const GrantTable& test_grant_table();

}  // namespace zolvi::bridge::testing
