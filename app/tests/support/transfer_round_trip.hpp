#pragma once
// A connections export with secrets from one configuration, imported into a fresh one: what each side's
// secret store holds afterwards is for the caller to compare.
#include <gtest/gtest.h>

#include <filesystem>

#include "model/views/transfer/transfer_window.hpp"
#include "support/transfer_profiles.hpp"

namespace korvel::app::testing {

// Exports `profiles` with their secrets from `from` into `file`, then imports every entry into a store
// in `to_config` with `to`. Returns the imported profiles; they equal `profiles` but for their ids.
inline std::vector<ConnectionProfile> transfer_round_trip(const std::vector<ConnectionProfile>& profiles,
                                                          SecretStore& from, SecretStore& to,
                                                          const std::filesystem::path& file,
                                                          const std::filesystem::path& to_config) {
    auto answering = [](std::filesystem::path path) {
        TransferDesktop d;
        d.save_dialog = [path] { return DialogHandle::ready(DialogResult::chosen(path)); };
        d.open_dialog = d.save_dialog;
        d.start_folder = [] { return std::filesystem::path("/nonexistent"); };
        return d;
    };
    Store source;
    source.profiles = profiles;
    TransferState out = open_transfer_state(TransferMode::Export);
    out.desktop = answering(file);
    out.include_passwords = true;
    transfer_step(out, {});
    EXPECT_TRUE(run_transfer_work(out, source, from).has_value());
    EXPECT_TRUE(out.last_export.has_value()) << out.status.value_or("");

    Store target;
    target.folders.config = to_config;
    std::filesystem::create_directories(to_config);
    TransferState in = open_transfer_state(TransferMode::Import);
    in.desktop = answering(file);
    transfer_step(in, {});
    run_transfer_work(in, target, to);
    EXPECT_TRUE(in.candidates.has_value()) << in.status.value_or("");
    if (!in.candidates) return {};
    EXPECT_TRUE(transfer_step(in, TransferInput{.import = true}).stays_open);
    run_transfer_work(in, target, to);
    if (in.last_import) {
        EXPECT_EQ(in.last_import->imported, profiles.size());
    }
    return target.profiles;
}

}  // namespace korvel::app::testing
