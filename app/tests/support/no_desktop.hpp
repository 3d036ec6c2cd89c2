#pragma once
// A desktop with no file dialog for the life of the object: no session bus, no display and a runtime
// folder of its own, so that a save goes straight to its fixed path. `dir` is a fresh folder to save in.
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app::testing {

struct NoDesktop {
    ScopedEnv no_bus{"DBUS_SESSION_BUS_ADDRESS", nullptr};
    ScopedEnv no_display{"DISPLAY", nullptr};
    ScopedEnv no_wayland{"WAYLAND_DISPLAY", nullptr};
    TempDir dir;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().c_str()};
};

}  // namespace korvel::app::testing
