// The client's grant table under the name a test program's table has
// (bridge/testing/test_grants.h): programs outside app that act as the client
// does link it, since nothing outside app includes app.
#include "app/client_grants.h"
#include "bridge/testing/test_grants.h"

namespace zolvi::bridge::testing {

const GrantTable& test_grant_table() { return app::compiled_grant_table(); }

}  // namespace zolvi::bridge::testing
