/*
 * Names the calling thread, cut first because Linux refuses names over 15 bytes.
 */
#include "model/desktop/worker.hpp"

#include <pthread.h>

namespace korvel::app {

void set_thread_name(std::string_view name) {
    const std::string shown(name.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), shown.c_str());
}

}  // namespace korvel::app
