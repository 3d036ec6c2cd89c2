#pragma once
// Sets any baud rate on a terminal; kept apart because the kernel's termios2 clashes with <termios.h>.
#include <cstdint>

namespace korvel::engine {
// 0 on success, else the errno value.
int set_serial_baud(int fd, std::uint32_t baud);
}  // namespace korvel::engine
