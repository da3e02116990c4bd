// The system's message for an HRESULT, in the user's language, with the code
// in hexadecimal: "The system cannot find the file specified. (HRESULT
// 0x80070002)", or "HRESULT 0x...." alone when the system has no message for
// it. For the Windows sources only. Any thread.
#pragma once

#include <windows.h>

#include <string>

namespace zolvi::platform {

std::string hresult_text(HRESULT result);

}  // namespace zolvi::platform
