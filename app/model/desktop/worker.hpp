#pragma once
// The one way the program starts a worker thread for one job: detached, named, and run under the panic
// guard, so that an exception in the job is logged instead of ending the program.
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "korvel/core/text.hpp"
#include "model/desktop/logging.hpp"

namespace korvel::app {

// Gives the calling thread its name; Linux keeps the first 15 bytes.
void set_thread_name(std::string_view name);

// Starts `body` on a thread of its own named `name` ("korvel-…"). Returns the reason when no thread
// could be started; the body has not run then.
template <typename Body>
std::optional<std::string> start_worker(std::string_view name, Body body) {
    try {
        std::thread worker([name = std::string(name), body = std::move(body)]() mutable {
            set_thread_name(name);
            run_guarded(name, [&] { body(); });
        });
        worker.detach();
        return std::nullopt;
    } catch (const std::system_error& e) {
        return core::errno_text(e.code().value());
    }
}

}  // namespace korvel::app
