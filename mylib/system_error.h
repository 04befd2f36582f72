#pragma once
// The text of a failed system call, as {fmt}'s system_error words it: "open: No such file or
// directory". Plain C++; any thread (the system's text is fetched without shared state).

#include <string>
#include <string_view>

namespace pixmora {

// The system's description of an errno value: "No such file or directory".
std::string ErrnoText(int error);
// call + ": " + ErrnoText(error): "VIDIOC_STREAMON: No space left on device".
std::string SystemErrorText(std::string_view call, int error);

} // namespace pixmora
