/*
 * Sets a terminal's speed as a plain number by reading its kernel settings, changing the speed
 * fields and writing them back.
 */
#include "serial_baud.hpp"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace korvel::engine {

int set_serial_baud(int fd, std::uint32_t baud) {
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return errno;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud == 0 ? 1 : baud;
    // A zero output speed would mean hang up.
    tio.c_ospeed = baud == 0 ? 1 : baud;
    if (::ioctl(fd, TCSETS2, &tio) != 0) return errno;
    return 0;
}

}  // namespace korvel::engine
